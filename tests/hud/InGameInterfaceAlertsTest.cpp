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
