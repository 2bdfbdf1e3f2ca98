// Shots in flight, a pending chained shot and a group move through a quick
// save and a quick load in the running demo battle: before the first tick
// after the load both blocks, written again, are the bytes that were read;
// and two loads of the one file go on tick for tick alike.
//
// SavedMotion.* runs SavedMotionRun.* in a child test program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buildings/PlayerManager.h"
#include "effects/ProjectileManager.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameStateDigest.h"
#include "game/SavedGameHooks.h"
#include "pathing/PathManager.h"
#include "pathing/UnitGroup.h"
#include "save/SaveGame.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/SavedGameChildTest.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace saved_motion_game_test {

constexpr const char* kRunFlag = "VORNS_SAVED_MOTION_RUN";
constexpr int32_t kBow = 2;  // the demo database's bow
std::vector<std::string> g_compared;

TEST(SavedMotionGame, ShotsAChainAndAGroupMoveComeBackWithTheQuickLoad) {
  childgame::RunInChildProgram(kRunFlag, "SavedMotionRun.ShotsAChainAndAGroupMove");
}

class SavedMotionRun : public childgame::SavedGameChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SAVED_MOTION_DIR"))
      GTEST_SKIP() << "runs in a process of its own (SavedMotionGame.*)";
  }
};

TEST_F(SavedMotionRun, ShotsAChainAndAGroupMove) {
  ASSERT_TRUE(StartDemoBattle());
  ASSERT_TRUE(TickFor(300));
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  std::vector<Unit*> mine, theirs;
  for (int32_t p = 0; p < 10; ++p) {
    UnitManager::Cursor cursor = nullptr;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(p, cursor); u; u = UnitManager::GetNextPlayerUnit(p, cursor))
      (p == local ? mine : theirs).push_back(u);
  }
  ASSERT_GE(mine.size(), 3u) << "the demo battle gives the local player units";
  if (theirs.empty()) theirs.push_back(mine.back());
  // Three of the local units move together to a point a little way off.
  UnitGroup::Units().RemoveAll();
  for (size_t i = 0; i < 3; ++i) UnitGroup::Units().PushFront(mine[i]);
  const Z_Vector goal{mine[0]->position.x + 12.0f, mine[0]->position.y + 8.0f, 0.0f, 1.0f};
  UnitGroup::MoveTo(goal, 0, 0, 0, 0);
  ASSERT_TRUE(TickFor(300));
  // Arrows at the other side's first unit, and a chained shot queued.
  for (size_t i = 0; i < 2; ++i) {
    const Z_Vector from{mine[i]->position.x, mine[i]->position.y, mine[i]->position.z + 1.5f, 1.0f};
    ASSERT_TRUE(ProjectileManager::LaunchAtObject(kBow, theirs[0]->GetHandle(), from, local, mine[i], 7.0f, 7.0f, 0,
                                                  false));
  }
  ProjectileChainRecord chain;
  chain.weapon = kBow;
  chain.nextTarget = theirs[0]->GetHandle();
  chain.launchPosition = mine[2]->position;
  chain.player = local;
  chain.damage = 3.0f;
  chain.struck = mine[2]->GetHandle();
  chain.candidates = {uint32_t(theirs[0]->GetHandle())};
  ProjectileManager::QueueChain(std::move(chain));
  ASSERT_GE(ProjectileManager::LiveCount(), 2u);
  ASSERT_GE(UnitGroup::UsedMoveGroupCount(), 1u);
  ASSERT_GE(PathManager::UsedPathCount(), 1u);

  SaveGame::KeepLoadedBytes();
  ASSERT_TRUE(SavedGameHooks::QuickSave());
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  ASSERT_TRUE(SaveGame::HoldsLoadedBytes()) << "no tick ran after the load yet";
  EXPECT_GE(ProjectileManager::LiveCount(), 2u);
  EXPECT_EQ(ProjectileManager::PendingChainCount(), 1u);
  EXPECT_GE(UnitGroup::UsedMoveGroupCount(), 1u);
  g_compared.clear();
  SaveGame::CompareLoadedBlocks([](const char* text) { g_compared.emplace_back(text); });
  std::string lines;
  for (const std::string& l : g_compared) lines += l + "\n";
  EXPECT_NE(lines.find("block 3 same\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("block 4 same\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("differs"), std::string::npos) << lines;

  // The same file loaded twice goes on alike, tick for tick.
  const std::vector<uint64_t> first = Digests(200);
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  const std::vector<uint64_t> second = Digests(200);
  ASSERT_EQ(first.size(), 200u);
  ASSERT_EQ(second.size(), 200u);
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "tick " << i;
}

}  // namespace saved_motion_game_test
