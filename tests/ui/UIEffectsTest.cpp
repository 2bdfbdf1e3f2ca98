// The interface's own particles: a frame of the UI manager updates them with
// the screens and draws them after its flush, on a recording device.
#include <gtest/gtest.h>

#include <vector>

#include "effects/Effect.h"
#include "effects/EffectDefinition.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Matrix.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tools/kit/KitEffect.h"
#include "ui/UIManager.h"

namespace {

// The interface's rendering over a recording device, with no screens shown.
void StartRecordingInterface() {
  ErrorLog::Install();
  Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
  Z_DisplaySettings s;
  s.modeIndex = 0;
  static int window = 0;  // the device keeps the handle
  ASSERT_TRUE(Z_Rasterizer::Init(s, &window));
  ASSERT_TRUE(EffectVisuals::Init());
  const uint32_t none[7] = {};
  ASSERT_TRUE(UIManager::InitRendering(none));
  UIManager::ClearScreenStack();
}

TEST(UIEffects, AFrameDrawsTheInterfaceParticlesAndEmptiesTheirList) {
  ASSERT_NO_FATAL_FAILURE(StartRecordingInterface());

  // The demo flame's sprites, running on the interface's system.
  kit::EffectDesc flame = kit::DemoEffects()[kit::kDemoFlames].effect;
  flame.lights.clear();
  flame.emitters.resize(1);
  EffectDefinition* def = EffectDefinitionCache::Instance().CreateEmpty();
  const std::vector<uint8_t> bytes = kit::BuildEffect(flame);
  Z_ByteReader in(bytes.data(), bytes.size());
  ASSERT_TRUE(def->Read(in));
  EffectSystem& effects = UIManager::Effects();
  Effect* effect = effects.CreateEffect(def, false);
  ASSERT_TRUE(effect);
  effect->Start(0);

  auto& device = *static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice());
  int drawn = 0;
  for (uint32_t now = 100; now <= 1000 && drawn == 0; now += 100) {
    device.ClearCalls();
    // No screen is shown: every draw of the frame is a particle batch.
    UIManager::DrawFrame(now);
    drawn = device.Count(platform::GfxCallKind::DrawIndexedPrimitive);
  }
  EXPECT_GT(drawn, 0);
  EXPECT_EQ(effects.GetDrawCount(), 0u);

  effects.DestroyAll();
  UIManager::ReleaseRendering();
  EffectVisuals::Shutdown();
  Z_Rasterizer::Kill();
}

// Frames without a level update and draw the interface's particles under
// its own view: an effect in the screen's plane is drawn though the current
// view looks away from it, and that view and its projection come back after.
TEST(UIEffects, TheOwnViewPlacesTheParticlesAndRestoresTheView) {
  ASSERT_NO_FATAL_FAILURE(StartRecordingInterface());
  kit::EffectDesc glow = kit::DemoIndicatorEffect(0xF030FF30u);
  EffectDefinition* def = EffectDefinitionCache::Instance().CreateEmpty();
  const std::vector<uint8_t> bytes = kit::BuildEffect(glow);
  Z_ByteReader in(bytes.data(), bytes.size());
  ASSERT_TRUE(def->Read(in));
  EffectSystem& effects = UIManager::Effects();
  Effect* effect = effects.CreateEffect(def, false);
  ASSERT_TRUE(effect);
  effect->position = Z_Vector{0.3f, 0.0f, 0.5f, 1.0f};
  effect->Start(0);
  // A level's camera far from the screen's plane and looking away from it.
  const Z_Vector eye{0.0f, -50.0f, 0.0f, 1.0f}, target{0.0f, -60.0f, 0.0f, 1.0f}, up{0.0f, 0.0f, 1.0f, 1.0f};
  Z_Rasterizer::SetViewMatrix(eye, target, up);
  const Z_ProjectionParameters projection = Z_Rasterizer::GetProjectionParameters();
  auto& device = *static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice());
  // The effect's place in the view the particles were drawn under: the last
  // view given before the frame's first particle batch.
  auto drawnAt = [&](uint32_t from, float out[3]) {
    for (uint32_t now = from; now < from + 1000; now += 100) {
      device.ClearCalls();
      // The view the frame starts with, unless it gives another.
      const Z_Matrix before = Z_Rasterizer::GetViewMatrix();
      UIManager::DrawFrame(now);
      const float(*view)[4] = before.m;
      for (const platform::GfxCall& c : device.Calls()) {
        if (c.kind == platform::GfxCallKind::SetTransform && c.a == platform::GfxTS::View) view = c.matrix.m;
        if (c.kind != platform::GfxCallKind::DrawIndexedPrimitive) continue;
        const float p[4] = {effect->position.x, effect->position.y, effect->position.z, 1.0f};
        for (int j = 0; j < 3; ++j) {
          out[j] = 0.0f;
          for (int i = 0; i < 4; ++i) out[j] += p[i] * view[i][j];
        }
        return true;
      }
    }
    return false;
  };
  float at[3] = {};
  ASSERT_TRUE(drawnAt(100, at));
  EXPECT_GT(at[2], 0.0f) << "behind the level's camera";
  UIManager::UseOwnEffectView(true);
  ASSERT_TRUE(drawnAt(1100, at));
  // One unit in front of the eye, right of the middle and above it.
  EXPECT_NEAR(at[0], 0.3f, 1e-4f);
  EXPECT_NEAR(at[1], 0.5f, 1e-4f);
  EXPECT_NEAR(at[2], -1.0f, 1e-4f);
  UIManager::UseOwnEffectView(false);
  Z_Vector e, t, u;
  Z_Rasterizer::GetViewParameters(e, t, u);
  EXPECT_EQ(e.y, eye.y);
  EXPECT_EQ(t.y, target.y);
  EXPECT_EQ(Z_Rasterizer::GetProjectionParameters().fieldOfView, projection.fieldOfView);
  EXPECT_EQ(Z_Rasterizer::GetProjectionParameters().nearPlane, projection.nearPlane);
  EXPECT_FALSE(Z_Rasterizer::IsOrthographic());

  effects.DestroyAll();
  UIManager::ReleaseRendering();
  EffectVisuals::Shutdown();
  Z_Rasterizer::Kill();
}

}  // namespace
