// The hooks the shell installs for the computer players: each unit, order,
// building and player entry reaches the owner's computer player, and the
// difficulty every machine scales a computer player by is its profile's.
#include <gtest/gtest.h>

#include "ai/AIManager.h"
#include "ai/AIProfileList.h"
#include "buildings/BuildingServices.h"
#include "game/GameComputerPlayers.h"
#include "game/GameEconomyServices.h"
#include "game/GameSettings.h"
#include "game/ObjectServices.h"
#include "tests/ai/AIQueryFixture.h"
#include "units/UnitCombatServices.h"
#include "units/UnitDamageServices.h"
#include "units/UnitEconomyServices.h"
#include "units/UnitManagerServices.h"
#include "units/UnitTickServices.h"

namespace {

// Builds a small world with one computer player, player 1, and one human, player 3, then calls the
// installed service hooks directly and reads the computer player's counters to see which calls
// arrived. No game tick runs, so every count comes from calls written in the tests. Setup installs
// the hooks and adds the computer player before the soldiers and hut are made. The hooks live in
// process-wide service tables, which teardown resets.
class ComputerPlayerHooks : public aifix::World {
 protected:
  static constexpr int32_t kSoldier = aifix::kSoldier;
  static constexpr int32_t kHut = aifix::kHut;

  void SetUp() override {
    aifix::World::SetUp();
    AIProfileList::Instance().Build();
    // Both players are active but only player 1 is marked as a computer, so player 3 is the
    // control case for calls that must be ignored or left unscaled.
    for (int32_t p : {1, 3}) PlayerManager::players[p].active = 1;
    PlayerManager::players[1].computer = 1;
    GameComputerPlayers::Install();
    ASSERT_TRUE(AIManager::Create());
    ASSERT_TRUE(AIManager::AddAI(1));
    mine = MakeUnit(kSoldier, 1, 100.0f, 100.0f);
    theirs = MakeUnit(kSoldier, 3, 110.0f, 100.0f);
    hut = MakeBuilding(kHut, 1, 200.0f, 200.0f);
    // A fatal failure here keeps the test body from running, so the tests use these pointers
    // without checking them.
    ASSERT_TRUE(mine && theirs && hut);
    ai = AIManager::GetAIPlayer(1);
  }
  void TearDown() override {
    // The settings and the profile list outlive the fixture just as the service tables do, so
    // anything left changed would leak into the next test in this process.
    AIManager::Destroy();
    AIManager::traceUpdate = nullptr;
    UnitDamageServices::Reset();
    UnitCombatServices::Reset();
    UnitTickServices::Reset();
    UnitEconomyServices::Reset();
    UnitManagerServices::Reset();
    PlayerServices::Reset();
    BuildingServices::Clear();
    ObjectServices::Clear();
    GameSettings::Instance().difficulty = 1;
    AIProfileList::Instance().Build();
    aifix::World::TearDown();
  }
  // Adds a profile and points player 1's computer player at it by the returned index. A fatal
  // failure in here leaves only this helper, not the calling test.
  void GiveDifficulty(int32_t difficulty) {
    const uint32_t i =
        AIProfileList::Instance().AddProfile(Z_String("Test"), difficulty, 0.5f, 0.5f, 0.5f, 0.5f, true, true);
    ASSERT_TRUE(ai->SetProfileIndex(int32_t(i)));
  }

  Unit* mine = nullptr;
  Unit* theirs = nullptr;
  Building* hut = nullptr;
  AIPlayer* ai = nullptr;
};

TEST_F(ComputerPlayerHooks, UnitAndOrderEntriesReachTheOwnersComputerPlayer) {
  UnitDamageServices& d = UnitDamageServices::Get();
  d.objectAttacked(*mine, theirs);
  d.objectAttacked(*mine, nullptr);  // fire: no attacker
  d.objectAttacked(*theirs, mine);   // a human's unit
  EXPECT_EQ(ai->baseDefense.attacks, 2u);
  WarParty* party = ai->warParties.Create();
  ASSERT_NE(party, nullptr);
  party->deployed = 1;
  party->AddUnit(*mine);
  d.damageReport(*mine, 0.0f, theirs);
  d.damageReport(*mine, 4.0f, nullptr);
  d.unitDamaged(*mine, 3.0f, *theirs);
  d.unitDamaged(*theirs, 4.0f, *mine);
  // The 4 points appear in two calls, the report on mine and the hit by theirs, yet the total is 4
  // and not 8: one blow is counted once.
  EXPECT_EQ(party->stats.damageTaken, 4.0f);
  EXPECT_EQ(party->stats.damageDealt, 3.0f);
  UnitCombatServices& c = UnitCombatServices::Get();
  c.notifyComputerPlayerOfAttack(*mine, theirs->handle);
  c.attackBegun(*mine, theirs->handle, true);
  c.attackBegun(*mine, theirs->handle, false);
  c.reportAttackSeen(*mine, theirs->handle);
  c.reportAttackSeen(*theirs, mine->handle);
  EXPECT_EQ(ai->baseDefense.attackOrders, 1u);
  EXPECT_EQ(ai->baseDefense.alerts, 1u);
  // Counters are not reset between the steps, so this total covers the whole test so far and a
  // call added above can change it.
  EXPECT_EQ(ai->abilityUser.events, 2u + 4u);
  UnitTickServices& t = UnitTickServices::Get();
  t.beginCensus();
  t.countUnit(*mine);
  t.countUnit(*theirs);
  EXPECT_EQ(ai->mapAnalysis.censuses, 1u);
  // The census counts both owners' units, unlike the attack calls, which count only for the
  // owner's computer player.
  EXPECT_EQ(ai->mapAnalysis.unitsCounted, 2u);
  // A unit given to another owner leaves its computer player's lists.
  mine->baseId = 0;
  // The type stays the same and only the owner changes, from 1 to 3. The unit was in a party and
  // had base 0, so the -1 values below show that both links were cut. They are read through the
  // old pointer, so the unit must stay at its address.
  ASSERT_NE(UnitManager::ChangeUnitTypeOrOwner(mine, kSoldier, 3, -1, false), nullptr);
  EXPECT_EQ(mine->warPartyId, -1);
  EXPECT_EQ(mine->baseId, -1);
  EXPECT_EQ(party->members.Count(), 0u);
  EXPECT_EQ(ai->economy.released, 1u);
}

TEST_F(ComputerPlayerHooks, BuildingAndPlayerEntriesReachItAndScaleByItsDifficulty) {
  BuildingServices& b = BuildingServices::Installed();
  // A building hit with no attacker still counts, as for units, which makes two attacks.
  b.onAttacked(*hut, nullptr);
  b.onAttacked(*hut, theirs);
  EXPECT_EQ(ai->baseDefense.attacks, 2u);
  WarParty* party = ai->warParties.Create();
  ASSERT_NE(party, nullptr);
  party->deployed = 1;
  party->AddUnit(*mine);
  b.onDamageDealt(*mine, 2.0f, *hut);
  b.onDamageDealt(*mine, 0.0f, *hut);
  // The zero-damage call leaves the sum at 2.
  EXPECT_EQ(party->stats.damageDealt, 2.0f);
  b.censusBuilding(*hut);
  EXPECT_EQ(ai->mapAnalysis.buildingsCounted, 1u);
  GiveDifficulty(3);
  // At difficulty 3 a drain of 100 becomes 1 and the cost factor is 0.01, while a power gain of 10
  // becomes 15. Player 3 has no computer player and keeps factor 1.
  EXPECT_FLOAT_EQ(b.scaleResourceDrain(1, 100.0f), 1.0f);
  EXPECT_FLOAT_EQ(b.productionCostFactor(1), 0.01f);
  EXPECT_FLOAT_EQ(b.productionCostFactor(3), 1.0f);
  EXPECT_FLOAT_EQ(PlayerServices::Get().scalePowerGain(1, 10.0f), 15.0f);
  EXPECT_FLOAT_EQ(PlayerServices::Get().scalePowerGain(3, 10.0f), 10.0f);
}

// Two machines with different difficulty options scale a computer player's
// income alike: by its profile's difficulty, not by the local option.
TEST_F(ComputerPlayerHooks, TheDifficultyOptionOfOneMachineScalesNoComputerPlayer) {
  GameEconomyServices::Install();
  GiveDifficulty(2);
  // Options 0 and 1 differ from the profile's 2, so reading the local option by mistake would fail
  // there; option 2 alone could not show it.
  for (int32_t option : {0, 1, 2}) {
    GameSettings::Instance().difficulty = option;
    EXPECT_EQ(UnitEconomyServices::ComputerDifficulty(1), 2) << option;
    // Player 3 is active but not a computer player, which is answered with -1 rather than a
    // difficulty.
    EXPECT_EQ(UnitEconomyServices::ComputerDifficulty(3), -1) << option;
  }
}

}  // namespace
