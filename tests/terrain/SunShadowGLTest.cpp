// The sun's stencil shadow on the GL device (headless llvmpipe): a box held
// above grey ground under the noon sun darkens the ground below it, and
// nothing changes with shadows switched off.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/Z_Archive.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"
#include "platform/GfxDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "platform/GfxWindow.h"
#include "render/ShadowVolumes.h"
#include "render/Z_LightManager.h"
#include "render/Z_Mesh.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "render/Z_ShadowCaster.h"
#include "render/Z_ShadowMesh.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "terrain/TimeOfDay.h"
#include "tests/terrain/TerrainTestSupport.h"
#include "tools/kit/KitModelFiles.h"

using namespace platform;

namespace {

int g_recordingWindow;

struct GroundVertex {
  float x, y, z;
  uint32_t diffuse;
};

class SunShadowGL : public testing::Test {
 protected:
  void SetUp() override {
    // The program's recording device steps aside for the GL one.
    Z_TextureManager::ClearIndexCache();
    Z_Rasterizer::Kill();
    window_ = GfxCreateWindow("vorns test", 320, 240, false);
    ASSERT_NE(window_, nullptr);
    Z_Rasterizer::SetBackend(GfxBackend::OpenGL);
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
    ASSERT_TRUE(Z_Rasterizer::HasStencilBuffer());
    ASSERT_TRUE(ShadowVolumes::Init());
    TimeOfDay::Reset();
    // No terrain: the sun stands straight overhead.
    ASSERT_TRUE(TimeOfDay::Start(0, 0xFFFFFFFFu, 0.3f));
    ASSERT_TRUE(Z_LightManager::ActivateLight(TimeOfDay::GetSunLight()));
    const std::vector<uint8_t> bytes =
        kit::WriteMesh(kit::MakeBoxMesh({0, 0, 3, 1}, {1, 1, 0.5f, 0}, 0xFFFFFFFFu));
    ASSERT_TRUE(box_.LoadFromMemory(bytes.data(), bytes.size()));
    mesh_ = ShadowVolumes::AcquireShadowMesh();
    ASSERT_TRUE(mesh_ && mesh_->BuildFromMesh(box_));
    caster_ = ShadowVolumes::AddShadowCaster(TimeOfDay::GetShadowLight(), mesh_, nullptr, nullptr);
    ASSERT_NE(caster_, nullptr);
    caster_->enabled = 1;
  }
  void TearDown() override {
    TimeOfDay::Reset();
    ShadowVolumes::Shutdown();
    Z_Rasterizer::Kill();
    GfxDestroyWindow(window_);
    // ... and comes back, with the texture cache, for the tests that follow.
    Z_Rasterizer::SetSystem(new GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_recordingWindow));
    const Z_Archive::Handle textures =
        Z_Archive::Open(Z_String((terrain_test::DemoFolder() + "/Archives/Textures.QVX").c_str()), false);
    Z_TextureManager::SetIndexCache(3152, Z_Archive::FromHandle(textures));
    Z_Archive::Close(textures);
  }

  // Grey ground, then the shadows; returns the picture.
  std::vector<uint8_t> Frame(bool shadows, uint32_t& width) {
    TimeOfDay::SetShadowsWanted(shadows);
    caster_->visibleThisFrame = 1;
    Z_Rasterizer::SetProjectionMatrix(Z_ProjectionParameters{});
    Z_Rasterizer::SetViewMatrix({0, -12, 16, 1}, {0, 0, 0, 1}, {0, 0, 1, 1});
    Z_Rasterizer::ClearBuffers(1 | 2 | 4);
    Z_Rasterizer::BeginScene();
    Z_Rasterizer::EnableZBuffer(true);
    Z_Rasterizer::EnableZWrites(true);
    Z_Rasterizer::EnableLighting(false);
    Z_Rasterizer::EnableAlphaBlend(false);
    Z_Rasterizer::SetCullMode(1);
    Z_Matrix identity;
    identity.Identity();
    Z_Rasterizer::SetWorldMatrix(identity);
    HZVERTEXBUFFER vb = Z_VertexBufferManager::CreateDynamic(0x42, sizeof(GroundVertex), 4, true);
    const uint32_t grey = 0xFFA0A0A0u;
    const GroundVertex v[4] = {{-20, -20, 0, grey}, {20, -20, 0, grey}, {-20, 20, 0, grey}, {20, 20, 0, grey}};
    void* p = Z_VertexBufferManager::Get(vb)->Lock(GfxLock::Discard, 0, 4);
    std::memcpy(p, v, sizeof v);
    Z_VertexBufferManager::Get(vb)->Unlock();
    Z_Rasterizer::DrawTriangleStrip(vb, 0, 2);
    Z_VertexBufferManager::DeleteVertexBuffer(vb);
    TimeOfDay::DrawShadows();
    Z_Rasterizer::EndScene();
    std::vector<uint8_t> bgra;
    uint32_t height = 0;
    EXPECT_GE(Z_Rasterizer::GetDevice()->ReadBackBuffer(bgra, width, height), 0);
    return bgra;
  }
  static uint32_t Brightness(const std::vector<uint8_t>& bgra, uint32_t width, const Z_Vector& at) {
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(at, x, y);
    const size_t i = (size_t(y) * width + size_t(x)) * 4;
    return i + 2 < bgra.size() ? uint32_t(bgra[i]) + bgra[i + 1] + bgra[i + 2] : 0;
  }

  GfxWindowHandle window_ = nullptr;
  Z_Mesh box_;
  Z_ShadowMesh* mesh_ = nullptr;
  Z_ShadowCaster* caster_ = nullptr;
};

TEST_F(SunShadowGL, TheGroundUnderABoxIsDarkerOnlyWithShadows) {
  uint32_t width = 0;
  const std::vector<uint8_t> lit = Frame(false, width);
  const std::vector<uint8_t> shaded = Frame(true, width);
  const Z_Vector under{0, 0, 0, 1}, beside{6, 0, 0, 1};
  EXPECT_EQ(Brightness(lit, width, under), Brightness(lit, width, beside));
  EXPECT_LT(Brightness(shaded, width, under) + 60, Brightness(shaded, width, beside));
  EXPECT_EQ(Brightness(shaded, width, beside), Brightness(lit, width, beside));
}

}  // namespace

#include "terrain/Z_Terrain.h"

namespace {

// With the fog of war on, the shade mixes from the fog's colour (where the
// fog's brightness is 0) towards the shadow colour (where it is 1); with the
// fog off it is the shadow colour everywhere.
TEST_F(SunShadowGL, TheShadeFollowsTheFogOfWarBrightness) {
  EXPECT_EQ(Z_LightManager::GetLight(TimeOfDay::GetSunLight())->tag, TimeOfDay::kSunLightTag);
  Z_Terrain ground;
  kit::TerrainDesc d;
  d.width = d.depth = 64.0f;
  d.heights.assign(9 * 9, 0.0f);
  ASSERT_TRUE(terrain_test::LoadDesc(ground, d)) << ground.LoadError();
  TimeOfDay::SetTerrain(&ground);
  static float brightness;
  TimeOfDay::FogSource fog;
  fog.enabled = [] { return true; };
  fog.brightnessAt = [](float, float) { return brightness; };
  fog.colour = [] { return 0xFF0000FFu; };  // blue
  uint32_t width = 0;
  const Z_Vector under{0, 0, 0, 1};
  auto blueOverRed = [&](const std::vector<uint8_t>& bgra) {
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(under, x, y);
    const size_t i = (size_t(y) * width + size_t(x)) * 4;
    return int(bgra[i]) - int(bgra[i + 2]);
  };
  const std::vector<uint8_t> plain = Frame(true, width);
  TimeOfDay::SetFogSource(fog);
  brightness = 0.0f;
  const std::vector<uint8_t> fogged = Frame(true, width);
  brightness = 1.0f;
  const std::vector<uint8_t> clear = Frame(true, width);
  TimeOfDay::SetFogSource(TimeOfDay::FogSource{});
  TimeOfDay::SetTerrain(nullptr);
  EXPECT_EQ(blueOverRed(plain), 0) << "grey shadow";
  EXPECT_GT(blueOverRed(fogged), 40) << "the fog's blue";
  // The terrain lies over x, y ≥ 0 only: the shade's vertices whose rays miss
  // it take 0.3 and tint the pixels between them a little.
  EXPECT_LT(blueOverRed(clear) + 30, blueOverRed(fogged)) << "towards the shadow colour";
  EXPECT_LT(Brightness(clear, width, under) + 60, Brightness(clear, width, Z_Vector{6, 0, 0, 1}));
}

}  // namespace
