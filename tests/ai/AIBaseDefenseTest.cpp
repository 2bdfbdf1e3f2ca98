// A computer player's base defence: the towers it wants and asks for, the
// garrisons it keeps, the alarm that sends a base's workers into the fight,
// the free soldiers' posts towards the enemy and the catapult's shots.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/AIServices.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "tests/ai/AIQueryFixture.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"

namespace base_defence_test {

using namespace aifix;

constexpr int32_t kMe = 2, kEnemy = 3;
// Side 1's tower, its upgrade, and a second armed type with its own upgrade.
constexpr int32_t kSideTower = 23, kBigTower = 24, kBigGun = 25;
const Z_Vector kHome{100.0f, 100.0f, 0.0f, 1.0f};

class Defence : public World {
 protected:
  void AdjustDatabase(kit::KitDatabase& db) override {
    db.At<24>(kSoldier).garrisonFlag = 1;
    db.At<24>(kBuilder).garrisonFlag = 1;
    for (int32_t t : {int32_t(kTower), kSideTower, kBigTower, kBigGun}) {
      auto& b = db.At<25>(uint32_t(t));
      b.weapon1 = 0;
      b.garrisonFlag = 1;
      b.garrisonCapacity = 3;
      b.defaultBuildingLimit = 10;
    }
    db.At<25>(kSideTower).upgradesTo = kBigTower;
    db.At<25>(kBigTower).upgradedFrom = kSideTower;
    db.At<25>(kTower).upgradesTo = kBigGun;
    db.At<25>(kBigGun).upgradedFrom = kTower;
    db.At<25>(kWarPost).weapon0 = 0;  // an armed war post
  }
  void SetUp() override {
    World::SetUp();
    AIProfileList::Instance().Build();
    for (int32_t p : {kMe, kEnemy}) PlayerManager::players[p].active = 1;
    PlayerManager::players[kMe].computer = 1;
    PlayerManager::players[kMe].startPosition = kHome;
    PlayerManager::players[kMe].SetFood(5000);
    PlayerManager::players[kMe].SetOre(5000);
    BuildingManager::ResetBuildingLimits(kMe);
    ASSERT_TRUE(ai.Init(kMe));
    site.position = kHome;
    // No pathing: every point is free to stand on.
    AIServices::Get().makePassable = [](Z_Vector&) { return true; };
  }
  void TearDown() override {
    ai.Reset();
    CatapultManager::Shutdown();
    AIProfileList::Instance().Build();
    World::TearDown();
  }
  void Profile(int32_t difficulty, float aggressiveness) {
    const uint32_t i = AIProfileList::Instance().AddProfile(Z_String("T"), difficulty, aggressiveness, 0.5f, 0.5f,
                                                            0.5f, true, true);
    ASSERT_TRUE(ai.SetProfileIndex(int32_t(i)));
  }
  void Huts(int32_t n) {
    for (int32_t i = 0; i < n; ++i) ASSERT_NE(MakeBuilding(kHut, kMe, 60.0f + 8.0f * float(i), 60.0f), nullptr);
  }
  const AIRequest* Request(int32_t kind, int32_t type) const {
    for (uint32_t i = 0; i < ai.RequestCount(); ++i)
      if (ai.RequestAt(i).kind == kind && ai.RequestAt(i).type == type) return &ai.RequestAt(i);
    return nullptr;
  }
  static int32_t FrontOrder(const Unit* u) { return u->orderController.GetFrontOrderType(); }
  static bool PlainMove(const Unit* u) {
    const UnitOrder* o = u->orderController.GetFrontOrder();
    return o && o->noAutoEngage != 0;
  }

  AIPlayer ai;
  AIResourceSite site;
};

TEST_F(Defence, TheHomeBaseWantsTowersByItsPlainBuildings) {
  struct Row {
    int32_t huts, difficulty, wanted;
  };
  for (const Row& r : {Row{9, 1, 3}, Row{9, 0, 1}, Row{5, 0, 0}, Row{5, 1, 1}, Row{3, 1, 0}}) {
    Profile(r.difficulty, 0.5f);
    Huts(r.huts);
    EXPECT_EQ(ai.baseDefense.WantedTowers(-1), r.wanted) << r.huts << " huts at difficulty " << r.difficulty;
    EXPECT_EQ(ai.baseDefense.WantedTowers(0), r.difficulty != 0 ? 1 : 0);
    BuildingManager::Destroy();
    ASSERT_TRUE(BuildingManager::Create());
  }
  // An armed war post counts off twice: the count goes below zero and must
  // not wrap round into endless towers.
  Profile(1, 0.5f);
  ASSERT_NE(MakeBuilding(kWarPost, kMe, 60.0f, 60.0f), nullptr);
  EXPECT_EQ(ai.baseDefense.WantedTowers(-1), 0);
  // Unfinished buildings do not count.
  for (int32_t i = 0; i < 9; ++i) ASSERT_NE(MakeBuilding(kHut, kMe, 60.0f + 8.0f * float(i), 80.0f, false), nullptr);
  EXPECT_EQ(ai.baseDefense.WantedTowers(-1), 0);
}

TEST_F(Defence, MissingTowersAreAskedForByAggressiveness) {
  struct Row {
    float alpha;
    int32_t missing;
    float priority;
  };
  for (const Row& r : {Row{0.9f, 1, 45.0f}, Row{0.7f, 2, 55.0f}, Row{0.7f, 1, 50.0f}, Row{0.5f, 1, 55.0f},
                       Row{0.9f, 3, 45.0f}, Row{0.8f, 2, 55.0f}})
    EXPECT_EQ(AIBaseDefense::HomeTowerPriority(r.alpha, r.missing), r.priority) << r.alpha << " " << r.missing;
  // Nine huts at difficulty 1 want three towers; one tower stands, two are missing.
  Profile(1, 0.9f);
  Huts(9);
  ASSERT_NE(MakeUnit(kWorker, kMe, 100.0f, 110.0f), nullptr);
  ASSERT_NE(MakeBuilding(kSideTower, kMe, 120.0f, 120.0f), nullptr);
  ai.homeSite = &site;
  // Nothing until two war parties have deployed.
  ai.warParties.deployCount = 1;
  ai.baseDefense.PlanDefences();
  EXPECT_EQ(Request(AIRequest::kBuilding, kSideTower), nullptr);
  ai.warParties.deployCount = 2;
  ai.baseDefense.PlanDefences();
  const AIRequest* r = Request(AIRequest::kBuilding, kSideTower);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->priority, 45.0f);
  EXPECT_EQ(r->reason, AIBaseDefense::kReason);
  // Without a known home site nothing is asked.
  ai.ClearRequests();
  ai.homeSite = nullptr;
  ai.baseDefense.PlanDefences();
  EXPECT_EQ(Request(AIRequest::kBuilding, kSideTower), nullptr);
}

TEST_F(Defence, OneTowerUpgradeIsAskedForPerUpdate) {
  Profile(1, 0.5f);
  ASSERT_NE(MakeUnit(kWorker, kMe, 100.0f, 110.0f), nullptr);
  ASSERT_NE(MakeBuilding(kSideTower, kMe, 120.0f, 120.0f), nullptr);
  ASSERT_NE(MakeBuilding(kTower, kMe, 140.0f, 120.0f), nullptr);
  ai.warParties.deployCount = 2;
  ai.Update(100);  // the snapshot holds the stocks
  ai.ClearRequests();
  ai.baseDefense.PlanDefences();
  const bool first = Request(AIRequest::kBuilding, kBigTower) != nullptr;
  const bool second = Request(AIRequest::kBuilding, kBigGun) != nullptr;
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
}

TEST_F(Defence, AThirdOfTheArmedBuildingsIsKeptManned) {
  Profile(1, 0.5f);
  Building* nearTower = MakeBuilding(kSideTower, kMe, 110.0f, 100.0f);
  Building* farTower = MakeBuilding(kSideTower, kMe, 160.0f, 100.0f);
  Unit* first = MakeUnit(kSoldier, kMe, 90.0f, 90.0f);
  Unit* second = MakeUnit(kSoldier, kMe, 92.0f, 90.0f);
  ASSERT_TRUE(nearTower && farTower && first && second);
  ai.RefillIdleUnits();
  // 3 x 0 < 2: the first idle soldier goes into the tower nearest the base.
  ai.baseDefense.ManageGarrison(-1);
  EXPECT_EQ(FrontOrder(first), AIBaseDefense::kGarrisonOrder);
  EXPECT_TRUE(PlainMove(first)) << "it goes in without stopping to fight on the way";
  EXPECT_EQ(ai.baseDefense.CountGarrisoned(-1), 1);
  EXPECT_EQ(ai.IdleCount(), 1u);
  EXPECT_EQ(ai.baseDefense.ChooseGarrisonBuilding(-1, *second), farTower);
  // 3 x 1 >= 2: nobody else.
  ai.baseDefense.ManageGarrison(-1);
  EXPECT_NE(FrontOrder(second), AIBaseDefense::kGarrisonOrder);
  // With the one inside, a new tower is chosen farthest from the manned one.
  ASSERT_TRUE(nearTower->GarrisonUnit(first));
  Building* middle = MakeBuilding(kSideTower, kMe, 130.0f, 100.0f);
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(ai.baseDefense.ChooseGarrisonBuilding(-1, *second), farTower);
}

TEST_F(Defence, SpareWarpostBuildersManTheTowersAndTheLastComesOut) {
  Profile(1, 0.5f);
  Building* tower = MakeBuilding(kSideTower, kMe, 110.0f, 100.0f);
  Unit* soldier = MakeUnit(kSoldier, kMe, 90.0f, 90.0f);
  ASSERT_TRUE(tower && soldier);
  ASSERT_TRUE(tower->GarrisonUnit(soldier));  // 3 x 1 >= 1: manned enough
  std::vector<Unit*> builders;
  for (int32_t i = 0; i < 3; ++i) builders.push_back(MakeUnit(kBuilder, kMe, 95.0f + float(i), 90.0f));
  ai.economy.Update();
  ASSERT_EQ(ai.economy.SpecialCount(), 3u);
  // Three idle: the first goes in.
  ai.baseDefense.ManageGarrison(-1);
  EXPECT_EQ(FrontOrder(builders[0]), AIBaseDefense::kGarrisonOrder);
  EXPECT_TRUE(PlainMove(builders[0]));
  EXPECT_EQ(ai.economy.SpecialCount(), 2u);
  // Two idle: nobody more goes in, nobody comes out.
  ai.economy.Update();
  ai.baseDefense.ManageGarrison(-1);
  EXPECT_NE(FrontOrder(builders[1]), AIBaseDefense::kGarrisonOrder);
  // The only builder left is inside: it comes out to work.
  for (Unit* b : builders) UnitManager::DestroyUnit(b);
  Unit* inside = MakeUnit(kBuilder, kMe, 95.0f, 90.0f);
  ASSERT_NE(inside, nullptr);
  ASSERT_TRUE(tower->GarrisonUnit(inside));
  ai.economy.Update();
  ai.baseDefense.ManageGarrison(-1);
  EXPECT_FALSE(tower->IsGarrisoned(inside));
  EXPECT_TRUE(tower->IsGarrisoned(soldier));
}

TEST_F(Defence, WithNoOneToSendTheGarrisonUnitIsAskedFor) {
  Profile(1, 0.5f);
  ASSERT_NE(MakeBuilding(kSideTower, kMe, 110.0f, 100.0f), nullptr);
  ai.Update(100);
  ai.ClearRequests();
  ai.RefillIdleUnits();
  ai.baseDefense.ManageGarrison(-1);
  const AIRequest* r = Request(AIRequest::kUnit, kSoldier);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->priority, 50.0f);
  EXPECT_EQ(r->reason, AIBaseDefense::kReason);
}

TEST_F(Defence, AnUnguardedBaseRaisesTheAlarmAndItsWorkersFight) {
  Profile(1, 0.5f);
  Unit* worker = MakeUnit(kWorker, kMe, 100.0f, 104.0f);
  Unit* enemy = MakeUnit(kSoldier, kEnemy, 106.0f, 104.0f);
  Building* store = MakeBuilding(kStore, kMe, 95.0f, 95.0f);
  ASSERT_TRUE(worker && enemy && store);
  struct Row {
    const char* what;
    bool armed, partyUnit, blind;
    bool alarm;
  };
  for (const Row& r : {Row{"a base with a finished armed building", true, false, false, false},
                       Row{"a war party's unit", false, true, false, false},
                       Row{"a worker that cannot attack the attacker", false, false, true, false},
                       Row{"workers only", false, false, false, true}}) {
    ai.baseDefense.SetUnderAttack(-1, false);
    Building* tower = r.armed ? MakeBuilding(kSideTower, kMe, 130.0f, 130.0f) : nullptr;
    worker->warPartyId = r.partyUnit ? 3 : -1;
    enemy->orderController.state = r.blind ? UnitOrderController::kPaused : UnitOrderController::kNormal;
    ai.baseDefense.OnObjectAttacked(worker->handle, enemy->handle);
    EXPECT_EQ(ai.baseDefense.IsUnderAttack(-1), r.alarm) << r.what;
    if (tower) tower->Remove();
  }
  // A soldier at the base keeps the alarm down.
  ai.baseDefense.SetUnderAttack(-1, false);
  Unit* guard = MakeUnit(kSoldier, kMe, 100.0f, 90.0f);
  ASSERT_NE(guard, nullptr);
  ai.baseDefense.OnObjectAttacked(store->handle, enemy->handle);
  EXPECT_FALSE(ai.baseDefense.IsUnderAttack(-1));
  guard->baseId = 5;
  ai.baseDefense.OnObjectAttacked(store->handle, enemy->handle);
  EXPECT_TRUE(ai.baseDefense.IsUnderAttack(-1));
  // A base id that names no base reads false and takes nothing.
  ai.baseDefense.SetUnderAttack(9, true);
  EXPECT_FALSE(ai.baseDefense.IsUnderAttack(9));

  // The alarmed worker attacks the enemy within 20 of the base.
  ai.baseDefense.UpdateDefenders();
  EXPECT_EQ(FrontOrder(worker), 9);
  EXPECT_TRUE(ai.baseDefense.IsUnderAttack(-1));
  // Once the enemy is gone and nobody fights, the alarm clears.
  UnitOrderPool::IssueIdle(worker);
  enemy->position = Z_Vector{400.0f, 400.0f, 0.0f, 1.0f};
  enemy->UpdateSpatialIndex();
  ai.baseDefense.UpdateDefenders();
  EXPECT_FALSE(ai.baseDefense.IsUnderAttack(-1));
}

TEST_F(Defence, FreeSoldiersAnswerAnAttackOnTheirBase) {
  Profile(1, 0.5f);
  Building* store = MakeBuilding(kStore, kMe, 95.0f, 95.0f);
  Unit* guard = MakeUnit(kSoldier, kMe, 100.0f, 90.0f);
  Unit* elsewhere = MakeUnit(kSoldier, kMe, 100.0f, 80.0f);
  Unit* enemy = MakeUnit(kSoldier, kEnemy, 106.0f, 104.0f);
  ASSERT_TRUE(store && guard && elsewhere && enemy);
  elsewhere->baseId = 4;
  // No attacker (fire): nobody moves.
  ai.baseDefense.OnObjectAttacked(store->handle, object_handle::kNone);
  EXPECT_NE(FrontOrder(guard), 9);
  ai.baseDefense.OnObjectAttacked(store->handle, enemy->handle);
  EXPECT_EQ(FrontOrder(guard), 9);
  EXPECT_NE(FrontOrder(elsewhere), 9);
  // With the switch off nobody answers.
  UnitOrderPool::IssueIdle(guard);
  ai.SetSwitch(AIPlayer::kFreeUnitDefense, false);
  ai.baseDefense.OnObjectAttacked(store->handle, enemy->handle);
  EXPECT_NE(FrontOrder(guard), 9);
}

TEST_F(Defence, FreeSoldiersStandGuardBeyondTheBuildingNearestTheEnemy) {
  Profile(1, 0.5f);
  // The hut's footprint reaches 2 each way: the post stands 7 beyond it.
  Building* hut = MakeBuilding(kHut, kMe, 200.0f, 200.0f);
  ASSERT_NE(hut, nullptr);
  AIRegionRecord enemyRegion;
  enemyRegion.position = Z_Vector{300.0f, 200.0f, 0.0f, 1.0f};
  ai.latestEnemyRegion = &enemyRegion;
  struct Row {
    float dx;
    bool moves;
  };
  // The post is (207, 200); 2.9 away is 8.41 squared, 3.1 away 9.61.
  for (const Row& r : {Row{2.9f, false}, Row{3.1f, true}, Row{-100.0f, true}}) {
    Unit* u = MakeUnit(kSoldier, kMe, 207.0f + r.dx, 200.0f);
    ASSERT_NE(u, nullptr);
    ai.baseDefense.HoldPositions();
    EXPECT_EQ(u->orderController.Suborders().Count() > 0, r.moves) << r.dx;
    UnitManager::DestroyUnit(u);
  }
  // The enemy region at the building: no direction to guard, so no post is
  // sought (it would be no number) and nobody moves.
  static int32_t sought;
  sought = 0;
  AIServices::Get().makePassable = [](Z_Vector& p) {
    ++sought;
    return std::isfinite(p.x) && std::isfinite(p.y);
  };
  enemyRegion.position = hut->position;
  Unit* u = MakeUnit(kSoldier, kMe, 150.0f, 150.0f);
  ASSERT_NE(u, nullptr);
  ai.baseDefense.HoldPositions();
  EXPECT_EQ(u->orderController.Suborders().Count(), 0u);
  EXPECT_EQ(sought, 0);
  // Nobody moves while one of them fights.
  enemyRegion.position = Z_Vector{300.0f, 200.0f, 0.0f, 1.0f};
  Unit* enemy = MakeUnit(kSoldier, kEnemy, 152.0f, 150.0f);
  Unit* fighter = MakeUnit(kSoldier, kMe, 151.0f, 150.0f);
  ASSERT_TRUE(enemy && fighter);
  UnitOrderPool::IssueAttackUnitOnObject(fighter, enemy, 0, 1, 1, 0);
  ai.baseDefense.HoldPositions();
  EXPECT_EQ(u->orderController.Suborders().Count(), 0u);
}

TEST_F(Defence, TheCatapultFiresOnlyAtAFarThreatWithCompany) {
  AIServices::Get().gameType = [] { return 4; };
  ASSERT_TRUE(CatapultManager::Create());
  Building* hall = MakeBuilding(kHall, kMe, 100.0f, 100.0f);
  ASSERT_NE(hall, nullptr);
  // The hall took its catapult when it was set up.
  Catapult* catapult = CatapultManager::ForBuilding(hall->handle);
  ASSERT_NE(catapult, nullptr);
  AIPlaceOfPowerEntry place;
  place.building = hall->handle;
  place.controller = kMe;
  ai.mapAnalysis.PlacesOfPower().push_back(place);
  const auto ready = [&] {
    catapult->readiness = Catapult::kLoaded;
    catapult->phase = Catapult::kIdle;
  };
  struct Row {
    float distance;
    int32_t enemies;
    bool fires;
  };
  for (const Row& r : {Row{40.0f, 3, false}, Row{45.0f, 1, false}, Row{45.0f, 2, false}, Row{45.0f, 3, true}}) {
    ready();
    std::vector<Unit*> made;
    for (int32_t i = 0; i < r.enemies; ++i) made.push_back(MakeUnit(kSoldier, kEnemy, 100.0f + r.distance, 100.0f));
    ASSERT_NE(made.back(), nullptr);
    ai.baseDefense.OnObjectAttacked(hall->handle, made.front()->handle);
    EXPECT_EQ(catapult->readiness == Catapult::kFired, r.fires) << r.distance << " " << r.enemies;
    for (Unit* u : made) UnitManager::DestroyUnit(u);
  }
  // An attack without an attacker (fire) aims it nowhere, even with a crowd
  // standing where a missing position would read.
  std::vector<Unit*> crowd;
  for (int32_t i = 0; i < 3; ++i) crowd.push_back(MakeUnit(kSoldier, kEnemy, 0.0f, 0.0f));
  ready();
  ai.baseDefense.OnObjectAttacked(hall->handle, object_handle::kNone);
  EXPECT_EQ(catapult->readiness, Catapult::kLoaded);
  for (Unit* c : crowd) UnitManager::DestroyUnit(c);
  // The alert and the attack order aim it too; outside the catapult game nothing.
  std::vector<Unit*> made;
  for (int32_t i = 0; i < 3; ++i) made.push_back(MakeUnit(kSoldier, kEnemy, 160.0f, 100.0f));
  ready();
  ai.baseDefense.OnUnitAlerted(object_handle::kNone, object_handle::kNone, made[0]->handle);
  EXPECT_EQ(catapult->readiness, Catapult::kFired);
  ready();
  ai.baseDefense.OnAttackOrderIssued(object_handle::kNone, made[0]->handle);
  EXPECT_EQ(catapult->readiness, Catapult::kFired);
  ready();
  AIServices::Get().gameType = [] { return 1; };
  ai.baseDefense.OnAttackOrderIssued(object_handle::kNone, made[0]->handle);
  EXPECT_EQ(catapult->readiness, Catapult::kLoaded);
}

}  // namespace base_defence_test
