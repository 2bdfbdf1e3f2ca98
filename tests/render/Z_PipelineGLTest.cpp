// The fixed-function pipeline on the GL device (headless llvmpipe): textures
// and stage operations, alpha test and blending, fog and lights, compared
// with the expected pixels within a tolerance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/Z_Color.h"
#include "foundation/Z_Vector.h"
#include "platform/GfxDevice.h"
#include "platform/GfxWindow.h"
#include "RasterizerTestSupport.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "render/Z_Material.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Texture.h"
#include "render/Z_TextureManager.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"

#include "tests/render/DriverAllocations.h"

using namespace platform;

namespace {

struct ScreenVertex {
  float x, y, z, w;
  uint32_t diffuse;
  float u, v;
};

class Pipeline : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    window_ = GfxCreateWindow("vorns test", 400, 300, false);
    ASSERT_NE(window_, nullptr);
    Z_Rasterizer::SetBackend(GfxBackend::OpenGL);
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
    Z_Rasterizer::EnableZBuffer(false);
    Z_Rasterizer::SetCullMode(1);
  }
  void TearDown() override {
    Z_Rasterizer::Kill();
    GfxDestroyWindow(window_);
  }
  void Clear(uint32_t argb) {
    DriverAllocations paused;
    Z_Rasterizer::clearColor = Z_Color(argb);
    Z_Rasterizer::ClearBuffers(1);
    Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
  }
  // A pre-transformed quad from (x0, y0) to (x1, y1), texture 0..1 across it.
  void Quad(float x0, float y0, float x1, float y1, uint32_t diffuse) {
    HZVERTEXBUFFER vb = Z_VertexBufferManager::CreateDynamic(0x144, sizeof(ScreenVertex), 4, true);
    ASSERT_NE(vb, 0u);
    const ScreenVertex v[4] = {{x0, y0, 0.5f, 1, diffuse, 0, 0},
                               {x1, y0, 0.5f, 1, diffuse, 1, 0},
                               {x0, y1, 0.5f, 1, diffuse, 0, 1},
                               {x1, y1, 0.5f, 1, diffuse, 1, 1}};
    void* p = Z_VertexBufferManager::Get(vb)->Lock(GfxLock::Discard, 0, 4);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, v, sizeof v);
    Z_VertexBufferManager::Get(vb)->Unlock();
    DriverAllocations paused;
    Z_Rasterizer::DrawTriangleStrip(vb, 0, 2);
    Z_VertexBufferManager::DeleteVertexBuffer(vb);
  }
  // A 2 x 2 A8R8G8B8 texture of the given texels (top row first).
  static HZTEXTURE Texture2x2(const uint32_t (&argb)[4]) {
    HZTEXTURE h = Z_TextureManager::CreateTexture(2, 2, GfxFormat::A8R8G8B8, false);
    Z_Texture* t = Z_TextureManager::GetTexture(h);
    Z_Texture::LockedRect rect;
    if (!t || !t->Lock(0, rect, false)) return 0;
    for (int i = 0; i < 4; ++i)
      std::memcpy(static_cast<uint8_t*>(rect.bits) + (i / 2) * rect.pitch + (i % 2) * 4, &argb[i], 4);
    t->Unlock();
    return h;
  }
  static Z_Material PointSampled(HZTEXTURE texture) {
    Z_Material m;
    m.SetDefault();
    m.SetSingleTexture(texture);
    m.samplers[0].magFilter = m.samplers[0].minFilter = 1;
    m.samplers[0].mipFilter = 0;
    return m;
  }
  uint32_t Pixel(int x, int y) {
    std::vector<uint8_t> bgra;
    uint32_t w = 0, h = 0;
    DriverAllocations paused;
    EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(bgra, w, h), GFX_OK);
    if (x < 0 || y < 0 || uint32_t(x) >= w || uint32_t(y) >= h) return 0;
    const uint8_t* p = &bgra[(size_t(y) * w + size_t(x)) * 4];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  // Red, green and blue within the tolerance.
  static bool Near(uint32_t got, uint32_t want, int tolerance = 6) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance) return false;
    return true;
  }

  GfxWindowHandle window_ = nullptr;
};

TEST_F(Pipeline, TexturedQuadModulatesTheVertexColour) {
  HZTEXTURE tex = Texture2x2({0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
  ASSERT_NE(tex, 0u);
  PointSampled(tex).SetAsCurrentMaterial();
  Clear(0xFF000000u);
  Quad(100, 100, 300, 300, 0xFF808080u);
  EXPECT_TRUE(Near(Pixel(150, 150), 0xFF800000u)) << std::hex << Pixel(150, 150);
  EXPECT_TRUE(Near(Pixel(250, 150), 0xFF008000u)) << std::hex << Pixel(250, 150);
  EXPECT_TRUE(Near(Pixel(150, 250), 0xFF000080u)) << std::hex << Pixel(150, 250);
  EXPECT_TRUE(Near(Pixel(250, 250), 0xFF808080u)) << std::hex << Pixel(250, 250);
  EXPECT_TRUE(Near(Pixel(50, 50), 0xFF000000u));
  // Stage 1 adding the texture factor through the temporary register and back.
  Z_Material m = PointSampled(tex);
  m.stages[0].resultArg = 5;          // texture x diffuse into the temporary register
  m.stages[1] = m.stages[0];
  m.stages[1].colorOp = 7;            // add
  m.stages[1].colorArg1 = 5;          // temporary
  m.stages[1].colorArg2 = 3;          // texture factor
  m.stages[1].alphaOp = 2;
  m.stages[1].alphaArg1 = 5;
  m.stages[1].resultArg = 1;
  m.stages[2].colorOp = m.stages[2].alphaOp = 1;
  m.SetAsCurrentMaterial();
  Z_Rasterizer::SetTextureFactor(0xFF000040u);
  Quad(100, 100, 300, 300, 0xFF808080u);
  EXPECT_TRUE(Near(Pixel(150, 150), 0xFF800040u)) << std::hex << Pixel(150, 150);
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

TEST_F(Pipeline, AlphaTestAndBlending) {
  // Left column transparent, right opaque.
  HZTEXTURE tex = Texture2x2({0x00FF0000u, 0xFFFF0000u, 0x00FF0000u, 0xFFFF0000u});
  ASSERT_NE(tex, 0u);
  Z_Material m = PointSampled(tex);
  m.stages[0].alphaOp = 2;  // texture alpha
  m.stages[0].alphaArg1 = 2;
  m.SetAsCurrentMaterial();
  Z_Rasterizer::EnableAlphaBlend(false);
  Z_Rasterizer::EnableAlphaTest(true);
  Z_Rasterizer::SetAlphaCompare(7);  // greater or equal
  Z_Rasterizer::SetAlphaTestCompareValue(0.5f);
  Clear(0xFF0000FFu);
  Quad(100, 100, 300, 300, 0xFFFFFFFFu);
  EXPECT_TRUE(Near(Pixel(150, 150), 0xFF0000FFu)) << std::hex << Pixel(150, 150);  // discarded
  EXPECT_TRUE(Near(Pixel(250, 150), 0xFFFF0000u)) << std::hex << Pixel(250, 150);
  // Half-transparent red from the vertex colour blended over blue.
  Z_Rasterizer::EnableAlphaTest(false);
  Z_Rasterizer::EnableAlphaBlend(true);
  Z_Rasterizer::SetBlendModes(5, 6);
  Z_Material diffuseOnly;
  diffuseOnly.SetDefault();
  diffuseOnly.stages[0].colorOp = diffuseOnly.stages[0].alphaOp = 2;
  diffuseOnly.stages[0].colorArg1 = diffuseOnly.stages[0].alphaArg1 = 0;
  diffuseOnly.SetAsCurrentMaterial();
  Clear(0xFF0000FFu);
  Quad(100, 100, 300, 300, 0x80FF0000u);
  EXPECT_TRUE(Near(Pixel(200, 200), 0xFF80007Fu, 3)) << std::hex << Pixel(200, 200);
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

struct WorldVertex {
  float x, y, z;
  uint32_t diffuse;
};

TEST_F(Pipeline, LinearFogByCameraDepth) {
  Z_Material none;
  none.SetDefault();
  none.SetAsCurrentMaterial();
  Z_Rasterizer::EnableFog(true);
  Z_Rasterizer::SetFogColor(Z_Color(0xFF00FF00u));
  Z_Rasterizer::SetFogMode(3);
  Z_Rasterizer::SetFogDistances(4.0f, 8.0f);
  Clear(0xFF000000u);
  // The camera stands 5 in front of the origin: fog factor (8 - 5) / (8 - 4) = 0.75.
  const WorldVertex tri[3] = {{-1, 0, -1, 0xFFFF0000u}, {1, 0, -1, 0xFFFF0000u}, {0, 0, 1, 0xFFFF0000u}};
  GfxDevice* d = Z_Rasterizer::GetDevice();
  d->SetFVF(0x42);
  {
    DriverAllocations paused;
    ASSERT_EQ(d->DrawPrimitiveUP(4, 1, tri, sizeof(WorldVertex)), GFX_OK);
  }
  int x = 0, y = 0;
  Z_Rasterizer::WorldToScreen({0, 0, 0, 1}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), 0xFFBF4000u, 8)) << std::hex << Pixel(x, y);
  Z_Rasterizer::EnableFog(false);
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
};

TEST_F(Pipeline, DirectionalAndPointLights) {
  Z_Material m;
  m.SetDefault();
  m.diffuseSource = 0;  // the material's own diffuse
  m.stages[0].colorOp = m.stages[0].alphaOp = 2;
  m.stages[0].colorArg1 = m.stages[0].alphaArg1 = 0;
  m.SetAsCurrentMaterial();
  Z_Rasterizer::EnableLighting(true);
  // A square facing the camera (normals towards it), 4 wide, at the origin.
  const LitVertex quad[4] = {{-2, 0, 2, 0, -1, 0}, {2, 0, 2, 0, -1, 0}, {-2, 0, -2, 0, -1, 0}, {2, 0, -2, 0, -1, 0}};
  GfxDevice* d = Z_Rasterizer::GetDevice();
  auto draw = [&] {
    d->SetFVF(0x12);
    DriverAllocations paused;
    ASSERT_EQ(d->DrawPrimitiveUP(5, 2, quad, sizeof(LitVertex)), GFX_OK);
  };
  HZLIGHT sun = Z_LightManager::CreateLight(Z_Light::kDirectional);
  Z_Light* s = Z_LightManager::GetLight(sun);
  s->SetDirection({0, 1, 0, 1});  // shining away from the camera onto the square
  s->diffuse = {1, 0, 0, 1};
  ASSERT_TRUE(Z_LightManager::ActivateLight(sun));
  Clear(0xFF000000u);
  draw();
  int cx = 0, cy = 0, ex = 0, ey = 0;
  Z_Rasterizer::WorldToScreen({0, 0, 0, 1}, cx, cy);
  Z_Rasterizer::WorldToScreen({1.8f, 0, 0, 1}, ex, ey);
  EXPECT_TRUE(Near(Pixel(cx, cy), 0xFFFF0000u)) << std::hex << Pixel(cx, cy);
  EXPECT_TRUE(Near(Pixel(ex, ey), 0xFFFF0000u)) << std::hex << Pixel(ex, ey);
  // A green point light one unit in front of the top-left corner. Lighting is
  // per vertex: that corner gets the full colour, the opposite one
  // cos = 1 / sqrt(33) of it, and the pixels between are interpolated.
  Z_LightManager::DeactivateLight(sun);
  HZLIGHT lamp = Z_LightManager::CreateLight(Z_Light::kPoint);
  Z_Light* l = Z_LightManager::GetLight(lamp);
  l->SetPosition({-2, -1, 2, 1});
  l->diffuse = {0, 1, 0, 1};
  l->SetAttenuation0(1.0f);
  l->SetAttenuation1(0.0f);
  ASSERT_TRUE(Z_LightManager::ActivateLight(lamp));
  Clear(0xFF000000u);
  draw();
  int nx = 0, ny = 0, fx = 0, fy = 0;
  Z_Rasterizer::WorldToScreen({-1.2f, 0, 1.2f, 1}, nx, ny);
  Z_Rasterizer::WorldToScreen({1.2f, 0, -1.2f, 1}, fx, fy);
  uint32_t nearPixel = Pixel(nx, ny), farPixel = Pixel(fx, fy);
  // Between the corners' 255 and 44, by how far along the square each pixel lies.
  EXPECT_GT(int((nearPixel >> 8) & 0xFF), 150) << std::hex << nearPixel;
  EXPECT_LT(int((farPixel >> 8) & 0xFF), 110) << std::hex << farPixel;
  EXPECT_GT(int((farPixel >> 8) & 0xFF), 30) << std::hex << farPixel;
  EXPECT_EQ(nearPixel & 0xFF00FFu, 0u);
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

// A picture drawn into a texture reads back the right way up when the texture is drawn.
TEST_F(Pipeline, DrawingIntoATextureKeepsItsTopRowFirst) {
  HZTEXTURE target = Z_TextureManager::CreateTexture(64, 64, GfxFormat::X8R8G8B8, true);
  ASSERT_NE(target, 0u);
  Z_Material diffuseOnly;
  diffuseOnly.SetDefault();
  diffuseOnly.stages[0].colorOp = diffuseOnly.stages[0].alphaOp = 2;
  diffuseOnly.stages[0].colorArg1 = diffuseOnly.stages[0].alphaArg1 = 0;
  diffuseOnly.SetAsCurrentMaterial();
  Z_Rasterizer::SetCullMode(3);  // counter-clockwise triangles are culled: the strip below is clockwise on screen
  ASSERT_TRUE(Z_Rasterizer::SetRenderTarget(target));
  Clear(0xFFFF0000u);
  Quad(0, 0, 64, 32, 0xFF00FF00u);  // top half green
  Z_Rasterizer::RestoreRenderTarget();
  Z_Rasterizer::SetCullMode(1);
  PointSampled(target).SetAsCurrentMaterial();
  Clear(0xFF000000u);
  Quad(100, 100, 300, 300, 0xFFFFFFFFu);
  EXPECT_TRUE(Near(Pixel(200, 120), 0xFF00FF00u)) << std::hex << Pixel(200, 120);
  EXPECT_TRUE(Near(Pixel(200, 280), 0xFFFF0000u)) << std::hex << Pixel(200, 280);
  EXPECT_FALSE(Z_Rasterizer::SetRenderTarget(0));
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

}  // namespace

namespace {

// A stage holding a cube map samples it by the stage's three coordinates
// instead of reading as untextured (white): the cube's texels as made are
// transparent black, so the quad leaves the cleared colour.
TEST_F(Pipeline, CubeMapStageIsSampled) {
  HZTEXTURE cube = Z_TextureManager::CreateCubeMapTexture(4, GfxFormat::A8R8G8B8, false);
  ASSERT_NE(cube, 0u);
  uint32_t deviceTexture = 0;
  bool isCube = false;
  ASSERT_TRUE(Z_TextureManager::GetDeviceTexture(cube, deviceTexture, isCube));
  ASSERT_TRUE(isCube);
  // The same quad with a white 2D texture is drawn white.
  HZTEXTURE white = Texture2x2({0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
  Clear(0xFF0000FFu);
  PointSampled(white).SetAsCurrentMaterial();
  Quad(100, 100, 300, 300, 0xFFFFFFFFu);
  EXPECT_TRUE(Near(Pixel(200, 200), 0xFFFFFFFFu)) << std::hex << Pixel(200, 200);
  Clear(0xFF0000FFu);
  PointSampled(cube).SetAsCurrentMaterial();
  Quad(100, 100, 300, 300, 0xFFFFFFFFu);
  EXPECT_TRUE(Near(Pixel(200, 200), 0xFF0000FFu)) << std::hex << Pixel(200, 200);
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

}  // namespace
