// Each vertex and pixel program slot's role on a small scene, drawn headless
// on llvmpipe and compared against expected pixels with a tolerance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "foundation/Z_Matrix.h"
#include "platform/GfxDevice.h"
#include "platform/GfxWindow.h"
#include "RasterizerTestSupport.h"
#include "render/Z_PixelShaderManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexShaderManager.h"

#include "tests/render/DriverAllocations.h"

using namespace platform;

namespace {

struct Register {
  uint32_t index;
  float v[4];
};

struct Case {
  const char* name;
  int vertexSlot, pixelSlot;
  uint32_t textures[4];  // ARGB of a 1 x 1 texture on stages 0..3, 0 for none
  std::vector<Register> vertexConstants, pixelConstants;
  float scale;          // of the object-to-clip matrix
  bool alphaTest;       // alpha >= 1 passes
  uint32_t centre;      // expected ARGB at the middle of the screen
  uint32_t corner;      // expected ARGB near the top-left corner
};

constexpr uint32_t kNormalUp = 0xFF8080FFu;  // (0, 0, 1) as colour
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

bool Near(uint32_t got, uint32_t want, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

class ShaderGL : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    window_ = GfxCreateWindow("vorns test", 800, 600, false);
    ASSERT_NE(window_, nullptr);
    Z_Rasterizer::SetBackend(GfxBackend::OpenGL);
  }
  void TearDown() override {
    Z_Rasterizer::Kill();
    GfxDestroyWindow(window_);
  }

  uint32_t Pixel(const std::vector<uint8_t>& bgra, uint32_t w, int x, int y) {
    const uint8_t* p = &bgra[(size_t(y) * w + size_t(x)) * 4];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }

  GfxTexture Texture(uint32_t argb) {
    GfxDevice* d = Z_Rasterizer::GetDevice();
    GfxTexture t = 0;
    if (GfxFailed(d->CreateTexture(1, 1, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, t))) return 0;
    GfxLockedRect r;
    if (GfxFailed(d->LockRect(t, 0, r, 0))) return 0;
    *static_cast<uint32_t*>(r.bits) = argb;
    d->UnlockRect(t, 0);
    return t;
  }

  // Draws a screen-filling square (before the matrix) with the case's slots,
  // textures and constants, and reads the centre and a corner.
  void Draw(const Case& c, uint32_t& centre, uint32_t& corner) {
    GfxDevice* d = Z_Rasterizer::GetDevice();
    const float zero[kGfxVertexShaderConstants * 4] = {};
    d->SetVertexShaderConstantF(0, zero, kGfxVertexShaderConstants);
    d->SetPixelShaderConstantF(0, zero, kGfxPixelShaderConstants);
    Z_Matrix m;
    m.Identity();
    Z_VertexShaderManager::SetConstant(4, m);  // the object already sits in the world
    m.m[0][0] = m.m[1][1] = c.scale;
    Z_VertexShaderManager::SetConstant(0, m);
    // The object program reads the object-to-clip matrix transposed from c16.
    if (c.vertexSlot == 2) {
      m.Transpose();
      Z_VertexShaderManager::SetConstant(16, m);
    }
    for (const Register& r : c.vertexConstants) d->SetVertexShaderConstantF(r.index, r.v, 1);
    for (const Register& r : c.pixelConstants) d->SetPixelShaderConstantF(r.index, r.v, 1);
    GfxTexture textures[4] = {};
    for (uint32_t s = 0; s < 4; ++s) {
      if (c.textures[s]) textures[s] = Texture(c.textures[s]);
      d->SetTexture(s, textures[s]);
    }
    d->SetRenderState(GfxRS::AlphaTestEnable, c.alphaTest);
    d->SetRenderState(GfxRS::AlphaFunc, GfxCmp::GreaterEqual);
    d->SetRenderState(GfxRS::AlphaRef, 1);
    Z_VertexShaderManager::SetD3DVertexShader(c.vertexSlot);
    Z_PixelShaderManager::SetPixelShader(c.pixelSlot);
    // Position, normal, colours 0 and 1, four coordinate sets: every layout's inputs.
    struct V {
      float x, y, z, nx, ny, nz;
      uint32_t diffuse, specular;
      float t[8];
    };
    const V quad[4] = {{-1, -1, 0.5f, 0, 0, 1, kWhite, kBlack, {}},
                       {-1, 1, 0.5f, 0, 0, 1, kWhite, kBlack, {}},
                       {1, -1, 0.5f, 0, 0, 1, kWhite, kBlack, {}},
                       {1, 1, 0.5f, 0, 0, 1, kWhite, kBlack, {}}};
    Z_Rasterizer::ClearBuffers(GfxClear::Target);
    std::vector<uint8_t> bgra;
    uint32_t w = 0, h = 0;
    {
      DriverAllocations paused;
      EXPECT_EQ(d->SetFVF(0x2 | 0x10 | 0x40 | 0x80 | 0x400), GFX_OK);
      EXPECT_EQ(d->DrawPrimitiveUP(5, 2, quad, sizeof(V)), GFX_OK);
      EXPECT_EQ(d->ReadBackBuffer(bgra, w, h), GFX_OK);
    }
    centre = Pixel(bgra, w, int(w / 2), int(h / 2));
    corner = Pixel(bgra, w, 20, 20);
    Z_VertexShaderManager::ClearVertexShader();
    Z_PixelShaderManager::ClearPixelShader();
    for (uint32_t s = 0; s < 4; ++s) {
      d->SetTexture(s, 0);
      if (textures[s]) d->ReleaseTexture(textures[s]);
    }
  }

  GfxWindowHandle window_ = nullptr;
};

TEST_F(ShaderGL, EachSlotPlaysItsRole) {
  Z_DisplaySettings s;
  s.modeIndex = 0;
  s.depthStencilFormat = 75;
  ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
  Z_Rasterizer::EnableZBuffer(false);
  Z_Rasterizer::SetCullMode(1);
  const float above = 10.5f;  // lights straight over the square (z = 0.5)
  const Case cases[] = {
      // The object program places the square by c16-c19 and hands on its colour.
      {"object program", 2, 0, {}, {}, {}, 0.5f, false, kWhite, kBlack},
      {"grey scale of a red texture", 2, 1, {0xFFFF0000u}, {}, {}, 1.0f, false, 0xFF4C4C4C, 0xFF4C4C4C},
      // Ambient 0.2 and one light of 0.5 against a normal map facing it.
      {"per-pixel lighting", 1, 2, {kWhite, kNormalUp},
       {{10, {0.2f, 0.2f, 0.2f, 0}}, {11, {0, 0, above, 0}}}, {{11, {0.5f, 0.5f, 0.5f, 0}}}, 1.0f, false,
       0xFFB3B3B3, 0xFFB3B3B3},
      // Two lights per pixel (green 0.25 each), a red vertex light of 0.1 and blue ambient 0.3.
      {"two pixel and three vertex lights", 4, 4, {kNormalUp, kWhite},
       {{10, {0, 0, 0.3f, 0}}, {11, {0, 0, above, 0}}, {12, {0, 0, above, 0}}, {15, {0, 0, above, 0}},
        {21, {0.1f, 0, 0, 0}}},
       {{11, {0, 0.25f, 0, 0}}, {12, {0, 0.25f, 0, 0}}}, 1.0f, false, 0xFF1A804D, 0xFF1A804D},
      {"one pixel light reads only the first colour", 4, 3, {kNormalUp, kWhite},
       {{10, {0, 0, 0.3f, 0}}, {11, {0, 0, above, 0}}, {12, {0, 0, above, 0}}, {15, {0, 0, above, 0}},
        {21, {0.1f, 0, 0, 0}}},
       {{11, {0, 0.25f, 0, 0}}, {12, {0, 0.25f, 0, 0}}}, 1.0f, false, 0xFF1A404D, 0xFF1A404D},
      // A light radius: the falloff halves the light at half the radius.
      {"light falloff", 3, 3, {kNormalUp, kWhite}, {{10, {0, 0, 0, 20.0f}}, {11, {0, 0, above, 0}}},
       {{11, {1, 1, 1, 0}}}, 1.0f, false, 0xFF808080, 0xFF808080},
      // Clouds (grey) laid over where the mask says.
      {"clouds under the mask", 7, 7, {kNormalUp, kWhite, 0xFF808080u, kWhite}, {{11, {0, 0, above, 0}}},
       {{11, {1, 1, 1, 0}}}, 1.0f, false, 0xFF808080, 0xFF808080},
      {"no clouds outside the mask", 7, 7, {kNormalUp, kWhite, 0xFF808080u, kBlack}, {{11, {0, 0, above, 0}}},
       {{11, {1, 1, 1, 0}}}, 1.0f, false, kWhite, kWhite},
      // A light shining down, a cloud map in the light's colour, faded out beyond radius 0.5.
      {"fading clouds", 11, 11, {kWhite, 0xFFFF8000u}, {{15, {0, 0, -1, 0}}},
       {{9, {0.5f, 0, 0, 0}}, {11, {1, 1, 1, 0}}}, 1.0f, true, 0xFFFF8000, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t centre = 0, corner = 0;
    Draw(c, centre, corner);
    EXPECT_TRUE(Near(centre, c.centre, 4)) << std::hex << centre;
    EXPECT_TRUE(Near(corner, c.corner, 4)) << std::hex << corner;
  }
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

}  // namespace
