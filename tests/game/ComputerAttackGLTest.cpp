// The computer opponent of the demo battle composes war parties and deploys
// them, in a process of its own, headless: within fifteen game minutes slot
// 1 raises buildings, trains units for its parties' slots and deploys them
// against the threat it maps on player 0's bank. Screenshots of player 0's
// base and of the opponent's base are kept (VORNS_COMPUTER_ATTACK_DIR).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/WarPartyManager.h"
#include "ai/warparty/WarParty.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "game/GameClock.h"
#include "tests/game/ChildGameRun.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderPool.h"

namespace {

constexpr const char* kRunFlag = "VORNS_COMPUTER_ATTACK_RUN";
constexpr int32_t kComputer = 1;

int32_t CountUnits(int32_t player) {
  int32_t n = 0;
  UnitManager::Cursor c = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, c); u; u = UnitManager::GetNextPlayerUnit(player, c))
    if (!u->IsDeadOrDying()) ++n;
  return n;
}

int32_t CountBuildings(int32_t player) {
  int32_t n = 0;
  BuildingManager::Cursor c = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, c); b;
       b = BuildingManager::NextBuildingOfPlayer(player, c))
    ++n;
  return n;
}

TEST(ComputerAttack, TheDemoOpponentComposesAndDeploysWarParties) {
  childgame::RunInChildProgram(kRunFlag, "ComputerAttackRun.*", 900000, {"VORNS_TRACE=1"});
}

class ComputerAttackRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_COMPUTER_ATTACK_DIR"))
      GTEST_SKIP() << "runs in a process of its own (ComputerAttack.*)";
    setenv("VORNS_BATTLE_SEED", "20261217", 1);
  }
};

TEST_F(ComputerAttackRun, TheDemoOpponentComposesAndDeploysWarParties) {
  ASSERT_TRUE(StartDemoBattle());
  AIPlayer* ai = AIManager::GetAIPlayer(kComputer);
  ASSERT_NE(ai, nullptr) << "slot 1 is a computer player";
  const Z_Vector home = PlayerManager::players[0].startPosition;
  const int32_t buildings = CountBuildings(kComputer);
  const int32_t units = CountUnits(kComputer);
  int32_t mostBuildings = buildings, mostUnits = units;
  bool aimedAcross = false;
  const auto watch = [&] {
    mostBuildings = std::max(mostBuildings, CountBuildings(kComputer));
    mostUnits = std::max(mostUnits, CountUnits(kComputer));
    for (auto* n = ai->warParties.ActiveList().Head(); n; n = n->next) {
      const WarParty* p = n->value;
      if (!p->deployed || !p->spec.targetRegion) continue;
      const Z_Vector at = p->spec.targetRegion->position;
      const float d = std::sqrt((at.x - home.x) * (at.x - home.x) + (at.y - home.y) * (at.y - home.y));
      if (d < 30.0f) aimedAcross = true;
    }
  };
  const uint32_t end = GameClock::Instance().gameTime + 900000;
  TickUntil(
      [&] {
        watch();
        return GameClock::Instance().gameTime >= end ||
               (aimedAcross && ai->warParties.DeployCount() >= 2 && mostBuildings > buildings && mostUnits > units);
      },
      840000);
  EXPECT_GT(ai->warParties.composed, 0u);
  EXPECT_GE(ai->warParties.DeployCount(), 2u) << "war parties deployed";
  EXPECT_TRUE(aimedAcross) << "a deployed party aims at player 0's base";
  EXPECT_GT(mostBuildings, buildings) << "buildings raised";
  EXPECT_GT(mostUnits, units) << "units trained";
  // The attack where it lands, then the opponent's grown base.
  GameCamera& camera = GameCamera::Instance();
  camera.SetTarget(home.x, home.y);
  EXPECT_TRUE(TakeShot("computer-attack").Valid());
  const Z_Vector base = PlayerManager::players[kComputer].startPosition;
  camera.SetTarget(base.x, base.y);
  EXPECT_TRUE(TakeShot("computer-base").Valid());
}

}  // namespace
