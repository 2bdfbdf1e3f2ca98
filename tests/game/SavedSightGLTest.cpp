// The players and their sight through a quick save and a quick load in the
// running demo battle: another player's sight shared with the local one, an
// area revealed to it far from its units, and the local player's stocks are
// changed after the save and come back with the load; the revealed area is
// seen at once and stays seen as the battle goes on.
//
// SavedSight.* runs SavedSightRun.* in a child test program.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "game/Application.h"
#include "game/FogOfWar.h"
#include "game/SavedGameHooks.h"
#include "save/SaveGame.h"
#include "tests/game/ChildGameRun.h"

namespace saved_sight_test {

constexpr const char* kRunFlag = "VORNS_SAVED_SIGHT_RUN";

TEST(SavedSight, SharedSightAndARevealedAreaComeBackWithTheQuickLoad) {
  childgame::RunInChildProgram(kRunFlag, "SavedSightRun.SharingARevealAndTheStocks");
}

class SavedSightRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SAVED_SIGHT_DIR"))
      GTEST_SKIP() << "runs in a process of its own (SavedSight.*)";
  }
};

TEST_F(SavedSightRun, SharingARevealAndTheStocks) {
  ASSERT_TRUE(StartDemoBattle());
  ASSERT_TRUE(TickFor(500));
  Application& app = Application::Instance();
  FogOfWar& fog = FogOfWar::Instance();
  ASSERT_TRUE(fog.IsSetUp());
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  Player* me = PlayerManager::GetLocalPlayer();
  ASSERT_TRUE(me);
  int32_t other = -1;
  for (int32_t p = 0; p < FogOfWar::kUncomputedSlot && other < 0; ++p)
    if (p != local && PlayerManager::IsPlayerActive(p)) other = p;
  ASSERT_GE(other, 0) << "the demo battle has a second player";
  // The map's corner farthest from the local player's start, unseen so far.
  const float width = float(fog.VertsX() - 1) * fog.Spacing(), height = float(fog.VertsY() - 1) * fog.Spacing();
  const float x = me->startPosition.x < width / 2 ? width - 6.0f : 6.0f;
  const float y = me->startPosition.y < height / 2 ? height - 6.0f : 6.0f;
  ASSERT_FALSE(fog.IsPositionInLOS(local, x, y));

  fog.ShareLOS(other, local, true);
  fog.AddRevealArea(local, x, y, 3.0f * fog.Spacing());
  me->SetFood(123);
  me->statistics.Add(PlayerStatistics::kSpellsCast);
  ASSERT_TRUE(TickFor(500));
  ASSERT_TRUE(fog.IsPositionInLOS(local, x, y));
  const uint32_t spells = me->statistics.Get(PlayerStatistics::kSpellsCast);
  ASSERT_TRUE(SavedGameHooks::QuickSave());

  // What the load must put back.
  fog.ShareLOS(other, local, false);
  fog.RemoveRevealArea(local, x, y, 3.0f * fog.Spacing());
  me->SetFood(1);
  me->statistics.Reset();
  ASSERT_TRUE(TickFor(500));
  ASSERT_FALSE(fog.IsPositionInLOS(local, x, y));

  ASSERT_TRUE(SavedGameHooks::QuickLoad()) << SaveGame::LastLoadFailure();
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateReloadBattle || app.state != kStateBattle; }, 20000));
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle && !SaveGame::IsLoading(); }, 120000));
  EXPECT_EQ(fog.ShareEntry(other, local), FogOfWar::kShareAlways);
  EXPECT_EQ(fog.RevealAreaCount(local), 1u);
  EXPECT_TRUE(fog.IsPositionInLOS(local, x, y)) << "seen from the first tick, as it was";
  me = PlayerManager::GetLocalPlayer();
  ASSERT_TRUE(me);
  EXPECT_EQ(PlayerManager::GetLocalPlayerIndex(), local);
  EXPECT_EQ(me->food, 123u);
  EXPECT_EQ(me->statistics.Get(PlayerStatistics::kSpellsCast), spells);
  ASSERT_TRUE(TickFor(500));
  EXPECT_TRUE(fog.IsPositionInLOS(local, x, y));
}

}  // namespace saved_sight_test
