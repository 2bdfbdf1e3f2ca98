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
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tools/kit/KitEffect.h"
#include "ui/UIManager.h"

namespace {

TEST(UIEffects, AFrameDrawsTheInterfaceParticlesAndEmptiesTheirList) {
  ErrorLog::Install();
  Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
  Z_DisplaySettings s;
  s.modeIndex = 0;
  int window = 0;
  ASSERT_TRUE(Z_Rasterizer::Init(s, &window));
  ASSERT_TRUE(EffectVisuals::Init());
  const uint32_t none[7] = {};
  ASSERT_TRUE(UIManager::InitRendering(none));
  UIManager::ClearScreenStack();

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

}  // namespace
