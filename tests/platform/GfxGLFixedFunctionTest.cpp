// The GL device's fixed-function pipeline against the CPU reference of the
// documented rules, pixel by pixel on llvmpipe. Colours are compared within
// 3 of 255 per channel unless a row says otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/GfxGLDevice.h"
#include "platform/GfxStateBlock.h"
#include "tests/platform/FixedFunctionReference.h"
#include "tests/platform/GLDeviceFixture.h"

namespace platform {
namespace {

using reference::Rgba;

constexpr int kTolerance = 3;

class FixedFunction : public GLDeviceFixture {
 protected:
  // A pre-transformed vertex with both colours.
  struct ColorVertex {
    float x, y, z, w;
    uint32_t diffuse, specular;
    float u, v;
  };
  // A transformed vertex with a normal.
  struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse;
  };

  GfxTexture Solid(uint32_t argb, uint32_t format = GfxFormat::A8R8G8B8) {
    GfxTexture t = 0;
    EXPECT_EQ(device_->CreateTexture(1, 1, 1, 0, format, GfxPool::Managed, t), GFX_OK);
    GfxLockedRect rect;
    EXPECT_EQ(device_->LockRect(t, 0, rect, 0), GFX_OK);
    std::memcpy(rect.bits, &argb, 4);
    device_->UnlockRect(t, 0);
    return t;
  }
  // A texture of w x h texels (top row first) in a 4-byte format.
  GfxTexture Texels(uint32_t w, uint32_t h, const uint32_t* texels, uint32_t format = GfxFormat::A8R8G8B8) {
    GfxTexture t = 0;
    EXPECT_EQ(device_->CreateTexture(w, h, 1, 0, format, GfxPool::Managed, t), GFX_OK);
    GfxLockedRect rect;
    EXPECT_EQ(device_->LockRect(t, 0, rect, 0), GFX_OK);
    for (uint32_t y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(rect.bits) + y * rect.pitch, texels + y * w, w * 4);
    device_->UnlockRect(t, 0);
    return t;
  }
  void SetStage(uint32_t s, const reference::Stage& st) {
    const uint32_t values[][2] = {{1, st.colorOp},   {2, st.colorArg1}, {3, st.colorArg2}, {26, st.colorArg0},
                                  {4, st.alphaOp},   {5, st.alphaArg1}, {6, st.alphaArg2}, {27, st.alphaArg0},
                                  {28, st.result},   {32, st.constant}};
    for (const auto& v : values) device_->SetTextureStageState(s, v[0], v[1]);
  }
  // The whole target, pre-transformed, with both colours and coordinates 0..1.
  void Screen(uint32_t diffuse, uint32_t specular) {
    const float s = float(kSize);
    const ColorVertex v[4] = {{0, 0, 0.5f, 1, diffuse, specular, 0, 0},
                              {s, 0, 0.5f, 1, diffuse, specular, 1, 0},
                              {0, s, 0.5f, 1, diffuse, specular, 0, 1},
                              {s, s, 0.5f, 1, diffuse, specular, 1, 1}};
    DriverAllocations paused;
    device_->SetFVF(0x4 | 0x40 | 0x80 | 0x100);
    ASSERT_EQ(device_->DrawPrimitiveUP(5, 2, v, sizeof(ColorVertex)), GFX_OK);
  }
  // One lit sample: a quad at camera-space position p (tiny, so every vertex
  // lights alike) blown up over the whole target by the projection. The
  // world matrix scales by `scale`; the vertices are placed so that world
  // space is camera space (the view is the identity).
  // With a specular colour the plain quad carries it too.
  void LitSample(const float (&p)[3], const float (&normal)[3], bool withNormal, uint32_t diffuse,
                 const float (&scale)[3] = kUnitScale, const uint32_t* specular = nullptr) {
    const float e = 1e-3f;
    GfxMatrix world = GfxMatrix::Identity(), projection{};
    for (int i = 0; i < 3; ++i) world.m[i][i] = scale[i];
    projection.m[0][0] = projection.m[1][1] = 1.0f / e;
    projection.m[3][0] = -p[0] / e;
    projection.m[3][1] = -p[1] / e;
    projection.m[3][2] = 0.5f;
    projection.m[3][3] = 1.0f;
    device_->SetTransform(GfxTS::World, world);
    device_->SetTransform(GfxTS::View, GfxMatrix::Identity());
    device_->SetTransform(GfxTS::Projection, projection);
    LitVertex v[4];
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i) {
      v[i] = {(p[0] + corners[i][0] * e) / scale[0], (p[1] + corners[i][1] * e) / scale[1], p[2] / scale[2],
              normal[0], normal[1], normal[2], diffuse};
    }
    DriverAllocations paused;
    if (withNormal) {
      device_->SetFVF(0x2 | 0x10 | 0x40);
      ASSERT_EQ(device_->DrawPrimitiveUP(5, 2, v, sizeof(LitVertex)), GFX_OK);
    } else if (specular) {
      struct Specular {
        float x, y, z;
        uint32_t diffuse, specular;
      } plain[4];
      for (int i = 0; i < 4; ++i) plain[i] = {v[i].x, v[i].y, v[i].z, diffuse, *specular};
      device_->SetFVF(0x2 | 0x40 | 0x80);
      ASSERT_EQ(device_->DrawPrimitiveUP(5, 2, plain, sizeof(Specular)), GFX_OK);
    } else {
      struct Plain {
        float x, y, z;
        uint32_t diffuse;
      } plain[4];
      for (int i = 0; i < 4; ++i) plain[i] = {v[i].x, v[i].y, v[i].z, diffuse};
      device_->SetFVF(0x2 | 0x40);
      ASSERT_EQ(device_->DrawPrimitiveUP(5, 2, plain, sizeof(Plain)), GFX_OK);
    }
  }
  // The pixel as RGBA, alpha included.
  static bool NearRgba(uint32_t got, Rgba want, int tolerance = kTolerance) {
    return Near(got, reference::ToArgb(want), tolerance, false);
  }

  // Stage 0 as given, drawn over the whole target with the shared inputs
  // (stage 0's texture holding kTexel, the factor kFactor), against the reference.
  void ExpectOneStage(const reference::Stage& st);

  // A pixel program of our own that only samples stage 0's texture.
  GfxShader SamplingPixelShader() {
    GfxShader shader = 0;
    EXPECT_EQ(device_->CreatePixelShader("#version 330 core\n"
                                         "in vec4 vTex[8];\n"
                                         "uniform sampler2D uSampler0;\n"
                                         "out vec4 outColor;\n"
                                         "void main() { outColor = texture(uSampler0, vTex[0].xy); }\n",
                                         shader),
              GFX_OK);
    return shader;
  }

  static constexpr float kUnitScale[3] = {1, 1, 1};
};

// Inputs every operation row shares (bytes, so the reference sees what the
// device sees).
constexpr uint32_t kTexel = 0x4D336699u;     // a 0.30, r 0.20, g 0.40, b 0.60
constexpr uint32_t kDiffuse = 0xCC8040BFu;   // a 0.80, r 0.50, g 0.25, b 0.75
constexpr uint32_t kSpecular = 0x40102030u;
constexpr uint32_t kFactor = 0x99E6801Au;    // a 0.60, r 0.90, g 0.50, b 0.10

void FixedFunction::ExpectOneStage(const reference::Stage& st) {
  SetStage(0, st);
  Clear(0);
  Screen(kDiffuse, kSpecular);
  Rgba tx = reference::FromArgb(kTexel);
  Rgba want = reference::RunStages(&st, 1, &tx, reference::FromArgb(kDiffuse), reference::FromArgb(kSpecular),
                                   reference::FromArgb(kFactor));
  EXPECT_TRUE(NearRgba(Pixel(32, 32), want)) << std::hex << Pixel(32, 32) << " want " << reference::ToArgb(want);
}

TEST_F(FixedFunction, EveryStageOperationMatchesTheReference) {
  GfxTexture tex = Solid(kTexel);
  device_->SetTexture(0, tex);
  device_->SetRenderState(GfxRS::TextureFactor, kFactor);
  const uint32_t ops[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 24, 25, 26};
  for (uint32_t op : ops) {
    SCOPED_TRACE(testing::Message() << "operation " << op);
    reference::Stage st;
    st.colorOp = st.alphaOp = op;
    st.colorArg1 = st.alphaArg1 = 2;  // texture
    st.colorArg2 = st.alphaArg2 = 0;  // diffuse
    st.colorArg0 = st.alphaArg0 = 3;  // factor
    // Alpha operations of the colour-only kinds take arg 1.
    if (op >= 18 && op <= 21) st.alphaOp = 2;
    ExpectOneStage(st);
  }
}

// Each modifier on each of the three arguments, every source.
TEST_F(FixedFunction, ArgumentsAndModifiersOnAllThreeArguments) {
  GfxTexture tex = Solid(kTexel);
  device_->SetTexture(0, tex);
  device_->SetRenderState(GfxRS::TextureFactor, kFactor);
  const uint32_t sources[] = {0, 1, 2, 3, 4, 6};
  const uint32_t modifiers[] = {0, 0x10, 0x20, 0x30};
  for (int which = 0; which < 3; ++which)
    for (uint32_t source : sources)
      for (uint32_t modifier : modifiers) {
        SCOPED_TRACE(testing::Message() << "argument " << which << " source " << source << " modifier " << modifier);
        reference::Stage st;
        // Multiply-add (arg0 + arg1 x arg2) reads all three; the others are
        // fixed inputs so each modifier shows.
        st.colorOp = st.alphaOp = 25;
        uint32_t args[3] = {2, 0, 3};  // arg1 texture, arg2 diffuse, arg0 factor
        args[which] = source | modifier;
        st.colorArg1 = st.alphaArg1 = args[0];
        st.colorArg2 = st.alphaArg2 = args[1];
        st.colorArg0 = st.alphaArg0 = args[2];
        if (which == 0) st.colorArg2 = st.alphaArg2 = 0x10 | 0;  // so arg 1 is not lost to a saturated sum
        st.constant = 0xB3205080u;
        ExpectOneStage(st);
      }
}

// Three stages through the temporary register, then the specular add.
TEST_F(FixedFunction, TemporaryRegisterAndSpecularAdd) {
  GfxTexture t0 = Solid(kTexel), t1 = Solid(0xFF20C040u);
  device_->SetTexture(0, t0);
  device_->SetTexture(1, t1);
  device_->SetRenderState(GfxRS::TextureFactor, kFactor);
  reference::Stage st[3];
  st[0].colorOp = st[0].alphaOp = 4;  // texture x diffuse into temp
  st[0].colorArg1 = st[0].alphaArg1 = 2;
  st[0].colorArg2 = st[0].alphaArg2 = 0;
  st[0].result = 5;
  st[1].colorOp = st[1].alphaOp = 7;  // current (still diffuse) + texture 1
  st[1].colorArg1 = st[1].alphaArg1 = 1;
  st[1].colorArg2 = st[1].alphaArg2 = 2 | 0x10;
  st[2].colorOp = st[2].alphaOp = 10;  // current - temp
  st[2].colorArg1 = st[2].alphaArg1 = 1;
  st[2].colorArg2 = st[2].alphaArg2 = 5;
  for (uint32_t s = 0; s < 3; ++s) SetStage(s, st[s]);
  device_->SetTextureStageState(3, 1, 1);
  device_->SetRenderState(GfxRS::SpecularEnable, 1);
  Clear(0);
  Screen(kDiffuse, kSpecular);
  Rgba tx[3] = {reference::FromArgb(kTexel), reference::FromArgb(0xFF20C040u), {}};
  Rgba want = reference::RunStages(st, 3, tx, reference::FromArgb(kDiffuse), reference::FromArgb(kSpecular),
                                   reference::FromArgb(kFactor));
  Rgba spec = reference::FromArgb(kSpecular);
  want.r += spec.r, want.g += spec.g, want.b += spec.b;
  EXPECT_TRUE(NearRgba(Pixel(32, 32), want)) << std::hex << Pixel(32, 32) << " want " << reference::ToArgb(want);
}

TEST_F(FixedFunction, AlphaTestEveryFunctionAroundTheReference) {
  device_->SetTextureStageState(0, 1, 2);  // diffuse only
  device_->SetTextureStageState(0, 2, 0);
  device_->SetTextureStageState(0, 4, 2);
  device_->SetTextureStageState(0, 5, 0);
  device_->SetRenderState(GfxRS::AlphaTestEnable, 1);
  const uint32_t ref = 0x80;
  device_->SetRenderState(GfxRS::AlphaRef, ref);
  for (uint32_t func = 1; func <= 8; ++func)
    for (uint32_t alpha : {ref - 1, ref, ref + 1}) {
      SCOPED_TRACE(testing::Message() << "function " << func << " alpha " << alpha);
      device_->SetRenderState(GfxRS::AlphaFunc, func);
      Clear(0xFF000000u);
      Screen(alpha << 24 | 0x00FFFFFFu, 0);
      bool drawn = (Pixel(32, 32) & 0xFFFFFF) == 0xFFFFFF;
      EXPECT_EQ(drawn, reference::AlphaTest(func, alpha, ref)) << std::hex << Pixel(32, 32);
    }
}

TEST_F(FixedFunction, VertexAndTableFogEveryMode) {
  device_->SetRenderState(GfxRS::Lighting, 0);
  device_->SetRenderState(GfxRS::FogEnable, 1);
  device_->SetRenderState(GfxRS::FogColor, 0xFF2040C0u);
  device_->SetRenderState(GfxRS::FogStart, GfxFloatBits(10.0f));
  device_->SetRenderState(GfxRS::FogEnd, GfxFloatBits(100.0f));
  device_->SetRenderState(GfxRS::FogDensity, GfxFloatBits(0.02f));
  const float p[3] = {0.0f, 0.0f, -40.0f}, n[3] = {0, 0, 1};
  for (bool table : {false, true})
    for (uint32_t mode = 1; mode <= 3; ++mode) {
      SCOPED_TRACE(testing::Message() << (table ? "table" : "vertex") << " mode " << mode);
      device_->SetRenderState(GfxRS::FogTableMode, table ? mode : 0);
      device_->SetRenderState(GfxRS::FogVertexMode, table ? 0 : mode);
      Clear(0);
      LitSample(p, n, false, 0xFFFFFFFFu);
      float f = reference::FogFactor(mode, 40.0f, 10.0f, 100.0f, 0.02f);
      Rgba fog = reference::FromArgb(0xFF2040C0u);
      Rgba want{f + (1 - f) * fog.r, f + (1 - f) * fog.g, f + (1 - f) * fog.b, 1};
      EXPECT_TRUE(NearRgba(Pixel(32, 32), want)) << std::hex << Pixel(32, 32) << " want " << reference::ToArgb(want);
    }
  // Pre-transformed vertices take their fog factor from the specular alpha.
  device_->SetRenderState(GfxRS::FogTableMode, 0);
  device_->SetRenderState(GfxRS::FogVertexMode, 0);
  Clear(0);
  Screen(0xFFFFFFFFu, 0x40000000u);
  float f = float(0x40) / 255.0f;
  Rgba fog = reference::FromArgb(0xFF2040C0u);
  EXPECT_TRUE(NearRgba(Pixel(32, 32), Rgba{f + (1 - f) * fog.r, f + (1 - f) * fog.g, f + (1 - f) * fog.b, 1}))
      << std::hex << Pixel(32, 32);
  // So do untransformed vertices when neither fog mode is set; without a
  // specular colour they stay clear of fog.
  const uint32_t specular = 0x40000000u;
  Clear(0);
  LitSample(p, n, false, 0xFFFFFFFFu, kUnitScale, &specular);
  EXPECT_TRUE(NearRgba(Pixel(32, 32), Rgba{f + (1 - f) * fog.r, f + (1 - f) * fog.g, f + (1 - f) * fog.b, 1}))
      << std::hex << Pixel(32, 32);
  Clear(0);
  LitSample(p, n, false, 0xFFFFFFFFu);
  EXPECT_TRUE(NearRgba(Pixel(32, 32), Rgba{1, 1, 1, 1})) << std::hex << Pixel(32, 32);
}

GfxLight Directional(float x, float y, float z) {
  GfxLight l;
  l.type = 3;
  l.direction[0] = x, l.direction[1] = y, l.direction[2] = z;
  l.diffuse[0] = 0.8f, l.diffuse[1] = 0.6f, l.diffuse[2] = 0.4f;
  l.specular[0] = l.specular[1] = l.specular[2] = 0.5f;
  l.ambient[0] = 0.1f, l.ambient[1] = 0.05f, l.ambient[2] = 0.0f;
  return l;
}

GfxLight Positioned(uint32_t type, float x, float y, float z) {
  GfxLight l = Directional(0, 0, -1);
  l.type = type;
  l.position[0] = x, l.position[1] = y, l.position[2] = z;
  l.range = 50.0f;
  l.attenuation0 = 0.5f;
  l.attenuation1 = 0.05f;
  l.attenuation2 = 0.01f;
  l.theta = 0.6f;
  l.phi = 1.2f;
  l.falloff = 2.0f;
  return l;
}

TEST_F(FixedFunction, LightsMatchTheReference) {
  GfxMaterial m;
  const float md[4] = {0.9f, 0.8f, 0.7f, 0.6f}, ma[4] = {0.5f, 0.5f, 0.5f, 1}, ms[4] = {1, 1, 1, 1},
              me[4] = {0.05f, 0.1f, 0.0f, 0};
  std::memcpy(m.diffuse, md, sizeof md);
  std::memcpy(m.ambient, ma, sizeof ma);
  std::memcpy(m.specular, ms, sizeof ms);
  std::memcpy(m.emissive, me, sizeof me);
  m.power = 8.0f;
  const uint32_t globalAmbient = 0xFF202020u;
  device_->SetMaterial(m);
  device_->SetRenderState(GfxRS::Lighting, 1);
  device_->SetRenderState(GfxRS::Ambient, globalAmbient);
  device_->SetRenderState(GfxRS::DiffuseMaterialSource, 0);
  device_->SetRenderState(GfxRS::SpecularMaterialSource, 0);
  device_->SetRenderState(GfxRS::NormalizeNormals, 1);
  device_->SetRenderState(GfxRS::SpecularEnable, 1);
  struct Case {
    const char* what;
    GfxLight light;
    float p[3], n[3];
    bool normal = true, localViewer = true;
    float scale[3] = {1, 1, 1};
  };
  const float s = 0.70710678f;
  const Case cases[] = {
      {"directional, facing", Directional(0, 0, -1), {0, 0, -5}, {0, 0, 1}},
      {"directional, at 45 degrees, no local viewer", Directional(-s, 0, -s), {1, 1, -5}, {0, 0, 1}, true, false},
      {"directional, from behind", Directional(0, 0, 1), {0, 0, -5}, {0, 0, 1}},
      {"point, attenuated", Positioned(1, 2, 1, 0), {0, 0, -5}, {0, 0, 1}},
      {"point, beyond its range", Positioned(1, 0, 0, 60), {0, 0, -5}, {0, 0, 1}},
      {"spot, inside the inner cone", Positioned(2, 0, 0, 0), {0.5f, 0, -5}, {0, 0, 1}},
      {"spot, between the cones", Positioned(2, 0, 0, 0), {1.6f, 0, -5}, {0, 0, 1}},
      {"spot, outside the outer cone", Positioned(2, 0, 0, 0), {4.0f, 0, -5}, {0, 0, 1}},
      {"no normal: ambient and emissive only", Directional(0, 0, -1), {0, 0, -5}, {0, 0, 1}, false},
      {"scaled per axis: normal by the inverse transpose", Directional(-s, 0, -s), {0, 0, -5}, {1, 0, 1}, true, true,
       {4, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device_->SetLight(0, c.light);
    device_->LightEnable(0, true);
    device_->SetRenderState(GfxRS::LocalViewer, c.localViewer);
    Clear(0);
    LitSample(c.p, c.n, c.normal, 0xFFFFFFFFu, c.scale);
    // The normal in camera space: object normal times the inverse transpose
    // of the (diagonal) world scale, normalised.
    float n[3] = {0, 0, 0};
    if (c.normal) {
      float len = 0;
      for (int i = 0; i < 3; ++i) n[i] = c.n[i] / c.scale[i], len += n[i] * n[i];
      for (float& v : n) v /= std::sqrt(len);
    }
    reference::LitVertex lit =
        reference::Light(m, reference::FromArgb(globalAmbient), &c.light, 1, c.p, n, c.localViewer);
    Rgba want = lit.diffuse;
    want.r += lit.specular.r, want.g += lit.specular.g, want.b += lit.specular.b;
    EXPECT_TRUE(Near(Pixel(32, 32), reference::ToArgb(want), kTolerance))
        << std::hex << Pixel(32, 32) << " want " << reference::ToArgb(want);
  }
}

TEST_F(FixedFunction, FlatShadingTakesTheFirstVertexColour) {
  device_->SetTextureStageState(0, 1, 2);
  device_->SetTextureStageState(0, 2, 0);
  const float s = float(kSize);
  const ScreenVertex v[3] = {{0, 0, 0.5f, 1, 0xFFFF0000u, 0, 0},
                             {s * 2, 0, 0.5f, 1, 0xFF00FF00u, 0, 0},
                             {0, s * 2, 0.5f, 1, 0xFF0000FFu, 0, 0}};
  for (uint32_t mode : {1u, 2u}) {
    device_->SetRenderState(GfxRS::ShadeMode, mode);
    Clear(0);
    DriverAllocations paused;
    device_->SetFVF(kScreenFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(4, 1, v, sizeof(ScreenVertex)), GFX_OK);
    if (mode == 1) EXPECT_TRUE(Near(Pixel(40, 20), 0xFFFF0000u, 1)) << std::hex << Pixel(40, 20);
    else EXPECT_FALSE(Near(Pixel(40, 20), 0xFFFF0000u, 40)) << std::hex << Pixel(40, 20);
  }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Stage 0 bumps, stage 1 reads a two-texel texture (left red, right blue) at
// u = 0.25: a perturbation of +0.5 in u, through the matrix, moves it right.
TEST_F(FixedFunction, BumpStagesPerturbTheNextStage) {
  const uint32_t redBlue[2] = {0xFFFF0000u, 0xFF0000FFu};
  GfxTexture env = Texels(2, 1, redBlue);
  struct Case {
    const char* what;
    uint32_t format, texel;
    float m00, m01, m10, m11;
    uint32_t op;
    float scale, offset;
    uint32_t want;
  };
  // Signed bytes: 64 is +0.504.
  const Case cases[] = {
      {"du through m00", GfxFormat::V8U8, 0x0040u, 1, 0, 0, 1, 22, 0, 0, 0xFF0000FFu},
      {"dv through m10", GfxFormat::V8U8, 0x4000u, 0, 0, 1, 0, 22, 0, 0, 0xFF0000FFu},
      {"dv without a matrix entry stays put", GfxFormat::V8U8, 0x4000u, 1, 0, 0, 1, 22, 0, 0, 0xFFFF0000u},
      // -64 is -0.504: u 0.25 - 0.504 wraps round to the right texel.
      {"negative du", GfxFormat::V8U8, 0x00C0u, 1, 0, 0, 1, 22, 0, 0, 0xFF0000FFu},
      // Luminance 128 (0.502) x 1 + 0.25 scales the next stage's texel.
      {"luminance", GfxFormat::X8L8V8U8, 0x00800040u, 1, 0, 0, 1, 23, 1.0f, 0.25f, 0xFF0000C0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GfxTexture bump = Solid(c.texel, c.format);
    device_->SetTexture(0, bump);
    device_->SetTexture(1, env);
    device_->SetTextureStageState(0, 1, c.op);
    const float m[4] = {c.m00, c.m01, c.m10, c.m11};
    for (uint32_t i = 0; i < 4; ++i) device_->SetTextureStageState(0, 7 + i, GfxFloatBits(m[i]));
    device_->SetTextureStageState(0, 22, GfxFloatBits(c.scale));
    device_->SetTextureStageState(0, 23, GfxFloatBits(c.offset));
    device_->SetTextureStageState(1, 1, 4);  // texture x current (the diffuse: the bump stage changes nothing)
    device_->SetTextureStageState(1, 2, 2);
    device_->SetTextureStageState(1, 3, 1);
    device_->SetTextureStageState(1, 4, 2);
    device_->SetTextureStageState(1, 11, 0);
    device_->SetTextureStageState(2, 1, 1);
    Clear(0);
    const float s = float(kSize);
    const ScreenVertex v[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu, 0.25f, 0.5f},
                               {s, 0, 0.5f, 1, 0xFFFFFFFFu, 0.25f, 0.5f},
                               {0, s, 0.5f, 1, 0xFFFFFFFFu, 0.25f, 0.5f},
                               {s, s, 0.5f, 1, 0xFFFFFFFFu, 0.25f, 0.5f}};
    DriverAllocations paused;
    device_->SetFVF(kScreenFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(5, 2, v, sizeof(ScreenVertex)), GFX_OK);
    EXPECT_TRUE(Near(Pixel(32, 32), c.want, kTolerance)) << std::hex << Pixel(32, 32);
    device_->ReleaseTexture(bump);
  }
}

// A premodulating stage multiplies the next stage's texture by its result.
TEST_F(FixedFunction, PremodulateModulatesTheNextStage) {
  GfxTexture t0 = Solid(0xFF808080u), t1 = Solid(0xFF40C0FFu);
  device_->SetTexture(0, t0);
  device_->SetTexture(1, t1);
  device_->SetTextureStageState(0, 1, 17);
  device_->SetTextureStageState(0, 2, 2);
  device_->SetTextureStageState(1, 1, 2);  // select the (premodulated) texture
  device_->SetTextureStageState(1, 2, 2);
  device_->SetTextureStageState(1, 4, 2);
  device_->SetTextureStageState(2, 1, 1);
  Clear(0);
  Screen(0xFFFFFFFFu, 0);
  EXPECT_TRUE(Near(Pixel(32, 32), 0xFF206080u, kTolerance)) << std::hex << Pixel(32, 32);
}

// Sphere-map coordinates from the camera-space reflection: a normal facing
// the viewer reads the middle, one turned 45 degrees about y the right side.
TEST_F(FixedFunction, SphereMapCoordinates) {
  const uint32_t quads[16] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u,
                              0xFF000000u, 0xFF00FF00u, 0xFF00FF00u, 0xFFFF0000u,
                              0xFF000000u, 0xFF00FF00u, 0xFF00FF00u, 0xFFFF0000u,
                              0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
  GfxTexture map = Texels(4, 4, quads);
  device_->SetTexture(0, map);
  device_->SetTextureStageState(0, 1, 2);
  device_->SetTextureStageState(0, 11, 0x40000);
  device_->SetRenderState(GfxRS::LocalViewer, 0);
  const float p[3] = {0, 0, -5};
  const float facing[3] = {0, 0, 1}, turned[3] = {0.70710678f, 0, 0.70710678f};
  Clear(0);
  LitSample(p, facing, true, 0xFFFFFFFFu);
  EXPECT_TRUE(Near(Pixel(32, 32), 0xFF00FF00u, kTolerance)) << std::hex << Pixel(32, 32);
  // R = 2 (E.N) N - E = (1, 0, 0): u = 1 / (2 sqrt 2) + 0.5 = 0.854.
  Clear(0);
  LitSample(p, turned, true, 0xFFFFFFFFu);
  EXPECT_TRUE(Near(Pixel(32, 32), 0xFFFF0000u, kTolerance)) << std::hex << Pixel(32, 32);
}

// Projected coordinates are divided at each pixel: between a vertex with
// q = 1 and one with q = 3, 40% of the way across, u is 0.667, not 0.4.
TEST_F(FixedFunction, ProjectedCoordinatesDivideAtEachPixel) {
  const uint32_t columns[4] = {0xFF000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  GfxTexture tex = Texels(4, 1, columns);
  device_->SetTexture(0, tex);
  device_->SetTextureStageState(0, 1, 2);
  device_->SetTextureStageState(0, 24, 3 | 256);
  struct V {
    float x, y, z;
    float s, t, q;
  };
  // Identity transforms: positions are already clip positions.
  const V v[4] = {{-1, 1, 0.5f, 0, 0.5f, 1}, {1, 1, 0.5f, 3, 1.5f, 3},
                  {-1, -1, 0.5f, 0, 0.5f, 1}, {1, -1, 0.5f, 3, 1.5f, 3}};
  Clear(0);
  DriverAllocations paused;
  device_->SetFVF(0x2 | 0x100 | (1u << 16));
  ASSERT_EQ(device_->DrawPrimitiveUP(5, 2, v, sizeof(V)), GFX_OK);
  EXPECT_TRUE(Near(Pixel(25, 32), 0xFF00FF00u, kTolerance)) << std::hex << Pixel(25, 32);
}

// Sampler states: the largest mip level drawn, LOD bias, sRGB reads and
// border addressing.
TEST_F(FixedFunction, SamplerStates) {
  GfxTexture tex = 0;
  ASSERT_EQ(device_->CreateTexture(4, 4, 3, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, tex), GFX_OK);
  const uint32_t levelColors[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (uint32_t l = 0; l < 3; ++l) {
    GfxLockedRect rect;
    ASSERT_EQ(device_->LockRect(tex, l, rect, 0), GFX_OK);
    uint32_t side = 4u >> l;
    for (uint32_t y = 0; y < side; ++y)
      for (uint32_t x = 0; x < side; ++x)
        std::memcpy(static_cast<uint8_t*>(rect.bits) + y * rect.pitch + x * 4, &levelColors[l], 4);
    device_->UnlockRect(tex, l);
  }
  device_->SetTexture(0, tex);
  device_->SetTextureStageState(0, 1, 2);
  device_->SetSamplerState(0, 7, 1);  // point mip filter
  struct Case {
    const char* what;
    uint32_t maxMip;
    float bias;
    uint32_t want;
  };
  // The target is 64 pixels for 4 texels: a level of detail of -4, so level 0
  // unless told.
  const Case cases[] = {{"level 0", 0, 0, 0xFFFF0000u},
                        {"largest level 1", 1, 0, 0xFF00FF00u},
                        {"largest level beyond the chain", 9, 0, 0xFF0000FFu},
                        {"bias two levels past magnification", 0, 6.0f, 0xFF0000FFu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device_->SetSamplerState(0, 9, c.maxMip);
    device_->SetSamplerState(0, 8, GfxFloatBits(c.bias));
    Clear(0);
    FullQuad(0xFFFFFFFFu);
    EXPECT_TRUE(Near(Pixel(32, 32), c.want, kTolerance)) << std::hex << Pixel(32, 32);
  }
  device_->SetSamplerState(0, 9, 0);
  device_->SetSamplerState(0, 8, 0);

  GfxTexture grey = Solid(0xFF808080u);
  device_->SetTexture(0, grey);
  device_->SetSamplerState(0, 11, 1);
  Clear(0);
  FullQuad(0xFFFFFFFFu);
  // sRGB 128 is linear 0.2158: 55.
  EXPECT_TRUE(Near(Pixel(32, 32), 0xFF373737u, kTolerance)) << std::hex << Pixel(32, 32);
  device_->SetSamplerState(0, 11, 0);

  device_->SetSamplerState(0, 1, 4);
  device_->SetSamplerState(0, 2, 4);
  device_->SetSamplerState(0, 4, 0xFF123456u);
  const float s = float(kSize);
  const ScreenVertex v[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu, 2, 2},
                             {s, 0, 0.5f, 1, 0xFFFFFFFFu, 3, 2},
                             {0, s, 0.5f, 1, 0xFFFFFFFFu, 2, 3},
                             {s, s, 0.5f, 1, 0xFFFFFFFFu, 3, 3}};
  Clear(0);
  DriverAllocations paused;
  device_->SetFVF(kScreenFvf);
  ASSERT_EQ(device_->DrawPrimitiveUP(5, 2, v, sizeof(ScreenVertex)), GFX_OK);
  EXPECT_TRUE(Near(Pixel(32, 32), 0xFF123456u, kTolerance)) << std::hex << Pixel(32, 32);
}

// Drawing a different colour into each cube face, then reading each face
// back by direction; the +Z face also shows which way up it was drawn.
TEST_F(FixedFunction, CubeFacesAreRenderTargets) {
  GfxTexture cube = 0;
  ASSERT_EQ(device_->CreateCubeTexture(16, 1, GfxUsage::RenderTarget, GfxFormat::A8R8G8B8, GfxPool::Default, cube),
            GFX_OK);
  const uint32_t colors[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
  device_->SetTextureStageState(0, 1, 3);  // the diffuse colour
  device_->SetTextureStageState(0, 3, 0);
  for (uint32_t f = 0; f < 6; ++f) {
    GfxSurface face = 0;
    ASSERT_EQ(device_->GetTextureSurface(cube, f, face), GFX_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, face), GFX_OK);
    Clear(0);
    const ScreenVertex top[4] = {{0, 0, 0.5f, 1, colors[f], 0, 0},
                                 {16, 0, 0.5f, 1, colors[f], 0, 0},
                                 {0, 8, 0.5f, 1, colors[f], 0, 0},
                                 {16, 8, 0.5f, 1, colors[f], 0, 0}};
    DriverAllocations paused;
    device_->SetFVF(kScreenFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(5, 2, top, sizeof(ScreenVertex)), GFX_OK);
  }
  GfxSurface frame = 0;
  device_->GetBackBuffer(0, 0, frame);
  ASSERT_EQ(device_->SetRenderTarget(0, frame), GFX_OK);
  device_->SetTexture(0, cube);
  device_->SetTextureStageState(0, 1, 2);
  device_->SetTextureStageState(0, 2, 2);
  // Each face's upper half (drawn) and, for +Z, its lower half (cleared).
  const float directions[7][3] = {{1, 0.5f, 0},  {-1, 0.5f, 0}, {0.1f, 1, -0.5f}, {0.1f, -1, 0.5f},
                                  {0, 0.5f, 1}, {0, 0.5f, -1}, {0, -0.5f, 1}};
  const uint32_t want[7] = {colors[0], colors[1], colors[2], colors[3], colors[4], colors[5], 0};
  for (int d = 0; d < 7; ++d) {
    SCOPED_TRACE(testing::Message() << "direction " << d);
    struct V {
      float x, y, z, w;
      float u, v, s;
    };
    const float* r = directions[d];
    const float sz = float(kSize);
    const V v[4] = {{0, 0, 0.5f, 1, r[0], r[1], r[2]},
                    {sz, 0, 0.5f, 1, r[0], r[1], r[2]},
                    {0, sz, 0.5f, 1, r[0], r[1], r[2]},
                    {sz, sz, 0.5f, 1, r[0], r[1], r[2]}};
    Clear(0);
    DriverAllocations paused;
    device_->SetFVF(0x4 | 0x100 | (1u << 16));
    ASSERT_EQ(device_->DrawPrimitiveUP(5, 2, v, sizeof(V)), GFX_OK);
    EXPECT_TRUE(Near(Pixel(32, 32), want[d], kTolerance)) << std::hex << Pixel(32, 32);
  }
}

// A depth surface of its own: drawn into, read back, and tested against.
TEST_F(FixedFunction, DepthSurfacesDrawAndReadBack) {
  auto* gl = static_cast<GfxGLDevice*>(device_);
  GfxSurface depth = 0;
  ASSERT_EQ(device_->CreateDepthStencilSurface(kSize, kSize, GfxFormat::D24S8, depth), GFX_OK);
  ASSERT_EQ(device_->SetDepthStencilSurface(depth), GFX_OK);
  device_->SetRenderState(GfxRS::ZEnable, 1);
  device_->SetTextureStageState(0, 1, 3);
  device_->SetTextureStageState(0, 3, 0);
  Clear(0);
  const float s = float(kSize), h = s / 2;
  const ScreenVertex near[4] = {{0, 0, 0.25f, 1, 0xFFFF0000u, 0, 0},
                                {h, 0, 0.25f, 1, 0xFFFF0000u, 0, 0},
                                {0, s, 0.25f, 1, 0xFFFF0000u, 0, 0},
                                {h, s, 0.25f, 1, 0xFFFF0000u, 0, 0}};
  {
    DriverAllocations paused;
    device_->SetFVF(kScreenFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(5, 2, near, sizeof(ScreenVertex)), GFX_OK);
  }
  std::vector<float> z;
  uint32_t w = 0, hh = 0;
  ASSERT_EQ(gl->ReadDepthSurface(depth, z, w, hh), GFX_OK);
  ASSERT_EQ(w, kSize);
  EXPECT_NEAR(z[32 * kSize + 10], 0.25f, 1e-3f);
  EXPECT_NEAR(z[32 * kSize + 50], 1.0f, 1e-3f);
  // A quad at 0.5 behind the near half shows only on the far half.
  FullQuad(0xFF00FF00u, 0.5f);
  EXPECT_TRUE(Near(Pixel(10, 32), 0xFFFF0000u, 1)) << std::hex << Pixel(10, 32);
  EXPECT_TRUE(Near(Pixel(50, 32), 0xFF00FF00u, 1)) << std::hex << Pixel(50, 32);
  GfxSurface automatic = 0;
  ASSERT_EQ(device_->GetDepthStencilSurface(automatic), GFX_OK);
  ASSERT_EQ(device_->SetDepthStencilSurface(automatic), GFX_OK);
  EXPECT_EQ(device_->ReleaseSurface(depth), GFX_OK);
  EXPECT_EQ(device_->SetDepthStencilSurface(depth), GFXERR_INVALIDCALL);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// u runs from 0.9 on the left to 0.1 on the right. Plainly that crosses the
// middle of the texture; with u wrapped it takes the short way through 1.0.
TEST_F(FixedFunction, WrappedCoordinatesTakeTheShortWayRound) {
  const uint32_t columns[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  GfxTexture tex = Texels(4, 1, columns);
  device_->SetTexture(0, tex);
  device_->SetTextureStageState(0, 1, 2);
  const float s = float(kSize);
  const ScreenVertex v[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu, 0.9f, 0.5f},
                             {s, 0, 0.5f, 1, 0xFFFFFFFFu, 0.1f, 0.5f},
                             {0, s, 0.5f, 1, 0xFFFFFFFFu, 0.9f, 0.5f},
                             {s, s, 0.5f, 1, 0xFFFFFFFFu, 0.1f, 0.5f}};
  // A quarter of the way across: u 0.7 plainly, 0.95 wrapped. Wrapping in v
  // (or for another coordinate set) changes nothing here.
  const struct {
    uint32_t state, value, want;
  } cases[] = {{GfxRS::Wrap0, 0, 0xFF0000FFu},
               {GfxRS::Wrap0, 1, 0xFFFFFFFFu},
               {GfxRS::Wrap0, 2, 0xFF0000FFu},
               {GfxRS::Wrap0 + 1, 1, 0xFF0000FFu}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " value " << c.value);
    for (uint32_t i = 0; i < 8; ++i) device_->SetRenderState(GfxRS::Wrap0 + i, 0);
    device_->SetRenderState(c.state, c.value);
    Clear(0);
    DriverAllocations paused;
    device_->SetFVF(kScreenFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(5, 2, v, sizeof(ScreenVertex)), GFX_OK);
    EXPECT_TRUE(Near(Pixel(16, 32), c.want, kTolerance)) << std::hex << Pixel(16, 32);
  }
  // The same with a pixel program of our own after the generated vertex half.
  GfxShader sample = SamplingPixelShader();
  ASSERT_NE(sample, 0u);
  device_->SetPixelShader(sample);
  for (uint32_t wrap : {0u, 1u}) {
    device_->SetRenderState(GfxRS::Wrap0, wrap);
    Clear(0);
    DriverAllocations paused;
    ASSERT_EQ(device_->DrawPrimitiveUP(5, 2, v, sizeof(ScreenVertex)), GFX_OK);
    EXPECT_TRUE(Near(Pixel(16, 32), wrap ? 0xFFFFFFFFu : 0xFF0000FFu, kTolerance)) << std::hex << Pixel(16, 32);
  }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Every format the format check accepts uploads and samples as the format
// says (one texel, drawn whole); palettes and unknown formats are refused.
TEST_F(FixedFunction, EveryAcceptedFormatUploadsAndSamples) {
  struct Case {
    uint32_t format;
    std::vector<uint8_t> texel;
    uint32_t want;  // ARGB as sampled, signed components below 0 reading as 0 on the target
  };
  const Case cases[] = {
      {GfxFormat::A8R8G8B8, {0x10, 0x20, 0x40, 0x80}, 0x80402010u},
      {GfxFormat::X8R8G8B8, {0x10, 0x20, 0x40, 0x00}, 0xFF402010u},
      {GfxFormat::R8G8B8, {0x10, 0x20, 0x40}, 0xFF402010u},
      {GfxFormat::R5G6B5, {0x00, 0xF8}, 0xFFFF0000u},
      {GfxFormat::X1R5G5B5, {0xE0, 0x03}, 0xFF00FF00u},
      {GfxFormat::A1R5G5B5, {0x1F, 0x80}, 0xFF0000FFu},
      {GfxFormat::A4R4G4B4, {0x00, 0x8F}, 0x88FF0000u},
      {GfxFormat::X4R4G4B4, {0xF0, 0x00}, 0xFF00FF00u},
      {GfxFormat::R3G3B2, {0xE0}, 0xFFFF0000u},
      {GfxFormat::A8, {0x80}, 0x80000000u},
      {GfxFormat::A8R3G3B2, {0x1C, 0x80}, 0x8000FF00u},
      {GfxFormat::A2B10G10R10, {0xFF, 0x03, 0x00, 0xC0}, 0xFFFF0000u},
      {GfxFormat::G16R16, {0xFF, 0xFF, 0x00, 0x80}, 0xFFFF80FFu},
      {GfxFormat::L8, {0x80}, 0xFF808080u},
      {GfxFormat::A8L8, {0x80, 0x40}, 0x40808080u},
      {GfxFormat::A4L4, {0x4F}, 0x44FFFFFFu},
      {GfxFormat::V8U8, {0x7F, 0x80}, 0xFFFF00FFu},
      {GfxFormat::Q8W8V8U8, {0x7F, 0x80, 0x7F, 0x7F}, 0xFFFF00FFu},
      {GfxFormat::V16U16, {0xFF, 0x7F, 0x00, 0x80}, 0xFFFF00FFu},
      {GfxFormat::L6V5U5, {0x0F, 0xFC}, 0xFFFF00FFu},
      {GfxFormat::X8L8V8U8, {0x7F, 0x80, 0xFF, 0x00}, 0xFFFF00FFu},
      {GfxFormat::A2W10V10U10, {0xFF, 0x01, 0xF8, 0xDF}, 0xFFFF00FFu},
      {GfxFormat::DXT1, {0x00, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0xFFFF0000u},
  };
  // A pixel program that only samples: llvmpipe compiles a program variant
  // per texture format, and the small one keeps that quick.
  GfxShader sample = SamplingPixelShader();
  ASSERT_NE(sample, 0u);
  device_->SetPixelShader(sample);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    if (GfxFailed(system_->CheckDeviceFormat(GfxDeviceType::Hardware, GfxFormat::X8R8G8B8, 0,
                                             GfxResourceType::Texture, c.format))) {
      // Only block compression may be missing from a GL implementation.
      EXPECT_EQ(c.format, uint32_t(GfxFormat::DXT1));
      continue;
    }
    GfxTexture t = 0;
    ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, c.format, GfxPool::Managed, t), GFX_OK);
    GfxLockedRect rect;
    ASSERT_EQ(device_->LockRect(t, 0, rect, 0), GFX_OK);
    std::memcpy(rect.bits, c.texel.data(), c.texel.size());
    device_->UnlockRect(t, 0);
    device_->SetTexture(0, t);
    Clear(0);
    FullQuad(0xFFFFFFFFu);
    EXPECT_TRUE(Near(Pixel(32, 32), c.want, 4, false)) << std::hex << Pixel(32, 32) << " want " << c.want;
    device_->ReleaseTexture(t);
  }
  for (uint32_t refused : {uint32_t(GfxFormat::P8), uint32_t(GfxFormat::A8P8), 999u, 0u})
    EXPECT_TRUE(GfxFailed(system_->CheckDeviceFormat(GfxDeviceType::Hardware, GfxFormat::X8R8G8B8, 0,
                                                     GfxResourceType::Texture, refused)))
        << refused;
  // Render targets only in formats a texture can be drawn into.
  EXPECT_EQ(system_->CheckDeviceFormat(GfxDeviceType::Hardware, GfxFormat::X8R8G8B8, GfxUsage::RenderTarget,
                                       GfxResourceType::Texture, GfxFormat::A8R8G8B8),
            GFX_OK);
  EXPECT_TRUE(GfxFailed(system_->CheckDeviceFormat(GfxDeviceType::Hardware, GfxFormat::X8R8G8B8,
                                                   GfxUsage::RenderTarget, GfxResourceType::Texture,
                                                   GfxFormat::V8U8)));
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A pixel program that reads an in-between value as another type than the
// vertex half writes it links to nothing: the draw falls back to the generated pipeline, and releasing the
// program afterwards (which drops the pairs made with it) must not trip over
// the pair that never linked.
TEST_F(FixedFunction, AShaderWhosePairDidNotLinkIsReleased) {
  GfxShader orphan = 0;
  ASSERT_EQ(device_->CreatePixelShader("#version 330 core\n"
                                       "in float vDiffuse;\n"
                                       "out vec4 outColor;\n"
                                       "void main() { outColor = vec4(vDiffuse); }\n",
                                       orphan),
            GFX_OK);
  ASSERT_NE(orphan, 0u);
  device_->SetPixelShader(orphan);
  Clear(0);
  FullQuad(0xFF00FF00u);
  EXPECT_TRUE(Near(Pixel(32, 32), 0xFF00FF00u, kTolerance)) << std::hex << Pixel(32, 32);
  EXPECT_EQ(device_->ReleaseShader(orphan), GFX_OK);
  Clear(0);
  FullQuad(0xFF0000FFu);
  EXPECT_TRUE(Near(Pixel(32, 32), 0xFF0000FFu, kTolerance)) << std::hex << Pixel(32, 32);
}

}  // namespace
}  // namespace platform
