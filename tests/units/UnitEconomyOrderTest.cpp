// Workers at work: harvesting at a farm, mining a deposit by hand or through
// its mine, carrying to a store, picking up loads from the ground, and the
// warpost builder paying for and raising a warpost. The buildings, objects
// and players are the test's own, answered through the economy services.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "foundation/Z_Matrix.h"
#include "tests/units/UnitOrderFixture.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "scene/ObjectHandle.h"
#include "units/DifficultyScaling.h"
#include "units/UnitBase.h"
#include "units/UnitCombatServices.h"
#include "units/UnitEconomyServices.h"
#include "units/UnitManager.h"
#include "units/UnitMovementServices.h"
#include "units/UnitTickServices.h"

namespace {

using Economy = UnitEconomyServices;
// Absent-handle marker, shared with the economy services: the world's nearest-this-or-that fields
// start at it, and a building linked to it counts as neither farm nor mine.
constexpr uint32_t kNone = Economy::kNone;
// These numbers are compared with the type field of orders, while the next group is compared with
// the type of suborders. The two sets overlap (4 appears in both), so an order must not be checked
// against a suborder constant.
constexpr int32_t kIdleOrder = 0, kMoveOrder = 4, kConstructOrder = 12, kHarvestOrder = 13, kMineOrder = 14,
                  kWarpostOrder = 15, kReturnCargoOrder = 16;
constexpr int32_t kStandIdle = 0, kMoveToPosition = 4, kMoveToBuilding = 19, kMoveToObject = 24,
                  kMoveToLocation = 28;
// Buildings and objects by handle; the walks to them need the handles to resolve.
constexpr uint32_t Handle(uint32_t kind, uint32_t slot) { return (kind << object_handle::kKindShift) | slot; }
// Slots run from 0 within each kind. A new handle needs a slot below kPoolSize, because SetUp
// registers just that many objects for each pool.
constexpr uint32_t kFarm = Handle(object_handle::kBuilding, 0), kStore = Handle(object_handle::kBuilding, 1),
                   kOtherStore = Handle(object_handle::kBuilding, 2), kMine = Handle(object_handle::kBuilding, 3);
constexpr uint32_t kField = Handle(object_handle::kMapObject, 0), kDeposit = Handle(object_handle::kMapObject, 1),
                   kSack = Handle(object_handle::kMapObject, 2);
constexpr uint32_t kPoolSize = 4;
// These objects exist so that handles resolve through the pools. Positions, states and amounts
// come from the maps in EconomyWorld instead, so a test changes those and leaves the slots alone.
UnitBase g_buildingSlots[kPoolSize], g_objectSlots[kPoolSize];
constexpr int32_t kWarpostBuilder = 50;

// Everything the economy hooks answer from and everything they record. The hooks are lambdas
// without captures, so they reach it through the global g_eco. Assigning a fresh EconomyWorld
// resets both answers and records, which the table-driven tests do at the start of each case.
struct EconomyWorld {
  std::map<uint32_t, Economy::Site> buildings;
  std::map<uint32_t, Economy::Resource> objects;
  uint32_t nearestFood = kNone, nearestOre = kNone, store = kNone, harvestDropOff = kNone,
           suppliesDropOff = kNone, supplyObject = kNone;
  // Both arrays are indexed by resource kind: 0 food, 1 ore, 2 power, the order WarpostTest::Stock
  // fills them in.
  uint32_t stock[3] = {0, 0, 0}, capacity[3] = {1000, 1000, 1000};
  // Each entry is a (kind, amount) pair in call order, so a test can tell one payment from a
  // repeated one even when the stock ends up the same.
  std::vector<std::pair<int32_t, uint32_t>> added, spent;
  // Runs parallel to added: entry i holds the counted flag of added[i]. Deliveries are expected to
  // pass true and refunds false.
  std::vector<bool> addedCounted;
  std::vector<uint32_t> pickedUp, entered;
  std::vector<Z_Vector> piles;
  // -1 stands for a human player, whose amounts are not scaled; 0 and above are computer
  // difficulties.
  int32_t difficulty = -1;
  bool warpostStands = false;
};
EconomyWorld g_eco;

Z_Vector P(float x, float y, float z = 0.0f) { return Z_Vector{x, y, z, 1.0f}; }
// Each building's and deposit's one work slot lies 5 south of it.
Z_Vector SlotOf(const Z_Vector& p) { return P(p.x, p.y - 5.0f, p.z); }

// Serves as both the building view and the object view. The handle's kind bits keep the two maps
// from clashing, so the lookup order does not matter. An unknown handle returns false and leaves v
// untouched, which is how a building erased from the map looks lost to the orders.
bool Site(uint32_t h, CombatSiteView& v) {
  Z_Vector at;
  if (g_eco.buildings.count(h)) at = g_eco.buildings[h].position;
  else if (g_eco.objects.count(h)) at = g_eco.objects[h].position;
  else return false;
  v = CombatSiteView{};
  v.handle = h;
  v.position = at;
  v.slotCount = 1;
  v.slots[0] = SlotOf(at);
  // The slot is reported free on every call, so no test worker is held up by another one occupying
  // it.
  v.occupants[0] = CombatSiteView::kFreeSlot;
  return true;
}

class EconomyOrderTest : public UnitOrderTest {
 protected:
  // The base fixture comes up first, then the type tables, then the hooks. Each service set is
  // reset before its hooks are assigned, since a later Reset would drop them again.
  void SetUp() override {
    UnitOrderTest::SetUp();
    kit::KitDatabase kdb;
    // Ten ore loads, with the gather capacity of 1 and rate of 2 set in AddObject, make a hand
    // miner full at 10 after five ticks.
    AddManagerTypes(kdb, [](int32_t t, UnitTypeRecord& r) {
      if (t == kWorker) r.oreLoadCount = 10;
    });
    LoadTables(kdb, {24});
    g_eco = EconomyWorld{};
    // Every model is said to have every animation, so the animation numbers the tests check do not
    // depend on loaded models.
    Unit::SetModelAnimationTest([](const Unit&, int32_t) { return true; });
    UnitTickServices::Reset();
    UnitCombatServices::Reset();
    UnitCombatServices& c = UnitCombatServices::Get();
    c.buildingView = &Site;
    c.objectView = &Site;
    // The band searches find the slot itself.
    c.findInCircles = [](const Z_Vector& centre, float, float, float, bool, const Unit&, uint32_t, uint32_t, bool,
                         bool (*)(const Z_Vector&), const Z_Vector*, float, Z_Vector& out) {
      out = centre;
      return true;
    };
    c.typeValues = [](const Unit&, UnitCombatServices::TypeValues& v) {
      v = UnitCombatServices::TypeValues{};
      v.side = 1;
      return true;
    };
    // Records just the place. The tests count these entries to see whether a worker dropped its
    // cargo.
    c.createPile = [](int32_t, int32_t, const Z_Vector& at, float, float) {
      g_eco.piles.push_back(at);
      return true;
    };
    UnitMovementServices::Reset();
    // Slot i gets the handle built from index i, so what Handle() makes and what the pool holds
    // agree.
    for (uint32_t i = 0; i < kPoolSize; ++i) {
      g_buildingSlots[i].handle = Handle(object_handle::kBuilding, i);
      g_objectSlots[i].handle = Handle(object_handle::kMapObject, i);
    }
    ASSERT_TRUE(RegisterHandlePoolArray<UnitBase>(object_handle::kBuilding, g_buildingSlots, kPoolSize));
    ASSERT_TRUE(RegisterHandlePoolArray<UnitBase>(object_handle::kMapObject, g_objectSlots, kPoolSize));
    Economy::Reset();
    Economy& s = Economy::Get();
    // The site is copied out, so a test changes a building by editing g_eco.buildings, and the
    // next call sees the change.
    s.building = [](uint32_t h, Economy::Site& out) {
      if (!g_eco.buildings.count(h)) return false;
      out = g_eco.buildings[h];
      return true;
    };
    s.object = [](uint32_t h, Economy::Resource& out) {
      if (!g_eco.objects.count(h)) return false;
      out = g_eco.objects[h];
      return true;
    };
    // The load disappears from the world once picked up, so a later lookup of the same handle
    // fails.
    s.pickUpLoad = [](uint32_t h) {
      g_eco.pickedUp.push_back(h);
      g_eco.objects.erase(h);
    };
    s.setResource = [](uint32_t h, float a) { g_eco.objects[h].amount = a; };
    s.takeResource = [](uint32_t h, float a) { g_eco.objects[h].amount -= a; };
    // Entering is only logged. Nothing works inside the building here, so a test that needs the
    // worker to come out loaded sets the load itself.
    s.addWorkerInside = [](uint32_t b, Unit&) { g_eco.entered.push_back(b); };
    // No distance is measured: the nearest load is whichever handle the test named. Any range
    // limit seen in a result therefore comes from the order, not from this hook.
    s.nearestLoad = [](const Unit&, bool food) { return food ? g_eco.nearestFood : g_eco.nearestOre; };
    // Any kind other than the store and the harvest drop-off is answered with the supplies
    // drop-off.
    s.nearestDropOff = [](const Unit&, int32_t kind) {
      return kind == Economy::kStore ? g_eco.store
             : kind == Economy::kHarvestDropOff ? g_eco.harvestDropOff
                                                : g_eco.suppliesDropOff;
    };
    s.nearestSupplyObject = [](const Unit&) { return g_eco.supplyObject; };
    s.unitCanWorkAt = [](const Unit&, uint32_t) { return true; };
    s.stock = [](int32_t, int32_t kind, uint32_t& amount, uint32_t& capacity) {
      amount = g_eco.stock[kind];
      capacity = g_eco.capacity[kind];
      return true;
    };
    // The amount is added without a cap at capacity, so a test of full storage depends on the
    // order checking for room beforehand.
    s.add = [](int32_t, int32_t kind, uint32_t n, bool counted) {
      g_eco.added.emplace_back(kind, n);
      g_eco.addedCounted.push_back(counted);
      g_eco.stock[kind] += n;
    };
    // The stock is unsigned and is not checked here; spending more than it holds would wrap round
    // to a huge number. The order has to compare costs with stock first.
    s.spend = [](int32_t, int32_t kind, uint32_t n) {
      g_eco.spent.emplace_back(kind, n);
      g_eco.stock[kind] -= n;
    };
    s.computerDifficulty = [](int32_t) { return g_eco.difficulty; };
    // Type and position are ignored: a single flag says whether the warpost stands.
    s.buildingOfTypeAt = [](int32_t, float, float) { return g_eco.warpostStands; };
    // The numbers in the WarpostTest tables are worked out from these costs, so changing one here
    // means changing those tables too.
    s.warpostCosts = [](uint32_t& f, uint32_t& o, uint32_t& p) {
      f = 100;
      o = 50;
      p = 10;
      return true;
    };
    // Around a site at (200, 200) these reach 3 in x and 4 in y, so the bystander placed at (201,
    // 201) in the repeat test is in the way.
    s.warpostHalfExtents = [](float& x, float& y, float& z) {
      x = 3.0f;
      y = 4.0f;
      z = 2.0f;
      return true;
    };
  }
  // Both pools are unregistered so that the next test's SetUp can register them again, and the
  // base fixture goes down last, as it came up first.
  void TearDown() override {
    UnregisterHandlePool(object_handle::kBuilding);
    UnregisterHandlePool(object_handle::kMapObject);
    Economy::Reset();
    UnitMovementServices::Reset();
    UnitCombatServices::Reset();
    UnitTickServices::Reset();
    Unit::SetModelAnimationTest(nullptr);
    UnitOrderTest::TearDown();
  }

  static Unit* Worker(float x = 100.0f, float y = 100.0f) {
    Unit* u = Create(kWorker, 1, x, y);
    u->footprintRadius = 0.5f;
    return u;
  }
  // A linked object makes the building a farm or mine; without one it is a plain store or
  // drop-off. State 1 is a finished building and 0 one still under construction.
  static void AddBuilding(uint32_t h, const Z_Vector& at, uint32_t linked = kNone, int32_t state = 1) {
    Economy::Site s;
    s.position = at;
    s.state = state;
    s.linkedObject = linked;
    s.farmOrMine = linked != kNone;
    s.insideMax = 5;
    g_eco.buildings[h] = s;
  }
  // The types used here are 1 for a farm's field, 2 for an ore deposit, 33 for a food load on the
  // ground and 286 for an ore load. A deposit may name the mine standing on it.
  static void AddObject(uint32_t h, int32_t type, const Z_Vector& at, float amount, uint32_t mine = kNone) {
    Economy::Resource r;
    r.position = at;
    r.type = type;
    r.amount = amount;
    r.gatherRate = 2.0f;
    r.gatherCapacity = 1.0f;
    r.mine = mine;
    g_eco.objects[h] = r;
  }
  // A farm at (100, 150) on its field, a store at (150, 100).
  static void Farmstead(float food = 500.0f) {
    // The farm and its field share a position and are tied by the link. All of this is written
    // into g_eco, so a test that resets the world must do so before calling this.
    AddObject(kField, 1, P(100, 150), food);
    AddBuilding(kFarm, P(100, 150), kField);
    AddBuilding(kStore, P(150, 100));
    g_eco.store = kStore;
  }
  static UnitOrder* Front(const Unit* u) { return u->orderController.GetFrontOrder(); }
  static const UnitSuborder* FrontSub(const Unit* u) { return u->orderController.GetFrontSuborder(); }
  // One process step of the front order, then the walk it asked for is
  // taken as done (the suborders go).
  static void Run(Unit* u) {
    Front(u)->Process();
  }
  static void Arrive(Unit* u, const Z_Vector& at) {
    u->orderController.DiscardSuborders();
    u->position = at;
  }
  static bool Same(const Z_Vector& a, const Z_Vector& b) { return a.x == b.x && a.y == b.y; }
};

// ---- Harvest ----

TEST_F(EconomyOrderTest, AHarvesterFetchesALoadWithinFifteenFirstAndIgnoresOneFarther) {
  struct Case {
    float distance;
    int32_t walk;
  };
  for (const Case k : {Case{10.0f, kMoveToLocation}, Case{20.0f, kMoveToBuilding}}) {
    SCOPED_TRACE(k.distance);
    g_eco = EconomyWorld{};
    Farmstead();
    AddObject(kSack, 33, P(100 + k.distance, 100), 7.0f);
    g_eco.nearestFood = kSack;
    Unit* u = Worker();
    UnitOrderPool::IssueHarvest(u, kFarm, 0, 0, 1, 0);
    Run(u);
    ASSERT_NE(FrontSub(u), nullptr);
    EXPECT_EQ(FrontSub(u)->type, k.walk);
    if (k.walk == kMoveToLocation) {
      EXPECT_EQ(Front(u)->GetDataObjectID(), kSack);
      // At the sack: picked up, and off to the store with its food.
      Arrive(u, P(110, 100));
      Run(u);
      EXPECT_EQ(g_eco.pickedUp, std::vector<uint32_t>{kSack});
      EXPECT_EQ(u->carriedHarvest, 7.0f);
      EXPECT_EQ(Front(u)->step, 2u);
      ASSERT_NE(FrontSub(u), nullptr);
      EXPECT_EQ(FrontSub(u)->type, kMoveToBuilding);
      EXPECT_EQ(Front(u)->GetDataBuildingID2(), kStore);
    } else {
      // The order must not keep a handle to the ignored sack, or a later step could take the
      // worker for one on its way to it.
      EXPECT_EQ(Front(u)->GetDataObjectID(), kNone);
    }
    UnitManager::DestroyUnit(u);
  }
}

TEST_F(EconomyOrderTest, AHarvesterWorksTheFarmFromInsideAndCarriesTheFoodToTheStore) {
  Farmstead();
  Unit* u = Worker();
  UnitOrderPool::IssueHarvest(u, kFarm, 0, 0, 1, 0);
  Run(u);
  ASSERT_EQ(SuborderTypes(u), std::vector<int32_t>{kMoveToBuilding});
  Arrive(u, SlotOf(P(100, 150)));
  Run(u);
  EXPECT_EQ(g_eco.entered, std::vector<uint32_t>{kFarm});
  // Step 1 is the time inside the farm. The order leaves it when it finds the worker loaded, so
  // setting the load is enough to move on to step 2, the delivery.
  EXPECT_EQ(Front(u)->step, 1u);
  // The farm lets it out with a load.
  u->carriedHarvest = 10.0f;
  Run(u);
  EXPECT_EQ(Front(u)->step, 2u);
  EXPECT_EQ(SuborderTypes(u), std::vector<int32_t>{kMoveToBuilding});
}

TEST_F(EconomyOrderTest, AnExhaustedFieldCancelsTheHarvest) {
  Farmstead(0.0f);
  Unit* u = Worker();
  UnitOrderPool::IssueHarvest(u, kFarm, 0, 0, 1, 0);
  Run(u);
  // Either an empty queue or another order at the front is accepted; what matters is that the
  // harvest is gone.
  EXPECT_NE(Front(u) ? Front(u)->type : -1, kHarvestOrder);
}

TEST_F(EconomyOrderTest, AHarvesterThatDidNotReachItsLoadWalksToItAgain) {
  Farmstead();
  AddObject(kSack, 33, P(110, 100), 7.0f);
  Unit* u = Worker();
  UnitOrderPool::IssueHarvest(u, kFarm, 0, 0, 1, 0);
  UnitOrder* o = Front(u);
  // Sets the order up as if the walk to the sack had already been asked for, while the worker is
  // still 10 short of it. Processing must compare positions rather than trust that the walk
  // succeeded.
  o->started = 1;
  o->SetDataObjectID(kSack);
  o->Process();
  ASSERT_EQ(SuborderTypes(u), std::vector<int32_t>{kMoveToLocation});
  EXPECT_EQ(FrontSub(u)->GetDataX(), 110.0f);
  EXPECT_EQ(o->GetDataObjectID(), kSack);
}

class DeliveryTest : public EconomyOrderTest {
 protected:
  // A harvester at the store's work spot carrying food, in its deliver step.
  Unit* AtStore(float food) {
    Farmstead();
    Unit* u = Worker();
    UnitOrderPool::IssueHarvest(u, kFarm, 0, 0, 1, 0);
    UnitOrder* o = Front(u);
    o->started = 1;
    o->step = 2;
    u->carriedHarvest = food;
    u->position = SlotOf(P(150, 100));
    return u;
  }
};

// For a human player 9.5 becomes 10 and 9.4 becomes 9. For computer players the same load of 10 is
// credited as 9 at difficulty 0 and as 20 at difficulty 3.
TEST_F(DeliveryTest, DeliveriesAreRoundedToTheNearestWholeUnitAndScaledForComputerPlayers) {
  struct Case {
    float carried;
    int32_t difficulty;
    uint32_t added;
  };
  for (const Case k : {Case{9.5f, -1, 10}, Case{9.4f, -1, 9}, Case{10.0f, 0, 9}, Case{10.0f, 3, 20}}) {
    SCOPED_TRACE(k.carried);
    SCOPED_TRACE(k.difficulty);
    g_eco = EconomyWorld{};
    g_eco.difficulty = k.difficulty;
    Unit* u = AtStore(k.carried);
    // Delivery takes two process steps. The first enters step 3 and starts animation 80 with
    // nothing credited; the second, once the animation has ended, credits the food and empties the
    // worker.
    g_world.animationEnded = false;
    Run(u);
    EXPECT_EQ(Front(u)->step, 3u);
    EXPECT_EQ(u->currentAnimation, 80);
    EXPECT_TRUE(g_eco.added.empty());
    g_world.animationEnded = true;
    Run(u);
    ASSERT_EQ(g_eco.added.size(), 1u);
    EXPECT_EQ(g_eco.added[0], (std::pair<int32_t, uint32_t>{Economy::kFood, k.added}));
    EXPECT_TRUE(g_eco.addedCounted[0]);
    EXPECT_EQ(u->carriedHarvest, 0.0f);
    UnitManager::DestroyUnit(u);
  }
}

TEST_F(DeliveryTest, FullStorageHoldsTheWorkerAtTheStoreUntilThereIsRoom) {
  Unit* u = AtStore(10.0f);
  g_eco.stock[Economy::kFood] = g_eco.capacity[Economy::kFood];
  Run(u);
  EXPECT_EQ(Front(u)->step, 3u);
  EXPECT_EQ(SuborderTypes(u), std::vector<int32_t>{kStandIdle});
  u->orderController.DiscardSuborders();
  // Room for a single unit is enough to start the drop-off, even though the worker carries 10.
  g_eco.stock[Economy::kFood] -= 1;
  Run(u);
  EXPECT_EQ(u->currentAnimation, 80);
  EXPECT_TRUE(SuborderTypes(u).empty());
}

TEST_F(DeliveryTest, AfterDeliveryAQueuedOrderRunsAndAnIdleOneSendsTheWorkerBackAtOnce) {
  for (bool moveBehind : {false, true}) {
    SCOPED_TRACE(moveBehind);
    g_eco = EconomyWorld{};
    Unit* u = AtStore(5.0f);
    // The next-to-last argument is 0 here, which queues the move behind the harvest. The warpost
    // tests pass 1 to replace the running order.
    if (moveBehind) UnitOrderPool::IssueMove(u, 300.0f, 300.0f, 0.0f, 0, 0, 0, 0);
    Run(u);
    g_world.animationEnded = true;
    Run(u);
    ASSERT_EQ(g_eco.added.size(), 1u);
    if (moveBehind) {
      EXPECT_EQ(Front(u)->type, kMoveOrder);
    } else {
      // Back to the farm on the same tick.
      ASSERT_EQ(Front(u)->type, kHarvestOrder);
      EXPECT_EQ(Front(u)->step, 0u);
      EXPECT_EQ(SuborderTypes(u), std::vector<int32_t>{kMoveToBuilding});
    }
    // This flag lives in g_world, which resetting g_eco does not touch. Left on, it would let the
    // next case's drop-off finish early.
    g_world.animationEnded = false;
    UnitManager::DestroyUnit(u);
  }
}

TEST_F(DeliveryTest, AStoreLostDuringTheDropOffSendsTheWorkerToAnotherWithNothingAdded) {
  Unit* u = AtStore(10.0f);
  Run(u);
  ASSERT_EQ(u->currentAnimation, 80);
  // The store goes after the animation has started but before it ends, so the order has to look it
  // up again at the moment of crediting. The worker keeps its 10 food and returns to step 2 for
  // the other store.
  g_eco.buildings.erase(kStore);
  AddBuilding(kOtherStore, P(50, 100));
  g_eco.store = kOtherStore;
  g_world.animationEnded = true;
  Run(u);
  EXPECT_TRUE(g_eco.added.empty());
  EXPECT_EQ(Front(u)->GetDataBuildingID2(), kOtherStore);
  EXPECT_EQ(Front(u)->step, 2u);
  EXPECT_EQ(SuborderTypes(u), std::vector<int32_t>{kMoveToBuilding});
  EXPECT_EQ(u->carriedHarvest, 10.0f);
}

// ---- MineSupplies ----

TEST_F(EconomyOrderTest, AHandMinerGainsRateTimesLoadsEachTickUntilFullThenFinishesItsCycle) {
  AddObject(kDeposit, 2, P(100, 150), 100.0f);
  AddBuilding(kStore, P(150, 100));
  g_eco.store = kStore;
  Unit* u = Worker();
  UnitOrderPool::IssueMineSupplies(u, kDeposit, 0, 0, 1, 0);
  Run(u);
  ASSERT_EQ(SuborderTypes(u), std::vector<int32_t>{kMoveToObject});
  Arrive(u, SlotOf(P(100, 150)));
  Run(u);
  EXPECT_EQ(Front(u)->step, 1u);
  EXPECT_EQ(u->currentAnimation, 82);
  // Each tick moves 2 from the deposit to the worker, so after five ticks the worker holds 10 and
  // the deposit has gone from 100 to 90.
  for (int tick = 1; tick <= 5; ++tick) {
    Run(u);
    EXPECT_FLOAT_EQ(u->carriedSupplies, 2.0f * tick);
  }
  EXPECT_FLOAT_EQ(g_eco.objects[kDeposit].amount, 90.0f);
  // Full: it waits for the mining cycle to end.
  Run(u);
  EXPECT_EQ(Front(u)->step, 1u);
  EXPECT_FLOAT_EQ(u->carriedSupplies, 10.0f);
  g_world.animationEnded = true;
  Run(u);
  EXPECT_EQ(Front(u)->step, 2u);
  EXPECT_EQ(SuborderTypes(u), std::vector<int32_t>{kMoveToBuilding});
}

// The worker already stands on the slot, so the first step starts the mining and the second
// gathers. That tick takes 2 from 0.5; the deposit must end at exactly 0 rather than -1.5, and the
// worker still receives the full 2.
TEST_F(EconomyOrderTest, ADepositBelowOneAfterATickIsEmptied) {
  AddObject(kDeposit, 2, P(100, 150), 0.5f);
  Unit* u = Worker();
  u->position = SlotOf(P(100, 150));
  UnitOrderPool::IssueMineSupplies(u, kDeposit, 0, 0, 1, 0);
  Run(u);
  Run(u);
  EXPECT_EQ(g_eco.objects[kDeposit].amount, 0.0f);
  EXPECT_FLOAT_EQ(u->carriedSupplies, 2.0f);
}

TEST_F(EconomyOrderTest, AWorkerTypeWithoutOreLoadsGivesUpMining) {
  // Loads the tables again over those from SetUp, this time with no ore loads for the worker. The
  // order still gets as far as the deposit; the first gathering tick ends it and leaves the
  // deposit's 100 untouched.
  kit::KitDatabase kdb;
  AddManagerTypes(kdb, [](int32_t t, UnitTypeRecord& r) {
    if (t == kWorker) r.oreLoadCount = 0;
  });
  LoadTables(kdb, {24});
  AddObject(kDeposit, 2, P(100, 150), 100.0f);
  Unit* u = Worker();
  u->position = SlotOf(P(100, 150));
  UnitOrderPool::IssueMineSupplies(u, kDeposit, 0, 0, 1, 0);
  Run(u);
  ASSERT_EQ(Front(u)->type, kMineOrder);
  Run(u);
  EXPECT_NE(Front(u) ? Front(u)->type : -1, kMineOrder);
  EXPECT_EQ(g_eco.objects[kDeposit].amount, 100.0f);
}

TEST_F(EconomyOrderTest, AMineUnderConstructionIsBuiltFirstAndACompleteOneIsWorkedFromInside) {
  // The deposit and the mine name each other, one through its mine and the other through its
  // linked object. State 0 on the mine makes the order put a construct order in front of itself
  // and wait behind it.
  AddObject(kDeposit, 2, P(100, 150), 100.0f, kMine);
  AddBuilding(kMine, P(100, 150), kDeposit, 0);
  Unit* u = Worker();
  UnitOrderPool::IssueMineSupplies(u, kDeposit, 0, 0, 1, 0);
  Run(u);
  EXPECT_EQ(OrderTypes(u).front(), kConstructOrder);
  EXPECT_EQ(OrderTypes(u)[1], kMineOrder);

  // Plays the part of finished construction: the construct order is removed and the mine marked
  // complete, which leaves the mining order at the front again.
  u->orderController.PopFrontOrder(false);
  g_eco.buildings[kMine].state = 1;
  u->position = SlotOf(P(100, 150));
  Run(u);
  EXPECT_EQ(g_eco.entered, std::vector<uint32_t>{kMine});
}

// ---- ReturnCargo ----

TEST_F(EconomyOrderTest, ReturnCargoDecidesByWhatTheWorkerCarriesAndWhatLiesThere) {
  struct Case {
    float food, ore;
    int32_t cargo;
    bool dropOffs;
    int32_t order;  // the front order after the issue (-1: unchanged idle)
    bool drops;
  };
  const Case cases[] = {
      {0, 0, 33, true, kReturnCargoOrder, false},   // nothing carried: pick it up
      {5, 0, 33, true, kHarvestOrder, false},       // food to food: deliver first
      {5, 0, 33, false, kIdleOrder, false},         // ... with nowhere to deliver: nothing
      {5, 0, 286, true, kReturnCargoOrder, true},   // food, told to ore: drops the food
      {0, 5, 33, true, kReturnCargoOrder, true},    // ore, told to food: drops the ore
      {0, 5, 286, false, kMineOrder, false},        // ore to ore: the nearest supply object
      {0, 5, 286, false, kReturnCargoOrder, false}, // ... none at all: pick it up
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(n++);
    g_eco = EconomyWorld{};
    AddObject(kSack, k.cargo, P(110, 100), 5.0f);
    // The drop-off used here is a building without a linked object. When it is left out, the hook
    // answers kNone, which is the case of nowhere to deliver.
    if (k.dropOffs) {
      AddBuilding(kFarm, P(100, 150));
      g_eco.harvestDropOff = kFarm;
    }
    if (k.order == kMineOrder) g_eco.supplyObject = kDeposit;
    Unit* u = Worker();
    // An idle order goes in first, so that a refused return-cargo order shows up as idle still at
    // the front.
    UnitOrderPool::IssueIdle(u);
    u->carriedHarvest = k.food;
    u->carriedSupplies = k.ore;
    UnitOrderPool::IssueReturnCargo(u, kSack, 0, 0, 1, 0);
    ASSERT_NE(Front(u), nullptr);
    EXPECT_EQ(Front(u)->type, k.order);
    EXPECT_EQ(g_eco.piles.size(), k.drops ? 1u : 0u);
    UnitManager::DestroyUnit(u);
  }
}

TEST_F(EconomyOrderTest, ALoadReachedIsHandedToTheGatheringOrder) {
  for (int32_t cargo : {33, 286}) {
    SCOPED_TRACE(cargo);
    g_eco = EconomyWorld{};
    AddObject(kSack, cargo, P(110, 100), 5.0f);
    AddBuilding(kFarm, P(100, 150));
    g_eco.harvestDropOff = kFarm;
    // The deposit is never added to the world. The test only checks that its handle is passed on
    // to the mining order, and does not process that order.
    g_eco.supplyObject = kDeposit;
    Unit* u = Worker();
    UnitOrderPool::IssueReturnCargo(u, kSack, 0, 0, 1, 0);
    Run(u);
    ASSERT_EQ(SuborderTypes(u), std::vector<int32_t>{kMoveToLocation});
    Arrive(u, P(110, 100));
    Run(u);
    ASSERT_NE(Front(u), nullptr);
    if (cargo == 33) {
      ASSERT_EQ(Front(u)->type, kHarvestOrder);
      EXPECT_EQ(Front(u)->GetDataBuildingID1(), kFarm);
    } else {
      ASSERT_EQ(Front(u)->type, kMineOrder);
      EXPECT_EQ(Front(u)->GetDataObjectID1(), kDeposit);
    }
    UnitManager::DestroyUnit(u);
  }
}

// ---- PlaceWarpost ----

class WarpostTest : public EconomyOrderTest {
 protected:
  // Inside this class the name hides the site view function above; here it gives the placement
  // matrix that the order takes.
  static Z_Matrix Site(float x, float y) { return At(x, y); }
  // The builder standing at the site, the site already cleared.
  Unit* BuilderAtSite() {
    Unit* u = Builder(200, 200);
    UnitOrderPool::IssuePlaceWarpost(u, Site(200, 200), 0, 0, 1, 0);
    Front(u)->started = 1;
    return u;
  }
  // The unit is created as a worker and switched to type 50 afterwards. Each test sets the type
  // back to kWorker at its end, so the unit is destroyed as the type it was created with.
  static Unit* Builder(float x, float y) {
    Unit* u = Worker(x, y);
    // Only the warpost builder's type takes the order.
    u->typeId = kWarpostBuilder;
    return u;
  }
  static void Stock(uint32_t food, uint32_t ore, uint32_t power) {
    g_eco.stock[0] = food;
    g_eco.stock[1] = ore;
    g_eco.stock[2] = power;
  }
};

TEST_F(WarpostTest, OnlyTheWarpostBuilderTakesTheOrder) {
  Unit* worker = Worker();
  UnitOrderPool::IssuePlaceWarpost(worker, Site(200, 200), 0, 0, 1, 0);
  EXPECT_NE(Front(worker)->type, kWarpostOrder);
  Unit* builder = Builder(100, 100);
  UnitOrderPool::IssuePlaceWarpost(builder, Site(200, 200), 0, 0, 1, 0);
  EXPECT_EQ(Front(builder)->type, kWarpostOrder);
  builder->typeId = kWorker;
}

// One resource a single unit short is enough to cancel, and then nothing at all is spent: all
// three stocks have to be checked before the first payment.
TEST_F(WarpostTest, CostsEqualToTheStockArePaidAndOneMoreCancels) {
  struct Case {
    uint32_t food, ore, power;
    bool paid;
  };
  for (const Case k : {Case{100, 50, 10, true}, Case{101, 51, 11, true}, Case{99, 50, 10, false},
                       Case{100, 49, 10, false}, Case{100, 50, 9, false}}) {
    // Packs the three stocks into one number for the failure message: 99, 50 and 10 read as
    // 995010.
    SCOPED_TRACE(k.food * 10000 + k.ore * 100 + k.power);
    g_eco = EconomyWorld{};
    Stock(k.food, k.ore, k.power);
    Unit* u = BuilderAtSite();
    Run(u);
    if (k.paid) {
      ASSERT_EQ(Front(u)->type, kWarpostOrder);
      EXPECT_EQ(g_eco.spent.size(), 3u);
      EXPECT_EQ(g_eco.stock[0], k.food - 100);
      EXPECT_EQ(u->currentAnimation, 90);
    } else {
      EXPECT_NE(Front(u)->type, kWarpostOrder);
      EXPECT_TRUE(g_eco.spent.empty());
    }
    u->typeId = kWorker;
    UnitManager::DestroyUnit(u);
  }
}

// At difficulty 1 the costs become 85, 42 (from 42.5) and 8 (from 8.5); at difficulty 3 they
// become 1, 0 and 0. The refund has to be the scaled amount: giving back the full 100 food after
// paying 85 would leave 1015 instead of 1000.
TEST_F(WarpostTest, TheRefundIsExactlyWhatWasPaidOnceForHumanAndComputerPlayers) {
  struct Case {
    int32_t difficulty;
    uint32_t food, ore, power;
  };
  // Costs 100, 50 and 10: whole, 85 % and 1 %, each truncated.
  for (const Case k : {Case{-1, 100, 50, 10}, Case{1, 85, 42, 8}, Case{3, 1, 0, 0}}) {
    SCOPED_TRACE(k.difficulty);
    g_eco = EconomyWorld{};
    g_eco.difficulty = k.difficulty;
    Stock(1000, 1000, 1000);
    Unit* u = BuilderAtSite();
    Run(u);
    EXPECT_EQ(g_eco.stock[0], 1000u - k.food);
    EXPECT_EQ(g_eco.stock[1], 1000u - k.ore);
    EXPECT_EQ(g_eco.stock[2], 1000u - k.power);
    // Replaced before the warpost stands: the payment comes back, once.
    UnitOrderPool::IssueMove(u, 300.0f, 300.0f, 0.0f, 0, 0, 1, 0);
    // Cancelling and clearing after the replacement gives the order further chances to refund. The
    // stock must still read exactly 1000, so the payment has to be forgotten once it is returned.
    u->orderController.CancelAllSuborders();
    u->orderController.Clear();
    EXPECT_EQ(g_eco.stock[0], 1000u);
    EXPECT_EQ(g_eco.stock[1], 1000u);
    EXPECT_EQ(g_eco.stock[2], 1000u);
    // A refund is not income, so unlike a delivery it is added with the counted flag off.
    for (bool counted : g_eco.addedCounted) EXPECT_FALSE(counted);
    u->typeId = kWorker;
    UnitManager::DestroyUnit(u);
  }
}

TEST_F(WarpostTest, WithTheCostsSwitchOffTheWarpostIsNeitherPaidNorRefunded) {
  // Too little food and ore for the warpost, so the order could not go on if the costs were still
  // being checked.
  Stock(10, 10, 10);
  Economy::Get().costsOn = [] { return false; };
  Unit* u = BuilderAtSite();
  Run(u);
  EXPECT_EQ(Front(u)->type, kWarpostOrder) << "costs above the stock do not cancel";
  EXPECT_EQ(u->currentAnimation, 90);
  UnitOrderPool::IssueMove(u, 300.0f, 300.0f, 0.0f, 0, 0, 1, 0);
  u->orderController.CancelAllSuborders();
  u->orderController.Clear();
  Economy::Get().costsOn = nullptr;
  EXPECT_TRUE(g_eco.spent.empty());
  EXPECT_TRUE(g_eco.added.empty());
  u->typeId = kWorker;
  UnitManager::DestroyUnit(u);
}

TEST_F(WarpostTest, NoRefundOnceTheWarpostStands) {
  Stock(1000, 1000, 1000);
  Unit* u = BuilderAtSite();
  Run(u);
  ASSERT_EQ(u->currentAnimation, 90);
  // With the warpost found at the site and the animation over, the order finishes. Its payment is
  // now used up, and ending the order must not bring it back.
  g_eco.warpostStands = true;
  g_world.animationEnded = true;
  Run(u);
  EXPECT_NE(Front(u)->type, kWarpostOrder);
  EXPECT_TRUE(g_eco.added.empty());
  u->typeId = kWorker;
}

TEST_F(WarpostTest, AWaitingBuildingAnimationIsNotPaidTwice) {
  Stock(1000, 1000, 1000);
  Unit* u = BuilderAtSite();
  // Another animation holds the lock: the building animation waits.
  u->currentAnimation = 2;
  u->orderController.animationLocked = 1;
  // The order comes back to the same point three times without getting its animation. It must
  // remember that it has paid: three entries in spent are one per resource, where paying every
  // time would give nine.
  for (int i = 0; i < 3; ++i) Run(u);
  EXPECT_NE(u->currentAnimation, 90);
  EXPECT_EQ(g_eco.spent.size(), 3u);
  EXPECT_EQ(g_eco.stock[0], 900u);
  u->typeId = kWorker;
}

TEST_F(WarpostTest, ARepeatAtTheSameSiteDoesNotClearItAgainNorPayAgain) {
  Stock(1000, 1000, 1000);
  // Clearing a site finds the units in the way through the spatial index, which has to be sized
  // before anything is put into it.
  ASSERT_TRUE(SpatialIndexes::SizeForMap(1024.0f, 1024.0f));
  Unit* other = Worker(201, 201);
  other->footprintHalfExtents = Z_Vector{0.5f, 0.5f, 0.5f, 1.0f};
  ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kUnits);
  // The unit may already have an entry. In that case it is updated, so that its new extents count
  // without a second entry.
  if (other->spatialIndexEntry == SceneObject::kNoIndexEntry) index.Insert(*other, object_handle::SlotOf(other->GetHandle()));
  else index.Update(*other);
  Unit* u = Builder(200, 200);
  UnitOrderPool::IssuePlaceWarpost(u, Site(200, 200), 0, 0, 1, 0);
  Run(u);
  ASSERT_EQ(SuborderTypes(other), std::vector<int32_t>{kMoveToPosition});
  // The bystander's walk is thrown away but it stays where it is, still on the site. A second
  // clearing would therefore give it a new walk, and the later check for no suborders would catch
  // that.
  other->orderController.DiscardSuborders();
  Run(u);
  ASSERT_EQ(g_eco.spent.size(), 3u);
  g_world.now += 500;
  // A difference of 0.005 in x still counts as the same site. The repeated order replaces the
  // first, yet takes over its cleared and paid state, so there is neither a refund nor a new
  // payment.
  Z_Matrix again = Site(200.005f, 200.0f);
  UnitOrderPool::IssuePlaceWarpost(u, again, 0, 0, 1, 0);
  ASSERT_EQ(Front(u)->type, kWarpostOrder);
  Run(u);
  EXPECT_TRUE(SuborderTypes(other).empty());
  EXPECT_EQ(g_eco.spent.size(), 3u);
  EXPECT_TRUE(g_eco.added.empty());
  u->typeId = kWorker;
  // The unit leaves the index while the index still exists; FreeAll comes after it.
  index.Remove(*other);
  SpatialIndexes::FreeAll();
}

}  // namespace
