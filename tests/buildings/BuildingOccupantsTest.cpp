// Buildings and the units that work with them: work slots around the
// footprint.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/VisualBuildingManager.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "foundation/Z_Quaternion.h"
#include "scene/HandleLookups.h"
#include "scene/SpatialIndexes.h"
#include "tests/buildings/BuildingFixture.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "foundation/Z_Matrix.h"
#include "units/UnitManager.h"
#include "units/UnitViewServices.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"

namespace {

// Exercises work slots, garrisons, gatherers inside a mine and rally points through two fixtures
// that differ in where their units come from. Both fill an in-memory database, load it, point the
// game parameters at its record and only then set up players and managers, because those later
// steps work on loaded records. The engine's surroundings (clock, terrain, free spots, deposits,
// sounds) are replaced by small functions put into the service tables. In the second half these
// functions read and write file-level globals, so a test steers the building by setting a global
// and checks it by reading another.
constexpr int32_t kHall = 0, kShed = 1, kPit = 2, kFour = 3;

// Types without models, so the footprint is the square of the bounding
// radius (4): a hall asking for 20 work slots, a shed with none, a pit with a
// broken negative count and a type with four.
class Occupants : public testing::Test {
 protected:
  // The steps depend on each other: the tables are read first, then the parameters record is
  // looked up in them, then the players are made, and the unit pool is registered last, before the
  // tests take any handles.
  void SetUp() override {
    kit::KitDatabase db;
    db.Add<19>();
    db.Add<31>();
    // The position in this list is the type index the constants name: 20 slots for kHall (0), none
    // for kShed (1), -3 for kPit (2), 4 for kFour (3). Reordering the list without the constants
    // would swap the types.
    for (int32_t slots : {20, 0, -3, 4}) {
      auto& b = db.Add<25>();
      b.side = 0;
      b.baseMaxHitPoints = 1000;
      b.sightRadius = 10.0f;
      b.boundingRadius = 4.0f;
      b.workSlotCount = slots;
      // Index 0 is a real type here, the hall, so a missing upgrade link has to be written as -1.
      b.upgradesTo = b.upgradedFrom = -1;
      buildfix::ClearEffectIds(b);
    }
    for (int table : {19, 25, 31}) {
      // The bytes are held in a local because ReadTable gets a bare pointer and a size, and the
      // buffer has to outlive the call.
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < 2; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
    // A height of 7 differs from the z of 0 that Make passes, so a slot position that reports 7
    // can only have asked the terrain.
    BuildingServices::Installed().terrainHeight = [](float, float) { return 7.0f; };
    ASSERT_TRUE(BuildingManager::Init());
    // The fixture's own array serves as the unit pool: a handle resolves to an element of it, and
    // InitHandle below ties each element to its slot number. The registration must be undone
    // before the array goes, which TearDown does.
    ASSERT_TRUE(RegisterHandlePoolArray(object_handle::kUnit, units, kUnits));
    for (uint32_t i = 0; i < kUnits; ++i) units[i].InitHandle(i, object_handle::kUnit);
  }
  // The manager shuts down while the pool and the services still exist, and the parameter pointers
  // are nulled before the database they were looked up in is cleared.
  void TearDown() override {
    BuildingManager::Shutdown();
    UnregisterHandlePool(object_handle::kUnit);
    BuildingServices::Clear();
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = nullptr;
    GameParameters::current = nullptr;
    Database::Instance().Clear();
  }

  // Each building stands at (10, 20), so world slot positions are that point plus the turned local
  // offset. The last argument creates it finished; the rally test passes false there to get a
  // foundation.
  static Building* Make(int32_t type, const Z_Quaternion& turn = Z_Quaternion()) {
    return BuildingManager::CreateBuilding(type, 0, Z_Vector{10.0f, 20.0f, 0.0f, 1.0f}, turn, true);
  }
  // Activating gives the slot a fresh handle, so calling this twice for one index makes handles
  // taken after the first call stale, just as Reuse does.
  Unit& Live(uint32_t i, int32_t owner = 0) {
    units[i].ActivateHandle();
    units[i].SetOwner(owner);
    return units[i];
  }
  // The unit in slot i dies and the slot is handed to another unit.
  void Reuse(uint32_t i) { units[i].ActivateHandle(); }

  // The highest index a test uses is 5, from Live(2 + 3).
  static constexpr uint32_t kUnits = 20;
  Unit units[kUnits];
};

// The type asks for 20 slots but gets the maximum of 16, and the full circle is divided by that
// capped count: 360 / 16 = 22.5 degrees between neighbours.
TEST_F(Occupants, TwentySlotsGiveSixteenOnTheFootprintEdgeFromTheLocalMinusY) {
  Building* b = Make(kHall);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetWorkSlotCount(), 16);
  // Slot i lies at 22.5 x i degrees, turned counter-clockwise from (0, -1).
  const struct {
    int32_t slot;
    float x, y;
  } cases[] = {{0, 0.0f, -4.0f}, {4, 4.0f, 0.0f}, {8, 0.0f, 4.0f}, {12, -4.0f, 0.0f}, {2, 4.0f, -4.0f}, {14, -4.0f, -4.0f}};
  // Slot 2 shows that the offsets follow the square and not a circle: at 45 degrees a circle of
  // radius 4 would give about (2.83, -2.83), while the square's edge in that direction is its
  // corner (4, -4).
  for (const auto& c : cases) {
    Z_Vector at;
    ASSERT_TRUE(b->GetWorkSlotOffset(c.slot, at)) << c.slot;
    EXPECT_NEAR(at.x, c.x, 1e-3f) << c.slot;
    EXPECT_NEAR(at.y, c.y, 1e-3f) << c.slot;
  }
  // In the world: turned with the building, moved to it, on the terrain.
  Z_Quaternion quarter;
  Z_Quaternion::FromAxisAngleDegrees(0.0f, 0.0f, 1.0f, quarter, 90.0f);
  Building* turned = Make(kHall, quarter);
  Z_Vector world;
  ASSERT_TRUE(turned->GetWorkSlotPosition(0, world));
  // The expected offset is slot 0's local one turned by the same quaternion, so the check holds
  // whichever way a positive angle turns.
  Z_Vector expect{0.0f, -4.0f, 0.0f, 0.0f};
  Z_Quaternion::RotateVector(quarter, expect);
  EXPECT_NEAR(world.x, 10.0f + expect.x, 1e-3f);
  EXPECT_NEAR(world.y, 20.0f + expect.y, 1e-3f);
  // Exact equality is fine here because the height comes straight from the terrain function
  // without arithmetic on it.
  EXPECT_EQ(world.z, 7.0f);
}

// A building without slots counts as fully occupied, so a caller that asks for room before sending
// a worker gets the right answer without checking the count first.
TEST_F(Occupants, NoCountOrABrokenOneLaysOutNoSlotsAndIndicesOutsideTheCountAnswerNothing) {
  for (int32_t type : {kShed, kPit}) {
    Building* b = Make(type);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWorkSlotCount(), 0) << type;
    EXPECT_TRUE(b->AreAllWorkSlotsOccupied()) << type;
    int32_t index = 0;
    float distance = 0.0f;
    EXPECT_FALSE(b->FindNearestWorkSlot(Z_Vector{0, 0, 0, 1}, false, index, distance));
    // A failed search still writes the index: the starting 0 is overwritten by 16, one past the
    // highest possible slot, so callers must go by the returned bool.
    EXPECT_EQ(index, 16);
  }
  Building* four = Make(kFour);
  Z_Vector at;
  // The three indices cover below the range, the first one past this type's count of 4 although it
  // is under the maximum of 16, and the maximum itself.
  for (int32_t i : {-1, 4, 16}) {
    EXPECT_FALSE(four->GetWorkSlotPosition(i, at)) << i;
    EXPECT_FALSE(four->SetWorkSlotOccupant(i, &Live(0))) << i;
    EXPECT_EQ(four->GetWorkSlotOccupant(i), nullptr) << i;
  }
}

// The search compares squared planar distances in slot order and reports the winner's squared
// distance, so a caller has to compare it with a squared range.
TEST_F(Occupants, TheNearestSlotSkipsOccupiedOnesWhenAskedAndFullSlotsGiveIndexSixteen) {
  Building* b = Make(kFour);  // slots at (10, 16), (14, 20), (10, 24), (6, 20)
  int32_t index = -1;
  float distance = 0.0f;
  // From (13, 21) to slot 1 at (14, 20) the distance is 1 + 1 = 2; counting the height of 50 would
  // add 2500.
  ASSERT_TRUE(b->FindNearestWorkSlot(Z_Vector{13.0f, 21.0f, 50.0f, 1.0f}, true, index, distance));
  EXPECT_EQ(index, 1);
  EXPECT_NEAR(distance, 2.0f, 1e-4f);  // planar and squared: height ignored
  // From the centre all four are as near: the first wins.
  ASSERT_TRUE(b->FindNearestWorkSlot(Z_Vector{10.0f, 20.0f, 0.0f, 1.0f}, true, index, distance));
  EXPECT_EQ(index, 0);

  ASSERT_TRUE(b->SetWorkSlotOccupant(1, &Live(1)));
  // With slot 1 taken the squared distances left are 34 for slot 0, 18 for slot 2 and 50 for slot
  // 3, so the search has to move on to another slot instead of failing.
  ASSERT_TRUE(b->FindNearestWorkSlot(Z_Vector{13.0f, 21.0f, 0.0f, 1.0f}, true, index, distance));
  EXPECT_NE(index, 1);
  // With the flag off, occupancy is ignored and the taken slot 1 is again the answer.
  ASSERT_TRUE(b->FindNearestWorkSlot(Z_Vector{13.0f, 21.0f, 0.0f, 1.0f}, false, index, distance));
  EXPECT_EQ(index, 1);

  // Slots 0, 2 and 3 get units 2, 4 and 5. Together with unit 1 in slot 1 each slot has a
  // different live occupant, which is what makes the building full.
  for (int32_t i : {0, 2, 3}) b->SetWorkSlotOccupant(i, &Live(2 + uint32_t(i)));
  EXPECT_TRUE(b->AreAllWorkSlotsOccupied());
  EXPECT_FALSE(b->FindNearestWorkSlot(Z_Vector{13.0f, 21.0f, 0.0f, 1.0f}, true, index, distance));
  EXPECT_EQ(index, 16);
}

TEST_F(Occupants, SlotOccupantsAreKeptByHandleSoADeadUnitsSlotIsFreeAndNeverItsSuccessors) {
  Building* b = Make(kFour);
  Unit& a = Live(0);
  Unit& c = Live(1);
  // One unit may hold several slots. The lookup by unit then returns the lowest, and the release
  // has to go through all of them instead of stopping at the first.
  b->SetWorkSlotOccupant(2, &a);
  b->SetWorkSlotOccupant(3, &a);
  b->SetWorkSlotOccupant(0, &c);
  EXPECT_EQ(b->FindWorkSlotOfUnit(&a), 2);
  // Slot 1 is still empty at this point, so the -1 also shows that a null unit is not matched with
  // an empty slot.
  EXPECT_EQ(b->FindWorkSlotOfUnit(nullptr), -1);
  b->ReleaseWorkSlotOfUnit(&a);  // every slot it held
  EXPECT_FALSE(b->IsWorkSlotOccupied(2));
  EXPECT_FALSE(b->IsWorkSlotOccupied(3));
  EXPECT_EQ(b->FindWorkSlotOfUnit(&a), -1);

  Reuse(1);  // c died; its pool slot now holds a newcomer
  EXPECT_FALSE(b->IsWorkSlotOccupied(0));
  EXPECT_EQ(b->GetWorkSlotOccupant(0), nullptr);
  // The address is the same as c's, but the stored handle belongs to the earlier activation. A
  // comparison by pointer would wrongly find slot 0 here.
  EXPECT_EQ(b->FindWorkSlotOfUnit(&units[1]), -1);
}

// ---- garrisons, gatherers inside and rally points, with real units ----

constexpr int32_t kTower = 0, kMine = 1, kFarm = 2;
// These are the positions of the unit records in the order SetUp adds them.
constexpr int32_t kSoldier = 0, kMiner = 1, kCow = 2;
// The numbers are what GetFrontOrderType reports for the order at the head of a unit's queue.
constexpr int32_t kOrderIdle = 0, kOrderGuard = 2, kOrderMove = 4, kOrderGarrison = 11, kOrderConstruct = 12,
                  kOrderHarvest = 13, kOrderMine = 14;
// Two different ids, so that the list of played sounds tells the low warning from the exhaustion
// one.
constexpr int32_t kOreLow = 30, kOreGone = 40;

// The one clock for units and buildings. It is a global because the service functions capture
// nothing.
uint32_t g_time = 0;
// The answer of the free-spot search; false stands for a place where a released or arriving unit
// cannot be put.
bool g_spotFree = true;
// What any deposit reports: its kind, the two numbers whose quotient gives the length of a stay,
// and the amount it still contains. Taking a load does not change it, since the write-back only
// goes into g_contained.
BuildingServices::GatherSource g_source;
std::vector<float> g_contained;
// Narrations and interface sounds share this list, so a test that checks its size counts both.
std::vector<int32_t> g_told;

// A tower with a garrison of two and a rally flag, a mine and a farm;
// soldiers, miners (ore and food loads of 10) and cows that may not garrison.
class WithUnits : public testing::Test {
 protected:
  // Tables, parameters, players, then services and managers. The globals are reset as well because
  // they outlive a single test.
  void SetUp() override {
    kit::KitDatabase db;
    auto& side = db.Add<19>();
    side.oreSupplyLowNarration = DatabaseValue::FromInt(kOreLow);
    side.oreSupplyExhaustedNarration = DatabaseValue::FromInt(kOreGone);
    side.foodSupplyLowNarration = side.foodSupplyExhaustedNarration = DatabaseValue::FromInt(-1);
    auto& g = db.Add<31>();
    g.oreLowSupplyThreshold = 5.0f;
    struct TypeDesc {
      int32_t garrison, capacity, rally, mine, harvest;
    };
    // The rows are in the order of kTower, kMine and kFarm. Only the tower row has a garrison
    // (capacity 2) and rally points.
    for (const TypeDesc& t : {TypeDesc{1, 2, 1, 0, 0}, TypeDesc{0, 0, 0, 1, 0}, TypeDesc{0, 0, 0, 0, 1}}) {
      auto& b = db.Add<25>();
      b.baseMaxHitPoints = 1000;
      b.boundingRadius = 4.0f;
      b.garrisonFlag = t.garrison;
      b.garrisonCapacity = t.capacity;
      b.rallyPointFlag = t.rally;
      b.mineFlag = t.mine;
      b.harvestFlag = t.harvest;
      b.upgradesTo = b.upgradedFrom = -1;
      buildfix::ClearEffectIds(b);
    }
    for (int32_t kind : {kSoldier, kMiner, kCow}) {
      auto& u = db.Add<24>();
      u.maxHealth = 100;
      u.garrisonFlag = kind == kCow ? 0 : 1;
      u.workerFlag = kind == kMiner ? 1 : 0;
      u.oreLoad = u.foodLoad = 10.0f;
      u.specialSlotKind = -1;
      u.battleGear0 = u.battleGear1 = u.battleGear2 = u.battleGear3 = u.innateGear = -1;
    }
    for (int table : {19, 24, 25, 31}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < 2; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 0);
    // Player 0 is the local one, so sounds meant for a building's owner are heard for the
    // buildings Make creates by default.
    PlayerManager::SetLocalPlayerIndex(0);
    g_time = 0;
    g_spotFree = true;
    g_source = BuildingServices::GatherSource{};
    g_contained.clear();
    g_told.clear();
    UnitServices::Get().gameTime = [] { return g_time; };
    BuildingServices& s = BuildingServices::Installed();
    s.now = [] { return g_time; };
    // The spot lies 3 units along x from the centre asked about. It is written even when the
    // answer is false, so only the return value tells whether it may be used.
    s.findFreeSpot = [](const Unit&, const Z_Vector& c, float, float, Z_Vector& out) {
      out = Z_Vector{c.x + 3.0f, c.y, c.z, 1.0f};
      return g_spotFree;
    };
    // Succeeds for any handle, which is why the tests can link a mine to the number 77 without an
    // object behind it.
    s.gatherSource = [](ObjectHandle, BuildingServices::GatherSource& out) {
      out = g_source;
      return true;
    };
    s.setContainedResource = [](ObjectHandle, float amount) { g_contained.push_back(amount); };
    s.playNarration = [](int32_t n) { g_told.push_back(n); };
    s.playInterfaceSound = [](int32_t n) { g_told.push_back(n); };
    ASSERT_TRUE(BuildingManager::Create());
    ASSERT_TRUE(UnitManager::Init());
    ASSERT_TRUE(UnitOrderPool::Create());
    // A mine is worked through the object linked to it.
    UnitOrderServices::Get().buildingSupplyObject = [](uint32_t building, uint32_t& object) {
      // A building that is gone and one without a linked object both end in kNone, and the answer
      // is then false.
      const Building* b = GetBuildingByHandle(building);
      object = b ? b->GetLinkedObject() : object_handle::kNone;
      return object != object_handle::kNone;
    };
  }
  // Buildings go before units and units before the order pool; the service tables are reset only
  // after that, so the managers still have them while they shut down.
  void TearDown() override {
    BuildingManager::Destroy();
    UnitManager::Shutdown();
    UnitOrderPool::Destroy();
    UnitOrderServices::Reset();
    SpatialIndexes::FreeAll();
    UnitServices::Reset();
    BuildingServices::Clear();
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = nullptr;
    GameParameters::current = nullptr;
    Database::Instance().Clear();
  }

  // Without a model the footprint has to be set by hand. UpdateSpatialIndex must follow, or
  // searches by position would still work with the old extents.
  static Building* Make(int32_t type, int32_t owner = 0, float x = 50.0f, float y = 50.0f) {
    Building* b = BuildingManager::CreateBuilding(type, owner, Z_Vector{x, y, 0.0f, 1.0f}, Z_Quaternion(), true);
    if (b) {
      b->footprintHalfExtents = Z_Vector{4.0f, 4.0f, 4.0f, 1.0f};
      b->UpdateSpatialIndex();
    }
    return b;
  }
  static Unit* Spawn(int32_t type, int32_t owner = 0, float x = 10.0f, float y = 10.0f) {
    return UnitManager::CreateUnit(Z_Matrix(Z_Vector{x, y, 0, 1}), owner, type, 1.0f, UnitManager::kAnySlot, false,
                                   false);
  }
  static int32_t Front(const Unit* u) { return u->orderController.GetFrontOrderType(); }
};

// Refusals and admissions are checked in a fixed order, because the tower is full after a and b
// and the later checks rely on that.
TEST_F(WithUnits, AGarrisonTakesItsOwnersGarrisonableUnitsUpToItsCapacity) {
  Building* tower = Make(kTower);
  Unit* a = Spawn(kSoldier);
  Unit* b = Spawn(kSoldier);
  Unit* c = Spawn(kSoldier);
  Unit* enemy = Spawn(kSoldier, 1);
  Unit* cow = Spawn(kCow);
  ASSERT_TRUE(a && b && c && enemy && cow);
  EXPECT_FALSE(tower->CanGarrisonUnit(enemy));
  EXPECT_FALSE(tower->CanGarrisonUnit(cow));
  ASSERT_TRUE(tower->GarrisonUnit(a));
  EXPECT_TRUE(UnitManager::IsInLimbo(a));
  EXPECT_EQ(a->limboReason, 1);
  EXPECT_EQ(a->garrisonBuilding, tower->GetHandle());
  ASSERT_TRUE(tower->GarrisonUnit(b));
  EXPECT_FALSE(tower->GarrisonUnit(c)) << "full";
  EXPECT_EQ(tower->GetGarrisonedUnitAt(1), b);
  // Index 2 is the first past the two units inside, and UngarrisonAt below refuses the same index.
  for (int32_t n : {-1, 2, 7}) EXPECT_EQ(tower->GetGarrisonedUnitAt(n), nullptr) << n;
  EXPECT_FALSE(tower->UngarrisonAt(2));
  // The battle gear's byte lets a unit into any garrison, but never twice.
  enemy->enterAnyGarrison = 1;
  EXPECT_TRUE(tower->CanGarrisonUnit(enemy));
  // The tower already holds its two units, so this entry gets past the capacity as well as the
  // foreign owner.
  ASSERT_TRUE(tower->GarrisonUnit(enemy));
  EXPECT_FALSE(tower->CanGarrisonUnit(enemy)) << "already inside";
  Building* mine = Make(kMine, 0, 80.0f, 80.0f);
  EXPECT_FALSE(mine->CanGarrisonUnit(c)) << "no garrison flag";
}

// A unit that went into the garrison is out of the live list: each frame of
// its fade it is handed to the units' deferred pass, which brings it up to
// the render time; once faded out it is not.
TEST_F(WithUnits, AGarrisonedUnitIsDrawnWhileItFadesAndNotAfter) {
  // Static, because the probe function captures nothing. It counts how often the watched unit is
  // asked whether it is selected, which stands for one pass of the unit through the drawing code.
  static const Unit* s_watched;
  static int s_updated;
  UnitViewServices::Get().isSelected = [](const Unit& u) {
    s_updated += &u == s_watched ? 1 : 0;
    return false;
  };
  Building* tower = Make(kTower);
  Unit* a = Spawn(kSoldier);
  s_watched = a;
  s_updated = 0;
  g_time = 100;
  ASSERT_TRUE(tower->GarrisonUnit(a));
  UnitManager::ResetDrawLists();
  // The unit entered at 100 and fades for 1000 ms, so 1099 is the last time it is handed on and
  // 1100 the first time it is not.
  for (uint32_t t : {100u, 600u, 1099u, 1100u, 1500u}) {
    const int before = s_updated;
    BuildingManager::FrameUpdate(t);
    UnitManager::DrawDeferredUnits(t);
    EXPECT_EQ(s_updated - before, t < 1100u ? 1 : 0) << t;
  }
  // The alpha stays at the value of the last drawn frame: 1099 - 100 = 999 ms, which leaves about
  // 0.001.
  EXPECT_FLOAT_EQ(a->tintAlpha, 1.0f - 999 * 0.001f);
  // Frames change nothing the game's digest holds: the tick hides the unit
  // once its fade is over, at the same tick on every machine.
  EXPECT_EQ(a->visible, 1);
  tower->Update(1099);
  EXPECT_EQ(a->visible, 1);
  g_time = 1100;
  tower->Update(1100);
  EXPECT_EQ(a->visible, 0);
  EXPECT_EQ(a->hiddenSince, 1100u);
  // TearDown does not reset the view services, so the probe is removed here before another test
  // runs.
  UnitViewServices::Reset();
}

TEST_F(WithUnits, ReleasedUnitsWalkToAFreeSpotOrIdleAndAFallingTowerLetsAllOut) {
  Building* tower = Make(kTower);
  Unit* a = Spawn(kSoldier);
  Unit* b = Spawn(kSoldier);
  tower->GarrisonUnit(a);
  tower->GarrisonUnit(b);
  // With a free spot the unit leaves limbo, loses its link to the tower and gets a move order; the
  // second half of the test takes the spot away.
  ASSERT_TRUE(tower->UngarrisonUnit(a));
  EXPECT_FALSE(UnitManager::IsInLimbo(a));
  EXPECT_EQ(a->garrisonBuilding, object_handle::kNone);
  EXPECT_EQ(Front(a), kOrderMove);
  g_spotFree = false;
  tower->GarrisonUnit(a);
  // Both units are inside again. Without a free spot they must still come out, and b, which never
  // had a move order, is left idle.
  tower->Kill();
  EXPECT_EQ(tower->GarrisonCount(), 0u);
  EXPECT_FALSE(UnitManager::IsInLimbo(a));
  EXPECT_FALSE(UnitManager::IsInLimbo(b));
  EXPECT_EQ(Front(b), kOrderIdle);
}

TEST_F(WithUnits, AGarrisonedUnitThatDiesIsDroppedNotFollowedIntoItsSlot) {
  Building* tower = Make(kTower);
  Unit* a = Spawn(kSoldier);
  tower->GarrisonUnit(a);
  // The slot number is the part of the handle under kSlotMask. Passing it to CreateUnit below
  // forces the new soldier into the same storage.
  const int32_t slot = int32_t(a->SceneObject::GetHandle() & object_handle::kSlotMask);
  // The unit is taken out of limbo and destroyed behind the tower's back, so the garrison list
  // still holds the old handle when the successor appears. Count and lookup must both see that
  // this handle is stale.
  UnitManager::RestoreUnitFromLimbo(a);
  UnitManager::DestroyUnit(a);
  Unit* successor = UnitManager::CreateUnit(Z_Matrix(Z_Vector{5, 5, 0, 1}), 0, kSoldier, 1.0f, slot, false, false);
  ASSERT_EQ(successor, a) << "the slot is reused";
  EXPECT_EQ(tower->GarrisonCount(), 0u);
  EXPECT_EQ(tower->FindGarrisonIndex(successor), -1);
}

TEST_F(WithUnits, AMinerStaysTheWholeSecondsOfCapacityOverRate) {
  Building* mine = Make(kMine);
  mine->SetLinkedObject(77);
  // The stay is 10 / 4 = 2.5 seconds, cut to 2. Entering at 1000 the miner is due at 3000 and
  // leaves once that time has been passed, at 3001.
  g_source = BuildingServices::GatherSource{0, 10.0f, 4.0f, 100.0f};
  Unit* miner = Spawn(kMiner);
  // The mining order has to be at the front before the miner goes in, since a gatherer without the
  // matching order is sent out empty-handed.
  UnitOrderPool::IssueMineSuppliesFromBuilding(miner, mine, 0, 0, 1, 0);
  ASSERT_EQ(Front(miner), kOrderMine);
  g_time = 1000;
  ASSERT_TRUE(mine->AddInsideUnit(miner));
  mine->UpdateInsideUnits(3000);
  EXPECT_TRUE(mine->HasInsideUnit(miner)) << "trunc(2.5) = 2 s";
  mine->UpdateInsideUnits(3001);
  EXPECT_FALSE(mine->HasInsideUnit(miner));
  EXPECT_FALSE(UnitManager::IsInLimbo(miner));
  EXPECT_EQ(miner->carriedSupplies, 10.0f);
  // The load of 10 leaves 100 - 10 = 90 in the deposit, far above the threshold of 5, so no
  // narration follows.
  EXPECT_EQ(g_contained, std::vector<float>{90.0f});
  EXPECT_TRUE(g_told.empty());
}

// A computer player's difficulty scales what its workers take from the
// deposit; each still carries out a whole load.
TEST_F(WithUnits, AComputerPlayersMinerCarriesAWholeLoadAndTheDepositLosesTheScaledShare) {
  static float factor;
  BuildingServices::Installed().scaleResourceDrain = [](int32_t, float amount) { return amount * factor; };
  // The scaling is meant for computer players, so player 0 is turned into one.
  PlayerManager::GetPlayer(0)->computer = 1;
  Building* mine = Make(kMine);
  mine->SetLinkedObject(77);
  for (float f : {0.01f, 0.5f, 1.15f}) {
    factor = f;
    g_contained.clear();
    g_source = BuildingServices::GatherSource{0, 10.0f, 4.0f, 100.0f};
    Unit* miner = Spawn(kMiner);
    UnitOrderPool::IssueMineSuppliesFromBuilding(miner, mine, 0, 0, 1, 0);
    g_time = 1000;
    ASSERT_TRUE(mine->AddInsideUnit(miner));
    mine->UpdateInsideUnits(3001);
    ASSERT_FALSE(mine->HasInsideUnit(miner)) << f;
    EXPECT_EQ(miner->carriedSupplies, 10.0f) << f;
    // For the three factors the deposit is left with about 99.9, 95 and 88.5, while the load stays
    // 10. The expected value uses the same float arithmetic so that exact comparison works.
    EXPECT_EQ(g_contained, std::vector<float>{100.0f - 10.0f * f}) << f;
    UnitManager::DestroyUnit(miner);
  }
}

TEST_F(WithUnits, TheLastOfADepositNarratesItsExhaustionOnly) {
  Building* mine = Make(kMine);
  mine->SetLinkedObject(77);
  // The deposit holds 3, less than a load of 10, so the miner leaves with 3 and the deposit is
  // written back as 0, never negative.
  g_source = BuildingServices::GatherSource{0, 1.0f, 1.0f, 3.0f};
  Unit* miner = Spawn(kMiner);
  UnitOrderPool::IssueMineSuppliesFromBuilding(miner, mine, 0, 0, 1, 0);
  mine->AddInsideUnit(miner);
  mine->UpdateInsideUnits(5000);
  EXPECT_EQ(miner->carriedSupplies, 3.0f);
  EXPECT_EQ(g_contained, std::vector<float>{0.0f});
  EXPECT_EQ(g_told, std::vector<int32_t>{kOreGone});
  // From above the threshold to at or below it: the low-supply narration.
  g_told.clear();
  // 12 lies above the threshold of 5, and what the miner takes brings the deposit to 5 or lower
  // without emptying it, so only the low warning plays.
  g_source.contained = 12.0f;
  mine->AddInsideUnit(miner);
  mine->UpdateInsideUnits(9000);
  EXPECT_EQ(g_told, std::vector<int32_t>{kOreLow});
}

TEST_F(WithUnits, GatherersWithoutARateOrTheRightOrderLeaveAtOnceEmptyHanded) {
  Building* mine = Make(kMine);
  mine->SetLinkedObject(77);
  Unit* miner = Spawn(kMiner);
  UnitOrderPool::IssueMineSuppliesFromBuilding(miner, mine, 0, 0, 1, 0);
  const struct {
    int32_t kind;
    float rate;
  } cases[] = {{0, 0.0f}, {0, -2.0f}, {1, 4.0f}};  // no rate, a negative one, a food source for a miner
  // The same miner goes in again for each case. An update at time 0, the moment of entry, already
  // puts it out, so these cases never start a stay.
  for (const auto& c : cases) {
    g_source = BuildingServices::GatherSource{c.kind, 10.0f, c.rate, 100.0f};
    ASSERT_TRUE(mine->AddInsideUnit(miner));
    mine->UpdateInsideUnits(0);
    EXPECT_FALSE(mine->HasInsideUnit(miner)) << c.kind << " " << c.rate;
    EXPECT_EQ(miner->carriedSupplies, 0.0f);
  }
  EXPECT_TRUE(g_contained.empty());
}

TEST_F(WithUnits, RallyPointsAppendUpToFourAndReplaceWithoutAppend) {
  Building* tower = Make(kTower);
  Building* mine = Make(kMine, 0, 80.0f, 80.0f);
  Z_Vector out;
  EXPECT_FALSE(tower->GetRallyPointPosition(0, out)) << "none yet";
  // The points have x = 0 to 4. The fifth is dropped instead of pushing out an older one, which is
  // why point 3 still reads 3 below.
  for (int i = 0; i < 5; ++i) tower->AddRallyPoint(Z_Vector{float(i), 0, 0, 1}, object_handle::kNone, 0, 0, true);
  EXPECT_EQ(tower->GetRallyPointCount(), 4);
  ASSERT_TRUE(tower->GetRallyPointPosition(3, out));
  EXPECT_EQ(out.x, 3.0f);
  EXPECT_FALSE(tower->GetRallyPointPosition(4, out));
  EXPECT_FALSE(tower->SetRallyFlagB(4, 1));
  tower->AddRallyPoint(Z_Vector{9, 9, 0, 1}, object_handle::kNone, 0, 0, false);
  EXPECT_EQ(tower->GetRallyPointCount(), 1);
  // Four accepted appends and one replacement make five sounds; the refused fifth append was
  // silent.
  EXPECT_EQ(g_told.size(), 5u) << "the local owner hears each point that was set";
  mine->AddRallyPoint(Z_Vector{9, 9, 0, 1}, object_handle::kNone, 0, 0, false);
  EXPECT_EQ(mine->GetRallyPointCount(), 0) << "no rally flag";

  // A point on a unit that has died goes at the next append.
  Unit* guide = Spawn(kSoldier);
  tower->AddRallyPoint(Z_Vector{0, 0, 0, 1}, guide->SceneObject::GetHandle(), 0, 0, true);
  tower->AddRallyPoint(Z_Vector{1, 1, 0, 1}, object_handle::kNone, 0, 0, true);
  // The list is now (9, 9), the guide and (1, 1). Point 1 reads the guide's current position, not
  // the zeros given with it.
  ASSERT_TRUE(tower->GetRallyPointPosition(1, out));
  EXPECT_EQ(out.x, guide->position.x);
  UnitManager::DestroyUnit(guide);
  // The dead guide's entry stays in the list and keeps its index, but has no position until the
  // next append clears it out.
  EXPECT_FALSE(tower->GetRallyPointPosition(1, out));
  tower->AddRallyPoint(Z_Vector{2, 2, 0, 1}, object_handle::kNone, 0, 0, true);
  EXPECT_EQ(tower->GetRallyPointCount(), 3);
  // After the clearing the list is (9, 9), (1, 1), (2, 2), so later points move down one index.
  ASSERT_TRUE(tower->GetRallyPointPosition(1, out));
  EXPECT_EQ(out.x, 1.0f);
}

// A selected building shows a gather flag at every rally point, not only the
// first; one that follows a unit stands above it; a gone unit shows none.
TEST_F(WithUnits, GatherFlagsStandAtEveryRallyPointAndAboveAFollowedUnit) {
  Building* tower = Make(kTower);
  Z_Vector at[4];
  EXPECT_EQ(VisualBuildingManager::GatherFlagPoints(*tower, at), 0u);
  Unit* guide = Spawn(kSoldier, 0, 14.0f, 12.0f);
  // The flag is raised by twice this height: 0.75 gives the 1.5 checked below.
  guide->centreHeight = 0.75f;
  tower->AddRallyPoint(Z_Vector{3, 4, 1, 1}, object_handle::kNone, 0, 0, true);
  tower->AddRallyPoint(Z_Vector{0, 0, 0, 1}, guide->SceneObject::GetHandle(), 0, 0, true);
  tower->AddRallyPoint(Z_Vector{5, 6, 2, 1}, object_handle::kNone, 0, 0, true);
  ASSERT_EQ(VisualBuildingManager::GatherFlagPoints(*tower, at), 3u);
  EXPECT_EQ(at[0].x, 3.0f);
  EXPECT_EQ(at[0].z, 1.0f);
  EXPECT_EQ(at[1].x, guide->position.x);
  EXPECT_EQ(at[1].y, guide->position.y);
  EXPECT_EQ(at[1].z, guide->position.z + 1.5f);
  EXPECT_EQ(at[2].y, 6.0f);
  UnitManager::DestroyUnit(guide);
  // The dead guide's point is skipped and the next one fills its place in the output, so an output
  // index is not a rally point index.
  ASSERT_EQ(VisualBuildingManager::GatherFlagPoints(*tower, at), 2u);
  EXPECT_EQ(at[1].x, 5.0f);
}

TEST_F(WithUnits, RallyOrdersFollowWhatStandsAtThePoint) {
  // The indexes are sized before the buildings are placed, because the order at a rally point
  // depends on finding what stands there by position.
  ASSERT_TRUE(SpatialIndexes::SizeForMap(256.0f, 256.0f));
  Building* barracks = Make(kTower, 0, 20.0f, 20.0f);
  Building* tower = Make(kTower, 0, 100.0f, 100.0f);
  Building* mine = Make(kMine, 0, 150.0f, 150.0f);
  Building* farm = Make(kFarm, 0, 200.0f, 200.0f);
  mine->SetLinkedObject(77);
  // Make creates finished buildings, so the foundation is created directly and gets its footprint
  // and index entry by hand.
  Building* site = BuildingManager::CreateBuilding(kTower, 0, Z_Vector{60, 150, 0, 1}, Z_Quaternion(), false);
  site->footprintHalfExtents = Z_Vector{4.0f, 4.0f, 4.0f, 1.0f};
  site->UpdateSpatialIndex();
  Unit* guide = Spawn(kSoldier, 0, 30.0f, 30.0f);
  const struct {
    Z_Vector at;
    ObjectHandle target;
    int32_t unitType, order;
  } cases[] = {
      {{0, 0, 0, 1}, guide->SceneObject::GetHandle(), kSoldier, kOrderGuard},
      {{100, 100, 0, 1}, object_handle::kNone, kSoldier, kOrderGarrison},
      {{60, 150, 0, 1}, object_handle::kNone, kMiner, kOrderConstruct},
      {{60, 150, 0, 1}, object_handle::kNone, kSoldier, kOrderMove},  // a foundation takes no garrison
      {{150, 150, 0, 1}, object_handle::kNone, kMiner, kOrderMine},
      {{200, 200, 0, 1}, object_handle::kNone, kMiner, kOrderHarvest},
      {{200, 200, 0, 1}, object_handle::kNone, kSoldier, kOrderMove},
      {{230, 40, 0, 1}, object_handle::kNone, kMiner, kOrderMove},
  };
  for (const auto& c : cases) {
    // Without append the new point replaces the previous case's, so it is point 0 each time.
    barracks->AddRallyPoint(c.at, c.target, 0, 0, false);
    Unit* u = Spawn(c.unitType, 0, 20.0f, 30.0f);
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(barracks->IssueRallyOrder(0, u));
    EXPECT_EQ(Front(u), c.order) << c.at.x << " " << c.unitType;
  }
  (void)tower;
  (void)mine;
  (void)farm;
  // Nowhere to stand: no order, and the point is not suitable.
  g_spotFree = false;
  barracks->AddRallyPoint(Z_Vector{230, 40, 0, 1}, object_handle::kNone, 0, 0, false);
  Unit* u = Spawn(kSoldier, 0, 20.0f, 30.0f);
  EXPECT_FALSE(barracks->IsFirstRallyPointSuitable(u));
  EXPECT_FALSE(barracks->IssueRallyOrder(0, u));
  // Only one point exists, so index 3 is refused whatever the ground is like.
  EXPECT_FALSE(barracks->IssueRallyOrder(3, u));
}

}  // namespace
