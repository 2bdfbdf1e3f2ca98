// The computer opponent of the demo battle uses its gear by rule as the game
// runs it, in a process of its own, headless: slot 1's shaman, alone by its
// camp at the start, keeps its Vigil (gear 31) from the first update of its
// player, through the battle gear manager's real slot and a gear order.
#include <gtest/gtest.h>

#include <cstdint>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearSlot.h"
#include "tests/game/ChildGameRun.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

constexpr const char* kRunFlag = "VORNS_COMPUTER_GEAR_RUN";
constexpr int32_t kComputer = 1, kShaman = 7, kVigil = 31;

Unit* FirstOfType(int32_t player, int32_t type) {
  UnitManager::Cursor c = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, c); u; u = UnitManager::GetNextPlayerUnit(player, c))
    if (u->typeId == type && !u->IsDeadOrDying()) return u;
  return nullptr;
}

TEST(ComputerGear, TheDemoOpponentsShamanKeepsItsVigil) {
  childgame::RunInChildProgram(kRunFlag, "ComputerGearRun.*", 240000);
}

class ComputerGearRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_COMPUTER_GEAR_DIR")) GTEST_SKIP() << "runs in a process of its own (ComputerGear.*)";
    setenv("VORNS_BATTLE_SEED", "20261217", 1);
  }
};

TEST_F(ComputerGearRun, TheDemoOpponentsShamanKeepsItsVigil) {
  ASSERT_TRUE(StartDemoBattle());
  AIPlayer* ai = AIManager::GetAIPlayer(kComputer);
  ASSERT_NE(ai, nullptr) << "slot 1 is a computer player";
  Unit* shaman = FirstOfType(kComputer, kShaman);
  ASSERT_NE(shaman, nullptr);
  BattleGearSlot* slot = BattleGearManager::FindUsedSlot(shaman->GetBattleGearSlot(kVigil));
  ASSERT_NE(slot, nullptr) << "the shaman carries the Vigil in a slot of the manager";
  ASSERT_FALSE(slot->IsActive());
  const bool used = TickUntil(
      [&] {
        const BattleGearInstance* g = slot->Live();
        return g && (g->active || g->recharging);
      },
      60000);
  EXPECT_TRUE(used) << "the Vigil was switched on by the computer player's order";
  EXPECT_GT(ai->abilityUser.uses, 0u);
}

}  // namespace
