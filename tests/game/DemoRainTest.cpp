// The demo weather's rain through the game's weather hooks: soaked, the demo
// database's rain effect is made and its first emitter takes the rain's limit.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "database/Database.h"
#include "effects/Effect.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectEmitterBase.h"
#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "effects/EmitterRecordBase.h"
#include "foundation/Z_String.h"
#include "game/GameWeatherHooks.h"
#include "platform/BaseFolder.h"
#include "terrain/Weather.h"
#include "tests/game/DemoEffectsTest.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/QvxWriter.h"


namespace {


// Drives the Weather singleton by hand on a clock that moves 40 at a time and looks for the
// outcome in EffectManager's instances, so weather, hooks and effect system are checked together.
// The fixture has the demo effects running before it installs the hooks. The test goes from dry to
// soaked and back, calling Tick and then Update with the same time at each step.
class DemoRainTest : public DemoEffectsTest {
 protected:
  void SetUp() override {
    // An ASSERT that fails inside the helper returns only from the helper; the wrapper makes SetUp
    // stop too, so no hooks are installed over a half-started effect system.
    ASSERT_NO_FATAL_FAILURE(SetUpDemoEffects("/tmp/vorns-demorain-XXXXXX"));
    Weather::SetHooks(&GameWeatherHooks::Instance());
  }
  void TearDown() override {
    // The weather is cleared while its hooks are still installed, and the hooks are freed while
    // the effect manager is still up.
    Weather::Instance().Clear();
    GameWeatherHooks::Instance().Free();
    Weather::SetHooks(nullptr);
    TearDownDemoEffects();
  }
  // The active instance playing the demo's rain, or null.
  static EffectInstance* Rain() {
    for (uint32_t i = 0; i < EffectManager::kInstanceCount; ++i) {
      EffectInstance* e = EffectManager::GetInstance(i);
      // A null or inactive instance is passed over before its effect type is compared.
      if (e && e->IsActive() && e->GetEffectType() == int32_t(kit::kDemoRainEffect)) return e;
    }
    return nullptr;
  }

};

TEST_F(DemoRainTest, SoakedDemoWeatherRainsThroughItsEffectsFirstEmitter) {
  Weather::LevelSettings level;
  level.humidityMin = level.humidityStart = 40;
  level.humidityMax = 80;
  level.windDirection = Z_Vector{0.8f, 0.6f, 0.0f, 0.0f};
  level.weatherRecord = 0;
  level.windRecord = 0;
  Weather& weather = Weather::Instance();
  weather.SetUp(4, level, 0);
  uint32_t now = 0;
  // The clock is raised before it is passed: this tick sees 40, the soaked loop 80 to 160, the
  // drying loop 200 to 280.
  weather.Tick(now += 40);
  weather.Update(now);
  EXPECT_FALSE(weather.IsRaining());
  EXPECT_EQ(Rain(), nullptr) << "dry weather makes no rain";

  weather.SetDesiredHumidity(true, 100, 0);
  for (int i = 0; i < 3; ++i) {
    weather.Tick(now += 40);
    weather.Update(now);
  }
  ASSERT_TRUE(weather.IsRaining());
  EffectInstance* rain = Rain();
  ASSERT_NE(rain, nullptr) << "the demo weather names a rain effect";
  ASSERT_NE(rain->GetEffect(), nullptr);
  ASSERT_GE(rain->GetEffect()->GetEmitterCount(), 1u);
  const EffectEmitterBase* first = rain->GetEffect()->GetEmitter(0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->GetRecord(), nullptr);
  EXPECT_EQ(first->GetRecord()->maxLiveParticles, 256u) << "the weather's particle limit";

  // Released to dry again, the rain stops.
  weather.SetDesiredHumidity(false, 40, 0);
  weather.SetDesiredHumidity(true, 0, 0);
  for (int i = 0; i < 3; ++i) {
    weather.Tick(now += 40);
    weather.Update(now);
  }
  EXPECT_FALSE(weather.IsRaining());
  EXPECT_EQ(Rain(), nullptr);
}

}  // namespace
