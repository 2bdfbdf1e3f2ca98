/*
 * Checks single units, from Init to Release, against a small database built in memory. SetUp
 * writes the type, weapon, technique, gear and text records, loads them, resets the services,
 * creates the order pool and gives four unit slots their handles. Make then turns a slot into a
 * unit of owner 2, and a test changes its fields or swaps a service function before reading the
 * results back. Database, order pool, services and random generators are shared, so TearDown
 * releases the units while the pool and the records still exist.
 */
#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_ModelRecords.h"
#include "scene/ObjectHandle.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SObjectVisibilityCuller.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/Unit.h"
#include "units/UnitServices.h"

namespace {

// The values are row numbers in table 24 and follow the order of the addType calls in SetUp. A new
// type needs its call at the same place, or the later names point at the wrong records.
enum Type { kSoldier, kBig, kHero, kCreature, kWorker, kEmpty, kRevealer, kSlowCreature };
// Row numbers in table 29; the third row exists but holds no record.
enum Weapon { kSword, kBow, kAbsentWeapon };
// Row numbers in table 28, in the order of the addTechnique calls. kBadFactor has a range factor
// of 0 and kBroken a sight factor that is not a number.
enum Technique { kFarSight, kBadFactor, kCloak, kBroken };

constexpr float kDegree = 0.017453292f;

class UnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase kdb;
    // Appends a record with shared defaults and returns it for changes. Each returned reference is
    // used up before the next call, so nothing depends on earlier records keeping their address.
    auto addType = [&](int32_t health, float sight, int32_t innate) -> UnitTypeRecord& {
      auto& t = kdb.Add<24>();
      t.maxHealth = health;
      t.sightRange = sight;
      t.armour = 2.0f;
      t.meleeWeapon = kSword;
      t.missileWeapon = kBow;
      t.innateGear = innate;
      t.turnRate = 10;
      // A base value of -1 makes a unit's typeValue come out as 1, which the Init test checks.
      t.baseValue = -1;
      t.revealBitA1 = t.revealBitA2 = t.revealBitB1 = t.revealBitB2 = -1;
      t.battleGear0 = t.battleGear1 = t.battleGear2 = t.battleGear3 = -1;
      t.firstLevelThreshold = 50.0f;
      return t;
    };
    // The soldier's speech text has a record, its portrait text lies past
    // the table; the big type names no speech and an absent portrait text.
    auto& soldier = addType(100, 20.0f, -1);
    soldier.speechTextId = 1;
    soldier.portraitTextId = 9;
    soldier.selectionRadius = 1.5f;
    auto& big = addType(200, 20.0f, -1);
    big.speechTextId = -1;
    big.portraitTextId = 2;
    addType(300, 30.0f, -1).heroFlag = 1;
    // This type uses innate record 0 and brings gear 7 with it, so a fresh creature already
    // carries one piece.
    auto& creature = addType(40, 10.0f, 0);
    creature.battleGear0 = 7;
    addType(60, 20.0f, -1).workerFlag = 1;
    // A maximum health of 0, for the case where a health fraction would divide by zero.
    addType(0, 20.0f, -1);
    auto& revealer = addType(100, 20.0f, -1);
    revealer.revealBitA1 = 3;
    revealer.revealBitA2 = 40;  // out of range: no bit
    revealer.revealBitB1 = 5;
    addType(40, 10.0f, 1);

    kdb.Add<27>();  // innate record 0: turns fast
    kdb.Add<27>().slowTurn = 1;

    auto& sword = kdb.Add<29>();
    sword.damage = 10.0f;
    sword.splashDamage = 4.0f;
    sword.minRange = 0.5f;
    sword.maxRange = 2.0f;
    auto& bow = kdb.Add<29>();
    bow.damage = 7.0f;
    bow.minRange = 30.0f;  // beyond its maximum
    bow.maxRange = 24.0f;
    kdb.AddAbsent<29>();

    // Neutral defaults: factors of 1 change nothing and -1 names no weapon, gear or earlier
    // technique. Each technique below then differs only in the fields it sets.
    auto addTechnique = [&]() -> TechniqueTypeRecord& {
      auto& t = kdb.Add<28>();
      t.supersededTechnique = -1;
      t.visibility = 1;
      t.sightFactor = t.rangeFactor = t.animationRate = 1.0f;
      t.meleeWeapon = t.missileWeapon = t.grantedGear = t.revokedGear = -1;
      return t;
    };
    auto& farSight = addTechnique();
    farSight.rangeFactor = 1.5f;
    farSight.sightFactor = 3.0f;
    farSight.grantedGear = 9;
    addTechnique().rangeFactor = 0.0f;
    auto& cloak = addTechnique();
    cloak.visibility = 0;
    cloak.meleeWeapon = kAbsentWeapon;
    addTechnique().sightFactor = std::nanf("");

    kdb.Add<31>().blindedSightRange = 5.0f;

    // Gear types 0..2 of kinds 3, 5 and 5; type 3 has no record.
    for (int32_t kind : {3, 5, 5}) kdb.Add<26>().gearKind = DatabaseValue::FromInt(kind);
    kdb.AddAbsent<26>();

    // Row 0 holds 11, row 1 holds 4321 and row 2 is absent. The soldier's speech id 1 therefore
    // gives 4321, its portrait id 9 lies past the end, and the big type's portrait id 2 meets the
    // absent row.
    kdb.Add<73>().value1 = DatabaseValue::FromInt(11);
    kdb.Add<73>().value1 = DatabaseValue::FromInt(4321);
    kdb.AddAbsent<73>();

    for (int table : {24, 26, 27, 28, 29, 31, 73}) {
      const std::vector<uint8_t> bytes = kdb.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    UnitServices::Reset();
    ASSERT_TRUE(UnitOrderPool::Create());
    SynchronisedRandoms::Seed(77);
    // The slots need their index and kind in the handle before the first Init.
    for (uint32_t i = 0; i < kUnits; ++i) units[i].InitHandle(i, object_handle::kUnit);
  }
  void TearDown() override {
    // This runs over all four slots, including those a test never used or released itself, so
    // Release has to accept a free slot.
    for (Unit& u : units) u.Release();
    UnitOrderPool::Destroy();
    Unit::SetModelBuilder(nullptr);
    Unit::SetModelAnimationTest(nullptr);
    Unit::SetAnimationFallbackSource(nullptr);
    Unit::ClearTechniqueBonuses();
    UnitServices::Reset();
    // The records go last, since a unit points to its type record until it is released.
    Database::Instance().Clear();
  }

  // Places the unit through row 3 of an identity matrix, so it starts out facing +y. EXPECT_TRUE
  // is used because ASSERT_TRUE cannot stand in a function that returns a value.
  Unit& Make(uint32_t slot, int32_t type, float x = 100.0f, float y = 100.0f) {
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = 0.0f;
    EXPECT_TRUE(units[slot].Init(m, type, 2, 1.0f));
    return units[slot];
  }

  // The angle is 0 along +y and grows to the left: a forward vector of (-1, 0) gives atan2(1, 0),
  // which is 90 degrees.
  float Heading(const Unit& u) const {
    Z_Vector f;
    u.GetForwardVector(f, false);
    return std::atan2(-f.x, f.y);  // test-side measurement only
  }

  static constexpr uint32_t kUnits = 4;
  Unit units[kUnits];
};

TEST_F(UnitTest, InitSetsTheFieldsOfSoldierHeroAndCreature) {
  struct Case {
    Type type;
    float health;
    int32_t firstOrder;
    float sight;
  } cases[] = {{kSoldier, 100.0f, 0, 20.0f}, {kHero, 300.0f, 0, 30.0f}, {kCreature, 40.0f, 30, 10.0f}};
  for (const Case& c : cases) {
    Unit& u = Make(0, c.type, 50.0f, 60.0f);
    SCOPED_TRACE(c.type);
    EXPECT_EQ(u.typeId, c.type);
    EXPECT_EQ(u.owner, 2);
    EXPECT_EQ(u.firstOwner, 2);
    EXPECT_EQ(u.health, c.health);
    EXPECT_EQ(u.orderController.GetFrontOrderType(), c.firstOrder) << "idle, or roam for a creature";
    EXPECT_EQ(u.orderController.Orders().Count(), 1u);
    EXPECT_EQ(u.radius, c.sight);
    EXPECT_EQ(u.level, 1);
    EXPECT_EQ(u.nextLevelExperience, 50.0f);
    EXPECT_EQ(u.typeValue, 1);
    EXPECT_EQ(u.creatureArea, -1);
    EXPECT_EQ(u.currentAnimation, 35);
    EXPECT_EQ(u.position.x, 50.0f);
    EXPECT_EQ(u.renderPosition.y, 60.0f);
    EXPECT_FALSE(object_handle::IsInactive(u.handle));
    EXPECT_EQ(u.CountBattleGear(false), c.type == kCreature ? 1 : 0);
    // The slot is released on each pass, because the next case is set up in the same one.
    u.Release();
    EXPECT_TRUE(u.IsFree());
  }
  // A type without a record makes Init return false and leaves the slot free.
  EXPECT_FALSE(units[0].Init(Z_Matrix(Z_Vector{0, 0, 0, 1}), 99, 0, 1.0f)) << "no record, no unit";
  EXPECT_TRUE(units[0].IsFree());
}

TEST_F(UnitTest, OneSeedGivesTheSameFourDrawsPerUnit) {
  auto run = [&]() {
    // Seeding must also put the draw count back to zero: both runs expect 4 x 4 = 16 draws, and
    // the second would otherwise count 32.
    SynchronisedRandoms::Seed(1234);
    std::vector<int32_t> draws;
    for (uint32_t i = 0; i < kUnits; ++i) {
      Unit& u = Make(i, kSoldier);
      // The four draws of a unit end up in its repath counter and its three phases, so comparing
      // these values compares the draws.
      draws.insert(draws.end(), {u.repathCounter, u.phase[0], u.phase[1], u.phase[2]});
      EXPECT_LE(u.repathCounter, 5);
      EXPECT_LE(u.phase[1], 20);
    }
    EXPECT_EQ(SynchronisedRandoms::PurposeAt(SynchronisedRandoms::kUnits)->DrawCount(), 4 * kUnits);
    for (Unit& u : units) u.Release();
    return draws;
  };
  const std::vector<int32_t> first = run();
  EXPECT_EQ(first, run());
}

TEST_F(UnitTest, AModelThatCannotBeBuiltIsFatal) {
  // The builder refuses every model, which sends Init down its fatal path.
  Unit::SetModelBuilder([](Unit&, int32_t) { return false; });
  auto& rec = const_cast<UnitTypeRecord&>(*GetUnitTypeRecord(kSoldier));
  rec.field3 = 17;
  // The death test runs Make in a child process, so the slot in this process stays free. The 17 in
  // the message is the value written to field3 above.
  EXPECT_DEATH(Make(0, kSoldier), "Model initialization failed: \\(17\\)");
}

TEST_F(UnitTest, ReinitKeepsTheHealthFraction) {
  Unit& u = Make(0, kSoldier);
  u.health = 40.0f;
  ASSERT_TRUE(u.Reinit(kBig, 3, -1, false));
  // The fraction is 40 / 100 = 0.4, and 0.4 x 200 = 80. The owner changes with the new type while
  // firstOwner keeps the player the unit began with.
  EXPECT_EQ(u.health, 80.0f);
  EXPECT_EQ(u.owner, 3);
  EXPECT_EQ(u.firstOwner, 2);
  // A type without health: fraction 0, never NaN.
  ASSERT_TRUE(u.Reinit(kEmpty, 3, -1, false));
  EXPECT_EQ(u.GetHealthFraction(), 0.0f);
  ASSERT_TRUE(u.Reinit(kSoldier, 3, -1, false));
  // The fraction of 0 from the type without health carries over, so the unit does not return to
  // full health.
  EXPECT_EQ(u.health, 0.0f);
}

TEST_F(UnitTest, ReleaseThenInitKeepsNothingOfTheOldUnit) {
  Unit& u = Make(0, kSoldier);
  // The handle is kept to show that the slot's next unit gets a different one; a reference to the
  // old unit then no longer matches.
  const ObjectHandle old = u.handle;
  // Techniques, gear, an override, visibility, cargo and position are all changed, so that
  // whatever Release and Init fail to put back shows up in the second unit.
  u.AddTechnique(kFarSight, 0);
  u.AddBattleGear(3, false);
  u.meleeWeaponOverride = kBow;
  u.SetVisible(false);
  u.carriedHarvest = 3.0f;
  u.TeleportTo(Z_Vector{400.0f, 300.0f, 2.0f, 1.0f});
  u.Release();
  EXPECT_TRUE(object_handle::IsInactive(u.handle));
  EXPECT_EQ(u.owner, -1);
  EXPECT_EQ(u.unitType, nullptr);

  Unit& v = Make(0, kSoldier);
  EXPECT_NE(v.handle, old);
  EXPECT_EQ(v.TechniqueCount(), 0);
  EXPECT_EQ(v.CountBattleGear(false), 0);
  EXPECT_EQ(v.meleeWeaponOverride, -1);
  EXPECT_EQ(v.missileRangeMultiplier, 1.0f);
  EXPECT_FALSE(v.IsHidden());
  EXPECT_FALSE(v.IsCarryingHarvest());
  EXPECT_EQ(v.lastMovedPosition.x, 100.0f);
}

// How many times the primary culler's cells list the unit (a cell walk that
// never ends, a unit linked in twice, counts 99).
int CullerListings(const Unit& u) {
  const SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  int n = 0;
  for (uint32_t c = 0; c < culler.CellCount(); ++c) {
    int steps = 0;
    for (const SceneObject* o = culler.CellHead(c); o; o = o->nextInCullerCell) {
      // Far more steps than the four units could need, so only a broken chain gets here.
      if (++steps > 64) return 99;
      // Keeps counting after a match, because a unit listed twice is one of the faults looked for.
      n += o == &u ? 1 : 0;
    }
  }
  return n;
}

// A unit stands in the visibility culler from Init to Release, in the cell
// under it, once, also across a re-type; a culler set up again for another
// map while the unit lives has forgotten it, and the unit leaves it quietly.
TEST_F(UnitTest, AUnitStandsInTheCullerCellUnderItFromInitToRelease) {
  SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  ASSERT_TRUE(culler.Init(1024.0f, 1024.0f, 5));
  Unit& u = Make(0, kSoldier, 100.0f, 100.0f);
  EXPECT_EQ(CullerListings(u), 1);
  EXPECT_EQ(u.cullerCell, culler.CellOf(100.0f, 100.0f));
  // The teleport has to unlink the unit from its old cell as well as link it into the new one,
  // hence the count of 1 afterwards.
  u.TeleportTo(Z_Vector{900.0f, 700.0f, 0.0f, 1.0f});
  EXPECT_EQ(u.cullerCell, culler.CellOf(900.0f, 700.0f));
  EXPECT_EQ(CullerListings(u), 1);
  ASSERT_TRUE(u.Reinit(kBig, 3, -1, false));
  EXPECT_EQ(CullerListings(u), 1);
  u.Release();
  EXPECT_EQ(CullerListings(u), 0);
  EXPECT_EQ(u.cullerCell, -1);
  Unit& again = Make(0, kSoldier, 300.0f, 200.0f);
  EXPECT_EQ(CullerListings(again), 1) << "the slot's next unit";
  Unit& other = Make(2, kSoldier, 310.0f, 200.0f);

  // Setting the culler up again empties its cells while again and other still live.
  ASSERT_TRUE(culler.Init(512.0f, 512.0f, 5));
  EXPECT_EQ(CullerListings(again), 0);
  again.TeleportTo(Z_Vector{50.0f, 60.0f, 0.0f, 1.0f});
  // A teleport does not link a forgotten unit back in; its cell is reset to -1.
  EXPECT_EQ(again.cullerCell, -1);
  // The release must not try to unlink the unit from cells that no longer list it.
  other.Release();
  EXPECT_EQ(other.cullerCell, -1);
  again.Release();
  // The primary culler outlives the test, so it is freed here. The next unit then shows that Init
  // works without one.
  culler.Free();
  Unit& without = Make(1, kSoldier);
  EXPECT_EQ(without.cullerCell, -1) << "no culler, no cell";
}

// A teleport to where the unit already stands may leave its index entry alone;
// after each step the entry must be what a plain update writes.
TEST_F(UnitTest, ATeleportLeavesTheUnitIndexAsAnUpdateWouldLeaveIt) {
  // The index needs its map size before a unit can be inserted.
  ASSERT_TRUE(SpatialIndexes::SizeForMap(1024.0f, 1024.0f));
  ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kUnits);
  Unit& u = Make(0, kSoldier, 100.0f, 100.0f);
  u.footprintHalfExtents = Z_Vector{0.5f, 0.5f, 0.5f, 1.0f};
  ASSERT_TRUE(index.Insert(u, 0));
  const float q = index.Quantum();
  // The steps build on one another: each change is made to the unit as the previous step left it,
  // and several bypass the index on purpose.
  struct Step {
    const char* what;
    void (*change)(Unit& u, float q);
  } steps[] = {
      {"the same point", [](Unit&, float) {}},
      {"a side a hair wider", [](Unit& u, float) { u.footprintHalfExtents.x = std::nextafter(0.5f, 1.0f); }},
      {"a deeper side", [](Unit& u, float) { u.footprintHalfExtents.y = std::nextafter(0.5f, 1.0f); }},
      {"a scale the index was not told of", [](Unit& u, float) { u.scale.x = 1.5f; }},
      {"moved east behind the index's back", [](Unit& u, float) { u.position.x += 3.0f; }},
      {"moved north behind the index's back", [](Unit& u, float) { u.position.y += 3.0f; }},
      {"a quarter quantum further", [](Unit& u, float q) { u.position.y += q * 0.25f; }},
      {"the same point again", [](Unit&, float) {}},
  };
  for (const Step& step : steps) {
    step.change(u, q);
    // A teleport to the unit's own position is where skipping the index is tempting. It may do so
    // only if the entry would come out the same.
    u.TeleportTo(u.position);
    uint16_t got[4], want[4];
    ASSERT_TRUE(index.EntryRect(u.spatialIndexEntry, got[0], got[1], got[2], got[3]));
    // The largest sizes are read before Update, because Update could raise them itself and hide
    // that the teleport had not.
    const float width = index.LargestWidth(), height = index.LargestHeight();
    // The plain update supplies the result to compare with, so the entry must be read into got
    // before it.
    index.Update(u);
    ASSERT_TRUE(index.EntryRect(u.spatialIndexEntry, want[0], want[1], want[2], want[3]));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], want[i]) << step.what << ", end " << i;
    EXPECT_EQ(width, index.LargestWidth()) << step.what;
    EXPECT_EQ(height, index.LargestHeight()) << step.what;
    EXPECT_TRUE(index.CheckLists()) << step.what;
  }
  // The unit leaves the index before the index is freed.
  u.Release();
  SpatialIndexes::FreeAll();
}

TEST_F(UnitTest, SettersClampToTheMapAndRefuseNonFiniteCoordinates) {
  // A slope makes the height depend on x, which shows where it is sampled: for x = 2000 it is
  // taken at the clamped 1024, so z is 512 + 1 = 513.
  UnitServices::Get().terrainHeight = [](float x, float) { return x * 0.5f; };
  Unit& u = Make(0, kSoldier);
  struct Case {
    float x, y, wantX, wantY;
  } cases[] = {{-5.0f, 10.0f, 0.0f, 10.0f}, {2000.0f, -1.0f, 1024.0f, 0.0f}, {30.0f, 5000.0f, 30.0f, 1024.0f}};
  for (const Case& c : cases) {
    u.SetPositionOnGround(Z_Vector{c.x, c.y, 1.0f, 1.0f});
    EXPECT_EQ(u.position.x, c.wantX);
    EXPECT_EQ(u.position.y, c.wantY);
    EXPECT_EQ(u.position.z, c.wantX * 0.5f + 1.0f) << "terrain height plus the point's z";
    EXPECT_EQ(u.anchorPosition.x, c.wantX);
    // A teleport takes z as given and does not add the terrain height.
    u.TeleportTo(Z_Vector{c.x, c.y, 7.0f, 1.0f});
    EXPECT_EQ(u.position.x, c.wantX);
    EXPECT_EQ(u.position.y, c.wantY);
    EXPECT_EQ(u.position.z, 7.0f);
  }
  const Z_Vector before = u.position;
  const float nan = std::nanf("");
  u.SetPositionOnGround(Z_Vector{nan, 3.0f, 0.0f, 1.0f});
  // One infinite coordinate refuses the whole call: the valid x of 3 is not taken over either, and
  // the unit stays at (30, 1024, 7).
  u.TeleportTo(Z_Vector{3.0f, INFINITY, 0.0f, 1.0f});
  u.MoveBy(Z_Vector{nan, 0, 0, 1}, Z_Vector{0, 0, 0, 1});
  EXPECT_EQ(u.position, before);
}

TEST_F(UnitTest, MoveByTurnsTheLocalDisplacementAndFollowsTheGround) {
  UnitServices::Get().terrainHeight = [](float, float) { return 4.0f; };
  Unit& u = Make(0, kSoldier);
  u.TurnTowardsDirection(Z_Vector{1.0f, 0.0f, 0.0f, 1.0f}, false);  // face +x
  // The first vector is local: 2 forward while facing +x moves the unit 2 along x. The second is
  // added unturned, 1 along y, so (100, 100) becomes (102, 101).
  u.MoveBy(Z_Vector{0.0f, 2.0f, 0.0f, 1.0f}, Z_Vector{0.0f, 1.0f, 0.0f, 1.0f});
  EXPECT_NEAR(u.position.x, 102.0f, 1e-4f);
  EXPECT_NEAR(u.position.y, 101.0f, 1e-4f);
  EXPECT_EQ(u.position.z, 4.0f);
  EXPECT_EQ(u.previousPosition.x, 100.0f);
  EXPECT_EQ(u.lastMovedPosition.x, u.position.x);
}

TEST_F(UnitTest, FacingTurnsWithinTheTurnRate) {
  Unit& u = Make(0, kSoldier);  // 10 degrees a turn, facing +y
  const Z_Quaternion start = u.orientation;
  u.FacePoint(u.position.x, u.position.y, true);
  EXPECT_EQ(u.orientation, start) << "facing the own position changes nothing";

  // 30 degrees to the left: three limited turns, 10 degrees each.
  const Z_Vector target{-0.5f, 0.8660254f, 0.0f, 1.0f};
  for (int i = 1; i <= 3; ++i) {
    u.TurnTowardsDirection(target, true);
    // The headings are 10, 20 and 30 degrees, so the third turn lands on the target.
    EXPECT_NEAR(Heading(u), i * 10.0f * kDegree, 2e-3f) << "turn " << i;
  }
  EXPECT_TRUE(u.IsFacingWithin(target, 0.01f, false));
  EXPECT_EQ(u.renderOrientation, u.orientation);

  // The exact opposite: the full limit to the same side every time.
  u.TurnTowardsDirection(Z_Vector{0.0f, 1.0f, 0.0f, 1.0f}, false);
  for (int i = 1; i <= 3; ++i) {
    u.TurnTowardsDirection(Z_Vector{0.0f, -1.0f, 0.0f, 1.0f}, true);
    // Positive headings mean that the unit turns left, although both sides are equally far at the
    // first step.
    EXPECT_NEAR(Heading(u), i * 10.0f * kDegree, 2e-3f) << "turn " << i;
  }
  // An unlimited turn faces the direction at once, the opposite one included.
  u.TurnTowardsDirection(Z_Vector{0.0f, -1.0f, 0.0f, 1.0f}, false);
  Z_Vector f;
  u.GetForwardVector(f, false);
  EXPECT_NEAR(f.y, -1.0f, 1e-5f);
}

// A type that tilts with the ground keeps its pitch, nose up or down, through
// a turn; any other type stands upright after it.
TEST_F(UnitTest, ATiltingTypeKeepsItsPitchThroughATurn) {
  const struct {
    const char* name;
    bool tilts, limit;
    float pitch, wantHeading;
  } cases[] = {{"nose up, a full turn", true, false, 0.2f, 90.0f * kDegree},
               {"nose down, a limited turn", true, true, -0.3f, 10.0f * kDegree},
               {"no tilt flag: upright", false, false, 0.2f, 90.0f * kDegree}};
  // The flag is changed in the loaded record itself, which units of the type share; it is put back
  // at the end.
  auto& soldier = const_cast<UnitTypeRecord&>(*GetUnitTypeRecord(kSoldier));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    soldier.terrainTilt = c.tilts ? 1 : 0;
    Unit& u = Make(0, kSoldier);  // facing +y
    // A pitch about x lifts or lowers the nose while the heading stays at +y.
    Z_Quaternion::FromAxisAngle(kAxisX, u.orientation, c.pitch);
    // Returns the heights of the turned up and nose vectors. For a pitch of 0.2 these are cos 0.2
    // = 0.980 and sin 0.2 = 0.199. The first gives the amount of tilt, and the sign of the second
    // tells nose up from nose down.
    const auto axes = [&u] {
      Z_Vector up{0.0f, 0.0f, 1.0f, 1.0f}, nose{0.0f, 1.0f, 0.0f, 1.0f};
      Z_Quaternion::RotateVector(u.orientation, up);
      Z_Quaternion::RotateVector(u.orientation, nose);
      return std::pair<float, float>{up.z, nose.z};
    };
    const auto before = axes();
    // Makes sure the unit really is tilted before the turn, or the comparison afterwards would
    // show nothing.
    ASSERT_NEAR(before.first, std::cos(c.pitch), 1e-4f);
    u.TurnTowardsDirection(Z_Vector{-1.0f, 0.0f, 0.0f, 1.0f}, c.limit);
    EXPECT_NEAR(Heading(u), c.wantHeading, 2e-3f);
    const auto after = axes();
    EXPECT_NEAR(after.first, c.tilts ? before.first : 1.0f, 1e-4f) << "the pitch";
    EXPECT_NEAR(after.second, c.tilts ? before.second : 0.0f, 1e-4f) << "the nose points the way it did";
    EXPECT_EQ(u.renderOrientation, u.orientation);
  }
  soldier.terrainTilt = 0;
}

TEST_F(UnitTest, CreaturesTurnByTheirInnateRecord) {
  // Every type has a turn rate of 10. The fast innate record doubles it to 20 degrees, the slow
  // one cuts it to 1.8, and a soldier without an innate record keeps 10.
  EXPECT_NEAR(Make(0, kCreature).GetTurnLimit(), 20.0f * kDegree, 1e-6f);
  EXPECT_NEAR(Make(1, kSlowCreature).GetTurnLimit(), 1.8f * kDegree, 1e-6f);
  EXPECT_NEAR(Make(2, kSoldier).GetTurnLimit(), 10.0f * kDegree, 1e-6f);
}

TEST_F(UnitTest, SightArmourAndHealthFormulas) {
  Unit& u = Make(0, kSoldier);
  u.sightMultiplier = 0.01f;
  // 20 x 0.01 is 0.2, which is raised to 3. With a multiplier of 1000 the product of 20000 is cut
  // to the map's size instead.
  EXPECT_EQ(u.GetSightRange(), 3.0f) << "floor";
  u.sightMultiplier = 1000.0f;
  EXPECT_EQ(u.GetSightRange(), 1024.0f) << "the map's smaller side";
  UnitServices::Get().mapHeight = [] { return 512.0f; };
  EXPECT_EQ(u.GetSightRange(), 512.0f);
  u.SetBlinded(true);
  // Blindness replaces the range by the record's 5, whatever the multiplier of 1000 would give,
  // and the stored radius follows at once.
  EXPECT_EQ(u.GetSightRange(), 5.0f);
  EXPECT_EQ(u.radius, 5.0f);

  EXPECT_EQ(u.GetArmor(), 2.0f);
  u.armourBonus = -10.0f;
  // 2 - 10 is -8, raised to 0.
  EXPECT_EQ(u.GetArmor(), 0.0f);
  UnitServices::Get().techniqueSum = [](int32_t kind, const Unit&) { return kind == 6 ? 9 : 0; };
  // 2 - 10 + 9 = 1: the technique sum joins before the floor is applied. Added after it, the
  // result would be 9.
  EXPECT_EQ(u.GetArmor(), 1.0f) << "the integer sum is added as a float";

  // The bonus is added to the type's 100 before the factors are applied.
  u.healthBonus = 20;
  u.maxHealthMultiplier = 1.5f;
  UnitServices::Get().difficultyHealthFactor = [](int32_t) { return 0.9f; };
  EXPECT_EQ(u.GetMaxHealthBase(), 162);  // 120 x 1.5 x 0.9, truncated
}

// The fog of war draws a unit's sight from its sight record: where the unit
// stands and its sight range, in world units and in terrain vertices
// (rounded to the nearest vertex). Every change of range redraws the record
// and the owner's sight; a released slot keeps nothing of its last unit.
TEST_F(UnitTest, TheSightRecordFollowsThePositionAndTheSightRange) {
  // Static, because the service functions are lambdas without captures. It therefore keeps its
  // contents between runs and has to be cleared.
  static std::vector<int32_t> invalidated;
  invalidated.clear();
  UnitServices::Get().invalidateLineOfSight = [](int32_t p) { invalidated.push_back(p); };
  static float spacing = 0.0f;
  UnitServices::Get().vertexSpacing = [] { return spacing; };
  struct Case {
    float spacing;
    // Halves round up: 5 / 2 = 2.5 gives 3 vertices and 60 / 8 = 7.5 gives 8. A spacing of 0 must
    // give 0 and not a division by zero.
    int32_t vertices20, vertices60, vertices5;  // soldier, far-sighted, blinded
  } cases[] = {{2.0f, 10, 30, 3}, {3.0f, 7, 20, 2}, {8.0f, 3, 8, 1}, {0.0f, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    spacing = c.spacing;
    invalidated.clear();
    Unit& u = Make(0, kSoldier, 50.0f, 60.0f);
    EXPECT_EQ(u.sight.x, 50.0f);
    EXPECT_EQ(u.sight.y, 60.0f);
    EXPECT_EQ(u.sight.radius, 20.0f);
    EXPECT_EQ(u.sight.radiusVertices, c.vertices20);
    EXPECT_EQ(u.sight.stationary, 0) << "a unit's disc is redrawn at every computation";
    EXPECT_EQ(invalidated, std::vector<int32_t>{2}) << "created";

    // The position is written directly, so the record is stale until UpdateSightRecord copies it.
    // That copy alone redraws nothing for the owner.
    u.position.x = 70.0f;
    u.position.y = 10.0f;
    u.UpdateSightRecord();
    EXPECT_EQ(u.sight.x, 70.0f);
    EXPECT_EQ(u.sight.y, 10.0f);

    ASSERT_TRUE(u.AddTechnique(kFarSight, 0));
    EXPECT_EQ(u.sight.radius, 60.0f);
    EXPECT_EQ(u.sight.radiusVertices, c.vertices60);
    u.SetBlinded(true);
    EXPECT_EQ(u.sight.radius, 5.0f);
    EXPECT_EQ(u.sight.radiusVertices, c.vertices5);
    u.SetBlinded(false);
    u.RemoveTechnique(kFarSight);
    // A wrong radius is planted to show that RefreshSightRadius works the range out anew from the
    // type and its multiplier.
    u.radius = 1.0f;
    u.RefreshSightRadius();
    EXPECT_EQ(u.sight.radius, 20.0f);
    EXPECT_EQ(u.sight.radiusVertices, c.vertices20);
    // Creation, technique added, blinded, sight restored, technique removed and the refresh make
    // six.
    EXPECT_EQ(invalidated.size(), 6u) << "each change redraws the owner's sight";

    u.radius = std::nanf("");
    u.UpdateSightRecord();
    EXPECT_EQ(u.sight.radius, 0.0f) << "a broken radius sees only the unit's own vertex";
    EXPECT_EQ(u.sight.radiusVertices, 0);
    u.Release();
    EXPECT_EQ(u.sight.radius, 0.0f);
    EXPECT_EQ(u.sight.x, 0.0f);
  }
}

TEST_F(UnitTest, WeaponChoiceRangesAndDamage) {
  Unit& u = Make(0, kSoldier);
  EXPECT_EQ(u.GetMeleeWeaponType(), kSword);
  EXPECT_EQ(u.GetMissileWeaponType(), kBow);
  // The bow's minimum (30) exceeds its maximum: clamped to the scaled maximum.
  u.missileRangeMultiplier = 1.25f;
  // 24 x 1.25 = 30, which the minimum of 30 just fits. At a multiplier of 0.5 the maximum is 12
  // and pulls the minimum down with it.
  EXPECT_EQ(u.GetMissileMaxRange(), 30.0f);
  EXPECT_EQ(u.GetMissileMinRange(), 30.0f);
  u.missileRangeMultiplier = 0.5f;
  EXPECT_EQ(u.GetMissileMinRange(), 12.0f);
  // A melee weapon's ranges are never scaled or clamped.
  EXPECT_EQ(u.GetMeleeMinRange(), 0.5f);
  EXPECT_EQ(u.GetMeleeMaxRange(), 2.0f);

  // The flag takes the bow away although the type still names it, and the missile range falls to
  // 0.
  u.noMissileWeapon = 1;
  EXPECT_EQ(u.GetMissileWeaponType(), -1);
  EXPECT_EQ(u.GetMissileMaxRange(), 0.0f);
  u.missileWeaponOverride = kAbsentWeapon;
  EXPECT_EQ(u.GetMissileWeaponType(), -1) << "a weapon without a record is no weapon";
  // An override without a record does not fall back to the type's sword. It is cleared below
  // because the damage checks need the sword.
  u.meleeWeaponOverride = kAbsentWeapon;
  EXPECT_EQ(u.GetMeleeWeaponType(), -1);
  u.meleeWeaponOverride = -1;

  EXPECT_EQ(Unit::GetWeaponDamage(nullptr, kSword, true, false), 10.0f) << "without a unit, the record";
  u.damageBonus = 2.0f;
  u.techniqueDamageBonus = 1.0f;
  u.damageMultiplier = 2.0f;
  // Only kind 5 yields a factor other than 1, and in the next service only kind 18 yields a sum,
  // so the result also shows which kinds the damage asks for.
  UnitServices::Get().techniqueProduct = [](int32_t kind, const Unit&) { return kind == 5 ? 0.5f : 1.0f; };
  UnitServices::Get().techniqueSum = [](int32_t kind, const Unit&) { return kind == 18 ? 3 : 0; };
  EXPECT_EQ(Unit::GetWeaponDamage(&u, -1, true, false), 16.0f);  // (3 + (10 + 2 + 1)) x 0.5 x 2
  // The same formula on the splash value: (3 + (4 + 2 + 1)) x 0.5 x 2 = 10. The -1 stands for the
  // unit's own weapon.
  EXPECT_EQ(Unit::GetWeaponSplashDamage(&u, -1, true, false), 10.0f);
  // The bonuses must not turn a missing weapon into damage: the formula alone would still give a
  // value above 0.
  EXPECT_EQ(Unit::GetWeaponDamage(&u, -1, false, true), 0.0f) << "no missile weapon";
}

TEST_F(UnitTest, TechniquesApplyAndUndoOnce) {
  Unit& u = Make(0, kSoldier);
  // The last two arguments are the damage and the armour bonus that soldiers gain from this
  // technique.
  Unit::SetTechniqueBonus(kSoldier, kFarSight, 2.0f, 3.0f);
  Unit::SetTechniqueBonus(kSoldier, 70, 9.0f, 9.0f);   // outside the table: ignored
  Unit::SetTechniqueBonus(-1, kFarSight, 9.0f, 9.0f);  // likewise
  EXPECT_EQ(Unit::TechniqueDamageBonusFor(85, 0), 0.0f);

  ASSERT_TRUE(u.AddTechnique(kFarSight, 0));
  EXPECT_FALSE(u.AddTechnique(kFarSight, 0)) << "held already";
  EXPECT_FALSE(u.AddTechnique(-1, 0));
  // 1.5 and not 2.25: the refused second call must not multiply again.
  EXPECT_EQ(u.missileRangeMultiplier, 1.5f);
  EXPECT_EQ(u.GetSightRange(), 60.0f);
  EXPECT_EQ(u.radius, 60.0f);
  EXPECT_EQ(u.techniqueDamageBonus, 2.0f);
  EXPECT_EQ(u.techniqueArmourBonus, 3.0f);
  EXPECT_TRUE(u.HasBattleGear(9));
  u.RemoveTechnique(kFarSight);
  // The second removal has to do nothing. If it undid the technique again, the range multiplier
  // would fall below 1 and the damage bonus below 0.
  u.RemoveTechnique(kFarSight);
  EXPECT_EQ(u.missileRangeMultiplier, 1.0f);
  EXPECT_EQ(u.sightMultiplier, 1.0f);
  EXPECT_EQ(u.techniqueDamageBonus, 0.0f);
  EXPECT_EQ(u.radius, 20.0f);

  // Factors of 0 or NaN are skipped both ways, so nothing is divided by them.
  ASSERT_TRUE(u.AddTechnique(kBadFactor, 0));
  ASSERT_TRUE(u.AddTechnique(kBroken, 0));
  u.RemoveTechnique(kBadFactor);
  u.RemoveTechnique(kBroken);
  EXPECT_EQ(u.missileRangeMultiplier, 1.0f);
  EXPECT_EQ(u.sightMultiplier, 1.0f);
  // The multipliers guard themselves too when they are called directly.
  u.MultiplySight(0.0f);
  u.DivideMissileRange(std::nanf(""));
  EXPECT_EQ(u.sightMultiplier, 1.0f);
  EXPECT_EQ(u.missileRangeMultiplier, 1.0f);

  ASSERT_TRUE(u.AddTechnique(kCloak, 0));
  // A visibility of 0 in the record hides the unit for as long as it holds the technique.
  EXPECT_TRUE(u.IsHidden());
  EXPECT_EQ(u.GetMeleeWeaponType(), -1) << "a technique weapon without a record";
  u.RemoveTechnique(kCloak);
  EXPECT_FALSE(u.IsHidden());
  EXPECT_EQ(u.GetMeleeWeaponType(), kSword);
}

TEST_F(UnitTest, MaxHealthMultipliersKeepTheFraction) {
  Unit& u = Make(0, kSoldier);
  u.health = 50.0f;
  // The maximum goes from 100 to 200 and health from 50 to 100, so the unit stays at one half. The
  // division by 0 below is ignored, and the one by 2 restores both.
  u.MultiplyMaxHealth(2.0f);
  EXPECT_EQ(u.health, 100.0f);
  u.DivideMaxHealth(0.0f);
  EXPECT_EQ(u.health, 100.0f);
  u.DivideMaxHealth(2.0f);
  EXPECT_EQ(u.health, 50.0f);
}

TEST_F(UnitTest, BattleGearIsCarriedOnce) {
  Unit& u = Make(0, kSoldier);
  EXPECT_TRUE(u.AddBattleGear(4, false));
  EXPECT_FALSE(u.AddBattleGear(4, false));
  EXPECT_FALSE(u.AddBattleGear(-1, false));
  // Gear 5 is disabled but can still be carried. The count with false includes it, the count with
  // true leaves it out.
  UnitServices::Get().gearEnabled = [](int32_t, int32_t gear) { return gear != 5; };
  EXPECT_TRUE(u.AddBattleGear(5, false));
  EXPECT_EQ(u.CountBattleGear(false), 2);
  EXPECT_EQ(u.CountBattleGear(true), 1);
  u.RemoveBattleGear(4);
  EXPECT_FALSE(u.HasBattleGear(4));
  EXPECT_FALSE(units[1].AddBattleGear(4, false)) << "a free slot has no type";
}

TEST_F(UnitTest, TheFirstCarriedGearOfAKindIsFound) {
  Unit& u = Make(0, kSoldier);
  // The kinds in carrying order are none, 3, 5 and 5. Gears 2 and 1 are both of kind 5, and 2 is
  // found because it was added first.
  for (int32_t gear : {3, 0, 2, 1}) ASSERT_TRUE(u.AddBattleGear(gear, false));
  EXPECT_EQ(u.FindBattleGearOfKind(5), 2) << "in the order carried";
  EXPECT_EQ(u.FindBattleGearOfKind(3), 0);
  // Gear 3 comes first in the list, so a missing record read as kind 0 would be returned here.
  EXPECT_EQ(u.FindBattleGearOfKind(0), -1) << "an absent record has no kind";
  EXPECT_EQ(u.FindBattleGearOfKind(7), -1);
}

TEST_F(UnitTest, AnimationMapping) {
  Unit& u = Make(0, kWorker);
  struct Case {
    float harvest, supplies;
    int32_t id, want;
  } cases[] = {{1, 0, 96, 81}, {0, 1, 87, 86}, {1, 1, 96, 81}, {1, 1, 35, 78}, {0, 1, 35, 83}, {0, 0, 96, 96}};
  for (const Case& c : cases) {
    u.carriedHarvest = c.harvest;
    u.carriedSupplies = c.supplies;
    EXPECT_EQ(u.MapAnimationId(c.id), c.want) << c.id << " " << c.harvest << " " << c.supplies;
  }
  Unit& s = Make(1, kSoldier);
  // Animation 96 now maps to 120, which is past the limit of 100. A last argument of true skips
  // the mapping, so the raw id is tested instead.
  s.walkOverride = 120;
  EXPECT_FALSE(s.PlayAnimation(96, -1, 0, false)) << "mapped to 100 or more";
  EXPECT_FALSE(s.PlayAnimation(100, -1, 0, true)) << "raw 100 or more";
  EXPECT_TRUE(s.PlayAnimation(12, -1, 0, true));
  EXPECT_EQ(s.currentAnimation, 12);

  // The rest after a one-shot lasts while the model plays it; without a
  // model it is over.
  Z_ModelInstance model;
  // Static for the same reason as above: the service lambda captures nothing.
  static bool ended;
  UnitOrderServices::Get().animationEnded = [](const Unit&) { return ended; };
  const struct {
    int32_t current;
    bool model, ended;
    int32_t want;
  } rests[] = {{22, true, false, 24}, {24, true, false, 24}, {62, true, false, 24}, {24, true, true, 35},
               {62, true, true, 35},  {24, false, false, 35}, {12, true, false, 35}};
  for (const auto& r : rests) {
    s.currentAnimation = r.current;
    s.SetModel(r.model ? &model : nullptr);
    ended = r.ended;
    EXPECT_EQ(s.MapAnimationId(35), r.want) << r.current << " " << r.model << " " << r.ended;
  }
  // The model is a local variable and is gone before TearDown releases the unit, so it has to be
  // detached here.
  s.SetModel(nullptr);
  // TearDown does not reset the order services, so this test clears its own function.
  UnitOrderServices::Reset();

  // The model holds only 35; chains lead there, loop or end.
  Unit::SetModelAnimationTest([](const Unit&, int32_t id) { return id == 35; });
  Unit::SetAnimationFallbackSource([](int32_t id) -> int32_t {
    switch (id) {
      case 50: return 51;
      case 51: return 35;
      case 60: return 61;
      case 61: return 60;  // a loop
      default: return -1;  // no record
    }
  });
  // 50 leads to 51 and 51 to 35, which the model has.
  EXPECT_EQ(s.MapAnimationId(50), 35);
  // 60 and 61 point at each other, so the search has to stop by itself and report -1.
  EXPECT_EQ(s.MapAnimationId(60), -1);
  EXPECT_EQ(s.MapAnimationId(70), -1);
}

TEST_F(UnitTest, RevealMasksAndReveals) {
  Unit& u = Make(0, kRevealer);
  EXPECT_EQ(u.revealMaskA, 1u << 3) << "bit 40 gives nothing";
  EXPECT_EQ(u.revealMaskB, 1u << 5);
  UnitServices::Get().gameMode = [] { return 3; };
  u.BuildRevealMasks();
  // In game mode 3 both masks become 1, whatever bits the type names.
  EXPECT_EQ(u.revealMaskA, 1u);
  EXPECT_EQ(u.revealMaskB, 1u);

  // Players 4 and 6 are allied with each other, so a reveal to 4 must reach 6 but not 5.
  UnitServices::Get().allied = [](int32_t a, int32_t b) { return a == b || (a == 4 && b == 6) || (a == 6 && b == 4); };
  EXPECT_FALSE(u.IsRevealedToPlayer(4));
  u.RevealToPlayer(4);
  EXPECT_TRUE(u.IsRevealedToPlayer(4));
  EXPECT_TRUE(u.IsRevealedToPlayer(6)) << "the player's allies too";
  EXPECT_FALSE(u.IsRevealedToPlayer(5));
  EXPECT_TRUE(u.IsRevealedToPlayer(2)) << "the owner";
}

TEST_F(UnitTest, RankOrdersByDisplayRankLevelThenHealth) {
  Unit& a = Make(0, kSoldier);
  Unit& b = Make(1, kSoldier);
  EXPECT_TRUE(a.HasSameRank(b));
  b.health = 90.0f;
  // Level is still equal, so 100 health against 90 decides.
  EXPECT_TRUE(a.OutranksUnit(b));
  b.level = 2;
  // With level 2, b comes out ahead in spite of its lower health, since level is compared first.
  EXPECT_TRUE(a.IsOutrankedBy(b));
}

// An attachment matches when its first flag word holds every bit of flags
// and its second every bit of mask.
TEST_F(UnitTest, AnAttachmentMatchesWhenBothFlagWordsHoldEveryBitAsked) {
  Z_AttachmentHead a;
  a.mask1 = 0x80000101u;
  a.mask2 = 0x6u;
  struct Case {
    uint32_t flags, mask;
    bool matches;
  } cases[] = {{0, 0, true},     {0x80000000u, 0, true},     {0x101u, 0x2u, true}, {0x80000101u, 0x6u, true},
               {0x8u, 0, false}, {0x80000001u, 0x1u, false}, {0x6u, 0, false},     {0, 0x80000000u, false}};
  for (const Case& c : cases)
    EXPECT_EQ(Unit::MatchesAttachmentFlags(a, c.flags, c.mask), c.matches) << std::hex << c.flags << " " << c.mask;
}

TEST_F(UnitTest, TextIdsSelectionRadiusAndAPassiveControllerAnswerTheirQueries) {
  Unit& soldier = Make(0, kSoldier);
  Unit& big = Make(1, kBig);
  EXPECT_EQ(soldier.GetSpeechTextId(), 4321);
  EXPECT_EQ(soldier.GetPortraitTextId(), -1) << "past the table";
  EXPECT_EQ(big.GetSpeechTextId(), -1) << "names none";
  EXPECT_EQ(big.GetPortraitTextId(), -1) << "absent record";
  soldier.SetScale(Z_Vector{2.0f, 2.0f, 2.0f, 1.0f});
  // The type's radius of 1.5 times the scale of 2 gives 3. The big type names no radius and gets
  // 0.
  EXPECT_FLOAT_EQ(soldier.GetSelectionRadius(), 3.0f);
  EXPECT_EQ(big.GetSelectionRadius(), 0.0f);
  // A combatant type turns non-combatant while its controller is passive.
  EXPECT_FALSE(soldier.IsNonCombatant());
  soldier.orderController.SetPassive(true);
  EXPECT_TRUE(soldier.IsNonCombatant());
  soldier.orderController.SetPassive(false);
  EXPECT_FALSE(soldier.IsNonCombatant());
}

}  // namespace
