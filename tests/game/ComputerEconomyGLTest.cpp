// The computer opponent of the demo battle as the game runs it, in a process
// of its own, headless: slot 1 (side 2) starts with its fortress and two
// thralls. Within ten game minutes it raises a stockpile, trains thralls at
// its fortress and brings ore and food home (the food from its pig farm);
// a screenshot of its base is kept (VORNS_COMPUTER_ECONOMY_DIR).
#include <gtest/gtest.h>

#include <cstdint>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "game/GameClock.h"
#include "tests/game/ChildGameRun.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderPool.h"

namespace {

constexpr const char* kRunFlag = "VORNS_COMPUTER_ECONOMY_RUN";
constexpr int32_t kComputer = 1, kThrall = 3, kFortress = 2, kStockpile = 17;

int32_t CountUnits(int32_t type) {
  int32_t n = 0;
  UnitManager::Cursor c = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(kComputer, c); u; u = UnitManager::GetNextPlayerUnit(kComputer, c))
    if (u->typeId == type && !u->IsDeadOrDying()) ++n;
  return n;
}

// Whether the player has a finished building of the type.
bool HasFinished(int32_t type) {
  BuildingManager::Cursor c = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(kComputer, c); b;
       b = BuildingManager::NextBuildingOfPlayer(kComputer, c))
    if (b->GetType() == type && b->GetState() == Building::kComplete) return true;
  return false;
}

TEST(ComputerEconomy, TheDemoOpponentTrainsGathersAndBuilds) {
  childgame::RunInChildProgram(kRunFlag, "ComputerEconomyRun.*", 600000);
}

class ComputerEconomyRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_COMPUTER_ECONOMY_DIR"))
      GTEST_SKIP() << "runs in a process of its own (ComputerEconomy.*)";
    setenv("VORNS_BATTLE_SEED", "20261217", 1);
  }
};

TEST_F(ComputerEconomyRun, TheDemoOpponentTrainsGathersAndBuilds) {
  ASSERT_TRUE(StartDemoBattle());
  ASSERT_NE(AIManager::GetAIPlayer(kComputer), nullptr) << "slot 1 is a computer player";
  ASSERT_TRUE(HasFinished(kFortress));
  // Player 0's units keep to their own bank: one that wandered within 25 of
  // the computer player's site would keep it from building there.
  {
    UnitManager::Cursor c = nullptr;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(0, c); u; u = UnitManager::GetNextPlayerUnit(0, c))
      UnitOrderPool::IssueStandGround(u, 0, 0, 1, 0);
  }
  Player& owner = PlayerManager::players[kComputer];
  const int32_t thralls = CountUnits(kThrall);
  // What it gathers is counted by the deliveries: ore and food only grow
  // by them.
  uint32_t lastOre = owner.ore, oreIn = 0, lastFood = owner.food, foodIn = 0;
  const auto watch = [&] {
    if (owner.ore > lastOre) oreIn += owner.ore - lastOre;
    lastOre = owner.ore;
    if (owner.food > lastFood) foodIn += owner.food - lastFood;
    lastFood = owner.food;
  };
  // Ten game minutes at most.
  const uint32_t end = GameClock::Instance().gameTime + 600000;
  const bool done = TickUntil(
      [&] {
        watch();
        return GameClock::Instance().gameTime >= end ||
               (HasFinished(kStockpile) && CountUnits(kThrall) > thralls + 1 && oreIn > 0 && foodIn > 0);
      },
      480000);
  EXPECT_TRUE(done) << "the game ran in real time";
  EXPECT_TRUE(HasFinished(kStockpile)) << "a drop-off of its own";
  EXPECT_GT(CountUnits(kThrall), thralls + 1) << "workers trained at the fortress";
  EXPECT_GT(oreIn, 0u) << "ore brought home";
  EXPECT_GT(foodIn, 0u) << "food brought home";
  TakeShot("computer-base");
}

}  // namespace
