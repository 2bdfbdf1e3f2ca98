// Composing war parties: the type weights and their draw, the unit counts
// and gather times, the scorers, the role groups' cost-aware choice, the
// behaviour records read from data, and filling the slots while gathering.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/AIProfile.h"
#include "ai/AIProfileList.h"
#include "ai/AIServices.h"
#include "ai/WarPartyManager.h"
#include "ai/warparty/WarParty.h"
#include "ai/warparty/WarPartyOrderPool.h"
#include "buildings/ProductionQueue.h"
#include "scene/HandleLookups.h"
#include "tests/ai/AIQueryFixture.h"

namespace {

using namespace aifix;

uint32_t g_composeNow = 0;
int32_t g_composeGameType = 0;

// A behaviour record: min, max, then up to two (role, share) pairs.
void AddBehaviour(kit::KitDatabase& db, int32_t lo, int32_t hi, int32_t role0, float share0, int32_t role1 = -1,
                  float share1 = 0.0f) {
  auto& r = db.Add<34>();
  r.minUnits = lo;
  r.maxUnits = hi;
  for (int i = 0; i < 5; ++i) r.roles[i] = -1;
  r.roles[0] = role0;
  r.shares[0] = share0;
  r.roles[1] = role1;
  r.shares[1] = share1;
}

class Composition : public World {
 protected:
  void AdjustDatabase(kit::KitDatabase& db) override {
    // Soldiers and archers weigh 100 and 50 for every behaviour; the
    // flagged type -20 (a signed weight: never a candidate).
    for (int32_t t : {kSoldier, kArcher, kWorker, kFlagged}) db.At<24>(t).partyLimit = -1;
    for (int32_t slot = 0; slot < 16; ++slot) {
      db.At<24>(kSoldier).PartyWeightAt(slot) = 100;
      db.At<24>(kArcher).PartyWeightAt(slot) = 50;
      db.At<24>(kFlagged).PartyWeightAt(slot) = -20;
      db.At<24>(kWorker).PartyWeightAt(slot) = 100;
    }
    db.At<24>(kSoldier).cost1 = 50;
    db.At<24>(kArcher).cost1 = 40;
    db.At<24>(kArcher).cost2 = 20;
    db.At<24>(kSoldier).trainingTime = db.At<24>(kArcher).trainingTime = 10000;
    db.At<25>(kBarracks).trainable2 = kArcher;
    db.At<25>(kBarracks).trainable3 = kFlagged;
    db.At<24>(kSoldier).populationCost = db.At<24>(kArcher).populationCost = 1;
    // Workers stay out of war parties unless a role asks for workers.
    db.At<24>(kWorker).partyExcluded = 1;
    // Role 0 takes anything (flag scorer 10, avoid: archers weigh less);
    // role 1 requires workers.
    auto& any = db.Add<132>();
    any.name = u"Any";
    for (auto& v : any.terms) v = DatabaseValue::FromInt(-1);
    any.terms[0] = DatabaseValue::FromInt(10);
    any.terms[1] = DatabaseValue::FromInt(3);
    any.terms[2] = DatabaseValue::FromFloat(0.5f);
    auto& workers = db.Add<132>();
    workers.name = u"Workers";
    for (auto& v : workers.terms) v = DatabaseValue::FromInt(-1);
    workers.terms[0] = DatabaseValue::FromInt(11);
    workers.terms[1] = DatabaseValue::FromInt(0);
    workers.terms[2] = DatabaseValue::FromFloat(1.0f);
    AddBehaviour(db, 2, 6, 0, 1.0f);  // 0
    AddBehaviour(db, 3, 3, 0, 1.0f);  // 1
    // 2: data out of range: min below 0, max far above the slots, a NaN
    // share and a negative one.
    AddBehaviour(db, -5, 5000, 0, std::numeric_limits<float>::quiet_NaN(), 0, -1.0f);
    // 3: max below min.
    AddBehaviour(db, 4, 2, 0, 1.0f);
    for (int b = 4; b < 13; ++b) AddBehaviour(db, 1, 2, 1, 1.0f);  // 4..12
    AddBehaviour(db, 1, 1, 1, 1.0f);                               // 13 settle
  }
  void SetUp() override {
    World::SetUp();
    ASSERT_TRUE(WarPartyOrderPool::CreatePools());
    AIProfileList::Instance().Build();
    for (int32_t p : {0, 1, 2, 3}) PlayerManager::players[p].active = 1;
    PlayerManager::players[2].computer = 1;
    PlayerManager::players[2].startPosition = Z_Vector{100.0f, 100.0f, 0.0f, 1.0f};
    ASSERT_TRUE(AIManager::Create());
    ASSERT_TRUE(AIManager::AddAI(2));
    ai = AIManager::GetAIPlayer(2);
    g_composeNow = 1000;
    g_composeGameType = 0;
    AIServices& s = AIServices::Get();
    s.gameTime = [] { return g_composeNow; };
    s.gameType = [] { return g_composeGameType; };
    s.isPointReachable = [](const Z_Vector&, const Z_Vector&) { return true; };
    s.makePassable = [](Z_Vector&) { return true; };
    ai->attackRegion = &region;
    ai->strategyState = AIPlayer::kAttacking;
    profile = ai->GetProfile();
    ASSERT_NE(profile, nullptr);
  }
  void TearDown() override {
    AIManager::Destroy();
    WarPartyOrderPool::FreePools();
    AIProfileList::Instance().Build();
    World::TearDown();
  }
  WarPartyManager& Manager() { return ai->warParties; }
  void Profile(float a, float t, float s, float r, int32_t difficulty = 1) {
    profile->aggressiveness = a;
    profile->tactics = t;
    profile->scouting = s;
    profile->harassment = r;
    profile->difficulty = difficulty;
  }
  std::vector<WarPartyManager::TypeWeight> Weights() {
    std::vector<WarPartyManager::TypeWeight> list;
    int32_t fixed = -1;
    Manager().WeighWarPartyTypes(list, fixed);
    return list;
  }

  AIPlayer* ai = nullptr;
  AIProfile* profile = nullptr;
  AIRegionRecord region;
};

// ------------------------------------------------------------ type choice ---

TEST_F(Composition, TypeWeightsFollowTheProfileTheDeployCountAndEnemyBuildings) {
  Profile(1.0f, 0.0f, 0.0f, 0.0f);
  Manager().deployCount = 5;
  using TW = std::vector<std::pair<int32_t, float>>;
  const auto pairs = [this] {
    TW out;
    for (const auto& e : Weights()) out.push_back({e.type, e.weight});
    return out;
  };
  EXPECT_EQ(pairs(), (TW{{0, 3.0f}, {1, 0.8f * 3.0f * 0.5f}, {5, 0.6f * 3.0f}, {3, 0.9f * 3.0f},
                         {4, 0.7f * 3.0f * 0.5f}, {9, 0.5f * 3.0f}}));
  // Enemy buildings in the attack region double raids and sieges.
  region.enemy.buildings = 2;
  EXPECT_EQ(pairs(), (TW{{0, 3.0f}, {1, 0.8f * 3.0f * 0.5f}, {5, 0.6f * 3.0f}, {3, 0.9f * 3.0f * 2.0f},
                         {4, 0.7f * 3.0f * 0.5f * 2.0f}, {9, 0.5f * 3.0f * 2.0f}}));
  region.enemy.buildings = 0;
  // Few deploys zero the flanking and siege types.
  Manager().deployCount = 4;
  TW w = pairs();
  EXPECT_EQ(w[2].second, 0.0f);
  EXPECT_EQ(w[5].second, 0.0f);
  EXPECT_NE(w[1].second, 0.0f);
  Manager().deployCount = 2;
  w = pairs();
  for (int i : {1, 2, 4, 5}) EXPECT_EQ(w[i].second, 0.0f) << i;
  EXPECT_EQ(w[0].second, 3.0f);
  EXPECT_EQ(w[3].second, 0.9f * 3.0f);
}

TEST_F(Composition, TheDrawMakesSixteenJitterDrawsAndTheGameTypeFixesSomeAnswers) {
  Profile(0.5f, 0.5f, 0.5f, 0.5f);
  Manager().deployCount = 5;
  // The stream: sixteen jitter draws and the pick, whatever the list.
  SynchronisedRandoms::Seed(11);
  const int32_t chosen = Manager().ChooseWarPartyType();
  const float after = SynchronisedRandoms::Purpose<1>().RangeFloat(0.0f, 1.0f);
  SynchronisedRandoms::Seed(11);
  for (int i = 0; i < 17; ++i) SynchronisedRandoms::Purpose<1>().RangeFloat(0.0f, 1.0f);
  EXPECT_EQ(SynchronisedRandoms::Purpose<1>().RangeFloat(0.0f, 1.0f), after);
  EXPECT_TRUE(chosen == 0 || chosen == 1 || chosen == 5 || chosen == 3 || chosen == 4 || chosen == 9) << chosen;
  // Game type 4: only 0 or 6.
  g_composeGameType = 4;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Manager().ChooseWarPartyType(), 0);
  ai->strategyState = AIPlayer::kExpanding;
  EXPECT_EQ(Manager().ChooseWarPartyType(), 6);
  // Game type 2: always an assault; an unknown state: nothing; no region: nothing.
  g_composeGameType = 2;
  EXPECT_EQ(Manager().ChooseWarPartyType(), 0);
  g_composeGameType = 0;
  ai->strategyState = AIPlayer::kNoEnemyLeft;
  EXPECT_EQ(Manager().ChooseWarPartyType(), -1);
  ai->strategyState = AIPlayer::kAttacking;
  ai->attackRegion = nullptr;
  EXPECT_EQ(Manager().ChooseWarPartyType(), -1);
}

TEST_F(Composition, SiegeAfterTwoOfTheLastThreePartiesLostHalfToArmedBuildings) {
  Profile(0.5f, 0.5f, 0.5f, 0.5f);
  Manager().deployCount = 5;
  ai->strategyState = AIPlayer::kChooseTarget;
  WarPartyStats armed, plain;
  armed.damageTaken = 100.0f;
  armed.damageFromArmedBuildings = 50.0f;
  plain.damageTaken = 100.0f;
  plain.damageFromArmedBuildings = 49.0f;
  Manager().AddToHistory(armed);
  Manager().AddToHistory(plain);
  EXPECT_FALSE(Manager().ShouldSendSiege());
  Manager().AddToHistory(armed);
  EXPECT_TRUE(Manager().ShouldSendSiege());
  EXPECT_EQ(Manager().ChooseWarPartyType(), 14);
  // A fourth record pushes the oldest armed one out of the newest three.
  Manager().AddToHistory(plain);
  EXPECT_FALSE(Manager().ShouldSendSiege());
  Manager().AddToHistory(armed);
  Manager().AddToHistory(armed);
  // Never at difficulty 0 or with three deploys or fewer.
  Manager().deployCount = 3;
  EXPECT_FALSE(Manager().ShouldSendSiege());
  Manager().deployCount = 5;
  EXPECT_TRUE(Manager().ShouldSendSiege());
  profile->difficulty = 0;
  EXPECT_FALSE(Manager().ShouldSendSiege());
}

// ------------------------------------------------------------------ sizes ---

TEST_F(Composition, UnitCountsAndGatherTimes) {
  Profile(0.5f, 0.5f, 0.5f, 0.5f);
  // The catapult game's first assault: 1 to 3 units, gathered at once.
  g_composeGameType = 4;
  Manager().deployCount = 0;
  for (int i = 0; i < 30; ++i) {
    const int32_t n = Manager().CountUnitsForBehaviour(0, 0.0f, 0.0f);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 3);
  }
  EXPECT_EQ(Manager().ChooseGatherTime(), 1u);
  g_composeGameType = 0;
  // Full harassment: the minimum.
  profile->harassment = 1.0f;
  Manager().deployCount = 5;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Manager().CountUnitsForBehaviour(0, 9000.0f, 9000.0f), 2);
  profile->harassment = 0.5f;
  // Rich enough at deploy 5: anywhere in 2..6; min = max gives max.
  for (int i = 0; i < 30; ++i) {
    const int32_t n = Manager().CountUnitsForBehaviour(0, 9000.0f, 9000.0f);
    EXPECT_GE(n, 2);
    EXPECT_LE(n, 6);
  }
  EXPECT_EQ(Manager().CountUnitsForBehaviour(1, 0.0f, 0.0f), 3);
  EXPECT_EQ(Manager().CountUnitsForBehaviour(-1, 0.0f, 0.0f), 0);
  // Gather times: two to four minutes, 30 s for an expansion.
  const uint32_t g = Manager().ChooseGatherTime();
  EXPECT_GE(g, 120000u);
  EXPECT_LE(g, 240000u);
  ai->strategyState = AIPlayer::kExpanding;
  EXPECT_EQ(Manager().ChooseGatherTime(), 30000u);
}

TEST_F(Composition, BehaviourRecordsFromDataAreKeptInRange) {
  WarPartyManager::BehaviourLimits l;
  ASSERT_TRUE(WarPartyManager::ReadBehaviour(2, l));
  EXPECT_EQ(l.minUnits, 0);
  EXPECT_EQ(l.maxUnits, 1000);
  EXPECT_EQ(l.shares[0], 0.0f);  // NaN
  EXPECT_EQ(l.shares[1], 0.0f);  // negative
  ASSERT_TRUE(WarPartyManager::ReadBehaviour(3, l));
  EXPECT_EQ(l.minUnits, 4);
  EXPECT_EQ(l.maxUnits, 4);
  EXPECT_FALSE(WarPartyManager::ReadBehaviour(40, l));
  // A group of a behaviour with only NaN and negative shares gets no slot.
  WarParty* p = Manager().Create();
  float food = 0.0f, ore = 0.0f;
  Manager().FillRoleGroup(*p, 2, 5, 1000.0f, 1000.0f, 60000, food, ore);
  EXPECT_EQ(p->members.Count(), 0u);
}

TEST_F(Composition, ScorersByModeWithZeroScales) {
  using M = WarPartyManager;
  struct Case {
    float v;
    int32_t mode;
    float expected;
  };
  // Strength 0.4: 1 - x/2 = 0.8, with n = 1 (positive) 1.2, n = 0 0.8.
  for (const Case& c : {Case{5.0f, 0, 1.2f}, Case{0.0f, 0, 0.8f}, Case{-1.0f, 0, 0.0f}, Case{5.0f, 1, 1.2f},
                        Case{0.0f, 1, 0.8f}, Case{5.0f, 2, 0.0f}, Case{0.0f, 2, 1.2f}, Case{5.0f, 3, 0.8f},
                        Case{0.0f, 3, 1.2f}, Case{5.0f, 4, 0.0f}})
    EXPECT_FLOAT_EQ(M::ScoreContinuous(c.v, 0.0f, 0.0f, c.mode, 0.4f), c.expected) << c.v << " mode " << c.mode;
  // With a scale the measure is normalised.
  EXPECT_FLOAT_EQ(M::ScoreContinuous(5.0f, 10.0f, 0.0f, 1, 0.4f), 1.0f);
  struct Flag {
    bool f;
    int32_t mode;
    float expected;
  };
  for (const Flag& c : {Flag{true, 0, 1.2f}, Flag{false, 0, 0.0f}, Flag{true, 1, 1.2f}, Flag{false, 1, 0.8f},
                        Flag{true, 2, 0.0f}, Flag{false, 2, 1.2f}, Flag{true, 3, 0.8f}, Flag{false, 3, 1.2f},
                        Flag{true, 7, 0.0f}})
    EXPECT_FLOAT_EQ(M::ScoreFlag(c.f, c.mode, 0.4f), c.expected) << c.f << " mode " << c.mode;
  // The table: scorer 11 is the worker flag, 7 and 8 melee and not.
  EXPECT_FLOAT_EQ(Manager().Score(kWorker, 11, 0, 1.0f), 1.5f);
  EXPECT_FLOAT_EQ(Manager().Score(kSoldier, 11, 0, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(Manager().Score(kArcher, 8, 0, 1.0f), 1.5f);
  EXPECT_FLOAT_EQ(Manager().Score(kArcher, 7, 0, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(Manager().Score(kSoldier, 99, 1, 1.0f), 0.0f);
}

TEST_F(Composition, CandidatesUseSignedWeightsAndTheRolesTerms) {
  std::vector<WarPartyManager::Candidate> list;
  Manager().BuildCandidates(0, 1, 0, list);
  // The soldier 1.0 x 1.25 (no flag 2), the archer 0.5 x 0.75: normalised.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].unitType, kSoldier);
  EXPECT_FLOAT_EQ(list[0].weight, 1.0f);
  EXPECT_EQ(list[1].unitType, kArcher);
  EXPECT_FLOAT_EQ(list[1].weight, 0.5f * 0.75f / 1.25f);
  // The worker role keeps only workers; side 2 and behaviour 14 have none.
  Manager().BuildCandidates(0, 1, 1, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].unitType, kWorker);
  Manager().BuildCandidates(0, 2, 0, list);
  EXPECT_TRUE(list.empty());
  Manager().BuildCandidates(14, 1, 0, list);
  EXPECT_TRUE(list.empty());
}

TEST_F(Composition, TheTimeFactorKeepsAHundredthAtOneSpread) {
  EXPECT_FLOAT_EQ(WarPartyManager::CostFactor(60.0f, 60.0f), 0.01f);
  EXPECT_FLOAT_EQ(WarPartyManager::CostFactor(0.0f, 60.0f), 0.5f);
  EXPECT_FLOAT_EQ(WarPartyManager::CostFactor(30.0f, 60.0f), 0.5f - 900.0f / 7200.0f);
}

TEST_F(Composition, APerPartyLimitOfTwoNeverFillsAThirdSlot) {
  MakeBuilding(kBarracks, 2, 110.0f, 100.0f);
  Manager().SetMaxUnitsPerParty(kSoldier, 2);
  Manager().SetMaxUnitsPerParty(kArcher, 2);
  WarParty* p = Manager().Create();
  float food = 0.0f, ore = 0.0f;
  Manager().FillRoleGroup(*p, 0, 6, 5000.0f, 5000.0f, 120000, food, ore);
  EXPECT_EQ(p->CountSlotsOfType(kSoldier), 2);
  EXPECT_EQ(p->CountSlotsOfType(kArcher), 2);
  EXPECT_EQ(p->members.Count(), 4u);
  EXPECT_FLOAT_EQ(food, 2 * 50.0f + 2 * 40.0f);
  EXPECT_FLOAT_EQ(ore, 2 * 20.0f);
  for (auto* m = p->members.Head(); m; m = m->next) EXPECT_EQ(m->value.role, 0);
}

TEST_F(Composition, AComposedPartyHasItsTypeDeadlineAndSlots) {
  MakeBuilding(kBarracks, 2, 110.0f, 100.0f);
  Profile(0.5f, 0.5f, 0.5f, 0.5f);
  Manager().deployCount = 5;
  ai->snapshot.food = ai->snapshot.ore = 3000;
  // Game type 2: composing needs no economy, and every party assaults.
  g_composeGameType = 2;
  Manager().ComposeWarParty();
  EXPECT_EQ(Manager().composed, 1u);
  ASSERT_EQ(Manager().ActiveCount(), 1u);
  WarParty* p = Manager().ActiveList().Head()->value;
  EXPECT_EQ(p->spec.type, 0);
  EXPECT_EQ(p->spec.targetRegion, &region);
  EXPECT_EQ(p->spec.source, AIPlayer::kAttacking);
  EXPECT_EQ(p->spec.behaviourState, -1);
  EXPECT_GE(p->deadline - p->created, 120000u);
  EXPECT_LE(p->deadline - p->created, 240000u);
  EXPECT_GE(p->members.Count(), 2u);
  EXPECT_LE(p->members.Count(), 6u);
  // Without an attack region nothing more is composed.
  ai->attackRegion = nullptr;
  Manager().ComposeWarParty();
  EXPECT_EQ(Manager().ActiveCount(), 1u);
}

// --------------------------------------------------------- slot filling ---

TEST_F(Composition, SlotsFillFromIdleUnitsProductionAndRequests) {
  ai->latestEnemyRegion = &region;
  Building* barracks = MakeBuilding(kBarracks, 2, 110.0f, 100.0f);
  ASSERT_NE(barracks, nullptr);
  WarParty* p = Manager().Create();
  p->spec.type = 0;
  p->AddSlot(kSoldier, 0);
  p->AddSlot(kArcher, 0);
  p->AddSlot(kArcher, 0);
  p->AddSlot(kWorker, 0);
  // An idle soldier fills the first slot; one archer in training is
  // claimed by the first archer slot, the second files a request.
  Unit* soldier = MakeUnit(kSoldier, 2, 104.0f, 100.0f);
  barracks->Queue().Enqueue(ProductionQueue::kUnit, kArcher, 0, 0, 0);
  ai->RefillIdleUnits();
  ai->ClearRequests();
  p->FillSlots(g_composeNow);
  auto slot = [p](int i) {
    auto* m = p->members.Head();
    while (i-- > 0) m = m->next;
    return m->value;
  };
  EXPECT_EQ(slot(0).unit, soldier->handle);
  EXPECT_EQ(soldier->warPartyId, p->id);
  EXPECT_EQ(slot(1).pendingSource, barracks->handle);
  EXPECT_EQ(slot(2).pendingSource, object_handle::kNone);
  EXPECT_EQ(Manager().CountClaimsOn(barracks->handle, kArcher), 1u);
  bool requested = false;
  for (uint32_t i = 0; i < ai->RequestCount(); ++i) {
    const AIRequest& r = ai->RequestAt(i);
    if (r.type == kArcher && r.reason == 0 && r.extra1 == p->id && r.extra2 == 2) requested = true;
  }
  EXPECT_TRUE(requested);
  // A standing pending source keeps its slot waiting.
  ai->ClearRequests();
  p->FillSlots(g_composeNow);
  EXPECT_EQ(slot(1).pendingSource, barracks->handle);
  // A worker of the home base fills the worker slot.
  Unit* worker = MakeUnit(kWorker, 2, 102.0f, 100.0f);
  ai->economy.Update();
  p->FillSlots(g_composeNow);
  EXPECT_EQ(slot(3).unit, worker->handle);
  // A party without a typed slot disbands.
  WarParty* empty = Manager().Create();
  empty->FillSlots(g_composeNow);
  EXPECT_TRUE(empty->free);
}

TEST_F(Composition, TheUnitOfTypeFiftyComesFromTheSpecialList) {
  WarParty* p = Manager().Create();
  p->spec.type = 13;
  p->AddSlot(kBuilder, 13);
  Unit* builder = MakeUnit(kBuilder, 2, 101.0f, 100.0f);
  ai->economy.Update();
  p->FillSlots(g_composeNow);
  EXPECT_EQ(p->members.Head()->value.unit, builder->handle);
}

class LoopingUpgrades : public Composition {
 protected:
  void AdjustDatabase(kit::KitDatabase& db) override {
    Composition::AdjustDatabase(db);
    // The barracks and the tower upgrade into each other.
    db.At<25>(kBarracks).upgradesTo = kTower;
    db.At<25>(kTower).upgradesTo = kBarracks;
  }
};

TEST_F(LoopingUpgrades, TheProducerSearchEndsOnAClosedUpgradeChain) {
  MakeBuilding(kBarracks, 2, 110.0f, 100.0f);
  WarParty* p = Manager().Create();
  p->spec.type = 0;
  p->AddSlot(kSoldier, 0);
  ai->ClearRequests();
  p->FillSlots(g_composeNow);
  EXPECT_EQ(p->members.Head()->value.pendingSource, object_handle::kNone);
  EXPECT_GE(ai->RequestCount(), 1u);
}

}  // namespace
