// The GL device's fixed-function pipeline against the CPU reference of the
// documented rules, pixel by pixel on llvmpipe. Colours are compared within
// 3 of 255 per channel unless a row says otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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
  void LitSample(const float (&p)[3], const float (&normal)[3], bool withNormal, uint32_t diffuse,
                 const float (&scale)[3] = kUnitScale) {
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

  static constexpr float kUnitScale[3] = {1, 1, 1};
};

// Inputs every operation row shares (bytes, so the reference sees what the
// device sees).
constexpr uint32_t kTexel = 0x4D336699u;     // a 0.30, r 0.20, g 0.40, b 0.60
constexpr uint32_t kDiffuse = 0xCC8040BFu;   // a 0.80, r 0.50, g 0.25, b 0.75
constexpr uint32_t kSpecular = 0x40102030u;
constexpr uint32_t kFactor = 0x99E6801Au;    // a 0.60, r 0.90, g 0.50, b 0.10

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
    SetStage(0, st);
    Clear(0);
    Screen(kDiffuse, kSpecular);
    Rgba tx = reference::FromArgb(kTexel);
    Rgba want = reference::RunStages(&st, 1, &tx, reference::FromArgb(kDiffuse), reference::FromArgb(kSpecular),
                                     reference::FromArgb(kFactor));
    EXPECT_TRUE(NearRgba(Pixel(32, 32), want)) << std::hex << Pixel(32, 32) << " want " << reference::ToArgb(want);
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
        SetStage(0, st);
        Clear(0);
        Screen(kDiffuse, kSpecular);
        Rgba tx = reference::FromArgb(kTexel);
        Rgba want = reference::RunStages(&st, 1, &tx, reference::FromArgb(kDiffuse), reference::FromArgb(kSpecular),
                                         reference::FromArgb(kFactor));
        EXPECT_TRUE(NearRgba(Pixel(32, 32), want)) << std::hex << Pixel(32, 32) << " want " << reference::ToArgb(want);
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
