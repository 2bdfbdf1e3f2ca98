#include <gtest/gtest.h>

#include "script/ScriptManager.h"
#include "tests/units/UnitManagerFixture.h"

namespace {

using FadeHiddenUnitsTest = UnitManagerTest;

uint32_t g_now = 0;

// Units hidden with fading fade linearly over their first second in limbo;
// those hidden without it, and those past the second, keep their value.
TEST_F(FadeHiddenUnitsTest, FadeOverTheFirstSecondInLimbo) {
  UnitServices::Get().gameTime = [] { return g_now; };
  g_now = 5000;
  Unit* fading = Create(kSoldier, 0);
  Unit* plain = Create(kSoldier, 0);
  UnitManager::SendUnitToLimbo(fading, 4);
  UnitManager::SendUnitToLimbo(plain, 3);
  struct Step {
    uint32_t now;
    float factor;
  };
  for (const Step& s : {Step{5000, 1.0f}, Step{5250, 0.75f}, Step{5999, 0.001f}, Step{6000, 0.001f}}) {
    ScriptManager::FadeHiddenUnits(s.now);
    EXPECT_NEAR(fading->fadeFactor, s.factor, 1e-5f) << s.now;
    EXPECT_EQ(plain->fadeFactor, 1.0f) << s.now;
  }
}

}  // namespace
