#include <gtest/gtest.h>

#include "hud/InGameInterface.h"
#include "hud/MainHud.h"

namespace {

class InGameInterfaceAlerts : public ::testing::Test {
 protected:
  void TearDown() override {
    InGameInterface::LeaveBattle();
    InGameInterface::SetNoticesOn(true);
  }
};

// The global hero portraits are the HUD's hero slots: a summoned hero's
// slot comes and goes with its spell, a type never added removes nothing,
// and without a HUD nothing is kept.
TEST_F(InGameInterfaceAlerts, HeroPortraitsAreTheHudsHeroSlots) {
  InGameInterface::AddHeroPortrait(31);
  {
    MainHud hud;
    InGameInterface::AddHeroPortrait(31);
    InGameInterface::AddHeroPortrait(7);
    InGameInterface::RemoveHeroPortrait(72);
    EXPECT_EQ(hud.FindHeroSlot(31), 0);
    EXPECT_EQ(hud.FindHeroSlot(7), 1);
    InGameInterface::RemoveHeroPortrait(31);
    EXPECT_FALSE(hud.HasHeroSlot(31));
    EXPECT_EQ(hud.CountHeroSlots(), 1);
  }
  EXPECT_EQ(MainHud::Current(), nullptr);
}

}  // namespace
