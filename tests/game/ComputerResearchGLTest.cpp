// The computer opponent of the demo battle researches as the game runs it,
// in a process of its own, headless: once its war parties have set out three
// times, slot 1 (side 2) researches the pit's rites, the first within 25 game
// minutes, and never one before the rite it follows.
#include <gtest/gtest.h>

#include <cstdint>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "game/GameClock.h"
#include "tests/game/ChildGameRun.h"

namespace {

constexpr const char* kResearchRunFlag = "VORNS_COMPUTER_RESEARCH_RUN";
constexpr int32_t kResearcher = 1, kFirstRite = 8, kRites = 3;

TEST(ComputerResearch, TheDemoOpponentResearchesItsRitesInOrder) {
  childgame::RunInChildProgram(kResearchRunFlag, "ComputerResearchRun.*", 600000);
}

class ComputerResearchRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kResearchRunFlag, "VORNS_COMPUTER_RESEARCH_DIR"))
      GTEST_SKIP() << "runs in a process of its own (ComputerResearch.*)";
    setenv("VORNS_BATTLE_SEED", "20261217", 1);
  }
};

TEST_F(ComputerResearchRun, TheDemoOpponentResearchesItsRitesInOrder) {
  ASSERT_TRUE(StartDemoBattle());
  AIPlayer* ai = AIManager::GetAIPlayer(kResearcher);
  ASSERT_NE(ai, nullptr) << "slot 1 is a computer player";
  const Player& owner = PlayerManager::players[kResearcher];
  const auto known = [&] {
    int32_t n = 0;
    for (int32_t i = 0; i < kRites; ++i) n += owner.HasTechnique(kFirstRite + i) ? 1 : 0;
    return n;
  };
  // Known rites are always the first n of the chain.
  bool inOrder = true;
  uint32_t deploysAtFirst = 0;
  const uint32_t end = GameClock::Instance().gameTime + 25 * 60000;
  // Player 0 gives no orders: a battle the opponent has won stops its clock,
  // and with it the research.
  TickUntil(
      [&] {
        const int32_t n = known();
        for (int32_t i = 0; i < kRites; ++i) inOrder = inOrder && owner.HasTechnique(kFirstRite + i) == (i < n);
        if (n > 0 && deploysAtFirst == 0) deploysAtFirst = ai->warParties.DeployCount();
        return n == kRites || GameClock::Instance().gameTime >= end || GameClock::Instance().gameOver;
      },
      480000);
  EXPECT_GT(known(), 0) << "a rite researched within 25 game minutes or before the battle's end";
  EXPECT_TRUE(inOrder) << "each rite after the one it follows";
  EXPECT_GE(deploysAtFirst, 3u) << "research waits for the third deploy";
}

}  // namespace
