// The hit streak in the game: counted hits through the installed services
// make the streak glow (the demo's effect 368) on the unit and grow it; when
// the boost runs out the visual pass fades the glow over the fade time, and
// releasing the unit stops it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "database/Database.h"
#include "effects/Effect.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_String.h"
#include "game/GameUnitEffects.h"
#include "game/EffectWorldServices.h"
#include "game/GameUnitView.h"
#include "platform/BaseFolder.h"
#include "scene/HandleLookups.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/game/DemoEffectsTest.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/QvxWriter.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitManagerServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitServices.h"
#include "units/UnitTickServices.h"
#include "units/UnitViewServices.h"


namespace {

uint32_t g_streakNow = 0;


class UnitStreakEffectTest : public DemoEffectsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpDemoEffects("/tmp/vorns-streak-XXXXXX"));
    EffectWorldServices::Install();
    UnitServices::Reset();
    UnitManagerServices::Reset();
    UnitServices::Get().gameTime = [] { return g_streakNow; };
    SynchronisedRandoms::Seed(3);
    ASSERT_TRUE(UnitManager::Init());
    UnitManager::LevelInit();
    GameUnitView::Install();
    InstallGameUnitEffects();
  }
  void TearDown() override {
    UnitManager::Shutdown();
    UnitViewServices::Reset();
    UnitTickServices::Reset();
    UnitManagerServices::Reset();
    UnitServices::Reset();
    EffectWorldServices::Uninstall();
    TearDownDemoEffects();
  }
};

TEST_F(UnitStreakEffectTest, CountedHitsGrowTheGlowAndTheVisualPassFadesIt) {
  g_streakNow = 1000;
  Z_Matrix m;
  m.Identity();
  m.m[3][0] = m.m[3][1] = 30.0f;
  Unit* u = UnitManager::CreateUnit(m, 0, 0, 1.0f, UnitManager::kAnySlot, false, false);
  ASSERT_NE(u, nullptr);
  u->isInLineOfSight = 1;
  ASSERT_EQ(u->orderController.GetFrontOrderType(), UnitOrder::kIdle);

  // The first hit only counts; the second (within the window) reaches the
  // minimum count and puts the glow on the unit.
  ASSERT_TRUE(u->CountStreakHit());
  EXPECT_EQ(u->streak.effect, 0u);
  g_streakNow += 1000;
  ASSERT_TRUE(u->CountStreakHit());
  EffectInstance* glow = GetEffectInstanceByHandle(ObjectHandle(u->streak.effect));
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->GetEffectType(), int32_t(kit::kDemoStreakEffect));
  EXPECT_EQ(glow->GetAttachedUnit(), ObjectHandle(u->GetHandle()));
  // A third hit grows it: 1 + 1 x (2 - 1) / (10 - 2).
  g_streakNow += 1000;
  ASSERT_TRUE(u->CountStreakHit());
  EXPECT_FLOAT_EQ(glow->GetEffect()->GetSizeScale(), 1.125f);
  EXPECT_GT(u->damageMultiplier, 1.0f);

  // Before the boost runs out the frames leave the glow alone.
  UnitManager::UpdateVisuals(g_streakNow + 50);
  EXPECT_FLOAT_EQ(glow->GetEffect()->GetOpacity(), 1.0f);
  // Past the last window the streak stops counting; past the boost (10 s)
  // the tick starts the fade; the frames take the glow down over the second
  // the fade lasts.
  g_streakNow += 5000;
  u->Update();
  EXPECT_FALSE(u->streak.fading);
  g_streakNow += 5000;
  u->Update();
  ASSERT_TRUE(u->streak.fading);
  for (const auto& [after, opacity] : {std::pair{0u, 1.0f}, {250u, 0.75f}, {500u, 0.5f}, {1000u, 0.0f}, {1500u, 0.0f}}) {
    UnitManager::UpdateVisuals(g_streakNow + after);
    EXPECT_NEAR(glow->GetEffect()->GetOpacity(), opacity, 1e-4f) << after << " ms into the fade";
  }
  // A hit in a new streak brings the glow back.
  g_streakNow += 6000;
  u->Update();
  ASSERT_TRUE(u->CountStreakHit());
  g_streakNow += 1000;
  ASSERT_TRUE(u->CountStreakHit());
  EXPECT_FALSE(u->streak.fading);
  EXPECT_FLOAT_EQ(glow->GetEffect()->GetOpacity(), 1.0f);

  // Releasing the unit stops the glow and lets the manager free it.
  const uint32_t handle = u->streak.effect;
  UnitManager::DestroyUnit(u);
  EffectInstance* after = GetEffectInstanceByHandle(ObjectHandle(handle));
  EXPECT_TRUE(!after || after->IsAutoRelease());
}

}  // namespace
