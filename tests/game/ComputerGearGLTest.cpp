// The computer opponent of the demo battle uses its gear by rule as the game
// runs it, in a process of its own, headless: slot 1's shaman, alone by its
// camp at the start, keeps its Vigil (gear 31) from the first update of its
// player, through the battle gear manager's real slot and a gear order; its
// warlord, attacked among three knights, sounds its Horn (gear 2), and not
// while only two stand by it.
#include <gtest/gtest.h>

#include <cstdint>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "game/GameClock.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearSlot.h"
#include "foundation/Z_Matrix.h"
#include "tests/game/ChildGameRun.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

constexpr const char* kRunFlag = "VORNS_COMPUTER_GEAR_RUN";
constexpr int32_t kComputer = 1, kShaman = 7, kVigil = 31, kWarlord = 36, kHorn = 2, kKnight = 1;

Unit* Create(int32_t player, int32_t type, float x, float y) {
  Z_Matrix at;
  at.Identity();
  at.m[3][0] = x;
  at.m[3][1] = y;
  return UnitManager::CreateUnit(at, player, type, 1.0f, UnitManager::kAnySlot, false, false);
}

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

  // The warlord on the open ground north of its fortress, two knights of
  // player 0 beside it: attacked, it keeps its Horn; a third knight and the
  // next attack sound it.
  Unit* warlord = Create(kComputer, kWarlord, 64.0f, 20.0f);
  ASSERT_NE(warlord, nullptr);
  BattleGearSlot* horn = BattleGearManager::FindUsedSlot(warlord->GetBattleGearSlot(kHorn));
  ASSERT_NE(horn, nullptr) << "the warlord carries the Horn in a slot of the manager";
  Unit* knights[3] = {Create(0, kKnight, 66.0f, 20.0f), Create(0, kKnight, 62.0f, 20.0f), nullptr};
  ASSERT_TRUE(knights[0] && knights[1]);
  const auto sounded = [&] {
    const BattleGearInstance* g = horn->Live();
    return g && (g->active || g->recharging);
  };
  // A second of game time after each attack: the fight goes on, nobody
  // falls in it.
  const auto aSecondOrSounded = [&] {
    const uint32_t end = GameClock::Instance().gameTime + 1000;
    TickUntil([&] { return sounded() || GameClock::Instance().gameTime >= end; }, 60000);
    return sounded();
  };
  ASSERT_TRUE(Frames(2));
  AIManager::OnObjectAttacked(warlord->handle, knights[0]->handle);
  EXPECT_FALSE(aSecondOrSounded()) << "two enemies by it are not enough";
  knights[2] = Create(0, kKnight, 64.0f, 22.0f);
  ASSERT_NE(knights[2], nullptr);
  ASSERT_TRUE(Frames(2));
  AIManager::OnObjectAttacked(warlord->handle, knights[0]->handle);
  EXPECT_TRUE(aSecondOrSounded()) << "the Horn was sounded among three";
}

}  // namespace
