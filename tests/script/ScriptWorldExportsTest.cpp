// The building, object, place-of-power, player, resource and alliance
// exports: their edge cases as tables, the alliances a cinematic suspends, and
// one table of the arguments every family refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ai/AIManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingCommandTable.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/GameParameters.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "scene/HandleLookups.h"
#include "scene/SpatialIndexes.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptDiagnostics.h"
#include "script/ScriptHostTable.h"
#include "script/ScriptManager.h"
#include "script/ScriptScheduler.h"
#include "script/exports/ScriptWorldExports.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptExports.h"
#include "tests/units/UnitManagerFixture.h"

namespace world_exports_test {

// Every export the tests call goes through this table, and each call passes as its first argument
// the interface handle that Run gives its body.
const ScriptHostTable& Host() { return ScriptExports::Table(); }

// All bits set is what creation and search exports give back when they have no handle to return,
// as for an object over its limit or a tower looked up under the wrong owner.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int32_t kBarracks = 0, kTower = 1;          // building types: housing 5, and none
constexpr int32_t kCatapult = 39;                     // a catapult building (plain otherwise)
// This index lies inside the range 0 to 40 but its record is marked absent, so refusing it takes a
// check of the record. Type 41 in the bad-argument table only needs a range check.
constexpr int32_t kAbsentBuilding = 5;                // a type without a record
// The values are the positions at which SetUp adds the object records, so a new constant needs a
// record at the same index and a longer loop there.
constexpr int32_t kRock = 0, kNoHealth = 1, kDeposit = 2, kLimited = 3;  // object types
// Only the effective cap is held to this limit: setting 500 leaves populationCapRaw at 500 and
// populationCapEffective at 200.
constexpr uint32_t kPopulationLimit = 200;
// NaN compares false with everything, so a check such as value < 0 lets it through; the tests pass
// it wherever an export takes a float that has to be a real number.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Builds a small database in code, starts the managers on it and gives the script interface two
// waypoints. The managers, service tables and game clock are reached through statics, so whatever
// SetUp starts has to be undone in TearDown or it would carry over into the next test.
class ScriptWorldExportsTest : public UnitManagerTest {
 protected:
  // The base SetUp is not called: this one loads its own records and starts the unit manager
  // itself, while TearDown still ends with the base's. Records come first, then the managers that
  // read them, then the script side. After a fatal failure here gtest skips the test body but
  // still runs TearDown, with the later managers never made.
  void SetUp() override {
    kit::KitDatabase kdb;
    // The soldier is torn apart by a killing blow (its slot freed at once).
    AddManagerTypes(kdb, [](int32_t type, UnitTypeRecord& r) {
      if (type == kSoldier) r.gibFlag = 1;
    });
    kdb.Add<19>();
    auto& parameters = kdb.Add<31>();
    parameters.populationLimit = int32_t(kPopulationLimit);
    parameters.maxPower = 1000;
    // The types run from 0 to 40, which makes 41 the first index past the table; the bad-argument
    // test relies on that.
    for (int32_t t = 0; t < 41; ++t) {
      if (t == kAbsentBuilding) {
        // The gap needs an entry of its own. Without it each later record would move down by one
        // and kCatapult would no longer be at 39.
        kdb.AddAbsent<25>();
        continue;
      }
      auto& b = kdb.Add<25>();
      b.side = 1;
      b.baseMaxHitPoints = 1000;
      b.sightRadius = 10.0f;
      b.housing = t == kBarracks ? 5 : 0;
      b.fireMax = 100.0f;
      // Index 0 is a real type, the barracks among buildings and the rock among objects, so a link
      // to nothing has to be -1 and cannot be left at zero.
      b.upgradesTo = b.upgradedFrom = b.linkedObjectType = -1;
      b.weapon0 = b.weapon1 = b.weapon2 = -1;
      b.destructionEffect = b.destructionSound = -1;
      b.damageLevel1Effect = b.damageLevel1Sound = b.damageLevel2Effect = b.damageLevel2Sound = -1;
      // Costs differ by type so that reading the wrong record shows up: the tower, type 1, costs
      // 100 + 1 = 101 food and 50 + 1 = 51 ore.
      b.cost1 = 100 + t;
      b.cost2 = 50 + t;
    }
    for (int32_t t = 0; t < 4; ++t) {
      auto& o = kdb.Add<33>();
      kit::SetObjectTypeIdsToNone(o);
      // A maximum of 0 would make the health fraction a division by zero; the object test expects
      // 0 for such a type.
      o.maxHealth = t == kNoHealth ? 0 : 90;
      o.destroyableByAnyone = 1;
      o.radius = o.selectionRadius = 1.0f;
      o.fadeOutMs = 1000;
      if (t == kDeposit) {
        o.resourceKind = 0;
        o.maxOre = 500.0f;
      }
      if (t == kLimited) o.perPlayerLimit = 1;
    }
    kdb.Add<109>();
    Database::Instance().Clear();
    LoadTables(kdb, {19, 24, 25, 27, 31, 33, 109});
    UnitServices::Reset();
    InstallManagerServices();
    // A fixed seed makes the random draws the same on each run.
    SynchronisedRandoms::Seed(41);
    ASSERT_TRUE(UnitManager::Init());
    UnitManager::LevelInit();

    // Both pointers refer to the record just loaded, so this has to follow LoadTables, and
    // TearDown clears them so that they do not outlast the test.
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    PlayerManager::DestroyPlayers();
    // Player 9 has the highest index the exports accept, and 10 is the first one refused. Players
    // 3 to 8 are not set up, so a test may not use them.
    for (int32_t p : {0, 1, 2, 9}) {
      Player* player = PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
      player->active = 1;
      // The caps are far above the amounts the tests give, so nothing is clamped until a test
      // lowers a cap itself.
      player->foodCap = player->oreCap = 10000;
    }
    PlayerManager::SetLocalPlayerIndex(0);
    // The game clock, the building services and the script services all stand at 1000, so no time
    // passes between the calls of a test.
    GameClock::Instance().gameTime = 1000;
    // The indexes have to be sized before the first building is placed, because Placed enters each
    // building in them.
    ASSERT_TRUE(SpatialIndexes::SizeForMap(256.0f, 256.0f));
    BuildingServices::Installed().now = [] { return 1000u; };
    ASSERT_TRUE(BuildingManager::Create());
    ObjectServices::Clear();
    ASSERT_TRUE(ObjectManager::Instance().Init());
    ASSERT_TRUE(PlaceOfPowerManager::Init());
    ASSERT_TRUE(CatapultManager::Create());
    BuildingCommandTable::Global().Clear();

    ScriptWorldServices services;
    services.gameTime = [] { return 1000u; };
    ScriptWorldServices::Install(services);
    ScriptExports::Install();
    ASSERT_TRUE(ScriptManager::Init());
    ASSERT_TRUE(ScriptScheduler::Init());
    // Comes after the managers have started, so that a test's count holds only what its own calls
    // report.
    ScriptDiagnostics::Reset();
    iface.Init(5);
    // Waypoint 0 at (100, 100) is the centre of the building searches. Waypoint 1 at (30, 40) is
    // where the unfinished barracks and the deposit are made and where the catapult aims, so their
    // expected coordinates come from here.
    iface.Waypoints().push_back({100, 100, 0});
    iface.Waypoints().push_back({30, 40, 0});
  }
  void TearDown() override {
    iface.Init(0);
    ScriptManager::Shutdown();
    ScriptScheduler::Shutdown();
    ScriptWorldServices::Uninstall();
    PlaceOfPowerManager::Shutdown();
    CatapultManager::Shutdown();
    ObjectManager::Instance().Shutdown();
    ObjectServices::Clear();
    BuildingManager::Destroy();
    BuildingServices::Clear();
    BuildingCommandTable::Global().Clear();
    SpatialIndexes::FreeAll();
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = nullptr;
    GameParameters::current = nullptr;
    GameClock::Instance().gameTime = 0;
    // The base goes last, after the script, building and object managers that were started on top
    // of the units.
    UnitManagerTest::TearDown();
  }
  // Runs body as a call of the test's script.
  void Run(std::function<void(uint32_t)> body) {
    body_ = std::move(body);
    // The callback captures nothing and finds the body through the static body_. Only one Run can
    // be active at a time: a nested one would replace the function that is still executing.
    iface.SetSetupFunction([](ScriptInterfaceRef* ref) { body_(ref->handle); });
    // A fatal failure here returns from Run alone; the calling test goes on with its next line.
    ASSERT_TRUE(iface.CallSetup());
  }
  // A building in the building index with a small footprint.
  static Building* Placed(int32_t type, int32_t owner, float x, float y, bool complete = true) {
    Building* b = BuildingManager::CreateBuilding(type, owner, Z_Vector{x, y, 0.0f, 1.0f}, Z_Quaternion(), complete);
    if (b) {
      // The footprint is set after creation, so the index entry has to be refreshed or searches
      // would go on using the old extents. With half extents of 2, a building at (104, 100) covers
      // x from 102 to 106.
      b->footprintHalfExtents = Z_Vector{2.0f, 2.0f, 2.0f, 1.0f};
      b->UpdateSpatialIndex();
    }
    return b;
  }
  // The pointer is dereferenced unchecked, so p has to be one of the players SetUp made.
  static Player& P(int32_t p) { return *PlayerManager::GetPlayer(p); }
  static uint32_t Slot(int32_t type, int32_t slot) {
    const BuildingCommandTable::Command c = BuildingCommandTable::Global().GetCommand(type, slot);
    return uint32_t(c.kind + 1) << 16 | uint32_t(c.id + 1);
  }
  static inline std::function<void(uint32_t)> body_;
  BattleScriptInterface iface;
};

// Add fills the first empty slot only; a removed slot keeps its place and
// only the add to an index fills it again.
TEST_F(ScriptWorldExportsTest, CommandTableSlots) {
  BuildingCommandTable& table = BuildingCommandTable::Global();
  Run([](uint32_t h) {
    // Unit n lands in slot n, so an id equal to its slot number later shows that the slot was not
    // touched.
    for (int32_t unit = 0; unit < 12; ++unit) Host().BuildingAddUnit(h, kBarracks, unit);
    Host().BuildingAddUnit(h, kBarracks, 40);
  });
  EXPECT_EQ(table.GetCommand(kBarracks, 11).id, 11) << "twelve used slots";
  for (int32_t s = 0; s < 12; ++s) EXPECT_NE(table.GetCommand(kBarracks, s).id, 40) << "a full table takes no more";
  Run([](uint32_t h) {
    Host().BuildingRemoveUnit(h, kBarracks, 3);
    Host().BuildingAddUnit(h, kBarracks, 40);
  });
  // A removed slot is marked kRemoved and is not the same as an empty one, which is why the plain
  // add of unit 40 in the same script call passed it by.
  EXPECT_EQ(table.GetCommand(kBarracks, 3).kind, BuildingCommandTable::kRemoved);
  EXPECT_EQ(table.GetCommand(kBarracks, 3).id, -1);
  Run([](uint32_t h) {
    Host().BuildingAddUnitToIndex(h, kBarracks, 40, 3);
    Host().BuildingAddUnitToIndex(h, kBarracks, 41, 4);  // taken: nothing
    Host().BuildingEnableTechnique(h, kTower, 7, true);
  });
  EXPECT_EQ(table.GetCommand(kBarracks, 3).id, 40);
  EXPECT_EQ(table.GetCommand(kBarracks, 4).id, 4);
  // The tower's table was empty, so the technique took slot 0. Disabling it below marks that slot
  // removed and does not empty it.
  EXPECT_EQ(table.GetCommand(kTower, 0).kind, BuildingCommandTable::kResearch);
  Run([](uint32_t h) { Host().BuildingEnableTechnique(h, kTower, 7, false); });
  EXPECT_EQ(table.GetCommand(kTower, 0).kind, BuildingCommandTable::kRemoved);
  // Adding to a full table and adding to a taken slot are quiet no-ops, not faults.
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// Housing comes once: at creation for a complete building, at completion for
// an unfinished one, and none back when an unfinished one is destroyed.
TEST_F(ScriptWorldExportsTest, CreationHousingAndHealth) {
  static uint32_t made[3];
  const uint32_t capBefore = P(1).populationCapRaw;
  Run([](uint32_t h) {
    made[0] = Host().BuildingCreateBuilding(h, kBarracks, 1, 50, 50, 90, true, true);
    made[1] = Host().BuildingCreateBuildingAtWaypoint(h, kBarracks, 1, 1, 0, false, true);
    made[2] = Host().BuildingCreateBuilding(h, kBarracks, 1, 80, 80, 0, false, false);
  });
  Building* complete = GetBuildingByHandle(made[0]);
  Building* unfinished = GetBuildingByHandle(made[1]);
  ASSERT_TRUE(complete && unfinished && GetBuildingByHandle(made[2]));
  EXPECT_EQ(P(1).populationCapRaw, capBefore + 5) << "only the complete one houses at once";
  EXPECT_FLOAT_EQ(complete->GetHitPoints(), 1000.0f);
  EXPECT_NEAR(unfinished->position.x, 30.0f, 1e-4f);
  EXPECT_EQ(unfinished->GetState(), Building::kUnderConstruction);
  // Reaching the full 1000 hit points is what completes the building; there is no separate call
  // for it. The second 5 places of housing arrive at that moment.
  unfinished->ChangeHitPoints(1000.0f, false);
  EXPECT_EQ(unfinished->GetState(), Building::kComplete);
  EXPECT_EQ(P(1).populationCapRaw, capBefore + 10) << "completion houses";
  Run([](uint32_t h) { Host().BuildingDeleteBuilding(h, made[2]); });
  EXPECT_EQ(GetBuildingByHandle(made[2]), nullptr);
  EXPECT_EQ(P(1).populationCapRaw, capBefore + 10) << "destroyed unfinished: none back";

  // Percentages above 100 are clamped, so 150 gives 1000 hit points, and 50 gives 500. The row
  // with 0 has to stay last, since it destroys the building and the checks after the loop expect
  // that.
  struct Case {
    uint32_t percent;
    float hitPoints;
  } cases[] = {{150, 1000.0f}, {50, 500.0f}, {100, 1000.0f}, {0, 0.0f}};
  for (const Case& c : cases) {
    static uint32_t percent;
    // The static lets the lambda read the value without a capture. It is assigned on each pass
    // because a static's initialiser would run only for the first row.
    percent = c.percent;
    Run([](uint32_t h) { Host().BuildingSetHealthPct(h, made[0], percent); });
    EXPECT_FLOAT_EQ(complete->GetHitPoints(), c.hitPoints) << c.percent;
  }
  EXPECT_TRUE(complete->IsDestroyed());
  Run([](uint32_t h) { EXPECT_TRUE(Host().BuildingIsBuildingKilled(h, made[0])); });
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

TEST_F(ScriptWorldExportsTest, BuildingCountsAndSearches) {
  Placed(kBarracks, 1, 100, 100);
  Placed(kBarracks, 2, 104, 100);
  Placed(kTower, 1, 100, 108);
  Placed(kBarracks, 1, 150, 150);
  Run([](uint32_t h) {
    // The count starts at 9, which no check expects, so a call that failed to write its result
    // would be noticed.
    uint32_t n = 9, id = 0;
    // Within 5 of (100, 100) lie the barracks at distances 0 and 4, which have different owners;
    // the tower at 8 is too far.
    Host().BuildingGetNumBuildingsNearWaypoint(h, -1, 0, 5.0f, &n);
    EXPECT_EQ(n, 2u) << "player -1: every owner";
    // For player 1 this finds the barracks at the waypoint and the tower at (100, 108), exactly 8
    // away. The barracks at (104, 100) belongs to player 2.
    Host().BuildingGetNumBuildingsNearWaypoint(h, 1, 0, 8.0f, &n);
    EXPECT_EQ(n, 2u) << "the boundary counts";
    Host().BuildingGetFirstBuildingOfTypeNearWaypoint(h, kTower, 0, 2, 20.0f, &id);
    EXPECT_EQ(id, kNone) << "the exact owner, no wildcard";
    Host().BuildingGetFirstBuildingOfTypeNearWaypoint(h, kTower, 0, 1, 20.0f, &id);
    EXPECT_EQ(GetBuildingByHandle(id)->GetType(), kTower);
    // This count has no radius, so it takes in the barracks at (150, 150) that the searches above
    // left out.
    Host().BuildingGetNumBuildingsOfType(h, 1, kBarracks, &n);
    EXPECT_EQ(n, 2u);
    uint32_t food = 0, ore = 0;
    Host().BuildingGetBuildingCost(h, kTower, &food, &ore);
    EXPECT_EQ(food, 101u);
    EXPECT_EQ(ore, 51u);
  });
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// The build-time factor takes any factor from 0 up, keeps its value for a
// negative one, refuses one that is not a number, and ends with the battle.
TEST_F(ScriptWorldExportsTest, BuildTimeMultiplierLastsTheBattle) {
  Run([](uint32_t h) { Host().BuildingApplyBuildTimeMultiplier(h, 0.25f); });
  EXPECT_FLOAT_EQ(Building::ConstructionTimeMultiplier(), 0.25f);
  Run([](uint32_t h) { Host().BuildingApplyBuildTimeMultiplier(h, -1.0f); });
  EXPECT_FLOAT_EQ(Building::ConstructionTimeMultiplier(), 0.25f);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
  // Unlike a negative factor, which is ignored without a report, NaN counts as a fault. It needs a
  // check of its own, as a test for negative values would not catch it.
  Run([](uint32_t h) { Host().BuildingApplyBuildTimeMultiplier(h, kNaN); });
  EXPECT_EQ(ScriptDiagnostics::Total(), 1u);
  EXPECT_FLOAT_EQ(Building::ConstructionTimeMultiplier(), 0.25f);
  // The factor is shared by all buildings, so without this reset it would carry over into the next
  // battle, and here into later tests.
  script_exports::ResetBuildingExports();
  EXPECT_FLOAT_EQ(Building::ConstructionTimeMultiplier(), 1.0f);
}

// A catapult that is not loaded fires only when forced, at the waypoint.
TEST_F(ScriptWorldExportsTest, CatapultFiresWhenReadyOrForced) {
  static uint32_t catapult, barracks;
  catapult = Placed(kCatapult, 1, 60, 60)->GetHandle();
  barracks = Placed(kBarracks, 1, 80, 60)->GetHandle();
  Catapult* c = CatapultManager::ForBuilding(catapult);
  ASSERT_NE(c, nullptr);
  // A new catapult must start unloaded, otherwise the unforced shot below would prove nothing.
  ASSERT_NE(c->readiness, Catapult::kLoaded);
  Run([](uint32_t h) { Host().BuildingFireCatapult(h, catapult, 1, false); });
  EXPECT_EQ(c->phase, Catapult::kIdle) << "unloaded, not forced";
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
  Run([](uint32_t h) { Host().BuildingFireCatapult(h, catapult, 1, true); });
  EXPECT_EQ(c->readiness, Catapult::kFired);
  EXPECT_EQ(c->shootingPlayer, 1);
  EXPECT_FLOAT_EQ(c->target.x, 30.0f);
  EXPECT_FLOAT_EQ(c->target.y, 40.0f);
  // Asking a building that has no catapult is a fault, while asking one that is not loaded was
  // only ignored.
  Run([](uint32_t h) { Host().BuildingFireCatapult(h, barracks, 1, true); });
  EXPECT_EQ(ScriptDiagnostics::Total(), 1u) << "a building without a catapult";
}

TEST_F(ScriptWorldExportsTest, ObjectHealthResourcesAndLimits) {
  static uint32_t rock, empty, deposit;
  Run([](uint32_t h) {
    rock = Host().ObjectCreateObject(h, kRock, 1, 20, 20, 45);
    empty = Host().ObjectCreateObject(h, kNoHealth, 1, 30, 20, 0);
    // This form writes the handle through a pointer and places the object at a waypoint; waypoint
    // 1 accounts for the x of 30 checked below.
    Host().ObjectCreate(h, kDeposit, 9, &deposit, 1, 0);
    EXPECT_NE(Host().ObjectCreateObject(h, kLimited, 1, 40, 20, 0), kNone);
    EXPECT_EQ(Host().ObjectCreateObject(h, kLimited, 1, 41, 20, 0), kNone) << "the object limit";
    // The rock's maximum is 90, so 45 reads back as 0.5.
    Host().ObjectSetHealth(h, rock, 45.0f);
    float value = 7.0f;
    Host().ObjectGetHealthPercent(h, rock, &value);
    EXPECT_FLOAT_EQ(value, 0.5f) << "a fraction, not a percentage";
    // The variable still holds 0.5 from the rock, so the 0 shows that the export wrote a result.
    Host().ObjectGetHealthPercent(h, empty, &value);
    EXPECT_EQ(value, 0.0f) << "a type without a maximum";
    Host().ObjectSetContainedFood(h, deposit, 300.0f);
    uint32_t amount = 0;
    Host().ObjectGetOre(h, deposit, &amount);
    EXPECT_EQ(amount, 300u) << "food and ore are one amount";
    // The deposit holds 300 already, and 300 + 1000 = 1300 is cut to the type's maxOre of 500.
    Host().ObjectAddOre(h, deposit, 1000.0f);
    Host().ObjectGetFood(h, deposit, &amount);
    EXPECT_EQ(amount, 500u) << "clamped to the type's maximum";
    Host().ObjectKillObject(h, rock);
  });
  // A killed object still resolves by its handle and reports itself dead. Only the delete at the
  // end of the test makes the lookup return null.
  Object* o = GetObjectByHandle(rock);
  ASSERT_TRUE(o && o->IsDead());
  EXPECT_NEAR(GetObjectByHandle(deposit)->position.x, 30.0f, 1e-4f);
  // Clears what the calls above may have reported, so that the count of 1 below belongs to the
  // next two calls.
  ScriptDiagnostics::Reset();
  Run([](uint32_t h) {
    Host().ObjectSetHealth(h, rock, 80.0f);
    Host().ObjectPlayAnimation(h, rock, 8, -1);
  });
  EXPECT_EQ(o->GetHealth(), 0.0f) << "a destroyed object keeps its health";
  EXPECT_EQ(ScriptDiagnostics::Total(), 1u) << "the destroyed object is reported gone, the set 8 ignored";
  Run([](uint32_t h) { Host().ObjectDeleteObject(h, rock); });
  EXPECT_EQ(GetObjectByHandle(rock), nullptr);
}

TEST_F(ScriptWorldExportsTest, PlacesOfPowerChangeOwner) {
  static uint32_t rock;
  Run([](uint32_t h) {
    // The rock belongs to player 9, so an owner of 1 on the place can only come from the second
    // call.
    rock = Host().ObjectCreateObject(h, kRock, 9, 20, 20, 0);
    Host().PlaceOfPowerCreateAtObject(h, 0, rock);
    Host().PlaceOfPowerSetPlayerIDAtObject(h, rock, 1);
  });
  const PlaceOfPower* place = PlaceOfPowerManager::FindAtObject(rock);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->owner, 1);
  // A building's places go with it when the script removes it.
  static uint32_t shrine;
  shrine = Placed(kTower, 2, 60, 60)->GetHandle();
  Run([](uint32_t h) {
    Host().PlaceOfPowerCreateAtBuilding(h, 0, shrine);
    Host().PlaceOfPowerSetPlayerIDAtBuilding(h, shrine, 2);
  });
  ASSERT_NE(PlaceOfPowerManager::FindAtBuilding(shrine), nullptr);
  EXPECT_EQ(PlaceOfPowerManager::FindAtBuilding(shrine)->owner, 2);
  Run([](uint32_t h) { Host().BuildingDeleteBuilding(h, shrine); });
  EXPECT_EQ(PlaceOfPowerManager::FindAtBuilding(shrine), nullptr);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// The player record's edge cases, each a call and what it leaves.
TEST_F(ScriptWorldExportsTest, PlayerRecordsResourcesAndSight) {
  // The rows run in order on the same players and build on each other: food starts at 500,
  // survives a cap of 100, and the next set of 400 is cut to that 100. Moving a row can break
  // those after it.
  struct Case {
    const char* what;
    void (*body)(uint32_t);
    std::function<bool()> holds;
  };
  P(1).food = 500;
  // The reveal radii 70000 and 90000 both become 65535, so the second removes what the first
  // added. The row between them has the same radius but lies at x 11 instead of 10, which shows
  // that a reveal is matched by position too.
  const Case cases[] = {
      {"a cap below the limit", [](uint32_t h) { Host().PlayerSetPopulationCapacity(h, 1, 50); },
       [] { return P(1).populationCapEffective == 50 && P(1).populationCapRaw == 50; }},
      {"a cap above the limit stops at it", [](uint32_t h) { Host().PlayerSetPopulationCapacity(h, 1, 500); },
       [] { return P(1).populationCapEffective == kPopulationLimit && P(1).populationCapRaw == 500; }},
      {"a food cap below the food leaves the food", [](uint32_t h) { Host().ResourceSetFoodCapacity(h, 1, 100); },
       [] { return P(1).food == 500 && P(1).foodCap == 100; }},
      {"until the next set", [](uint32_t h) { Host().ResourceSetFood(h, 1, 400); }, [] { return P(1).food == 100; }},
      {"ore added", [](uint32_t h) { Host().ResourceAddOre(h, 1, 70); }, [] { return P(1).ore == 70; }},
      {"power added", [](uint32_t h) { Host().ResourceAddPower(h, 1, 30); },
       [] {
         // The update has to run before powerUnits is read, as the check looks at the figure after
         // the added power has been taken in.
         PlayerManager::GetPlayer(1)->UpdatePowerUnits();
         return P(1).powerUnits == 30;
       }},
      {"a reveal's radius stops at 16 bits",
       [](uint32_t h) { Host().PlayerRevealLOSAtPosition(h, 1, 10, 10, 0, 70000, true); },
       [] { return FogOfWar::Instance().RevealAreaCount(1) == 1; }},
      {"removing an absent reveal changes nothing",
       [](uint32_t h) { Host().PlayerRevealLOSAtPosition(h, 1, 11, 10, 0, 65535, false); },
       [] { return FogOfWar::Instance().RevealAreaCount(1) == 1; }},
      {"removed with the clamped radius",
       [](uint32_t h) { Host().PlayerRevealLOSAtPosition(h, 1, 10, 10, 0, 90000, false); },
       [] { return FogOfWar::Instance().RevealAreaCount(1) == 0; }},
      {"sharing", [](uint32_t h) { Host().ShareLOS(h, 1, 2, false); },
       [] { return FogOfWar::Instance().ShareEntry(1, 2) == FogOfWar::kShareNever; }},
      {"left out of the score", [](uint32_t h) { Host().PlayerOmitPlayerFromScoreReport(h, 2); },
       [] { return P(2).indexCopy == -1; }},
      {"a player without units or buildings only dies", [](uint32_t h) { Host().KillPlayer(h, 2); },
       [] { return P(2).defeated == 1; }},
  };
  for (const Case& c : cases) {
    Run(c.body);
    EXPECT_TRUE(c.holds()) << c.what;
  }
  // Clamping a value and removing a reveal that is not there are ordinary results, so none of the
  // rows reports a fault.
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// Killing every unit of a player: a gibbed soldier's slot is freed by the
// kill itself, so nothing may be written to it afterwards.
TEST_F(ScriptWorldExportsTest, KillAllUnitsForPlayerSurvivesGibbing) {
  static std::vector<uint32_t> units;
  // The static vector outlives the test body, so a repeated run in the same process would
  // otherwise find the old handles at the front.
  units.clear();
  // Raw pointers are kept beside the handles because a gibbed soldier's handle resolves to null
  // while its slot still has to be inspected.
  std::vector<Unit*> slots;
  for (int i = 0; i < 3; ++i) {
    slots.push_back(Create(kSoldier, 1, 50.0f + float(i), 50.0f));
    units.push_back(slots.back()->GetHandle());
  }
  units.push_back(Create(kHero, 1)->GetHandle());
  // A soldier of another player shows that the kill keeps to the player it is given.
  Unit* other = Create(kSoldier, 2);
  Run([](uint32_t h) { Host().KillAllUnitsForPlayer(h, 1); });
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(GetUnitByHandle(units[size_t(i)]), nullptr) << "gibbed at once";
    EXPECT_NE(slots[size_t(i)]->orderController.subState, 5) << "the freed slot is left alone";
  }
  Unit* hero = GetUnitByHandle(units[3]);
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->orderController.state, UnitOrderController::kDying);
  // The hero keeps its slot while dying, and 5 is the mark the kill leaves there; the freed
  // soldier slots above must not carry it.
  EXPECT_EQ(hero->orderController.subState, 5);
  EXPECT_FALSE(other->IsDeadOrDying());
}

// A cinematic makes everybody neutral; what the script changes meanwhile is
// what the restore gives back.
TEST_F(ScriptWorldExportsTest, NeutralAndRestoreGiveTheLastScriptState) {
  // Every player starts allied with itself and neutral toward nobody else.
  auto self = [](int32_t p) { return 1u << p; };
  Run([](uint32_t h) {
    Host().RestoreAlliances(h);
    Host().SetAllianceOn(h, 0, 1);
  });
  EXPECT_EQ(P(0).allianceMask, self(0) | self(1)) << "a restore without neutrality changes nothing";
  const uint32_t neutralBefore = P(0).neutralMask;
  Run([](uint32_t h) { Host().MakeEveryoneNeutral(h); });
  for (int32_t p = 0; p < 3; ++p) {
    EXPECT_EQ(P(p).allianceMask & 0b111u, 0b111u) << p;
    // A player's own bit is masked out, since nothing is claimed about neutrality toward oneself.
    // For player 1 the bits compared are 0b111 without 0b010, that is 0b101.
    EXPECT_EQ(P(p).neutralMask & 0b111u & ~self(p), 0b111u & ~self(p)) << p;
  }
  // The interface keeps the masks from before the neutrality, here 0b011 for player 0, and the
  // restore works from these.
  EXPECT_EQ(iface.SavedAllianceMasks()[0], self(0) | self(1));
  Run([](uint32_t h) {
    // While alliances are suspended these calls edit the saved state. Player 1 goes from 0b010 to
    // 0b110, and player 0 drops from 0b011 to 0b001, which is what the checks after the restore
    // expect.
    Host().SetAllianceOn(h, 1, 2);
    Host().SetPlayerNeutralOn(h, 2, 0);
    Host().SetAllianceOff(h, 0, 1);
    Host().SetAllianceOn(h, 9, 1);  // the game's masks only
  });
  // The restore comes in a separate script call, so the saved masks have to last in the interface
  // from one call to the next.
  Run([](uint32_t h) { Host().RestoreAlliances(h); });
  EXPECT_EQ(P(0).allianceMask, self(0));
  EXPECT_EQ(P(0).neutralMask, neutralBefore);
  EXPECT_EQ(P(1).allianceMask, self(1) | self(2));
  EXPECT_EQ(P(2).neutralMask & self(0), self(0));
  // An alliance is set in one direction only: player 1 is now allied with 2, but player 2's mask
  // still holds just itself.
  EXPECT_EQ(P(2).allianceMask, self(2));
  EXPECT_EQ(P(9).allianceMask & self(1), self(1));
  EXPECT_EQ(iface.AlliancesSuspended(), 0);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// A computer player's five switches go off while everybody is neutral and
// come back as they were, one the script had turned off staying off.
TEST_F(ScriptWorldExportsTest, NeutralitySwitchesTheComputerPlayersOffAndBack) {
  P(1).computer = 1;
  ASSERT_TRUE(AIManager::Create());
  ASSERT_TRUE(AIManager::AddAI(1));
  const AIPlayer::Switch five[] = {AIPlayer::kBuilding, AIPlayer::kFighting, AIPlayer::kTraining,
                                   AIPlayer::kHarvesting, AIPlayer::kWorkerFighting};
  for (const AIPlayer::Switch s : five) AIManager::EnableAISwitch(1, s, true);
  // One switch is turned off beforehand so that a restore of the saved states can be told from one
  // that simply turns all five on.
  AIManager::EnableAISwitch(1, AIPlayer::kTraining, false);
  Run([](uint32_t h) { Host().MakeEveryoneNeutral(h); });
  for (const AIPlayer::Switch s : five) EXPECT_FALSE(AIManager::IsAISwitchOn(1, s)) << s;
  Run([](uint32_t h) { Host().RestoreAlliances(h); });
  for (const AIPlayer::Switch s : five) EXPECT_EQ(AIManager::IsAISwitchOn(1, s), s != AIPlayer::kTraining) << s;
  // TearDown does not cover the computer players, so the test that created their manager destroys
  // it.
  AIManager::Destroy();
}

// Every family refuses what its tables cannot hold, reports it once, and
// changes nothing.
TEST_F(ScriptWorldExportsTest, BadArgumentsAreRefusedAndReported) {
  // The handles are static because the rows hold plain function pointers, which a lambda with
  // captures cannot convert to.
  static uint32_t building, object;
  building = Placed(kBarracks, 1, 100, 100)->GetHandle();
  object = ObjectManager::Instance().CreateObject(kRock, 1, UnitManagerTest::At(20, 20))->GetHandle();
  struct Case {
    const char* what;
    void (*body)(uint32_t);
  };
  // Several values sit just past the end of their range: building type 41 after 40, slot 12 after
  // 11, player 10 after 9. A new row should have only one bad argument, or the single report would
  // not show which one was refused.
  const Case cases[] = {
      {"building type", [](uint32_t h) { Host().BuildingCreateBuilding(h, 41, 1, 0, 0, 0, true, true); }},
      {"absent building type", [](uint32_t h) { Host().BuildingCreateBuilding(h, kAbsentBuilding, 1, 0, 0, 0, true, true); }},
      {"creation player", [](uint32_t h) { Host().BuildingCreateBuilding(h, kBarracks, 10, 0, 0, 0, true, true); }},
      {"creation position", [](uint32_t h) { Host().BuildingCreateBuilding(h, kBarracks, 1, kNaN, 0, 0, true, true); }},
      {"command table unit type", [](uint32_t h) { Host().BuildingAddUnit(h, kBarracks, 85); }},
      {"command table building type", [](uint32_t h) { Host().BuildingRemoveUnit(h, -1, 0); }},
      {"command table slot", [](uint32_t h) { Host().BuildingAddUnitToIndex(h, kBarracks, 0, 12); }},
      {"morph type", [](uint32_t h) { Host().BuildingMorphBuilding(h, &building, 99, 1); }},
      {"fire source player", [](uint32_t h) { Host().BuildingSetFireValue(h, building, 5.0f, 12); }},
      {"fire value", [](uint32_t h) { Host().BuildingSetFireValue(h, building, kNaN, -1); }},
      {"hit point multiplier 0", [](uint32_t h) { Host().BuildingApplyHitPointsOverride(h, building, 0.0f); }},
      {"hit point multiplier NaN", [](uint32_t h) { Host().BuildingApplyHitPointsOverride(h, building, kNaN); }},
      {"search radius", [](uint32_t h) {
         uint32_t n = 0;
         Host().BuildingGetNumBuildingsNearWaypoint(h, 1, 0, kNaN, &n);
       }},
      {"object type", [](uint32_t h) { Host().ObjectCreateObject(h, 566, 1, 0, 0, 0); }},
      {"object player", [](uint32_t h) { Host().ObjectCreateObject(h, kRock, -1, 0, 0, 0); }},
      {"object health", [](uint32_t h) { Host().ObjectSetHealth(h, object, kNaN); }},
      {"object resource", [](uint32_t h) { Host().ObjectSetContainedOre(h, object, kNaN); }},
      {"object handle of a building", [](uint32_t h) { Host().ObjectKillObject(h, building); }},
      {"place of power type", [](uint32_t h) { Host().PlaceOfPowerCreateAtObject(h, 7, object); }},
      {"place of power player", [](uint32_t h) { Host().PlaceOfPowerSetPlayerIDAtObject(h, object, 10); }},
      {"player", [](uint32_t h) { Host().ResourceAddFood(h, 10, 5); }},
      {"units lost index", [](uint32_t h) {
         uint32_t n = 0;
         Host().PlayerGetNumUnitsLostByPlayer(h, 1, 10, &n);
       }},
      {"sharing player", [](uint32_t h) { Host().ShareLOS(h, 1, -1, true); }},
      {"alliance player", [](uint32_t h) { Host().SetAllianceOn(h, 10, 1); }},
      {"neutral other", [](uint32_t h) { Host().SetPlayerNeutralOn(h, 1, 10); }},
      {"conversion player", [](uint32_t h) { Host().ConvertPlayer(h, 1, 10); }},
      {"reveal position", [](uint32_t h) { Host().PlayerRevealLOSAtPosition(h, 1, kNaN, 0, 0, 5, true); }},
  };
  const uint32_t buildingsBefore = BuildingManager::LiveCount();
  const uint32_t foodBefore = P(1).food, alliesBefore = P(1).allianceMask;
  for (const Case& c : cases) {
    // Starting each row from zero makes the expected 1 exact: 0 would mean the argument was
    // accepted in silence, 2 that it was reported twice.
    ScriptDiagnostics::Reset();
    Run(c.body);
    EXPECT_EQ(ScriptDiagnostics::Total(), 1u) << c.what;
  }
  // Catches a creation that reports its fault but makes the building all the same.
  EXPECT_EQ(BuildingManager::LiveCount(), buildingsBefore);
  // The morph row passes the address of this handle, so the lookup also relies on the refused
  // morph having left the handle as it was.
  EXPECT_EQ(GetBuildingByHandle(building)->GetType(), kBarracks);
  // Still at full hit points, so neither the multiplier of 0 nor the NaN reached the building.
  EXPECT_FLOAT_EQ(GetBuildingByHandle(building)->GetHitPoints(), 1000.0f);
  EXPECT_EQ(P(1).food, foodBefore);
  EXPECT_EQ(P(1).allianceMask, alliesBefore);
  EXPECT_FALSE(GetObjectByHandle(object)->IsDead());
  // Converting a player into itself does nothing and is no fault.
  ScriptDiagnostics::Reset();
  Run([](uint32_t h) { Host().ConvertPlayer(h, 1, 1); });
  EXPECT_EQ(GetBuildingByHandle(building)->GetOwner(), 1);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

}  // namespace world_exports_test
