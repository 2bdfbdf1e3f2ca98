// One computer player: its request queue, its strategy states, free training,
// idle units and armageddon, with the members that are not built yet standing
// in with values the tests set.
#include <gtest/gtest.h>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/AIServices.h"
#include "tests/ai/AIQueryFixture.h"

namespace {

using namespace aifix;

class Brain : public World {
 protected:
  void AdjustDatabase(kit::KitDatabase& db) override { db.At<24>(kWorker).cost1 = 50; }
  void SetUp() override {
    World::SetUp();
    AIProfileList::Instance().Build();
    for (int32_t p : {0, 1, 2, 3}) PlayerManager::players[p].active = 1;
    PlayerManager::players[2].computer = 1;
    // Player 2's enemies 0, 1 and 3 stand at growing distances from it.
    const float xs[4] = {300.0f, 400.0f, 100.0f, 450.0f};
    for (int32_t p = 0; p < 4; ++p) PlayerManager::players[p].startPosition = Z_Vector{xs[p], 100.0f, 0.0f, 1.0f};
    ASSERT_TRUE(ai.Init(2));
    // Food and ore left in the world.
    AIServices::Get().forEachSite = [](AIServices::SiteVisit visit, void* user) {
      for (int32_t kind : {0, 1}) {
        AIServices::Site site;
        site.resourceKind = kind;
        site.amount = 100.0f;
        visit(site, user);
      }
    };
  }
  void TearDown() override {
    ai.Reset();
    AIProfileList::Instance().Build();
    World::TearDown();
  }
  std::vector<float> Priorities() const {
    std::vector<float> out;
    for (uint32_t i = 0; i < ai.RequestCount(); ++i) out.push_back(ai.RequestAt(i).priority);
    return out;
  }
  static Z_Vector Here() { return Z_Vector{0.0f, 0.0f, 0.0f, 0.0f}; }

  AIPlayer ai;
};

TEST_F(Brain, InitSetsTheStartingState) {
  EXPECT_EQ(ai.playerIndex, 2);
  EXPECT_EQ(ai.profileIndex, 0);
  EXPECT_EQ(ai.strategyState, AIPlayer::kChooseTarget);
  EXPECT_EQ(ai.targetPlayer, -1);
  EXPECT_FLOAT_EQ(ai.basePosition.x, 100.0f);
  EXPECT_EQ(ai.GetBasePosition(-1).x, 100.0f);
  EXPECT_EQ(ai.GetBasePosition(3).x, 0.0f);
  EXPECT_EQ(ai.FindBase(3), nullptr);
  EXPECT_TRUE(ai.MayTrainUnitType(84));
  ai.Reset();
  EXPECT_EQ(ai.playerIndex, -1);
  EXPECT_EQ(ai.strategyState, -1);
  EXPECT_FALSE(ai.MayTrainUnitType(0));
  EXPECT_FALSE(ai.Init(9));
}

TEST_F(Brain, AFullQueueKeepsTheHighestPrioritiesInArrivalOrder) {
  for (int32_t t = 0; t < 25; ++t) ai.AddUnitRequest(t, -1, Here(), 0, -1, 0, t < 24 ? 60.0f : 40.0f);
  ASSERT_EQ(ai.RequestCount(), 25u);
  ai.AddBuildingRequest(3, -1, Here(), 2, -1, 0, 40.0f);
  EXPECT_EQ(ai.RequestCount(), 25u);
  EXPECT_EQ(ai.RequestAt(24).type, 24);
  ai.AddBuildingRequest(3, -1, Here(), 2, -1, 0, 41.0f);
  EXPECT_EQ(ai.RequestCount(), 25u);
  EXPECT_EQ(ai.RequestAt(24).kind, AIRequest::kBuilding);
  EXPECT_FLOAT_EQ(ai.RequestAt(24).priority, 41.0f);
  // Equal priorities keep their order of arrival.
  for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(ai.RequestAt(i).type, int32_t(i));
  ai.AddTechniqueRequest(5, 3, -1, 0, 60.0f);
  EXPECT_EQ(ai.RequestAt(24).type, 5);
  EXPECT_EQ(ai.RequestAt(24).kind, AIRequest::kTechnique);
}

TEST_F(Brain, ASecondRequestForATypeReplacesTheFirstOnlyWhenHigher) {
  ai.AddUnitRequest(kSoldier, -1, Here(), 0, 4, 1, 70.0f);
  ai.AddUnitRequest(kSoldier, -1, Here(), 0, 5, 2, 60.0f);
  ASSERT_EQ(ai.RequestCount(), 1u);
  EXPECT_EQ(ai.RequestAt(0).extra1, 4);
  ai.AddBuildingRequest(kSoldier, -1, Here(), 5, -1, 0, 65.0f);  // another kind: its own entry
  ai.AddUnitRequest(kSoldier, 3, Here(), 0, 6, 3, 75.0f);
  EXPECT_EQ(Priorities(), (std::vector<float>{75.0f, 65.0f}));
  EXPECT_EQ(ai.RequestAt(0).extra1, 6);
  EXPECT_EQ(ai.RequestAt(0).baseId, 3);
}

TEST_F(Brain, ServingStopsBelowTheFirstRequestNotServed) {
  // A farm trains workers; the barracks (soldiers) is missing, and no worker
  // can build it.
  ASSERT_NE(MakeBuilding(kFarm, 2, 100.0f, 100.0f), nullptr);
  PlayerManager::requirementChecks = 0;
  PlayerManager::players[2].food = PlayerManager::players[2].ore = 1000;
  ai.snapshot.food = ai.snapshot.ore = 1000;
  ai.snapshot.population = 10;
  ai.AddUnitRequest(kWorker, -1, Here(), 4, -1, 0, 70.0f);
  ai.AddBuildingRequest(kBarracks, -1, Here(), 5, -1, 0, 90.0f);
  ai.AddUnitRequest(kWorker + 100, -1, Here(), 4, -1, 0, 95.0f);
  ai.ServeRequests();
  // The unit of 95 cannot be had and sets the threshold: nothing below it is served.
  EXPECT_EQ(Priorities(), (std::vector<float>{95.0f, 90.0f, 70.0f}));
  ai.ClearRequests();
  ai.AddUnitRequest(kWorker, -1, Here(), 4, -1, 0, 70.0f);
  ai.ServeRequests();
  EXPECT_EQ(ai.RequestCount(), 0u) << "the worker was queued at the farm";
  PlayerManager::requirementChecks = 1;
}

TEST_F(Brain, FreeTrainingFillsTheStocksUpToTheirCaps) {
  Player& p = PlayerManager::players[2];
  p.foodCap = 500;
  p.oreCap = 5000;
  p.food = p.ore = 0;
  ai.Update(50);
  EXPECT_EQ(p.food, 0u);
  ai.SetSwitch(AIPlayer::kFreeTraining, true);
  ai.Update(100);
  EXPECT_EQ(p.food, 500u);
  EXPECT_EQ(p.ore, 1000u);
  EXPECT_EQ(ai.snapshot.food, 500u);
  EXPECT_EQ(ai.snapshot.ore, 1000u);
  p.food = 7;
  ai.Update(150);
  EXPECT_EQ(p.food, 500u);
  EXPECT_EQ(ai.updatedOnce, 1);
}

TEST_F(Brain, TheStrategyChoosesTheNearestEnemyAndFollowsItsFate) {
  // State 0: the nearest enemy (player 0 at 200; 1 is farther, 3 farther still).
  ai.RunStrategy();
  EXPECT_EQ(ai.strategyState, AIPlayer::kAttacking);
  EXPECT_EQ(ai.targetPlayer, 0);
  // State 2: the target is defeated: state 1 until the next step draws another.
  PlayerManager::players[0].defeated = 1;
  ai.RunStrategy();
  EXPECT_EQ(ai.strategyState, AIPlayer::kTargetGone);
  EXPECT_EQ(ai.targetPlayer, -1);
  const uint32_t draws = SynchronisedRandoms::Purpose<1>().DrawCount();
  ai.RunStrategy();
  EXPECT_EQ(ai.strategyState, AIPlayer::kAttacking);
  EXPECT_TRUE(ai.targetPlayer == 1 || ai.targetPlayer == 3) << ai.targetPlayer;
  EXPECT_EQ(SynchronisedRandoms::Purpose<1>().DrawCount(), draws + 1);
  // One candidate: taken without a draw.
  PlayerManager::players[ai.targetPlayer == 1 ? 3 : 1].active = 0;
  ai.strategyState = AIPlayer::kTargetGone;
  ai.RunStrategy();
  EXPECT_EQ(SynchronisedRandoms::Purpose<1>().DrawCount(), draws + 1);
  EXPECT_EQ(ai.strategyState, AIPlayer::kAttacking);
  // No enemy left: state 5, and it stays there.
  PlayerManager::players[1].defeated = PlayerManager::players[3].defeated = 1;
  ai.RunStrategy();
  ai.RunStrategy();
  EXPECT_EQ(ai.strategyState, AIPlayer::kNoEnemyLeft);
  EXPECT_EQ(ai.targetPlayer, -1);
  ai.RunStrategy();
  EXPECT_EQ(ai.strategyState, AIPlayer::kNoEnemyLeft);
  // State 0 without an active enemy stays 0.
  for (int32_t p : {0, 1, 3}) PlayerManager::players[p].active = 0;
  ai.ResetStrategy();
  ai.RunStrategy();
  EXPECT_EQ(ai.strategyState, AIPlayer::kChooseTarget);
}

TEST_F(Brain, ThePlacesOfPowerGameHoldsOrTakes) {
  AIServices::Get().gameType = [] { return int32_t(3); };
  // Entries held by nobody (-1) and by player 3, the computer player's ally.
  auto hold = [this](std::initializer_list<int32_t> controllers) {
    ai.mapAnalysis.PlacesOfPower().clear();
    for (int32_t c : controllers) ai.mapAnalysis.PlacesOfPower().push_back(AIPlaceOfPowerEntry{0, 0, c, -1});
  };
  PlayerManager::players[2].SetAlliedWith(3);
  PlayerManager::players[3].SetAlliedWith(2);
  hold({-1, -1, -1});
  ai.RunStrategy();
  EXPECT_EQ(ai.strategyState, AIPlayer::kPlacesOfPowerHold);
  hold({-1, 3, 3});
  // Parties of type 14 hold places of power (behaviour 17), of type 12 take them (16).
  const auto party = [this](int32_t type) {
    WarParty* p = ai.warParties.Create();
    if (p) p->spec.type = type;
    return p;
  };
  WarParty* holder = party(14);
  ai.RunStrategy();
  EXPECT_EQ(ai.strategyState, AIPlayer::kPlacesOfPowerTake);
  party(14);
  ai.RunStrategy();
  EXPECT_EQ(ai.strategyState, AIPlayer::kPlacesOfPowerHold);
  hold({-1, -1, -1, -1, 3});
  holder->spec.type = 12;
  ai.warParties.FindWarParty(1)->spec.type = 0;
  ai.RunStrategy();
  EXPECT_EQ(ai.strategyState, AIPlayer::kPlacesOfPowerTake);
  EXPECT_EQ(ai.targetPlayer, -1);
}

TEST_F(Brain, ArmageddonStartsWhenFoodAndOreAreGone) {
  AIRegionRecord region;
  // Without an attack region nothing is checked.
  ai.CheckArmageddon();
  EXPECT_EQ(ai.armageddonStarted, 0);
  ai.OnEnemyRegionFound(&region);
  EXPECT_EQ(ai.attackRegion, &region);
  EXPECT_EQ(ai.warParties.composed, 1u);
  // Workers and the means to train more: food alone gone is not enough.
  for (float x : {100.0f, 102.0f, 104.0f}) ASSERT_NE(MakeUnit(kWorker, 2, x, 100.0f), nullptr);
  ASSERT_NE(MakeBuilding(kStore, 2, 110.0f, 100.0f), nullptr);
  // The world's resource objects: ore left, no food; then no ore either.
  static float ore;
  ore = 50.0f;
  AIServices::Get().forEachSite = [](AIServices::SiteVisit visit, void* user) {
    AIServices::Site site;
    site.resourceKind = 0;
    site.amount = ore;
    visit(site, user);
  };
  ai.CheckArmageddon();
  EXPECT_EQ(ai.foodExhausted, 1);
  EXPECT_EQ(ai.armageddonStarted, 0);
  // The switch off, or the game type 2: no check.
  ore = 0.0f;
  ai.SetSwitch(AIPlayer::kArmageddon, false);
  ai.CheckArmageddon();
  EXPECT_EQ(ai.oreExhausted, 0);
  ai.SetSwitch(AIPlayer::kArmageddon, true);
  AIServices::Get().gameType = [] { return int32_t(2); };
  ai.CheckArmageddon();
  EXPECT_EQ(ai.oreExhausted, 0);
  AIServices::Get().gameType = nullptr;
  ai.strategyState = AIPlayer::kAttacking;
  ai.targetPlayer = 3;
  // Armageddon ends the parties still gathering and the charges.
  WarParty* gathering = ai.warParties.Create();
  WarParty* charge = ai.warParties.Create();
  WarParty* assault = ai.warParties.Create();
  ASSERT_TRUE(gathering && charge && assault);
  charge->spec.type = 2;
  charge->deployed = assault->deployed = 1;
  ai.CheckArmageddon();
  EXPECT_EQ(ai.armageddonStarted, 1);
  EXPECT_EQ(gathering->free, 1);
  EXPECT_EQ(charge->free, 1);
  EXPECT_EQ(assault->free, 0);
  EXPECT_EQ(ai.warParties.composed, 2u);
  // The strategy started over: the nearest enemy again.
  EXPECT_EQ(ai.targetPlayer, 0);
  // From then on new enemy regions are ignored.
  AIRegionRecord later;
  ai.OnEnemyRegionFound(&later);
  EXPECT_EQ(ai.latestEnemyRegion, &region);
}

TEST_F(Brain, NoWorkersAndNoWayToTrainThemStartArmageddonAtOnce) {
  AIRegionRecord region;
  ai.OnEnemyRegionFound(&region);
  ASSERT_NE(MakeBuilding(kStore, 2, 110.0f, 100.0f), nullptr);
  ASSERT_NE(MakeBuilding(kFarm, 2, 120.0f, 100.0f), nullptr);
  ASSERT_EQ(ai.economy.ChooseWorkerType(), kWorker);
  PlayerManager::players[2].food = 50;
  ai.CheckArmageddon();
  EXPECT_EQ(ai.armageddonStarted, 0);
  // A worker costs 50 food: with 49 none can be had.
  PlayerManager::players[2].food = 49;
  ai.CheckArmageddon();
  EXPECT_EQ(ai.armageddonStarted, 1);
  EXPECT_EQ(ai.foodExhausted, 1);
  EXPECT_EQ(ai.oreExhausted, 1);
}

TEST_F(Brain, IdleUnitsAreTheUnclaimedFightersInReach) {
  Unit* near = MakeUnit(kSoldier, 2, 120.0f, 100.0f);
  Unit* far = MakeUnit(kSoldier, 2, 300.0f, 100.0f);
  Unit* worker = MakeUnit(kWorker, 2, 110.0f, 100.0f);
  Unit* claimed = MakeUnit(kSoldier, 2, 105.0f, 100.0f);
  Unit* enemy = MakeUnit(kSoldier, 0, 101.0f, 100.0f);
  ASSERT_TRUE(near && far && worker && claimed && enemy);
  claimed->warPartyId = 1;
  ai.RefillIdleUnits();
  EXPECT_EQ(ai.IdleCount(), 2u);
  const Z_Vector home{100.0f, 100.0f, 0.0f, 1.0f};
  EXPECT_EQ(ai.FindNearestIdleUnit(kSoldier, home), near);
  EXPECT_EQ(ai.FindNearestIdleUnit(kWorker, home), nullptr);
  // Only those from which the point is in reach.
  AIServices::Get().isReachable = [](const Unit& u, const Z_Vector&) { return u.position.x > 200.0f; };
  EXPECT_EQ(ai.FindNearestIdleUnit(kSoldier, home), far);
  AIServices::Get().isReachable = [](const Unit&, const Z_Vector&) { return true; };
  ai.TakeIdleUnit(near->handle);
  EXPECT_EQ(ai.IdleCount(), 1u);
  EXPECT_EQ(ai.FindNearestIdleUnit(kSoldier, home), far);
  // An update empties the list at its end.
  ai.RefillIdleUnits();
  ai.Update(50);
  EXPECT_EQ(ai.IdleCount(), 0u);
}

}  // namespace
