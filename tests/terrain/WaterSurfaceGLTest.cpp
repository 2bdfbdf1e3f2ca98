// A kit water surface of two layers with a dry island, drawn on the OpenGL
// device headless (SDL's offscreen driver on llvmpipe): the wet cells show
// their tiles' textures, the island shows the cleared background.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TerrainTestSupport.h"
#include "WaterTestSupport.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "platform/GfxDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "platform/GfxWindow.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "tests/render/DriverAllocations.h"

namespace {

int g_recordingWindow;

Z_DisplaySettings Settings() {
  Z_DisplaySettings s;
  s.modeIndex = 0;
  s.depthStencilFormat = 75;
  return s;
}

// The program's recording device steps aside for the GL one, and comes back
// (with the texture cache on the demo archive) for the tests that follow.
class WaterSurfaceGL : public testing::Test {
 protected:
  void SetUp() override {
    Z_TextureManager::ClearIndexCache();
    Z_Rasterizer::Kill();
    window_ = platform::GfxCreateWindow("vorns test", 320, 240, false);
    ASSERT_NE(window_, nullptr);
    Z_Rasterizer::SetBackend(platform::GfxBackend::OpenGL);
    ASSERT_TRUE(Z_Rasterizer::Init(Settings(), window_));
    textures_ = Z_Archive::Open(Z_String((terrain_test::DemoFolder() + "/Archives/Textures.QVX").c_str()), false);
    ASSERT_NE(textures_, 0u);
    Z_TextureManager::SetIndexCache(3152, Z_Archive::FromHandle(textures_));
  }
  void TearDown() override {
    surface.Free();
    Z_TextureManager::ClearIndexCache();
    Z_Rasterizer::Kill();
    if (window_) platform::GfxDestroyWindow(window_);
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    ASSERT_TRUE(Z_Rasterizer::Init(Settings(), &g_recordingWindow));
    Z_TextureManager::SetIndexCache(3152, Z_Archive::FromHandle(textures_));
    Z_Archive::Close(textures_);
  }

  // Blue, green, red and alpha of the pixel a world point lands on.
  std::vector<uint8_t> PixelAt(const std::vector<uint8_t>& bgra, uint32_t w, uint32_t h, float x, float y) {
    int px = 0, py = 0;
    Z_Rasterizer::WorldToScreen(Z_Vector{x, y, 0.0f, 1.0f}, px, py);
    if (px < 0 || py < 0 || uint32_t(px) >= w || uint32_t(py) >= h) return {};
    const uint8_t* p = &bgra[(size_t(py) * w + size_t(px)) * 4];
    return {p[0], p[1], p[2], p[3]};
  }

  platform::GfxWindowHandle window_ = nullptr;
  Z_Archive::Handle textures_ = 0;
  WaterSurface surface;
};

TEST_F(WaterSurfaceGL, WetCellsShowTheirTexturesAndTheIslandStaysClear) {
  // 16 x 16 cells of 1 unit centred on the origin; tiles of 8 cells alternate
  // the deep and the shallow water texture; a second, uniform layer rides along.
  kit::WaterDesc d;
  d.cellSize = 1.0f;
  d.cellsX = d.cellsY = 16;
  d.origin[0] = d.origin[1] = -8.0f;
  d.blockX = d.blockY = 8;
  d.layers.resize(2);
  d.layers[0].textures = {kit::kDemoWaterTextureBase, kit::kDemoWaterTextureBase + 1,
                          kit::kDemoWaterTextureBase + 1, kit::kDemoWaterTextureBase};
  d.layers[1].uniform = 1;
  d.layers[1].textures.assign(4, kit::kDemoWaterTextureBase);
  d.flags.assign(17 * 17, 0);
  for (uint32_t r = 4; r < 8; ++r)
    for (uint32_t c = 4; c < 8; ++c) d.flags[r * 17 + c] = 1;  // the island: one patch of cells
  // Stage 0 shows the layer-0 texture as it is; stage 1 is off.
  d.material.stages[0] = {2, 2, 2, 0, 0, 2, 0, 0, 1, 0, 0, 0, {1, 0, 0, 1}, 0};
  d.material.stages[1].colorOp = 1;
  ASSERT_TRUE(water_test::LoadDesc(surface, d)) << surface.LoadError();

  Z_Rasterizer::SetViewMatrix(Z_Vector{0, 0, 20, 1}, Z_Vector{0, 0, 0, 1}, Z_Vector{0, 1, 0, 1});
  Z_ProjectionParameters projection;
  projection.aspect = 320.0f / 240.0f;
  Z_Rasterizer::SetProjectionMatrix(projection);
  Z_Rasterizer::EnableLighting(false);
  Z_Rasterizer::SetCullMode(1);
  surface.RebuildVisible();
  ASSERT_EQ(surface.VisiblePatches().Count(), 15u);  // the island's patch is dry

  std::vector<uint8_t> bgra;
  uint32_t w = 0, h = 0;
  {
    DriverAllocations paused;
    Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
    Z_Rasterizer::BeginScene();
    Z_Rasterizer::ClearBuffers(platform::GfxClear::Target | platform::GfxClear::ZBuffer);
    surface.Draw();
    Z_Rasterizer::EndScene();
    ASSERT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(bgra, w, h), platform::GFX_OK);
  }
  const std::vector<uint8_t> island = PixelAt(bgra, w, h, -2.0f, -2.0f);
  const std::vector<uint8_t> deep = PixelAt(bgra, w, h, -5.5f, -5.5f);
  const std::vector<uint8_t> shallow = PixelAt(bgra, w, h, 5.5f, -5.5f);
  ASSERT_EQ(island.size(), 4u);
  ASSERT_EQ(deep.size(), 4u);
  ASSERT_EQ(shallow.size(), 4u);
  EXPECT_LT(island[0] + island[1] + island[2], 16) << "the dry island is drawn";
  // Deep water (30, 70, 120) and shallows (60, 110, 130), give or take the bands.
  EXPECT_GT(deep[0], deep[2] + 50);
  EXPECT_GT(shallow[1], 80);
  EXPECT_GT(shallow[2], deep[2] + 10);
}

}  // namespace
