#include <gtest/gtest.h>

#include "hud/InGameInterface.h"

namespace {

class InGameInterfaceAlerts : public ::testing::Test {
 protected:
  void TearDown() override {
    InGameInterface::LeaveBattle();
    InGameInterface::SetNoticesOn(true);
  }
};

// The newest alerts stay, oldest first, each with the interface time it came
// at; leaving the battle forgets them.
TEST_F(InGameInterfaceAlerts, KeepsTheNewestInOrderAndLeavingTheBattleClearsThem) {
  const size_t n = InGameInterface::kAlertCount;
  for (uint32_t i = 0; i < n + 3; ++i) {
    InGameInterface::FrameStep(1000 + i);
    InGameInterface::AlertAt(float(i), float(2 * i), 0.5f);
  }
  const auto& alerts = InGameInterface::Alerts();
  ASSERT_EQ(alerts.size(), n);
  for (size_t k = 0; k < n; ++k) {
    EXPECT_EQ(alerts[k].x, float(k + 3)) << k;
    EXPECT_EQ(alerts[k].y, float(2 * (k + 3))) << k;
    EXPECT_EQ(alerts[k].time, uint32_t(1003 + k)) << k;
  }
  InGameInterface::LeaveBattle();
  EXPECT_TRUE(InGameInterface::Alerts().empty());
}

// Portraits come and go one at a time by type (two summons of one type
// show two), a type never added removes nothing, and leaving the battle
// forgets them.
TEST_F(InGameInterfaceAlerts, HeroPortraitsComeAndGoOneAtATime) {
  InGameInterface::AddHeroPortrait(31);
  InGameInterface::AddHeroPortrait(78);
  InGameInterface::AddHeroPortrait(31);
  InGameInterface::AddHeroPortrait(-1);
  InGameInterface::RemoveHeroPortrait(31);
  InGameInterface::RemoveHeroPortrait(72);
  EXPECT_EQ(InGameInterface::HeroPortraits(), (std::vector<int32_t>{78, 31}));
  for (size_t i = 0; i < InGameInterface::kHeroPortraits; ++i) InGameInterface::AddHeroPortrait(31);
  EXPECT_EQ(InGameInterface::HeroPortraits().size(), InGameInterface::kHeroPortraits);
  InGameInterface::LeaveBattle();
  EXPECT_TRUE(InGameInterface::HeroPortraits().empty());
}

}  // namespace
