// The AI manager: its round robin over the nine slots, the life cycle, the
// switches, the event hooks, the census and the difficulty multipliers.
#include <gtest/gtest.h>

#include <vector>

#include "ai/AIManager.h"
#include "ai/AIProfileList.h"
#include "tests/ai/AIQueryFixture.h"

namespace {

using namespace aifix;

// Player indices in the order the manager updated them. Tests clear it between steps, so each
// expectation covers just the calls since the last clear.
std::vector<int32_t> g_updated;

// Installed as the manager's trace hook. It notes whose turn ran and ignores the second argument,
// so the tests check the order of updates and not what an update does.
void Record(const AIPlayer& ai, uint32_t) { g_updated.push_back(ai.playerIndex); }

// Fixture with three computer players and one human, each test starting from a manager made anew.
// Slot 3 is active but not a computer, which lets a test tell "slot in use" from "slot run by the
// manager".
class Manager : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    AIProfileList::Instance().Build();
    // Computer players in slots 1, 2 and 8; slot 3 is a human; the rest are empty.
    for (int32_t p : {1, 2, 3, 8}) PlayerManager::players[p].active = 1;
    for (int32_t p : {1, 2, 8}) PlayerManager::players[p].computer = 1;
    // Create has to come before AddAI, which refuses while there is no manager, as the end of the
    // adding test shows.
    ASSERT_TRUE(AIManager::Create());
    for (int32_t p : {1, 2, 8}) ASSERT_TRUE(AIManager::AddAI(p));
    g_updated.clear();
    // Hooked up last, after the list is cleared, so nothing from the setup can show up in a test's
    // expectations.
    AIManager::traceUpdate = Record;
  }
  void TearDown() override {
    // The hook is a static that outlives the fixture, so it is unset before the manager and the
    // world go.
    AIManager::traceUpdate = nullptr;
    AIManager::Destroy();
    // Built again because GiveDifficulty appends to the shared profile list; otherwise added
    // profiles would still be there for whatever runs next.
    AIProfileList::Instance().Build();
    World::TearDown();
  }
  // A profile of that difficulty for the player.
  static void GiveDifficulty(int32_t player, int32_t difficulty) {
    // Appends a new profile on each call and selects it by the index returned. Only the difficulty
    // varies; the other settings are the same for every row.
    const uint32_t i =
        AIProfileList::Instance().AddProfile(Z_String("Test"), difficulty, 0.5f, 0.5f, 0.5f, 0.5f, true, true);
    ASSERT_TRUE(AIManager::GetAIPlayer(player)->SetProfileIndex(int32_t(i)));
  }
};

// Cursor and clock both start at 0, and the cursor moves on before its slot runs, so slot 1 is
// first and slot 0 comes last in a round.
TEST_F(Manager, EachFiftyMillisecondsPastRunsTheNextSlot) {
  // 175 ms: slots 1, 2 and 3 come up (3 is a human) and 25 ms stay pending.
  AIManager::Update(175);
  // Slot 3 used up its 50 ms turn without an update: 175 ms gives three turns, the clock moves to
  // 150 and the cursor to 3.
  EXPECT_EQ(g_updated, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(AIManager::Cursor(), 3);
  EXPECT_EQ(AIManager::LastUpdateTime(), 150u);
  // Exactly 50 ms pending runs nothing; 51 runs one.
  g_updated.clear();
  AIManager::Update(200);
  EXPECT_EQ(AIManager::Cursor(), 3);
  AIManager::Update(201);
  EXPECT_EQ(AIManager::Cursor(), 4);
  EXPECT_EQ(AIManager::LastUpdateTime(), 200u);
  // Slot 8 is reached, then the cursor wraps to 0: nine slots, each every 450 ms.
  AIManager::Update(201 + 5 * 50);
  // At 451 with the clock at 200, 251 ms are pending: five turns, for slots 5, 6, 7, 8 and 0. The
  // clock ends at 450 with 1 ms left over.
  EXPECT_EQ(g_updated, (std::vector<int32_t>{8}));
  EXPECT_EQ(AIManager::Cursor(), 0);
  g_updated.clear();
  // From 450 to 901 is 451 ms, so exactly nine turns run and every slot comes up once.
  AIManager::Update(201 + 5 * 50 + 9 * 50);
  EXPECT_EQ(g_updated, (std::vector<int32_t>{1, 2, 8}));
}

TEST_F(Manager, ForcedUpdatesKeepTheCursorAndTheClockWrapsAround) {
  // The clock is set 16 ms before the 32-bit counter wraps, so the next Update sees a time that is
  // numerically smaller.
  ASSERT_TRUE(AIManager::SetRoundRobin(5, 0xFFFFFFF0u));
  AIManager::ForceAIUpdate(8, 10);
  AIManager::ForceAIUpdate(3, 10);  // a human
  AIManager::ForceAIUpdate(9, 10);  // nature
  AIManager::ForceAIUpdate(4, 10);  // nobody
  EXPECT_EQ(g_updated, (std::vector<int32_t>{8}));
  EXPECT_EQ(AIManager::Cursor(), 5);
  // 64 ms across the wrap: one update, 14 ms pending.
  g_updated.clear();
  AIManager::Update(0x30);
  EXPECT_EQ(AIManager::Cursor(), 6);
  // Unsigned arithmetic: 0x30 - 0xFFFFFFF0 is 64, and 0xFFFFFFF0 + 50 wraps to 0x22.
  EXPECT_EQ(AIManager::LastUpdateTime(), 0x22u);
  EXPECT_FALSE(AIManager::SetRoundRobin(9, 0));
  EXPECT_FALSE(AIManager::SetRoundRobin(-1, 0));
  EXPECT_TRUE(AIManager::SetRoundRobin(8, 0));
}

TEST_F(Manager, AddingFailsForATakenPlayerOrWhenNoneIsFree) {
  EXPECT_FALSE(AIManager::AddAI(1));
  // A human slot given a computer player is still not updated.
  EXPECT_TRUE(AIManager::AddAI(3));
  // With 1, 2, 3 and 8 taken, these five fill the remaining slots and bring the count to nine.
  for (int32_t p : {0, 4, 5, 6, 7}) EXPECT_TRUE(AIManager::AddAI(p));
  EXPECT_EQ(AIManager::ActiveCount(), 9u);
  EXPECT_FALSE(AIManager::AddAI(9));
  // 451 ms is the least that gives all nine slots a turn. Holding an AI player is not enough to be
  // updated: the six slots without the computer flag are passed over.
  AIManager::Update(9 * 50 + 1);
  EXPECT_EQ(g_updated, (std::vector<int32_t>{1, 2, 8}));
  AIManager::RemoveAll();
  EXPECT_EQ(AIManager::ActiveCount(), 0u);
  EXPECT_EQ(AIManager::Cursor(), 0);
  EXPECT_EQ(AIManager::LastUpdateTime(), 0u);
  EXPECT_EQ(AIManager::GetAIPlayer(1), nullptr);
  EXPECT_TRUE(AIManager::AddAI(1));
  EXPECT_EQ(AIManager::GetAIPlayer(1)->profileIndex, 0);
  // TearDown calls Destroy again after this, so a second call must be harmless.
  AIManager::Destroy();
  EXPECT_FALSE(AIManager::AddAI(2));
}

TEST_F(Manager, SwitchesStartOnAndTheMatchEndSwitchesBehaviourOff) {
  using F = void (*)(int32_t, bool);
  struct Row {
    F set;
    AIPlayer::Switch which;
  };
  // Pairs each setter with the switch it must change, so a setter wired to the wrong switch fails
  // in its own row.
  const Row rows[] = {{AIManager::EnableAIBuilding, AIPlayer::kBuilding},
                      {AIManager::EnableAITraining, AIPlayer::kTraining},
                      {AIManager::EnableAIHarvesting, AIPlayer::kHarvesting},
                      {AIManager::EnableAIFighting, AIPlayer::kFighting},
                      {AIManager::EnableAIWorkerFighting, AIPlayer::kWorkerFighting},
                      {AIManager::EnableAIFreeUnitDefense, AIPlayer::kFreeUnitDefense},
                      {AIManager::EnableAIBattleGearUsage, AIPlayer::kBattleGearUsage},
                      {AIManager::EnableAIExpansion, AIPlayer::kExpansion},
                      {AIManager::EnableAIArmageddon, AIPlayer::kArmageddon}};
  for (const Row& r : rows) {
    EXPECT_TRUE(AIManager::IsAISwitchOn(1, r.which)) << r.which;
    r.set(1, false);
    EXPECT_FALSE(AIManager::IsAISwitchOn(1, r.which)) << r.which;
    // Player 2 still has the switch on, which shows that the setter touched one player only.
    EXPECT_TRUE(AIManager::IsAISwitchOn(2, r.which)) << r.which;
    r.set(1, true);
    r.set(4, false);  // nobody's: nothing happens
  }
  EXPECT_FALSE(AIManager::IsAISwitchOn(1, AIPlayer::kFreeTraining));
  // Free training starts off, so it is turned on for player 2 to show that the match end leaves it
  // as it was instead of clearing it.
  AIManager::EnableAISwitch(2, AIPlayer::kFreeTraining, true);
  AIManager::SwitchOffBehaviours();
  for (int32_t p : {1, 2, 8}) {
    const AIPlayer& ai = *AIManager::GetAIPlayer(p);
    for (int s = 0; s < AIPlayer::kSwitchCount; ++s) {
      // Worker fighting survives for all three players; free training survives only where it was
      // on. Every other switch must be off.
      const bool kept = s == AIPlayer::kWorkerFighting || (s == AIPlayer::kFreeTraining && p == 2);
      EXPECT_EQ(ai.IsSwitchOn(AIPlayer::Switch(s)), kept) << p << ' ' << s;
    }
  }
}

TEST_F(Manager, UnitTrainingForEveryComputerPlayerOrOne) {
  // Player -1 addresses all computer players; an index addresses one and can undo the general ban
  // for that player alone.
  AIManager::EnableAIUnitTraining(-1, kSoldier, false);
  for (int32_t p : {1, 2, 8}) EXPECT_FALSE(AIManager::GetAIPlayer(p)->MayTrainUnitType(kSoldier));
  AIManager::EnableAIUnitTraining(2, kSoldier, true);
  EXPECT_TRUE(AIManager::GetAIPlayer(2)->MayTrainUnitType(kSoldier));
  EXPECT_FALSE(AIManager::GetAIPlayer(1)->MayTrainUnitType(kSoldier));
  EXPECT_TRUE(AIManager::GetAIPlayer(1)->MayTrainUnitType(kWorker));
  // Types outside the set are neither trained nor a fault.
  AIManager::EnableAIUnitTraining(-1, 85, false);
  AIManager::EnableAIUnitTraining(-1, -1, false);
  EXPECT_FALSE(AIManager::GetAIPlayer(1)->MayTrainUnitType(85));
}

TEST_F(Manager, EventsReachTheOwnersComputerPlayer) {
  Unit* mine = MakeUnit(kSoldier, 1, 100.0f, 100.0f);
  Unit* human = MakeUnit(kSoldier, 3, 120.0f, 100.0f);
  Building* hut = MakeBuilding(kHut, 2, 200.0f, 200.0f);
  ASSERT_TRUE(mine && human && hut);
  AIPlayer& one = *AIManager::GetAIPlayer(1);
  AIPlayer& two = *AIManager::GetAIPlayer(2);
  // The target's owner: a unit's, a building's; anything else and humans are ignored.
  AIManager::OnObjectAttacked(mine->handle, human->handle);
  AIManager::OnObjectAttacked(hut->GetHandle(), object_handle::kNone);  // fire: no attacker
  AIManager::OnObjectAttacked(human->handle, mine->handle);
  // A handle whose kind is neither unit nor building, so no owner is looked up and no counter
  // moves.
  AIManager::OnObjectAttacked((object_handle::kMapObject << object_handle::kKindShift) | 3, mine->handle);
  AIManager::OnObjectAttacked(object_handle::kNone, mine->handle);
  EXPECT_EQ(one.baseDefense.attacks, 1u);
  EXPECT_EQ(two.baseDefense.attacks, 1u);
  EXPECT_EQ(one.abilityUser.events, 1u);
  AIManager::OnUnitAlerted(*mine, object_handle::kNone, human->handle);
  EXPECT_FALSE(AIManager::OnAttackOrderIssued(*mine, human->handle));
  EXPECT_FALSE(AIManager::OnSpecialAttackHitA(*mine, human->handle));
  EXPECT_FALSE(AIManager::OnSpecialAttackHitB(*human, mine->handle));
  EXPECT_EQ(one.baseDefense.alerts, 1u);
  EXPECT_EQ(one.baseDefense.attackOrders, 1u);
  // One event from the attack above and three from the alert, the attack order and hit A on player
  // 1's unit. Hit B concerns the human's unit and adds nothing.
  EXPECT_EQ(one.abilityUser.events, 4u);
  // Damage reaches the deployed war party of the unit concerned, only for an
  // amount above 0.
  WarParty* party = one.warParties.Create();
  ASSERT_NE(party, nullptr);
  // Set by hand because damage is credited to deployed parties only.
  party->deployed = 1;
  party->AddUnit(*mine);
  AIManager::OnUnitDamaged(*mine, 0.0f, human->handle);
  AIManager::OnUnitDamaged(*mine, -3.0f, human->handle);
  AIManager::OnDamageDealt(*mine, 0.0f, human->handle);
  EXPECT_EQ(party->stats.damageTaken, 0.0f);
  EXPECT_EQ(party->stats.damageDealt, 0.0f);
  AIManager::OnUnitDamaged(*mine, 5.0f, object_handle::kNone);
  AIManager::OnDamageDealt(*mine, 4.0f, hut->GetHandle());
  AIManager::OnUnitDamaged(*human, 5.0f, mine->handle);
  EXPECT_EQ(party->stats.damageTaken, 5.0f);
  EXPECT_EQ(party->stats.damageDealt, 4.0f);
  // A unit that leaves its owner leaves the owner's lists and carries no ids.
  mine->baseId = 7;
  // Release must clear the ids on the unit as well as the party's member list: damage is credited
  // through the unit's party, so the 5 reported afterwards leaves the total at 5.
  AIManager::ReleaseUnit(*mine);
  EXPECT_EQ(mine->warPartyId, -1);
  EXPECT_EQ(mine->baseId, -1);
  EXPECT_EQ(party->members.Count(), 0u);
  AIManager::OnUnitDamaged(*mine, 5.0f, human->handle);
  EXPECT_EQ(party->stats.damageTaken, 5.0f);
  EXPECT_EQ(one.economy.released, 1u);
  EXPECT_EQ(one.baseDefense.released, 1u);
}

TEST_F(Manager, TheCensusCountsNoDamageOrArmourAsAHundredth) {
  Unit* soldier = MakeUnit(kSoldier, 1, 100.0f, 100.0f);
  Unit* unarmed = MakeUnit(kBadWeapons, 3, 120.0f, 100.0f);
  Unit* wild = MakeUnit(kSoldier, 9, 140.0f, 100.0f);
  Building* tower = MakeBuilding(kTower, 2, 200.0f, 200.0f);
  ASSERT_TRUE(soldier && unarmed && wild && tower);
  soldier->meleeMode = 1;  // the sword counts
  AIManager::BeginCensus();
  AIManager::CensusUnit(*soldier);
  const float damage = Unit::GetWeaponDamage(soldier, -1, false, false);
  ASSERT_GT(damage, 0.0f);
  // Census() holds the figures of the unit counted last, not a running sum: the unarmed unit's
  // 0.01 * 5 below replaces the soldier's value.
  EXPECT_FLOAT_EQ(AIManager::Census().unitAttack, damage * 5.0f);
  // A penalty large enough to bring the armour to exactly 0, the case where the hundredth steps
  // in. Health still counts in full at its 0.8 weight.
  unarmed->techniqueArmourBonus = -100.0f;
  ASSERT_EQ(unarmed->GetArmor(), 0.0f);
  AIManager::CensusUnit(*unarmed);
  EXPECT_FLOAT_EQ(AIManager::Census().unitAttack, 0.01f * 5.0f);
  EXPECT_FLOAT_EQ(AIManager::Census().unitDefence, 0.01f * 0.2f + unarmed->GetHealth() * 0.8f);
  AIManager::CensusUnit(*wild);  // nature's: not counted
  AIManager::CensusBuilding(*tower);
  for (int32_t p : {1, 2, 8}) {
    EXPECT_EQ(AIManager::GetAIPlayer(p)->mapAnalysis.censuses, 1u);
    // Soldier and unarmed unit make 2; nature's is left out. Each computer player receives the
    // same counts, whoever owns the units.
    EXPECT_EQ(AIManager::GetAIPlayer(p)->mapAnalysis.unitsCounted, 2u);
    EXPECT_EQ(AIManager::GetAIPlayer(p)->mapAnalysis.buildingsCounted, 1u);
  }
}

TEST_F(Manager, MultipliersFollowTheProfilesDifficulty) {
  struct Row {
    int32_t difficulty;
    float drain, delivered, power, cost;
  };
  // Drain and delivered factors add up to 2 in each row. Cost equals drain except at difficulty 0,
  // where costs stay at 1. Difficulty 7 stands for a value without factors of its own, which
  // scales nothing.
  const Row rows[] = {{0, 1.15f, 0.85f, 0.85f, 1.0f},
                      {1, 0.85f, 1.15f, 1.15f, 0.85f},
                      {2, 0.5f, 1.5f, 1.3f, 0.5f},
                      {3, 0.01f, 1.99f, 1.5f, 0.01f},
                      {7, 1.0f, 1.0f, 1.0f, 1.0f}};
  for (const Row& r : rows) {
    GiveDifficulty(1, r.difficulty);
    EXPECT_EQ(AIManager::Difficulty(1), r.difficulty);
    EXPECT_FLOAT_EQ(AIManager::ScaleResourceDrain(1, 100.0f), 100.0f * r.drain) << r.difficulty;
    EXPECT_FLOAT_EQ(AIManager::ScaleDeliveredResource(1, 100.0f), 100.0f * r.delivered) << r.difficulty;
    EXPECT_FLOAT_EQ(AIManager::ScalePowerGain(1, 100.0f), 100.0f * r.power) << r.difficulty;
    EXPECT_FLOAT_EQ(AIManager::CostFactor(1), r.cost) << r.difficulty;
    // The largest 32-bit value is the overflow case: as a float it rounds up to 4294967296, one
    // more than the type can hold.
    uint32_t food = 200, ore = 100, power = 4294967295u;
    AIManager::ScaleConstructionCost(1, food, ore, power);
    EXPECT_EQ(food, uint32_t(200 * r.cost + 0.5f)) << r.difficulty;
    // The largest cost never wraps: times 1 it stays, otherwise it shrinks.
    if (r.cost == 1.0f) EXPECT_EQ(power, 4294967295u);
    else EXPECT_LT(power, 4294967295u);
  }
  // Difficulty 3: 150 food, 75 ore and no power cost 1, 0 and 0.
  GiveDifficulty(1, 3);
  uint32_t food = 150, ore = 75, power = 0;
  // Production costs drop the fraction: 75 * 0.01 = 0.75 becomes 0, where adding a half first, as
  // in the construction figure above, would give 1.
  AIManager::ScaleProductionCost(1, food, ore, power);
  EXPECT_EQ(food, 1u);
  EXPECT_EQ(ore, 0u);
  EXPECT_EQ(power, 0u);
  // Humans and empty slots are not scaled.
  EXPECT_EQ(AIManager::Difficulty(3), -1);
  EXPECT_FLOAT_EQ(AIManager::ScalePowerGain(3, 100.0f), 100.0f);
  food = 150;
  AIManager::ScaleConstructionCost(3, food, ore, power);
  EXPECT_EQ(food, 150u);
}

// A profile index outside the list selects nothing: the player keeps its profile.
TEST_F(Manager, AnIndexOutsideTheProfileListSelectsNothing) {
  AIPlayer& ai = *AIManager::GetAIPlayer(1);
  EXPECT_FALSE(ai.SetProfileIndex(-1));
  // Count() is the first index past the end, so this checks the upper bound exactly; the next line
  // tries the lowest 32-bit integer.
  EXPECT_FALSE(ai.SetProfileIndex(int32_t(AIProfileList::Instance().Count())));
  EXPECT_FALSE(ai.SetProfileIndex(int32_t(0x80000000u)));
  EXPECT_EQ(ai.profileIndex, 0);
  EXPECT_EQ(ai.Difficulty(), 1);
}

}  // namespace
