// Production: the rules that decide what may be queued and what it costs, the
// queue's start, status and completion, refunds, upgrades and their undoing.
#include <gtest/gtest.h>

#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/PlayerManager.h"
#include "buildings/ProductionQueue.h"
#include "buildings/ProductionRules.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "scene/SpatialIndexes.h"
#include "tests/buildings/BuildingFixture.h"
#include "database/DatabaseCatalogue.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderPool.h"
#include "units/UnitServices.h"

namespace {

// The building, unit and technique ids are positions in the record lists of SetUp, so those lists
// and these constants must keep the same order.
constexpr int32_t kBarracks = 0, kHall = 1, kStable = 2, kShed = 3;
constexpr int32_t kSoldier = 0, kGiant = 1, kKnight = 2, kScout = 3;
constexpr int32_t kDrill = 0, kDrill2 = 1, kLore = 2;
// The narration ids differ from one another and from the 1 used for finished construction, so a
// test can tell which message was played.
constexpr int32_t kResearchTold = 2, kUpgradeTold = 3, kHousingTold = 4, kLimitTold = 5;
constexpr int32_t kOrderMove = 4;

// One clock for buildings and units, and the records of what the services were told. They are
// globals because the service lambdas capture nothing.
uint32_t g_prodNow = 0;
std::vector<int32_t> g_prodTold;
std::vector<int32_t> g_prodFinished;
int g_prodNotices = 0;

// A barracks (housing 5, 1000 hit points) that trains every unit type and
// upgrades to a hall (housing 8, 2000 hit points); a stable; a shed that
// upgrades to nothing. Soldiers take 1 population and 3 s; giants 2
// population, 30 s and train one at a time; knights need a
// stable (the hall after an empty prerequisite does not count); scouts take
// no population. A drill (next level
// drill 2) researched at the barracks, and lore that needs a stable and
// technique level 2.
class Production : public testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase db;
    for (int i = 0; i < 3; ++i) {  // by side
      auto& side = db.Add<19>();
      side.constructionCompleteNarration = 1;
      side.researchCompleteNarration = kResearchTold;
      side.upgradeCompleteNarration = kUpgradeTold;
      side.needsHousingNarration = kHousingTold;
      side.populationLimitNarration = kLimitTold;
    }
    auto& g = db.Add<31>();
    g.foodCap = g.oreCap = 100000;
    g.startingPopulationCap = 10;
    g.populationLimit = 100;
    g.maxPower = 1000;
    g.powerScale = 1;
    struct UnitDesc {
      int32_t food, ore, power, population, time, unique, limit, prerequisite0, prerequisite2;
    };
    // Columns are food, ore, power, population, time in ms, one at a time, unit limit and two
    // prerequisites. The knight has a limit of 1.
    for (const UnitDesc& d : {UnitDesc{10, 5, 0, 1, 3000, 0, 50, -1, -1}, UnitDesc{20, 0, 2, 2, 30000, 1, 50, -1, -1},
                              UnitDesc{10, 0, 0, 1, 3000, 0, 1, kStable, kHall}, UnitDesc{1, 0, 0, 0, 500, 0, 50, -1, -1}}) {
      auto& u = db.Add<24>();
      u.maxHealth = 100;
      u.cost1 = d.food;
      u.cost2 = d.ore;
      u.cost3 = d.power;
      u.populationCost = d.population;
      u.trainingTime = d.time;
      u.uniqueFlag = d.unique;
      u.unitLimit = d.limit;
      u.prerequisite0 = d.prerequisite0;
      // The empty middle entry makes the knight's list stable, none, hall. The first rule test
      // uses this gap to show that reading stops at the first -1.
      u.prerequisite1 = -1;
      u.prerequisite2 = d.prerequisite2;
      u.specialSlotKind = -1;
      u.innateGear = u.meleeWeapon = u.missileWeapon = u.baseValue = -1;
      u.battleGear0 = u.battleGear1 = u.battleGear2 = u.battleGear3 = -1;
      u.revealBitA1 = u.revealBitA2 = u.revealBitB1 = u.revealBitB2 = -1;
    }
    struct TypeDesc {
      int32_t hitPoints, housing, upgradesTo, upgradedFrom, trains;
    };
    for (const TypeDesc& t : {TypeDesc{1000, 5, kHall, -1, 1}, TypeDesc{2000, 8, -1, kBarracks, 1},
                              TypeDesc{500, 0, -1, -1, 0}, TypeDesc{0, 0, -1, -1, 0}}) {
      auto& b = db.Add<25>();
      b.side = 1;
      b.baseMaxHitPoints = t.hitPoints;
      b.housing = t.housing;
      b.upgradesTo = t.upgradesTo;
      b.upgradedFrom = t.upgradedFrom;
      // One column switches on training, research and the rally point together, so the stable and
      // the shed offer none of these.
      b.trainsUnits = b.researchFlag = b.rallyPointFlag = t.trains;
      b.upgradeFlag = t.upgradesTo != -1;
      b.availableFlag = 1;
      b.upgradeTime = 5000;
      b.cost1 = 100;
      b.cost2 = 50;
      b.boundingRadius = 4.0f;
      // The barracks and the hall train every unit type; the others none.
      b.trainable0 = t.trains ? kSoldier : -1;
      b.trainable1 = t.trains ? kGiant : -1;
      b.trainable2 = t.trains ? kKnight : -1;
      b.trainable3 = t.trains ? kScout : -1;
      b.trainable4 = b.trainable5 = -1;
      b.prerequisite1 = b.prerequisite2 = b.prerequisite3 = -1;
      buildfix::ClearEffectIds(b);
    }
    struct TechniqueDesc {
      int32_t next, previous, requiredBuilding, level;
    };
    for (const TechniqueDesc& d :
         {TechniqueDesc{kDrill2, -1, -1, 0}, TechniqueDesc{-1, kDrill, -1, 0}, TechniqueDesc{-1, -1, kStable, 2}}) {
      auto& t = db.Add<28>();
      // The count already includes the record just added, so minus one gives its own index.
      t.ownId = int32_t(db.TableRecords(28).Count()) - 1;
      t.nextLevel = d.next;
      t.supersededTechnique = d.previous;
      t.researchBuilding = kBarracks;
      t.requiredBuilding = d.requiredBuilding;
      t.requiredTechniqueLevel = d.level;
      t.foodCost = 30;
      t.oreCost = 20;
      t.powerCost = 1;
      t.researchTime = 4000;
      t.sightFactor = t.hitPointFactor = t.rangeFactor = t.animationRate = 1.0f;
      t.meleeWeapon = t.missileWeapon = t.grantedGear = t.revokedGear = -1;
    }
    for (int table : {19, 24, 25, 28, 31}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    // Two pointers lead to the same record, because the rules read the parameters from both
    // places. TearDown clears both.
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < 2; ++p) {
      // Both players are of side 1, the side of the building types above, and start with 1000
      // food, 1000 ore and 100 power. The tests compute their expected balances from these.
      Player* player = PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
      player->SetFood(1000);
      player->SetOre(1000);
      player->SetPower(100);
      player->techniqueLevel = 0;
    }
    PlayerManager::SetLocalPlayerIndex(0);
    // Static switches outlive a test, so they are set here and put back in TearDown.
    PlayerManager::requirementChecks = 1;
    ProductionQueue::fastProduction = 0;
    g_prodNow = 0;
    g_prodTold.clear();
    g_prodFinished.clear();
    g_prodNotices = 0;
    UnitServices::Get().gameTime = [] { return g_prodNow; };
    BuildingServices& s = BuildingServices::Installed();
    s.now = [] { return g_prodNow; };
    s.playNarration = [](int32_t n) { g_prodTold.push_back(n); };
    s.productionNotice = [](const Z_Vector&) { ++g_prodNotices; };
    s.productionFinished = [](const Building&, int32_t kind, int32_t) { g_prodFinished.push_back(kind); };
    // The requested point is accepted as free, so a trained unit stands exactly where the building
    // wants to put it.
    s.findFreeSpot = [](const Unit&, const Z_Vector& c, float, float, Z_Vector& out) {
      out = c;
      return true;
    };
    ASSERT_TRUE(BuildingManager::Create());
    ASSERT_TRUE(UnitManager::Init());
    ASSERT_TRUE(UnitOrderPool::Create());
  }
  void TearDown() override {
    // The managers go first, while the players and the database records that their buildings and
    // units use still exist.
    BuildingManager::Destroy();
    UnitManager::Shutdown();
    UnitOrderPool::Destroy();
    SpatialIndexes::FreeAll();
    UnitServices::Reset();
    BuildingServices::Clear();
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = nullptr;
    PlayerManager::requirementChecks = 1;
    ProductionQueue::fastProduction = 0;
    GameParameters::current = nullptr;
    Database::Instance().Clear();
  }

  // The housing of a building made this way is not added to its owner's cap. Tests that depend on
  // it add it by hand with AddPopulationCap. The x position keeps several buildings apart.
  static Building* Make(int32_t type, int32_t owner = 0, float x = 50.0f) {
    return BuildingManager::CreateBuilding(type, owner, Z_Vector{x, 50.0f, 0.0f, 1.0f}, Z_Quaternion(), true);
  }
  static Player& P(int32_t i = 0) { return PlayerManager::players[i]; }
  // The building's tick at t.
  static void Tick(Building* b, uint32_t t) {
    // The clock moves first, so code that asks the services for the time during Update sees the
    // same t.
    g_prodNow = t;
    b->Update(t);
  }
};

TEST_F(Production, TheRulesWeighCostsLimitsPopulationAndPrerequisitesInOrder) {
  EXPECT_TRUE(CanTrainUnitType(kSoldier, 0));
  EXPECT_FALSE(CanTrainUnitType(kKnight, 0));
  Make(kStable);
  EXPECT_TRUE(CanTrainUnitType(kKnight, 0)) << "the -1 after the stable ends the list before the hall";
  UnitManager::CreateUnit(Z_Matrix(Z_Vector{5, 5, 0, 1}), 0, kKnight, 1.0f, UnitManager::kAnySlot, false, false);
  EXPECT_FALSE(CanTrainUnitType(kKnight, 0)) << "one knight is the limit";

  // A giant costs 20 food and 2 power. One less of either, 19 food here and 1 power below, is
  // enough to refuse it.
  P().SetFood(19);
  EXPECT_FALSE(CanTrainUnitType(kGiant, 0));
  P().SetFood(1000);
  P().SetPower(1);
  EXPECT_FALSE(CanTrainUnitType(kGiant, 0)) << "whole power units";
  P().SetPower(100);

  // Population: used must be below the cap, and used + need within the limit.
  P().populationUsed = 10;
  // 10 used of a cap of 10 is no longer below the cap. The scout needs no population and passes
  // the same state.
  EXPECT_FALSE(CanTrainUnitType(kSoldier, 0));
  EXPECT_TRUE(CanTrainUnitType(kScout, 0)) << "a unit without population needs no room";
  P().SetPopulationCap(200);
  P().populationUsed = 99;
  // The limit of 100 overrides the cap of 200. A soldier makes 99 + 1 = 100, which still fits,
  // while a giant would make 101.
  EXPECT_TRUE(CanTrainUnitType(kSoldier, 0));
  EXPECT_FALSE(CanTrainUnitType(kGiant, 0));

  EXPECT_TRUE(CanResearchTechnique(kDrill, 0));
  // The technique level is still 0 here although lore asks for 2. This rule looks at the building
  // and the cost, and the level is checked when the entry is queued.
  EXPECT_TRUE(CanResearchTechnique(kLore, 0)) << "the stable stands";
  EXPECT_TRUE(CanBuildBuildingType(kHall, 0));
  // The drill costs 20 ore and the hall 50, so 19 is too little for both.
  P().SetOre(19);
  EXPECT_FALSE(CanBuildBuildingType(kHall, 0));
  EXPECT_FALSE(CanResearchTechnique(kDrill, 0));

  // Without the checks everything in range passes; ids from peers outside
  // the tables never do.
  PlayerManager::requirementChecks = 0;
  EXPECT_TRUE(CanTrainUnitType(kKnight, 0));
  EXPECT_TRUE(CanBuildBuildingType(kHall, 0));
  for (int32_t checks : {1, 0}) {
    PlayerManager::requirementChecks = uint8_t(checks);
    // 85, 70 and 41 are the first ids past the unit, technique and building ranges. They must be
    // refused even with the checks off, or an id received from another machine would index outside
    // a table.
    for (int32_t bad : {-1, -100, 85, 1000}) EXPECT_FALSE(CanTrainUnitType(bad, 0)) << bad;
    for (int32_t bad : {-1, 70, 71}) EXPECT_FALSE(CanResearchTechnique(bad, 0)) << bad;
    for (int32_t bad : {-1, 41, 500}) EXPECT_FALSE(CanBuildBuildingType(bad, 0)) << bad;
  }
}

TEST_F(Production, AComputerPlayerPaysItsScaledCostTruncatedAndNobodyPaysMoreThanItHolds) {
  // The factor is 0.5 for both players, yet player 0 pays in full because it is not a computer
  // player. For player 1 half of 5 ore is 2.5, cut to 2.
  BuildingServices::Installed().productionCostFactor = [](int32_t) { return 0.5f; };
  P(1).computer = 1;
  for (int32_t p : {0, 1}) {
    Building* b = Make(kBarracks, p, 30.0f + 20.0f * float(p));
    ASSERT_TRUE(QueueProductionEntry(b, ProductionQueue::kUnit, kSoldier));
    const ProductionQueue::Entry* e = b->Queue().At(0);
    EXPECT_EQ(e->food, p == 0 ? 10u : 5u) << p;
    EXPECT_EQ(e->ore, p == 0 ? 5u : 2u) << p;
    EXPECT_EQ(P(p).food, 1000u - e->food) << p;
    EXPECT_EQ(P(p).ore, 1000u - e->ore) << p;
  }
  // With the checks off a poor player pays what it holds and gets only that back.
  PlayerManager::requirementChecks = 0;
  // The giant costs 20 food and 2 power. The player holds 4 and 0, so 4 and 0 are taken and noted
  // in the entry.
  P().SetFood(4);
  P().SetPower(0);
  Building* b = Make(kBarracks, 0, 80.0f);
  ASSERT_TRUE(QueueProductionEntry(b, ProductionQueue::kUnit, kGiant));
  EXPECT_EQ(b->Queue().At(0)->food, 4u);
  EXPECT_EQ(b->Queue().At(0)->power, 0u);
  // The refund reads the amounts noted in the entry, not the price of the type. Otherwise 20 food
  // would come back for the 4 paid.
  b->RefundEntry(0);
  EXPECT_EQ(P().food, 4u);
  EXPECT_EQ(P().powerUnits, 0u);
}

TEST_F(Production, QueueingRefusesAFullQueueAndRepeatsWithoutCharge) {
  Building* b = Make(kBarracks);
  Building* other = Make(kBarracks, 0, 80.0f);
  // Seven entries fill the queue. Waiting entries hold no population yet, so only the length stops
  // the eighth.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(QueueProductionEntry(b, ProductionQueue::kUnit, kSoldier)) << i;
  const uint32_t food = P().food;
  EXPECT_FALSE(QueueProductionEntry(b, ProductionQueue::kUnit, kSoldier)) << "the eighth entry";
  EXPECT_EQ(b->Queue().Count(), 7u);
  EXPECT_EQ(P().food, food);

  // One giant in training anywhere keeps the second out.
  ASSERT_TRUE(QueueProductionEntry(other, ProductionQueue::kUnit, kGiant));
  EXPECT_FALSE(QueueProductionEntry(other, ProductionQueue::kUnit, kGiant));

  // A technique researched in one building cannot be queued in any other.
  ASSERT_TRUE(QueueProductionEntry(other, ProductionQueue::kTechnique, kDrill));
  Building* third = Make(kBarracks, 0, 110.0f);
  const uint32_t ore = P().ore;
  EXPECT_FALSE(QueueProductionEntry(third, ProductionQueue::kTechnique, kDrill));
  // The building that already researches the drill refuses it a second time, just as the third
  // building does.
  EXPECT_FALSE(QueueProductionEntry(other, ProductionQueue::kTechnique, kDrill));
  EXPECT_EQ(P().ore, ore) << "refused without charge";
  // Lore needs the stable and technique level 2.
  EXPECT_FALSE(QueueProductionEntry(third, ProductionQueue::kTechnique, kLore));
  Make(kStable, 0, 140.0f);
  // The stable now stands, so what still refuses lore is the technique level, which is 0 until the
  // next line.
  EXPECT_FALSE(QueueProductionEntry(third, ProductionQueue::kTechnique, kLore));
  P().techniqueLevel = 2;
  EXPECT_TRUE(QueueProductionEntry(third, ProductionQueue::kTechnique, kLore));

  // An upgrade only to the type this one upgrades to, and one at a time.
  EXPECT_FALSE(QueueProductionEntry(third, ProductionQueue::kUpgrade, kStable));
  // The shed's upgrade target is -1, the same value as the id asked for. The match must not count
  // as an offer.
  EXPECT_FALSE(QueueProductionEntry(Make(kShed, 0, 170.0f), ProductionQueue::kUpgrade, -1));
  EXPECT_TRUE(QueueProductionEntry(third, ProductionQueue::kUpgrade, kHall));
  EXPECT_FALSE(QueueProductionEntry(third, ProductionQueue::kUpgrade, kHall));
  for (int32_t kind : {0, 4, -1}) EXPECT_FALSE(QueueProductionEntry(third, kind, 0)) << kind;
  EXPECT_FALSE(QueueProductionEntry(nullptr, ProductionQueue::kUnit, kSoldier));
}

// A building queues what its type offers, by the database: the unit types
// it trains, the techniques whose research building it is or was upgraded
// from, and its own upgrade. Anything else is refused before it is paid.
TEST_F(Production, ABuildingQueuesOnlyWhatItsTypeOffers) {
  Building* stable = Make(kStable);
  Building* shed = Make(kShed, 0, 80.0f);
  // The stable's trainable entries are all -1, so it refuses units that the barracks would take.
  // The food check below shows that nothing was charged.
  for (int32_t unit : {kSoldier, kGiant, kScout})
    EXPECT_FALSE(QueueProductionEntry(stable, ProductionQueue::kUnit, unit)) << unit;
  EXPECT_FALSE(QueueProductionEntry(shed, ProductionQueue::kTechnique, kDrill));
  EXPECT_FALSE(QueueProductionEntry(stable, ProductionQueue::kUpgrade, kHall));
  EXPECT_EQ(P().food, 1000u);
  EXPECT_EQ(stable->Queue().Count() + shed->Queue().Count(), 0u);
  // The hall researches the drill its barracks did; the barracks trains a scout.
  Building* hall = Make(kHall, 0, 110.0f);
  // The drill names the barracks as its research building. The hall qualifies because its
  // upgradedFrom points back to the barracks.
  EXPECT_TRUE(QueueProductionEntry(hall, ProductionQueue::kTechnique, kDrill));
  EXPECT_TRUE(QueueProductionEntry(Make(kBarracks, 0, 140.0f), ProductionQueue::kUnit, kScout));
  // With the requirement checks off (a test's switch) the offer still rules.
  PlayerManager::requirementChecks = 0;
  EXPECT_FALSE(QueueProductionEntry(stable, ProductionQueue::kUnit, kSoldier));
  EXPECT_FALSE(BuildingOffers(*stable, ProductionQueue::kTechnique, 99));
  // The hall has trainable slots holding -1 for empty. Asking for unit -1 must not match one of
  // them.
  EXPECT_FALSE(BuildingOffers(*hall, ProductionQueue::kUnit, -1));
}

TEST_F(Production, AUnitWaitsForHousingOrThePopulationLimitWithItsStatusAndNarration) {
  Building* b = Make(kBarracks);
  PlayerManager::requirementChecks = 0;  // queue the giant whatever the room
  ASSERT_TRUE(QueueProductionEntry(b, ProductionQueue::kUnit, kGiant));
  PlayerManager::requirementChecks = 1;
  // Cap 10, used 9, limit 100: room 1 < 2 and 11 < 100, so housing is missing.
  P().populationUsed = 9;
  // The unit is paid for and queued, but it does not start while there is no room. The status says
  // why, and a later tick tries again.
  Tick(b, 100);
  EXPECT_FALSE(b->Queue().IsRunning());
  EXPECT_EQ(b->Queue().GetStatus(), ProductionQueue::kNeedsHousing);
  Tick(b, 200);
  EXPECT_EQ(g_prodTold, std::vector<int32_t>{kHousingTold}) << "told once, when the status appears";
  EXPECT_EQ(b->Queue().Count(), 1u) << "neither dropped nor refunded";
  // Used 99 of the limit 100: no housing will help.
  b->RefundEntry(0);
  b->Queue().RemoveEntry(0, 0, false);
  P().SetPopulationCap(100);
  P().populationUsed = 99;
  Building* c = Make(kBarracks, 0, 80.0f);
  PlayerManager::requirementChecks = 0;
  ASSERT_TRUE(QueueProductionEntry(c, ProductionQueue::kUnit, kGiant));
  PlayerManager::requirementChecks = 1;
  // 99 + 2 = 101 passes the limit of 100, so the status names the limit and not the housing,
  // although the cap was raised.
  Tick(c, 300);
  EXPECT_EQ(c->Queue().GetStatus(), ProductionQueue::kPopulationLimit);
  EXPECT_EQ(g_prodTold.back(), kLimitTold);
  // Room again: it starts and holds its population; another player's
  // queue is never narrated.
  P().populationUsed = 0;
  Tick(c, 400);
  EXPECT_TRUE(c->Queue().IsRunning());
  EXPECT_EQ(c->Queue().GetStatus(), ProductionQueue::kNoStatus);
  EXPECT_EQ(P().populationUsed, 2u);
  Building* theirs = Make(kBarracks, 1, 110.0f);
  P(1).populationUsed = 9;
  PlayerManager::requirementChecks = 0;
  ASSERT_TRUE(QueueProductionEntry(theirs, ProductionQueue::kUnit, kGiant));
  PlayerManager::requirementChecks = 1;
  // The number of messages is noted first, since earlier steps already left some. Player 1's queue
  // gets its status but adds none.
  const size_t told = g_prodTold.size();
  Tick(theirs, 500);
  EXPECT_EQ(theirs->Queue().GetStatus(), ProductionQueue::kNeedsHousing);
  EXPECT_EQ(g_prodTold.size(), told);
}

TEST_F(Production, FastProductionFinishesAfterMoreThanOneSecondAndATrainedUnitJoinsTheBattle) {
  Building* b = Make(kBarracks);
  b->groupTag = 7;
  b->AddRallyPoint(Z_Vector{80.0f, 90.0f, 0.0f, 1.0f}, object_handle::kNone, 0, 0, false);
  // Cuts the giant's 30 seconds to 1000 ms. Completion needs more than that time: started at 1000,
  // it is not done at 2000, although the progress already reads 1.0, but it is done at 2001.
  ProductionQueue::fastProduction = 1;
  ASSERT_TRUE(QueueProductionEntry(b, ProductionQueue::kUnit, kGiant));
  Tick(b, 1000);  // starts
  ASSERT_TRUE(b->Queue().IsRunning());
  EXPECT_EQ(P().populationUsed, 2u);
  Tick(b, 2000);
  EXPECT_EQ(b->Queue().Count(), 1u) << "exactly 1000 ms is not done";
  EXPECT_FLOAT_EQ(b->Queue().GetProgress(), 1.0f);
  Tick(b, 2001);
  EXPECT_EQ(b->Queue().Count(), 0u);
  EXPECT_EQ(b->Queue().LastCompleted().id, kGiant);
  EXPECT_EQ(b->GetLastProductionTime(), 2001u);
  EXPECT_EQ(g_prodFinished, std::vector<int32_t>{ProductionQueue::kUnit});
  EXPECT_EQ(g_prodNotices, 1);
  Unit* giant = UnitManager::GetFirstUnitOfType(0, kGiant);
  ASSERT_NE(giant, nullptr);
  // The unit takes over the group tag of the building that trained it.
  EXPECT_EQ(giant->groupTag, 7);
  EXPECT_EQ(P().populationUsed, 2u) << "the unit keeps the population its entry held";
  // Without an exit bone it stands at the building's centre, turned away
  // from the building's front, and walks to the rally point.
  EXPECT_NEAR(giant->position.x, 50.0f, 1e-4f);
  EXPECT_NEAR(giant->position.y, 50.0f, 1e-4f);
  // A unit facing straight along y is turned by the giant's orientation. A result of -1 in y means
  // a half turn.
  Z_Vector forward{0.0f, 1.0f, 0.0f, 0.0f};
  Z_Quaternion::RotateVector(giant->orientation, forward);
  EXPECT_NEAR(forward.y, -1.0f, 1e-4f);
  EXPECT_EQ(giant->orderController.GetFrontOrderType(), kOrderMove);
  EXPECT_EQ(b->GetShownActivity(), Building::kIdle);
}

TEST_F(Production, AFullUnitPoolRefundsTheEntryAndReleasesItsPopulation) {
  // Fills every unit slot with scouts of the other player. They take no population, so player 0's
  // counts stay untouched.
  for (int i = 0; i < UnitManager::kSlotCount; ++i)
    ASSERT_NE(UnitManager::CreateUnit(Z_Matrix(Z_Vector{5, 5, 0, 1}), 1, kScout, 1.0f, UnitManager::kAnySlot, false,
                                      false),
              nullptr);
  Building* b = Make(kBarracks);
  ASSERT_TRUE(QueueProductionEntry(b, ProductionQueue::kUnit, kSoldier));
  Tick(b, 10);
  EXPECT_EQ(P().populationUsed, 1u);
  // 3090 ms have passed since the start at 10, more than the soldier's 3000, so the entry
  // completes but no unit can be created. It is then refunded in full and leaves the queue.
  Tick(b, 3100);
  EXPECT_EQ(b->Queue().Count(), 0u);
  EXPECT_EQ(P().populationUsed, 0u);
  EXPECT_EQ(P().food, 1000u);
  EXPECT_EQ(P().ore, 1000u);
}

TEST_F(Production, ADestroyedBuildingRefundsEveryEntryAndThePopulationOfTheRunningOneOnly) {
  Building* b = Make(kBarracks);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(QueueProductionEntry(b, ProductionQueue::kUnit, kSoldier));
  ASSERT_TRUE(QueueProductionEntry(b, ProductionQueue::kTechnique, kDrill));
  Tick(b, 10);
  ASSERT_TRUE(b->Queue().IsRunning());
  P().populationUsed = 5;  // the running soldier's 1 and four others
  // Three soldiers and the drill cost 60 food, 35 ore and 1 power, and all of it returns. Just the
  // running soldier had taken its population, so 5 falls to 4 and not to 2.
  b->Kill();
  EXPECT_EQ(P().food, 1000u);
  EXPECT_EQ(P().ore, 1000u);
  EXPECT_EQ(P().powerUnits, 100u);
  EXPECT_EQ(P().populationUsed, 4u);
  EXPECT_EQ(b->Queue().Count(), 0u);
}

TEST_F(Production, IndicesFromPeersAtOrPastTheCountChangeNothing) {
  Building* b = Make(kBarracks);
  ASSERT_TRUE(QueueProductionEntry(b, ProductionQueue::kUnit, kSoldier));
  ASSERT_TRUE(QueueProductionEntry(b, ProductionQueue::kUnit, kScout));
  Tick(b, 10);
  const uint32_t food = P().food, used = P().populationUsed;
  // 2 is the count itself, 6 the last slot, 7 the first past the array, and -1 turns into a very
  // large number as uint32_t. None may refund or remove anything.
  for (int32_t i : {2, 6, 7, 100, -1}) {
    b->RefundEntry(i);
    b->Queue().RemoveEntry(uint32_t(i), 0, false);
    EXPECT_EQ(P().food, food) << i;
    EXPECT_EQ(P().populationUsed, used) << i;
    EXPECT_EQ(b->Queue().Count(), 2u) << i;
  }
  EXPECT_EQ(b->Queue().GetEntryKind(7), ProductionQueue::kEmpty);
  EXPECT_EQ(b->Queue().GetEntryId(7), -1);
  EXPECT_EQ(b->Queue().GetBuildTime(7), 0u);
  // The cancel command: refund, then remove; the running entry gives its
  // population back and the next one moves up.
  b->RefundEntry(0);
  b->Queue().RemoveEntry(0, 0, false);
  EXPECT_EQ(P().food, food + 10u);
  EXPECT_EQ(P().populationUsed, used - 1u);
  EXPECT_EQ(b->Queue().GetEntryId(0), kScout);
  EXPECT_EQ(b->Queue().GetEntryKind(1), ProductionQueue::kEmpty);
  // Moving up does not start the scout. That waits for the building's next tick.
  EXPECT_FALSE(b->Queue().IsRunning());
}

TEST_F(Production, AResearchedTechniqueIsTheOwnersWithItsNarration) {
  Building* b = Make(kBarracks);
  ASSERT_TRUE(QueueProductionEntry(b, ProductionQueue::kTechnique, kDrill));
  EXPECT_EQ(b->GetQueuedBuildTimeSum(), 4000u);
  Tick(b, 100);
  EXPECT_EQ(b->GetRequestedActivity(), Building::kResearching);
  // 2000 of 4000 ms have passed since the start at 100, hence one half. The drill is done at 4101,
  // when 4001 ms have passed.
  Tick(b, 2100);
  EXPECT_NEAR(b->Queue().GetProgress(), 0.5f, 1e-6f);
  Tick(b, 4101);
  EXPECT_TRUE(P().HasTechnique(kDrill));
  EXPECT_FALSE(P(1).HasTechnique(kDrill));
  EXPECT_EQ(g_prodTold, std::vector<int32_t>{kResearchTold});
  EXPECT_EQ(b->GetRequestedActivity(), Building::kIdle);
}

TEST_F(Production, AnUpgradeMorphsAtItsStartMovesTheHousingAtItsEndAndCancelsBack) {
  Building* b = Make(kBarracks);
  P().AddPopulationCap(5);  // the barracks' housing
  b->SetHitPoints(500.0f);
  ASSERT_TRUE(QueueProductionEntry(b, ProductionQueue::kUpgrade, kHall));
  EXPECT_EQ(P().food, 900u);
  Tick(b, 100);
  EXPECT_EQ(b->GetType(), kHall) << "the building carries the target type at once";
  EXPECT_TRUE(b->IsUpgrading());
  // During the upgrade the hit points stay at 500, although the hall's maximum is 2000, and the
  // cap stays at 10 + 5. Both change at the end, which is what makes cancelling simple.
  EXPECT_FLOAT_EQ(b->GetHitPoints(), 500.0f);
  EXPECT_EQ(P().populationCapRaw, 15u);

  // Cancelled: the old type with the same hit points and housing.
  b->RefundEntry(0);
  // Removing the running upgrade entry is what turns the building back into a barracks. The refund
  // before it just returns the cost.
  b->Queue().RemoveEntry(0, 0, false);
  EXPECT_EQ(b->GetType(), kBarracks);
  EXPECT_FALSE(b->IsUpgrading());
  EXPECT_FLOAT_EQ(b->GetHitPoints(), 500.0f);
  EXPECT_EQ(P().populationCapRaw, 15u);
  EXPECT_EQ(P().food, 1000u);

  // Finished: the housing moves and the hit points keep their share.
  ASSERT_TRUE(QueueProductionEntry(b, ProductionQueue::kUpgrade, kHall));
  Tick(b, 200);
  // 5001 ms after the start at 200, just over the upgrade time of 5000.
  Tick(b, 5201);
  EXPECT_EQ(b->GetType(), kHall);
  EXPECT_FALSE(b->IsUpgrading());
  // The barracks' 5 go and the hall's 8 come: 15 - 5 + 8 = 18. The hit points were half of 1000
  // and become half of 2000.
  EXPECT_EQ(P().populationCapRaw, 18u);
  EXPECT_FLOAT_EQ(b->GetHitPoints(), 1000.0f);
  // One message and one finished upgrade, so the cancelled attempt reported nothing.
  EXPECT_EQ(g_prodTold, std::vector<int32_t>{kUpgradeTold});
  EXPECT_EQ(g_prodFinished, std::vector<int32_t>{ProductionQueue::kUpgrade});

  // Destroyed mid-upgrade: the owner gives back the barracks' housing it
  // holds, not the hall's it never got.
  Building* second = Make(kBarracks, 0, 110.0f);
  P().AddPopulationCap(5);
  const uint32_t cap = P().populationCapRaw;
  ASSERT_TRUE(QueueProductionEntry(second, ProductionQueue::kUpgrade, kHall));
  Tick(second, 5300);
  ASSERT_EQ(second->GetType(), kHall);
  ASSERT_TRUE(second->IsUpgrading());
  // While upgrading, GetType already names the hall, but the held record is still the barracks.
  // Anything that gives back housing has to use the held one: 5 is taken off the cap, not 8.
  EXPECT_EQ(second->HeldTypeRecord(), GetBuildingTypeRecord(kBarracks));
  second->Kill();
  EXPECT_EQ(P().populationCapRaw, cap - 5u);

  // A type upgraded from nothing has nothing to go back to.
  Building* stable = Make(kStable, 0, 80.0f);
  // The stable has no upgradedFrom type and no upgrade running, so the call has to leave its type
  // alone.
  stable->CancelUpgrade();
  EXPECT_EQ(stable->GetType(), kStable);
}

TEST_F(Production, HintsSpeechAndHeroesAreForTheLocalOwnerOnly) {
  // Unit types up to 72, the hinted one; 72 is a hero.
  kit::KitDatabase db;
  for (int32_t t = 0; t <= 72; ++t) {
    auto& u = db.Add<24>();
    u.maxHealth = 100;
    u.heroFlag = t == 72;
    u.specialSlotKind = -1;
    u.innateGear = u.meleeWeapon = u.missileWeapon = u.baseValue = -1;
    u.battleGear0 = u.battleGear1 = u.battleGear2 = u.battleGear3 = -1;
    u.revealBitA1 = u.revealBitA2 = u.revealBitB1 = u.revealBitB2 = -1;
  }
  const std::vector<uint8_t> bytes = db.TableBytes(24);
  ASSERT_TRUE(Database::Instance().ReadTable(24, bytes.data(), bytes.size()));
  // Static so that lambdas without a capture can use it, and therefore cleared by hand. All the
  // services write into this one list, which shows their order as well.
  static std::vector<int32_t> heard;
  heard.clear();
  BuildingServices& s = BuildingServices::Installed();
  s.isHintShowing = [](int32_t hint) { return hint == 11; };
  // The sign and size of a number tell which service was called: negative for a closed hint,
  // positive for a shown one, 1000 added for a hero, and event * 10000 plus the type for speech.
  s.closeHint = [](int32_t hint) { heard.push_back(-hint); };
  s.showHint = [](int32_t hint) { heard.push_back(hint); };
  s.announceHero = [](int32_t type) { heard.push_back(1000 + type); };
  s.playSpeechEvent = [](int32_t event, int32_t type) { heard.push_back(event * 10000 + type); };
  // The entry is completed directly, without queue, cost or time. Its owner is player 1, not the
  // local player, so nothing is heard and no notice appears.
  Make(kBarracks, 1, 80.0f)->CompleteProductionEntry(ProductionQueue::Entry{ProductionQueue::kUnit, 72, 0, 0, 0});
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(g_prodNotices, 0);
  Make(kBarracks)->CompleteProductionEntry(ProductionQueue::Entry{ProductionQueue::kUnit, 72, 0, 0, 0});
  // Hint 11 is closed before hint 72 is shown, then comes speech event 18 for type 72, and last
  // the hero announcement.
  EXPECT_EQ(heard, (std::vector<int32_t>{-11, 72, 180072, 1072}));
  EXPECT_EQ(g_prodNotices, 1);
  heard.clear();
  Make(kBarracks, 0, 110.0f)->CompleteProductionEntry(ProductionQueue::Entry{ProductionQueue::kUnit, 5, 0, 0, 0});
  EXPECT_EQ(heard, std::vector<int32_t>{180005}) << "no hint and no hero";
}

TEST_F(Production, AZeroBuildTimeIsDoneAndAZeroBaseGivesTheNewMaximum) {
  // Through the upgrade of a building whose old type has no base hit points.
  kit::KitDatabase db;
  for (int i = 0; i < 2; ++i) {
    auto& b = db.Add<25>();
    b.side = 1;
    b.baseMaxHitPoints = i == 0 ? 0 : 300;
    b.upgradesTo = i == 0 ? 1 : -1;
    b.upgradedFrom = i == 0 ? -1 : 0;
    b.upgradeTime = 0;
    b.prerequisite1 = b.prerequisite2 = b.prerequisite3 = -1;
    buildfix::ClearEffectIds(b);
  }
  const std::vector<uint8_t> bytes = db.TableBytes(25);
  ASSERT_TRUE(Database::Instance().ReadTable(25, bytes.data(), bytes.size()));
  Building* b = Make(0);
  ASSERT_NE(b, nullptr);
  // Goes straight into the queue, past the rules and the payment, with costs of zero.
  b->Queue().Enqueue(ProductionQueue::kUpgrade, 1, 0, 0, 0);
  Tick(b, 100);
  ASSERT_TRUE(b->Queue().IsRunning());
  // With a build time of 0 the progress must not be 0 divided by 0, so it reads as complete.
  EXPECT_FLOAT_EQ(b->Queue().GetProgress(), 1.0f);
  // Completion needs more than the build time, so even a time of 0 takes until the clock has moved
  // on, here by 1 ms.
  Tick(b, 101);
  EXPECT_EQ(b->GetType(), 1);
  // The share of hit points cannot be worked out from an old maximum of 0, so the building gets
  // the new type's full 300.
  EXPECT_FLOAT_EQ(b->GetHitPoints(), 300.0f);
}

}  // namespace
