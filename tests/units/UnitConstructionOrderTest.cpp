// Workers raise and repair buildings, new units walk out of their building,
// units go into garrisons and workers drop their loads. The buildings,
// players and placement are the test's: what the fog shows, whether a site
// is valid and paid for, the state of each building and what was asked of it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "foundation/Z_Matrix.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "tests/units/UnitOrderFixture.h"
#include "units/UnitBase.h"
#include "units/UnitCombatServices.h"
#include "units/UnitConstructionServices.h"
#include "units/UnitMovementServices.h"
#include "units/UnitServices.h"

namespace {

// Order and suborder types are two separate numberings: 4 is the move order in one test below and
// the move-to-position suborder in others. These are plain copies, so they must follow the units
// code if its numbers change.
constexpr int32_t kIdleOrder = 0, kGarrisonOrder = 11, kConstructOrder = 12,
                  kHarvestOrder = 13, kMineOrder = 14, kLeaveOrder = 33;
constexpr int32_t kMoveToPosition = 4, kWorkOnBuilding = 16, kScoutBuildSite = 17,
                  kMoveToBuilding = 19, kEnterBuilding = 20;
constexpr int32_t kAnimIdle = 35, kAnimWork = 67;
// Serves both as "no building" from the services and as "no parent order" when a suborder is
// pushed by itself.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Created buildings take slots from 0 upwards and Standing uses slot 3, so a test that mixes the
// two has three creations before they collide.
constexpr uint32_t kBuildingCount = 4;
constexpr float kRepairRate = 20.0f, kReductionRate = 5.0f;

// The kind sits above the slot bits, so the slot must stay below 1 << kKindShift or it would
// change the kind.
uint32_t BuildingHandle(uint32_t slot) { return (object_handle::kBuilding << object_handle::kKindShift) | slot; }

// The service callbacks capture nothing, so all they answer from and record into lives here. The
// defaults describe a world where building succeeds: no fog in the way, a valid site, enough
// stocks. A test then changes the one thing it is about, and assigning BuildWorld{} brings the
// defaults back.
struct BuildWorld {
  float fogFromX = 1.0e9f;  // points at or beyond this x are under fog
  bool placementValid = true;
  // Answer of buildingAt. createBuilding overwrites it, so a second builder at the same site finds
  // the first one's building.
  uint32_t standingAt = kNone;
  int32_t standingType = -1;
  bool typeKnown = true, constructible = true, footprint = true;
  bool affordable = true;
  int pays = 0, placements = 0;
  std::vector<uint32_t> created;
  // Setting this to kBuildingCount makes the next creation fail as a full pool does.
  uint32_t nextSlot = 0;
  std::vector<uint32_t> rallyMoves;
  std::map<uint32_t, UnitConstructionServices::BuildingState> buildings;
  bool slotFree = true;
  Z_Vector slotAt{0, 0, 0, 1};
  std::set<const Unit*> builders;
  // Counted apart from the set above, which would hide a builder being added twice.
  int builderAdds = 0;
  // One entry per call, so the tests can check the number of ticks that had an effect as well as
  // the amounts.
  std::vector<float> hitPointChanges, timedChanges;
  uint32_t unfinished = kNone;
  bool canGarrison = true;
  std::vector<const Unit*> garrisoned;
  bool instant = false;
  bool boneKnown = false;
  Z_Vector bone{0, 0, 0, 1};
  // Combat side: the site view's slot, the spot the circle search finds.
  Z_Vector spot{0, 0, 0, 1};
  bool spotFound = true;
  bool placementFree = true;
  bool nearFinds = true;
  Z_Vector nearSpot{0, 0, 0, 1};
  int32_t side = 1;
  bool pileRoom = true;
  struct Pile {
    int32_t type;
    float amount;
    Z_Vector at;
  };
  std::vector<Pile> piles;
  bool reachable = true;
  bool clear = true;
  bool circlesFind = true;
  Z_Vector circleSpot{0, 0, 0, 1};
  bool computer = false;
};
BuildWorld g_build;
// Registered as the building handle pool in SetUp. It has static storage, so the pointers handed
// to the pool stay valid for the whole test.
UnitBase g_buildingObjects[kBuildingCount];

class ConstructionTest : public UnitOrderTest {
 protected:
  // The order matters: the base fixture comes first, the type tables and spatial indexes must be
  // there before a test places a unit, and the building objects get their handles before the pool
  // is registered. Each service table is reset before it is filled, so no callback of an earlier
  // test remains.
  void SetUp() override {
    UnitOrderTest::SetUp();
    kit::KitDatabase kdb;
    // The callback runs for the manager types, but only the worker is made a builder. Soldiers
    // keep their record as it was.
    AddManagerTypes(kdb, [](int32_t t, UnitTypeRecord& r) {
      if (t != kWorker) return;
      r.canConstruct = 1;
      r.repairRate = kRepairRate;
      r.reductionRate = kReductionRate;
    });
    LoadTables(kdb, {24});
    ASSERT_TRUE(SpatialIndexes::SizeForMap(1024.0f, 1024.0f));
    g_build = BuildWorld{};
    // Answers yes for any unit and animation number, so the animation checks below don't depend on
    // a loaded model.
    Unit::SetModelAnimationTest([](const Unit&, int32_t) { return true; });
    for (uint32_t i = 0; i < kBuildingCount; ++i) {
      g_buildingObjects[i].handle = BuildingHandle(i);
      g_buildingObjects[i].position = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
      g_buildingObjects[i].footprintHalfExtents = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
    }
    ASSERT_TRUE(RegisterHandlePoolArray<UnitBase>(object_handle::kBuilding, g_buildingObjects, kBuildingCount));

    // The fog is a half plane: with fogFromX at 55, x 54.9 is seen and x 55 is not. The player
    // number is ignored.
    UnitOrderServices::Get().playerSeesPoint = [](int32_t, float x, float) { return x < g_build.fogFromX; };
    UnitConstructionServices::Reset();
    UnitConstructionServices& s = UnitConstructionServices::Get();
    s.typeSite = [](uint32_t, UnitConstructionServices::TypeSite& out) {
      out.constructible = g_build.constructible;
      out.hasFootprint = g_build.footprint;
      out.halfExtents = Z_Vector{4.0f, 6.0f, 3.0f, 0.0f};
      return g_build.typeKnown;
    };
    // The site type is 4 by 6, so the order must ask with max(4, 6) + 1 = 7 on both axes. This
    // expectation is checked on every placement call of every test, not in one test of its own.
    s.placementValid = [](uint32_t, int32_t, const Z_Vector&, float, const Z_Vector& half) {
      ++g_build.placements;
      EXPECT_EQ(half.x, 7.0f) << "the larger half extent and a margin of 1";
      EXPECT_EQ(half.y, 7.0f);
      return g_build.placementValid;
    };
    s.buildingAt = [](float, float, int32_t& type) {
      type = g_build.standingType;
      return g_build.standingAt;
    };
    // Counts the attempt before answering, so a refused payment also shows as 1.
    s.payForBuilding = [](int32_t, uint32_t) {
      ++g_build.pays;
      return g_build.affordable;
    };
    // A full pool returns kNone before anything is changed. Otherwise the next object is moved to
    // the site and a state is filed under its handle, which buildingState and buildingView both
    // read from then on.
    s.createBuilding = [](uint32_t type, int32_t owner, const Z_Vector& site, const Z_Quaternion&, int32_t) {
      if (g_build.nextSlot >= kBuildingCount) return kNone;
      const uint32_t h = BuildingHandle(g_build.nextSlot++);
      UnitBase& o = g_buildingObjects[object_handle::SlotOf(h)];
      o.position = site;
      o.footprintHalfExtents = Z_Vector{5.0f, 5.0f, 3.0f, 1.0f};
      UnitConstructionServices::BuildingState st;
      st.type = int32_t(type);
      st.owner = owner;
      st.constructible = st.workable = true;
      st.position = site;
      st.maxHitPoints = 500.0f;
      g_build.buildings[h] = st;
      g_build.created.push_back(h);
      // The new building stands where the next builder looks.
      g_build.standingAt = h;
      g_build.standingType = int32_t(type);
      return h;
    };
    s.moveRallyPointsOut = [](uint32_t b) { g_build.rallyMoves.push_back(b); };
    // A handle with no entry reports failure and leaves the output alone, so a test makes a
    // building exist simply by adding it to the map.
    s.buildingState = [](uint32_t b, UnitConstructionServices::BuildingState& out) {
      auto it = g_build.buildings.find(b);
      if (it == g_build.buildings.end()) return false;
      out = it->second;
      return true;
    };
    // Offers slot 0 whatever the building or unit. The outputs are written even when the answer is
    // that no slot is free.
    s.nearestFreeWorkSlot = [](uint32_t, const Z_Vector&, int32_t& slot, Z_Vector& at) {
      slot = 0;
      at = g_build.slotAt;
      return g_build.slotFree;
    };
    s.addBuilder = [](uint32_t, Unit& u) {
      ++g_build.builderAdds;
      g_build.builders.insert(&u);
    };
    s.isBuilder = [](uint32_t, const Unit& u) { return g_build.builders.count(&u) != 0; };
    s.changeHitPoints = [](uint32_t, float amount) { g_build.hitPointChanges.push_back(amount); };
    // Stores the amount rather than the rate: -5 per second over 100 ms is recorded as -5 * 100 *
    // 0.001 = -0.5.
    s.addToTimedValue = [](uint32_t, float rate, uint32_t ms) {
      g_build.timedChanges.push_back(rate * float(ms) * 0.001f);
    };
    s.nearestOwnUnfinished = [](const Unit&, float) { return g_build.unfinished; };
    s.canGarrison = [](uint32_t, const Unit&) { return g_build.canGarrison; };
    s.garrison = [](uint32_t, Unit& u) {
      g_build.garrisoned.push_back(&u);
      return true;
    };
    s.instantBuild = [] { return g_build.instant; };
    s.bone = [](const Unit&, int32_t, Z_Vector& at, float&) {
      if (g_build.boneKnown) at = g_build.bone;
      return g_build.boneKnown;
    };

    UnitCombatServices::Reset();
    UnitCombatServices& c = UnitCombatServices::Get();
    // Every unit gets the same side, whoever owns it. The cargo test picks its pile types through
    // this.
    c.typeValues = [](const Unit&, UnitCombatServices::TypeValues& v) {
      v = UnitCombatServices::TypeValues{};
      v.side = g_build.side;
      return true;
    };
    c.isComputerPlayer = [](int32_t) { return g_build.computer; };
    // Built from the same map as buildingState, so the combat and construction services agree on
    // owner and position. The view has a single free slot at the building's centre.
    c.buildingView = [](uint32_t handle, CombatSiteView& v) {
      auto it = g_build.buildings.find(handle);
      if (it == g_build.buildings.end()) return false;
      v = CombatSiteView{};
      v.handle = handle;
      v.owner = it->second.owner;
      v.position = it->second.position;
      v.slotCount = 1;
      v.slots[0] = it->second.position;
      v.occupants[0] = CombatSiteView::kFreeSlot;
      return true;
    };
    // Ignores the search arguments. A test decides where a unit should stand by setting spot, or
    // that there is no place by clearing spotFound.
    c.findInCircles = [](const Z_Vector&, float, float, float, bool, const Unit&, uint32_t, uint32_t, bool,
                         bool (*)(const Z_Vector&), const Z_Vector*, float, Z_Vector& out) {
      out = g_build.spot;
      return g_build.spotFound;
    };
    c.isPlacementFree = [](const Z_Vector&, float, int32_t, uint32_t, const Unit*) { return g_build.placementFree; };
    c.findFreeNear = [](const Z_Vector&, float, float, int32_t, uint32_t, const Unit*, Z_Vector& out, const void*&,
                        int32_t&) {
      out = g_build.nearSpot;
      return g_build.nearFinds;
    };
    // With no room nothing is recorded and false is returned, which is the caller's sign to keep
    // the load.
    c.createPile = [](int32_t type, int32_t, const Z_Vector& at, float, float amount) {
      if (!g_build.pileRoom) return false;
      g_build.piles.push_back({type, amount, at});
      return true;
    };

    UnitMovementServices::Reset();
    UnitMovementServices& m = UnitMovementServices::Get();
    m.isReachable = [](const Z_Vector&, const Z_Vector&, const PathRequest&) { return g_build.reachable; };
    m.isPointClearOfObjects = [](const Z_Vector&) { return g_build.clear; };
    // Succeeds with a point 30 to the east of the given centre, so the step-off test can work out
    // each unit's goal from its own position.
    m.findFreeNearFor = [](const Z_Vector& centre, float, float, int32_t, uint32_t, const Unit*, Z_Vector& out) {
      out = Z_Vector{centre.x + 30.0f, centre.y, centre.z, 1.0f};
      return true;
    };
    m.findFreeInCircles = [](const Z_Vector&, float, float, float, int32_t, uint32_t, const Unit*, bool,
                             Z_Vector& out) {
      out = g_build.circleSpot;
      return g_build.circlesFind;
    };
  }
  // Takes the callbacks out first, then the building pool. The spatial indexes that Placed filled
  // are freed last, after the base fixture has finished.
  void TearDown() override {
    UnitMovementServices::Reset();
    UnitCombatServices::Reset();
    UnitConstructionServices::Reset();
    UnregisterHandlePool(object_handle::kBuilding);
    Unit::SetModelAnimationTest(nullptr);
    UnitOrderTest::TearDown();
    SpatialIndexes::FreeAll();
  }

  // Creates a unit with a small known footprint and makes sure it is in the unit index, where a
  // search by area can find it. The footprint is set before the index is touched, so the entry is
  // made with the final values.
  static Unit* Placed(int32_t type, float x, float y, int32_t owner = 1) {
    Unit* u = Create(type, owner, x, y);
    u->footprintRadius = 0.5f;
    u->footprintHalfExtents = Z_Vector{0.5f, 0.5f, 0.5f, 1.0f};
    ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kUnits);
    // The unit may already have an entry after Create. It is then updated, as a second insert
    // would list it twice.
    if (u->spatialIndexEntry == SceneObject::kNoIndexEntry) index.Insert(*u, object_handle::SlotOf(u->GetHandle()));
    else index.Update(*u);
    return u;
  }
  // Type 3 matters in one case below, where the building already on the site is of type 9 and so
  // is not the one ordered.
  static void OrderNew(Unit* u, float x, float y, uint32_t type = 3) {
    UnitOrderPool::IssueConstructNewBuilding(u, type, At(x, y), 0, 0, 1, 0);
  }
  // A standing building of owner 1 at (100, 100) in slot 3.
  static uint32_t Standing(int32_t state, float fraction) {
    // Only the state map learns the position (100, 100). The pooled object in this slot stays at
    // the origin with no extent.
    const uint32_t h = BuildingHandle(3);
    UnitConstructionServices::BuildingState st;
    st.type = 5;
    st.owner = 1;
    // In the tests below a worker at a building in state 0 joins its builder list, while in state
    // 1 it adds hit points itself.
    st.state = state;
    st.constructible = st.workable = true;
    st.hitPointFraction = fraction;
    st.maxHitPoints = 400.0f;
    st.position = Z_Vector{100.0f, 100.0f, 0.0f, 1.0f};
    g_build.buildings[h] = st;
    return h;
  }
  static UnitOrder* Front(const Unit* u) { return u->orderController.GetFrontOrder(); }
  static UnitSuborder* FrontSub(const Unit* u) { return u->orderController.GetFrontSuborder(); }
};

// ---- placing a new building ----

TEST_F(ConstructionTest, AFoggedSiteSendsTheBuilderScoutingAndASeenOneIsPlacedPaidAndCleared) {
  Unit* builder = Placed(kWorker, 50.0f, 50.0f);
  Unit* bystander = Placed(kSoldier, 52.0f, 51.0f);
  Unit* away = Placed(kSoldier, 80.0f, 80.0f);
  // The centre at x 50 is still visible, so this also shows that seeing the centre alone is not
  // enough.
  g_build.fogFromX = 55.0f;  // the site's east corners are fogged
  OrderNew(builder, 50.0f, 50.0f);
  Front(builder)->Process();
  EXPECT_EQ(SuborderTypes(builder), (std::vector<int32_t>{kScoutBuildSite}));
  // Neither the placement check nor the payment may happen while part of the site is unseen.
  EXPECT_EQ(g_build.placements, 0);
  EXPECT_EQ(g_build.pays, 0);
  EXPECT_EQ(builder->workerJob, 1) << "filed among the builders";

  // Dropping the scouting suborder stands for its end. The same order is then processed again, now
  // with the whole site in view.
  builder->orderController.DiscardSuborders();
  g_build.fogFromX = 1.0e9f;
  Front(builder)->Process();
  ASSERT_EQ(g_build.created.size(), 1u);
  EXPECT_EQ(g_build.pays, 1);
  // The order now carries the handle of the building it created, so a later Process can work on
  // that building instead of placing another.
  EXPECT_EQ(Front(builder)->GetDataBuildingID(), g_build.created[0]);
  EXPECT_EQ(g_build.rallyMoves, g_build.created);
  // Everyone on the site steps off it at once, the builder too, and runs.
  for (Unit* u : {builder, bystander}) {
    ASSERT_EQ(SuborderTypes(u), (std::vector<int32_t>{kMoveToPosition})) << u->typeId;
    const UnitSuborder* s = FrontSub(u);
    EXPECT_EQ(s->GetDataX(), u->position.x + 30.0f);
    EXPECT_EQ(s->noAutoEngage, 1);
    EXPECT_EQ(s->run, 1);
    // The bystander's move also has the builder's order as its parent, though it belongs to
    // another unit.
    EXPECT_EQ(s->parentOrderIndex, Front(builder)->poolIndex);
  }
  // At (80, 80) this soldier is far outside the site and must be left alone.
  EXPECT_TRUE(SuborderTypes(away).empty());
}

TEST_F(ConstructionTest, ABuildingThatCannotBePlacedOrPaidForEndsTheOrderWithTheIdleAnimation) {
  // The expected pays value shows how far the order got: 0 means it stopped before the payment, 1
  // that payment was tried and either it or the creation after it failed.
  struct Case {
    const char* what;
    void (*set)();
    int pays;
  };
  const Case cases[] = {
      {"not constructible", [] { g_build.constructible = false; }, 0},
      {"a type without a record", [] { g_build.typeKnown = false; }, 0},
      {"a model without a footprint point", [] { g_build.footprint = false; }, 0},
      {"an invalid site", [] { g_build.placementValid = false; }, 0},
      {"another type standing there", [] {
         // The site is invalid because it is occupied, and type 9 is not the ordered type 3, so
         // the builder must not join that building.
         g_build.placementValid = false;
         g_build.standingAt = BuildingHandle(2);
         g_build.standingType = 9;
       }, 0},
      {"above the stocks", [] { g_build.affordable = false; }, 1},
      {"the pool full", [] { g_build.nextSlot = kBuildingCount; }, 1},
      // Scouting could never reveal it: the order would be taken up again
      // every tick.
      {"a fogged site out of reach", [] {
         g_build.fogFromX = 55.0f;
         g_build.reachable = false;
       }, 0},
  };
  for (const Case& c : cases) {
    // Units and world are both started afresh for each case. set has to come after the reset,
    // which would otherwise wipe its change.
    UnitManager::LevelInit();
    g_build = BuildWorld{};
    c.set();
    Unit* builder = Placed(kWorker, 50.0f, 50.0f);
    // A value other than kAnimIdle, so the idle check below passes only if ending the order
    // changes the animation.
    builder->currentAnimation = 96;
    OrderNew(builder, 50.0f, 50.0f);
    Front(builder)->Process();
    EXPECT_NE(builder->orderController.GetFrontOrderType(), kConstructOrder) << c.what;
    EXPECT_EQ(builder->currentAnimation, kAnimIdle) << c.what;
    EXPECT_EQ(g_build.pays, c.pays) << c.what;
    EXPECT_TRUE(SuborderTypes(builder).empty()) << c.what;
  }
}

TEST_F(ConstructionTest, TwoBuildersAtOneSiteOnOneTickRaiseOneBuildingTogether) {
  Unit* first = Placed(kWorker, 50.0f, 50.0f);
  Unit* second = Placed(kWorker, 49.0f, 50.0f);
  OrderNew(first, 50.0f, 50.0f);
  OrderNew(second, 50.0f, 50.0f);
  // Places and pays for the building, and sends off both units, since the second at x 49 is inside
  // the site as well.
  Front(first)->Process();
  // The second stood on the site: it steps off it first, then finds the
  // first one's building where it was to place its own.
  EXPECT_EQ(SuborderTypes(second), (std::vector<int32_t>{kMoveToPosition}));
  second->orderController.DiscardSuborders();
  // The first building now blocks the site. The second builder's check fails, buildingAt reports a
  // building of the ordered type 3, and the order takes it over instead of ending. No second
  // payment is made.
  g_build.placementValid = false;
  Front(second)->Process();
  ASSERT_EQ(g_build.created.size(), 1u);
  EXPECT_EQ(g_build.pays, 1);
  ASSERT_EQ(second->orderController.GetFrontOrderType(), kConstructOrder);
  EXPECT_EQ(Front(second)->GetDataBuildingID(), g_build.created[0]);
}

// ---- working on a standing building ----

TEST_F(ConstructionTest, AWholeBuildingEndsTheOrderAndOnlyAHumansIdleBuilderLooksForMoreWork) {
  struct Case {
    const char* what;
    bool farm, mine, computer, queued;
    uint32_t unfinished;
    int32_t next;
  };
  // Farm and mine follow-up orders need a map object to work at. This gives the same one for any
  // building and stays in place for all cases, as it is not part of g_build.
  UnitOrderServices::Get().buildingSupplyObject = [](uint32_t, uint32_t& object) {
    object = (object_handle::kMapObject << object_handle::kKindShift) | 7;
    return true;
  };
  // The building is whole in every case, so the construct order ends at once and the cases differ
  // in what follows. The computer's and the queued cases are farms too: the first case shows that
  // they would otherwise lead to a harvest order.
  const Case cases[] = {
      {"a farm", true, false, false, false, kNone, kHarvestOrder},
      {"a mine", false, true, false, false, kNone, kMineOrder},
      {"an unfinished building in sight", false, false, false, false, BuildingHandle(1), kConstructOrder},
      {"nothing left to build", false, false, false, false, kNone, kIdleOrder},
      {"a computer player's builder", true, false, true, false, kNone, kIdleOrder},
      {"another order queued", true, false, false, true, kNone, 4},
  };
  for (const Case& c : cases) {
    UnitManager::LevelInit();
    g_build = BuildWorld{};
    g_build.computer = c.computer;
    g_build.unfinished = c.unfinished;
    const uint32_t b = Standing(1, 1.0f);
    g_build.buildings[b].farm = c.farm;
    g_build.buildings[b].mine = c.mine;
    // The unfinished building is a plain copy of the whole one. That is enough, because the new
    // order is only inspected and not processed.
    if (c.unfinished != kNone) g_build.buildings[c.unfinished] = g_build.buildings[b];
    Unit* builder = Placed(kWorker, 90.0f, 100.0f);
    UnitOrderPool::IssueConstructBuilding(builder, b, 0, 0, 1, 0);
    // Queued behind the construct order, so it comes to the front when that one ends and no work
    // is searched for.
    if (c.queued) UnitOrderPool::IssueMove(builder, 10.0f, 10.0f, 0.0f, 0, 0, 0, 0);
    Front(builder)->Process();
    EXPECT_EQ(builder->orderController.GetFrontOrderType(), c.next) << c.what;
    if (c.next == kConstructOrder) {
      EXPECT_EQ(Front(builder)->GetDataBuildingID(), c.unfinished);
    }
  }
}

TEST_F(ConstructionTest, ADamagedBuildingIsWorkedFromTheSpotAndAForeignOneCancels) {
  const uint32_t b = Standing(1, 0.5f);
  g_build.spot = Z_Vector{94.0f, 100.0f, 0.0f, 1.0f};
  Unit* far = Placed(kWorker, 60.0f, 100.0f);
  // This worker is 0.5 from the spot, no more than its footprint radius, and starts work. The
  // other is 34 away and has to walk.
  Unit* near = Placed(kWorker, 94.0f, 100.5f);
  for (Unit* u : {far, near}) {
    UnitOrderPool::IssueConstructBuilding(u, b, 0, 0, 1, 0);
    Front(u)->Process();
  }
  ASSERT_EQ(SuborderTypes(far), (std::vector<int32_t>{kMoveToBuilding}));
  EXPECT_EQ(FrontSub(far)->GetDataX(), 94.0f);
  EXPECT_EQ(FrontSub(far)->GetDataCollisionFlags(), 0x2fu);
  EXPECT_EQ(SuborderTypes(near), (std::vector<int32_t>{kWorkOnBuilding}));

  g_build.buildings[b].owner = 2;  // handed to an enemy
  // With the walk gone, Process looks at the building again and meets the new owner.
  far->orderController.DiscardSuborders();
  Front(far)->Process();
  EXPECT_NE(far->orderController.GetFrontOrderType(), kConstructOrder);
  EXPECT_EQ(far->currentAnimation, kAnimIdle);
}

TEST_F(ConstructionTest, RepairAddsATenthOfTheRatePerTickOrEverythingWithInstantBuildAndPutsOutTheTimerFirst) {
  const uint32_t b = Standing(1, 0.5f);
  g_build.slotAt = Z_Vector{95.0f, 100.0f, 0.0f, 1.0f};
  Unit* worker = Placed(kWorker, 95.0f, 100.0f);
  UnitSuborderPool::PushWorkOnBuilding(worker, b, 0, 0, 1, kNone, 0);
  // Two ticks must give two separate changes of 2 points each, not one of 4.
  Tick(worker, 2);
  EXPECT_EQ(g_build.hitPointChanges, (std::vector<float>{0.1f * kRepairRate, 0.1f * kRepairRate}));
  EXPECT_EQ(worker->currentAnimation, kAnimWork);

  g_build.instant = true;
  Tick(worker);
  // The whole maximum of 400 is passed on, although the building lacks only half of it.
  EXPECT_EQ(g_build.hitPointChanges.back(), 400.0f);

  g_build.hitPointChanges.clear();
  // Instant build is still on here, so the timed value holds back even that: no hit points are
  // added while it is above zero.
  g_build.buildings[b].timedValue = 3.0f;
  Tick(worker);
  EXPECT_TRUE(g_build.hitPointChanges.empty());
  EXPECT_EQ(g_build.timedChanges, (std::vector<float>{-kReductionRate * 0.1f}));

  // Whole again: the worker lets go.
  g_build.buildings[b].timedValue = 0.0f;
  g_build.buildings[b].hitPointFraction = 1.0f;
  Tick(worker);
  EXPECT_TRUE(SuborderTypes(worker).empty());
  EXPECT_EQ(worker->currentAnimation, kAnimIdle);
}

TEST_F(ConstructionTest, BuildersJoinTheListOnceAndATypeWithoutWorkEndsOnItsFirstTick) {
  const uint32_t b = Standing(0, 0.2f);
  Unit* worker = Placed(kWorker, 95.0f, 100.0f);
  UnitSuborderPool::PushWorkOnBuilding(worker, b, 0, 0, 1, kNone, 0);
  // The first tick adds the worker and the next two find it through isBuilder, so three ticks make
  // one call.
  Tick(worker, 3);
  EXPECT_EQ(g_build.builderAdds, 1);
  EXPECT_TRUE(g_build.hitPointChanges.empty()) << "the construction step raises it, not the worker";
  ASSERT_EQ(SuborderTypes(worker), (std::vector<int32_t>{kWorkOnBuilding}));

  // The change comes after the first tick, so the running suborder goes on. The one pushed
  // afterwards meets it on its own first tick and ends.
  g_build.buildings[b].workable = false;
  Tick(worker);
  EXPECT_EQ(SuborderTypes(worker), (std::vector<int32_t>{kWorkOnBuilding})) << "judged on the first tick only";
  worker->orderController.DiscardSuborders();
  UnitSuborderPool::PushWorkOnBuilding(worker, b, 0, 0, 1, kNone, 0);
  Tick(worker);
  EXPECT_TRUE(SuborderTypes(worker).empty());
}

// ---- leaving the production building ----

TEST_F(ConstructionTest, LeavingTheBuildingEndsAtTheExitAndGivesWayToAnySuborder) {
  struct Case {
    const char* what;
    float exitX;
    bool reachable, clear, queued;
    bool stays;
  };
  // The unit stands at (20, 20) each time. Only the last case has a distant, reachable exit and
  // nothing queued, so only there does the order stay.
  const Case cases[] = {
      {"the exit is where it stands", 20.0f, true, true, false, false},
      {"an unreachable exit", 40.0f, false, true, false, false},
      {"a suborder queued", 40.0f, true, true, true, false},
      {"on its way", 40.0f, true, true, false, true},
  };
  for (const Case& c : cases) {
    UnitManager::LevelInit();
    g_build = BuildWorld{};
    g_build.reachable = c.reachable;
    // One unit beyond the exit at 40, so the check on the goal can tell the found point from the
    // one in the order.
    g_build.circleSpot = Z_Vector{41.0f, 20.0f, 0.0f, 1.0f};
    Unit* u = Placed(kSoldier, 20.0f, 20.0f);
    UnitOrderPool::IssueLeaveProductionBuilding(u, c.exitX, 20.0f, 0.0f, 0, 0, 1, 0);
    if (c.queued) UnitSuborderPool::PushMoveSuborder(u, 5.0f, 5.0f, 0.0f, 0, 0, 0, kNone, 0);
    g_world.now += 100;
    Front(u)->Process();
    EXPECT_EQ(u->orderController.GetFrontOrderType() == kLeaveOrder, c.stays) << c.what;
    if (c.stays) {
      EXPECT_EQ(Front(u)->GetDataX(), 41.0f) << "the free point near the exit becomes the goal";
    }
  }
  // Arrived within the footprint radius on ground clear of objects.
  UnitManager::LevelInit();
  Unit* u = Placed(kSoldier, 20.0f, 20.0f);
  UnitOrderPool::IssueLeaveProductionBuilding(u, 20.3f, 20.0f, 0.0f, 0, 0, 1, 0);
  // Marks the order as already begun, so this Process is a later tick and not the first. The goal
  // is 0.3 away, within the footprint radius of 0.5, and counts as reached.
  Front(u)->started = 1;
  Front(u)->Process();
  EXPECT_NE(u->orderController.GetFrontOrderType(), kLeaveOrder);
}

// ---- garrison ----

TEST_F(ConstructionTest, AFullBuildingPopsTheGarrisonOrderAndAnOpenOneSendsTheUnitIn) {
  const uint32_t b = Standing(1, 1.0f);
  Unit* u = Placed(kSoldier, 97.0f, 100.0f);
  // The entry spot is where the unit already stands, so it can go in without walking.
  g_build.spot = u->position;
  g_build.canGarrison = false;
  UnitOrderPool::IssueGarrisonBuilding(u, b, 0, 0, 1, 0);
  Front(u)->Process();
  EXPECT_NE(u->orderController.GetFrontOrderType(), kGarrisonOrder);

  g_build.canGarrison = true;
  UnitOrderPool::IssueGarrisonBuilding(u, b, 0, 0, 1, 0);
  Front(u)->Process();
  ASSERT_EQ(SuborderTypes(u), (std::vector<int32_t>{kEnterBuilding}));
  // At the entry spot: in it goes, with an Idle order, also when an attack on
  // the building is at the front.
  u->orderController.DiscardSuborders();
  UnitOrderPool::IssueAttackBuilding(u, b, 1, 0, 1, 0);
  // The attack order is given as the parent, so entry is run from an attack rather than from a
  // garrison order.
  UnitSuborderPool::PushEnterBuilding(u, b, 1, 0, 1, Front(u)->poolIndex, 0);
  FrontSub(u)->Run();
  EXPECT_EQ(g_build.garrisoned, (std::vector<const Unit*>{u}));
  // The whole list is compared: entering removes the attack as well and leaves a single Idle
  // order.
  EXPECT_EQ(OrderTypes(u), (std::vector<int32_t>{kIdleOrder}));
}

TEST_F(ConstructionTest, AUnitAwayFromTheEntryWalksToItAndWithoutOneAnAttackMayEngageByItself) {
  const uint32_t b = Standing(1, 1.0f);
  Unit* u = Placed(kSoldier, 70.0f, 100.0f);
  g_build.spot = Z_Vector{97.0f, 100.0f, 0.0f, 1.0f};
  UnitOrderPool::IssueAttackBuilding(u, b, 1, 0, 1, 0);
  UnitSuborderPool::PushEnterBuilding(u, b, 1, 0, 1, Front(u)->poolIndex, 0);
  FrontSub(u)->Run();
  // The walk goes in front of the enter suborder, which stays behind it and gets its turn again on
  // arrival.
  ASSERT_EQ(SuborderTypes(u), (std::vector<int32_t>{kMoveToBuilding, kEnterBuilding}));
  EXPECT_EQ(FrontSub(u)->GetDataCollisionRadius(), 0.2f);

  u->orderController.DiscardSuborders();
  UnitSuborderPool::PushEnterBuilding(u, b, 1, 0, 1, Front(u)->poolIndex, 0);
  // Without an entry spot the enter suborder is replaced by a walk to a free point nearby, and
  // noAutoEngage on the attack order is cleared.
  g_build.spotFound = false;
  g_build.nearSpot = Z_Vector{80.0f, 100.0f, 0.0f, 1.0f};
  FrontSub(u)->Run();
  EXPECT_EQ(Front(u)->noAutoEngage, 0);
  ASSERT_EQ(SuborderTypes(u), (std::vector<int32_t>{kMoveToPosition}));
  EXPECT_TRUE(g_build.garrisoned.empty());
}

// ---- dropping the load ----

TEST_F(ConstructionTest, ADropLeavesFoodFirstAsTheSidesSackOrPileAndKeepsTheLoadWithoutAnObject) {
  // The kept amounts are what the worker still carries afterwards. One run drops one kind of load
  // at most, so with food 5 and ore 7 the food goes and the 7 ore stays.
  struct Case {
    const char* what;
    int32_t side;
    float food, ore;
    bool room, boneFree;
    int32_t pile;  // -1 none
    float keptFood, keptOre;
  };
  // The pile type depends on load and side: food is 33 for side 1 and 34 for side 2, ore 286 and
  // 287. Side 0 has neither, so the load stays with the worker.
  const Case cases[] = {
      {"food and ore: the food", 1, 5.0f, 7.0f, true, true, 33, 0.0f, 7.0f},
      {"food, evil side", 2, 5.0f, 0.0f, true, true, 34, 0.0f, 0.0f},
      {"ore, good side", 1, 0.0f, 7.0f, true, true, 286, 0.0f, 0.0f},
      {"ore, evil side, bone blocked", 2, 0.0f, 7.0f, true, false, 287, 0.0f, 0.0f},
      {"a full object pool", 1, 5.0f, 0.0f, false, true, -1, 5.0f, 0.0f},
      {"a side without sacks", 0, 5.0f, 0.0f, true, true, -1, 5.0f, 0.0f},
  };
  for (const Case& c : cases) {
    UnitManager::LevelInit();
    g_build = BuildWorld{};
    g_build.side = c.side;
    g_build.pileRoom = c.room;
    // When the point at the bone is blocked, the pile goes to the free point nearby: x 33 instead
    // of x 31.
    g_build.placementFree = c.boneFree;
    g_build.boneKnown = true;
    g_build.bone = Z_Vector{31.0f, 30.0f, 1.0f, 1.0f};
    g_build.nearSpot = Z_Vector{33.0f, 30.0f, 0.0f, 1.0f};
    Unit* u = Placed(kWorker, 30.0f, 30.0f);
    u->carriedHarvest = c.food;
    u->carriedSupplies = c.ore;
    UnitSuborderPool::PushDropCargo(u, kNone);
    EXPECT_EQ(FrontSub(u)->noAutoEngage, 1);
    // The handler alone: the cargo rule before it would drop a load of its own.
    FrontSub(u)->RunDropCargo();
    // The suborder ends in every case, also when no pile could be made, so a worker that keeps its
    // load does not try again each tick.
    EXPECT_TRUE(SuborderTypes(u).empty()) << c.what;
    EXPECT_EQ(u->carriedHarvest, c.keptFood) << c.what;
    EXPECT_EQ(u->carriedSupplies, c.keptOre) << c.what;
    if (c.pile < 0) {
      EXPECT_TRUE(g_build.piles.empty()) << c.what;
      // Nothing was created here, so the checks on the first pile below must not be reached.
      continue;
    }
    ASSERT_EQ(g_build.piles.size(), 1u) << c.what;
    EXPECT_EQ(g_build.piles[0].type, c.pile) << c.what;
    EXPECT_EQ(g_build.piles[0].at.x, c.boneFree ? 31.0f : 33.0f) << c.what;
  }
}

}  // namespace
