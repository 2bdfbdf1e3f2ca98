// The single-unit exports: creation and its placement rules, removal at
// once, hiding, state, the scripted controller states, the radius searches
// and the refusal of bad arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "buildings/PlayerManager.h"
#include "control/SelectionManager.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptDiagnostics.h"
#include "script/ScriptHostTable.h"
#include "script/ScriptManager.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "script/exports/ScriptExports.h"
#include "tests/units/UnitManagerFixture.h"
#include "units/UnitCombatServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"

namespace unit_exports_test {

const ScriptHostTable& Host() { return ScriptExports::Table(); }

// Calls the unit exports as a script would: a test hands Run a function, which the interface runs
// as its setup call with its own handle. These functions capture nothing, so a test passes unit
// handles in and results out through the static members below. Placed puts units into the spatial
// index for the radius searches, while plain Create is enough for the rest.
class ScriptUnitExportsTest : public UnitManagerTest {
 protected:
  void SetUp() override {
    UnitManagerTest::SetUp();
    // The unit index must be sized before Placed can insert into it.
    ASSERT_TRUE(SpatialIndexes::SizeForMap(256.0f, 256.0f));
    ScriptWorldServices services;
    services.gameTime = [] { return 0u; };
    ScriptWorldServices::Install(services);
    ScriptExports::Install();
    ASSERT_TRUE(ScriptManager::Init());
    ASSERT_TRUE(ScriptScheduler::Init());
    // Refusal counts are kept outside the fixture, so they are cleared here and tests can compare
    // absolute totals.
    ScriptDiagnostics::Reset();
    iface.Init(5);
    // Waypoint 0 at (100, 100), waypoint 1 at (30, 40).
    iface.Waypoints().push_back({100, 100, 0});
    iface.Waypoints().push_back({30, 40, 0});
  }
  void TearDown() override {
    iface.Init(0);
    ScriptManager::Shutdown();
    ScriptScheduler::Shutdown();
    ScriptWorldServices::Uninstall();
    UnitManagerTest::TearDown();
    // Freed after the unit fixture's own teardown, so that anything it does with a unit's index
    // entry still finds an index.
    SpatialIndexes::FreeAll();
  }
  // Runs body as a call of the test's script.
  void Run(void (*body)(uint32_t)) {
    // Kept in a static because the setup function below captures nothing and has no other way to
    // reach it.
    body_ = body;
    iface.SetSetupFunction([](ScriptInterfaceRef* ref) { body_(ref->handle); });
    // A failed ASSERT here leaves Run only; the calling test goes on to its own checks.
    ASSERT_TRUE(iface.CallSetup());
  }
  // A unit in the unit index with a small footprint.
  static Unit* Placed(int32_t type, int32_t owner, float x, float y) {
    Unit* u = Create(type, owner, x, y);
    u->footprintRadius = 0.5f;
    u->footprintHalfExtents = Z_Vector{0.5f, 0.5f, 0.5f, 1.0f};
    ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kUnits);
    // Create may already have put the unit into the index. Then only its extents, changed just
    // above, have to be brought up to date; a second insert would give it two entries.
    if (u->spatialIndexEntry == SceneObject::kNoIndexEntry) index.Insert(*u, object_handle::SlotOf(u->GetHandle()));
    else index.Update(*u);
    return u;
  }
  static inline void (*body_)(uint32_t) = nullptr;
  // Receives what an export writes. Tests set it to 77 first, which tells an output left alone
  // from one written as 0 or 0xFFFFFFFF. Some tests also use it to pass in a second handle.
  static inline uint32_t out_ = 0;
  // The handle of the unit the running body works on; it must be set before Run.
  static inline uint32_t subject_ = 0;
  static inline float experience_ = 0.0f;
  BattleScriptInterface iface;
};

// Where each creation puts its unit; the population is charged to the owner.
TEST_F(ScriptUnitExportsTest, CreationPlacesByTheRules) {
  // The expected position and the number of refusals the call reports. A reported argument need
  // not stop the creation: the waypoint past the end counts one and still makes a unit.
  struct Case {
    const char* what;
    void (*body)(uint32_t);
    float x, y;
    uint32_t refused;
  };
  const Case cases[] = {
      {"at a waypoint", [](uint32_t h) { Host().UnitCreate(h, kSoldier, 1, &out_, 1, false, false); }, 30, 40, 0},
      {"a waypoint past the end is the origin, reported",
       [](uint32_t h) { Host().UnitCreateWithScale(h, kSoldier, 1, &out_, 9, 2.0f, false, false); }, 0, 0, 1},
      {"at a point", [](uint32_t h) { Host().UnitCreateAtLocation(h, kHero, 1, &out_, 12, 13, false, true); }, 12,
       13, 0},
      {"a negative x creates at the origin",
       [](uint32_t h) { Host().UnitCreateAtLocationWithScale(h, kSoldier, 1, &out_, 1, -5, 50, 0, false, false); },
       0, 0, 0},
      {"a negative x with a free spot is put near the point",
       [](uint32_t h) { Host().UnitCreateAtLocationWithScale(h, kSoldier, 1, &out_, 1, -5, 50, 0, true, false); },
       -5, 50, 0},
  };
  int32_t created = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptDiagnostics::Reset();
    // Not a value the creation is expected to give, so a handle that resolves below was written by
    // this call.
    out_ = 77;
    Run(c.body);
    Unit* u = GetUnitByHandle(out_);
    ASSERT_NE(u, nullptr);
    ++created;
    EXPECT_EQ(u->owner, 1);
    EXPECT_NEAR(u->position.y, c.y, 0.01f);
    // The case with a free spot expects -5, where the unit is only put near the point, so its x is
    // not compared; y still is.
    if (c.x >= 0) {
      EXPECT_NEAR(u->position.x, c.x, 0.01f);
    }
    EXPECT_EQ(ScriptDiagnostics::Total(), c.refused);
  }
  // No free spot on a surface: no unit is left and the population is as it was.
  out_ = 77;
  // A search that finds no room makes the creation on a building surface fail after valid
  // arguments.
  UnitCombatServices::Get().findFreeNear = [](const Z_Vector&, float, float, int32_t, uint32_t, const Unit*,
                                              Z_Vector&, const void*&, int32_t&) { return false; };
  Run([](uint32_t h) { Host().UnitCreateAtLocationOnBuilding(h, kSoldier, 1, &out_, 50, 50, 0, false); });
  // The replaced search goes out right after the call, before any check can leave the test early.
  UnitCombatServices::Reset();
  // Failing for want of room writes the "no unit" handle, unlike a refused argument, which leaves
  // the output as it was.
  EXPECT_EQ(out_, 0xFFFFFFFFu);
  // Still the five units of the cases above: the failed creation left no unit behind and charged
  // nothing.
  EXPECT_EQ(UnitManager::PlayerUnitCount(1), created);
  EXPECT_EQ(g_books.population[1], created);
  // Of the five creations only the hero's passes the statistics flag, and it counts in two of the
  // three tallies.
  EXPECT_EQ(g_books.trained[1][0] + g_books.trained[1][1] + g_books.trained[1][2], 2)
      << "only the hero created with the statistics flag: a soldier trained and a hero";
}

// Removal at once: every unit of the player (dying ones too) or of one type,
// no death played, the living giving back their population.
TEST_F(ScriptUnitExportsTest, KillAllAndDeleteRemoveAtOnce) {
  Create(kSoldier, 1);
  Create(kSoldier, 1);
  Unit* hero = Create(kHero, 1);
  Unit* dying = Create(kSoldier, 1);
  Create(kSoldier, 2);
  dying->SetDeadOrDying(true);
  // Setting the dying flag alone does not touch the books, so the test does it by hand. Player 1
  // now stands at three: two soldiers and the hero.
  g_books.population[1] -= 1;  // what the dying soldier gave back
  // Removes three soldiers but gives back two: 3 - 2 = 1. Giving back for the dying one as well
  // would take off its population twice.
  Run([](uint32_t h) { Host().UnitKillAll(h, 1, kSoldier); });
  EXPECT_EQ(UnitManager::PlayerUnitCount(1), 1);
  EXPECT_EQ(g_books.population[1], 1);
  subject_ = hero->GetHandle();
  // A type of -1 means every type, so the hero goes as well.
  Run([](uint32_t h) { Host().UnitKillAll(h, 1, -1); });
  EXPECT_EQ(UnitManager::PlayerUnitCount(1), 0);
  EXPECT_EQ(g_books.population[1], 0);
  // The handle no longer resolves straight after the call, so the removal did not wait for a death
  // to play out.
  EXPECT_EQ(GetUnitByHandle(subject_), nullptr);
  EXPECT_EQ(UnitManager::PlayerUnitCount(2), 1) << "another player's unit stays";
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// Hidden by the script goes to limbo (reason 3, 4 with a fade) and comes
// back; a garrisoned unit is left alone.
TEST_F(ScriptUnitExportsTest, HidingSendsToLimboAndBack) {
  Unit* a = Create(kSoldier, 0);
  Unit* b = Create(kSoldier, 0);
  Unit* garrisoned = Create(kSoldier, 0);
  // Limbo for reason 1, which the script's hiding must neither overwrite nor end.
  UnitManager::SendUnitToLimbo(garrisoned, 1);
  subject_ = a->GetHandle();
  // The last argument asks for the fade, which gives reason 4 instead of 3.
  Run([](uint32_t h) { Host().UnitHide(h, subject_, true, true); });
  EXPECT_EQ(a->limboReason, 4);
  // Covers all three units, but changes only the one not in limbo yet: a keeps its 4 rather than
  // falling to 3.
  Run([](uint32_t h) { Host().UnitHideAll(h, true, false); });
  EXPECT_EQ(a->limboReason, 4) << "already hidden";
  EXPECT_EQ(b->limboReason, 3);
  EXPECT_EQ(garrisoned->limboReason, 1);
  // Brings back units in limbo for reasons 3 and 4 alike; reason 1 stays.
  Run([](uint32_t h) { Host().UnitHideAll(h, false, false); });
  EXPECT_EQ(a->limboReason, 0);
  EXPECT_EQ(b->limboReason, 0);
  EXPECT_EQ(garrisoned->limboReason, 1);
}

// Experience belongs to heroes: a script adds it to a hero and reads it back;
// an ordinary unit (a soldier, even of a type with level data) neither gains
// any nor writes the output, and neither is a script fault.
TEST_F(ScriptUnitExportsTest, OnlyAHeroGainsAndReportsExperience) {
  // Both switches are turned on so that the soldier's missing gain comes from its type and not
  // from experience being off.
  Unit::SetExperienceEnabled(true);
  Unit::SetMissionEarnsExperience(true);
  Unit* hero = Create(kHero, 1);
  hero->nextLevelExperience = 1000.0f;  // 120 stays within the first level
  Unit* soldier = Create(kSoldier, 1);
  // One body for both units, so the hero's result shows that the same two calls do work when the
  // subject is a hero.
  const auto addAndRead = [](uint32_t h) {
    Host().UnitAddExperience(h, subject_, 120.0f);
    Host().UnitGetExperience(h, subject_, &experience_);
  };
  subject_ = hero->GetHandle();
  // No experience is negative here, so a value still at -1 means the export wrote nothing.
  experience_ = -1.0f;
  Run(addAndRead);
  EXPECT_FLOAT_EQ(experience_, 120.0f);
  EXPECT_EQ(hero->GetLevel(), 1);
  subject_ = soldier->GetHandle();
  experience_ = -1.0f;
  Run(addAndRead);
  EXPECT_EQ(experience_, -1.0f) << "an ordinary unit writes no experience";
  EXPECT_EQ(soldier->experience, 0.0f);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// Walks one unit through health, distance, sight, morph and ore, then marks it dying and asks
// again. The steps build on each other: the morph changes the type and owner that the checks after
// the call look at.
TEST_F(ScriptUnitExportsTest, StateAndItsQueries) {
  // Lies 3 and 4 away from waypoint 0 at (100, 100), which makes the distance 5.
  Unit* u = Create(kHero, 0, 103, 104);
  subject_ = u->GetHandle();
  Run([](uint32_t h) {
    // Health is set and read in percent, while UnitAddHealth takes an amount that is cut at the
    // unit's maximum.
    Host().UnitSetHealth(h, subject_, 50);
    uint32_t percent = 9;
    Host().UnitGetHealth(h, subject_, &percent);
    EXPECT_EQ(percent, 50u);
    Host().UnitAddHealth(h, subject_, 1.0e9f);
    Host().UnitGetHealth(h, subject_, &percent);
    EXPECT_EQ(percent, 100u) << "clamped to the maximum";
    uint32_t max = 0;
    // Takes a unit type, not a handle, so it needs no living unit.
    Host().UnitGetMaxHealth(h, kHero, &max);
    EXPECT_EQ(max, 120u);
    float d = 0;
    Host().UnitGetDistanceToWaypoint(h, subject_, 0, &d);
    EXPECT_FLOAT_EQ(d, 5.0f);
    // Starts at 7 so that the expected 0 has to be written by the export.
    uint32_t seen = 7;
    Host().UnitIsUnitInLOS(h, subject_, 9, &seen);
    EXPECT_EQ(seen, 0u) << "the nature player sees nothing";
    // Changes type and owner in one call, and moves the unit's population with it: player 0 falls
    // to 0 and player 2 rises to 1, as checked below.
    Host().UnitMorphUnit(h, subject_, kSoldier, 2);
    uint32_t type = 99;
    Host().UnitGetType(h, subject_, &type);
    EXPECT_EQ(type, uint32_t(kSoldier));
    EXPECT_TRUE(Host().UnitIsUnitAlive(h, subject_));
    Host().UnitAddCarriedOre(h, subject_, 2.5f);
  });
  EXPECT_EQ(u->owner, 2);
  EXPECT_FLOAT_EQ(u->carriedSupplies, 2.5f);
  EXPECT_EQ(g_books.population[0], 0);
  EXPECT_EQ(g_books.population[2], 1);
  u->SetDeadOrDying(true);
  // A dying unit still gets answers: the largest float as its distance, so that no "closer than"
  // test holds, and 0 percent health. Both are written over the starting values rather than left
  // alone.
  Run([](uint32_t h) {
    float d = 0;
    Host().UnitGetDistanceToWaypoint(h, subject_, 0, &d);
    EXPECT_EQ(d, 3.4028235e38f);
    uint32_t percent = 9;
    Host().UnitGetHealth(h, subject_, &percent);
    EXPECT_EQ(percent, 0u);
    EXPECT_FALSE(Host().UnitIsUnitAlive(h, subject_));
  });
  // Tests what was printed and not the total, because a handle whose unit has died is counted
  // without being printed.
  EXPECT_EQ(ScriptDiagnostics::Printed(), 0u) << "a dead unit is gone, not a fault";
}

// Each scripted controller state, and none for a dying unit.
TEST_F(ScriptUnitExportsTest, ControllerStates) {
  using C = UnitOrderController;
  // A body and the controller state it must lead to. A sub state of -1 is left unchecked.
  struct Case {
    const char* what;
    void (*body)(uint32_t);
    int32_t state, subState;  // -1: not checked
  };
  const Case cases[] = {
      {"summoning", [](uint32_t h) { Host().UnitSetSummoning(h, subject_); }, C::kSummoning, -1},
      {"tree waiting", [](uint32_t h) { Host().UnitSetSpiderInTreeWaiting(h, subject_); }, C::kLyingInWait, 0},
      {"tree not waiting", [](uint32_t h) { Host().UnitSetSpiderInTreeNotWaiting(h, subject_); }, C::kLyingInWait,
       1},
      {"descending",
       [](uint32_t h) {
         // The unit is first put in the tree, so the state checked afterwards must have replaced
         // the waiting one.
         Host().UnitSetSpiderInTreeWaiting(h, subject_);
         Host().UnitMakeSpiderDescendFromTree(h, subject_);
       },
       C::kEmerging, -1},
      {"egg sac", [](uint32_t h) { Host().UnitSetSpiderInEggSac(h, subject_); }, C::kEggSac, 0},
      {"gestating", [](uint32_t h) { Host().UnitStartSpiderGestating(h, subject_); }, C::kEggSac, 1},
      {"web", [](uint32_t h) { Host().UnitSetRangerCaughtInWeb(h, subject_); }, C::kWeb, -1},
      {"once", [](uint32_t h) { Host().UnitPlayAnimationOnce(h, subject_, 22, 0); }, C::kAnimationOnce, -1},
      {"looped", [](uint32_t h) { Host().UnitPlayAnimationLooped(h, subject_, 22, 0); }, C::kAnimationLooped, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new unit for each case, so no state carries over from the case before.
    Unit* u = Create(kSoldier, 0);
    u->scriptIdleAnimation = 35;
    subject_ = u->GetHandle();
    Run(c.body);
    EXPECT_EQ(u->orderController.state, c.state);
    if (c.subState >= 0) {
      EXPECT_EQ(u->orderController.subState, c.subState);
    }
    Unit* dying = Create(kSoldier, 0);
    dying->SetDeadOrDying(true);
    // The dying unit gets the same call, and the state it had before must still be there
    // afterwards.
    const int32_t before = dying->orderController.state;
    subject_ = dying->GetHandle();
    Run(c.body);
    EXPECT_EQ(dying->orderController.state, before);
  }
  // The held idle animation: set by a lock, cleared by an unlock, by the
  // animation states and by setting the unit idle.
  Unit* u = Create(kSoldier, 0);
  subject_ = u->GetHandle();
  // The ready lock holds animation 22 and the idle lock 35; -1 means that none is held.
  Run([](uint32_t h) { Host().UnitGlobalLockReady(h, subject_); });
  EXPECT_EQ(u->scriptIdleAnimation, 22);
  Run([](uint32_t h) { Host().UnitGlobalUnlockIdle(h, subject_); });
  EXPECT_EQ(u->scriptIdleAnimation, -1);
  Run([](uint32_t h) { Host().UnitGlobalLockIdle(h, subject_); });
  EXPECT_EQ(u->scriptIdleAnimation, 35);
  // Starting a scripted animation lets go of the held one, which would otherwise still be the idle
  // lock's 35.
  Run([](uint32_t h) { Host().UnitPlayAnimationLooped(h, subject_, 22, 0); });
  EXPECT_EQ(u->scriptIdleAnimation, -1);
  // Set idle: the held animation released and the unit no longer moving.
  u->scriptIdleAnimation = 35;
  // Set by hand so that the reset to 0 can be seen; a fresh unit could hold 0 already.
  u->splashSize = 1;
  Run([](uint32_t h) { Host().UnitSetIdle(h, subject_); });
  EXPECT_EQ(u->scriptIdleAnimation, -1);
  EXPECT_EQ(u->splashSize, 0);
  Run([](uint32_t h) {
    // Descending does not put the unit in an egg sac, so the query must answer false before the
    // sac state is set and true after it.
    Host().UnitMakeSpiderDescendFromTree(h, subject_);
    EXPECT_FALSE(Host().UnitIsUnitInEggSac(h, subject_));
    Host().UnitSetSpiderInEggSac(h, subject_);
    EXPECT_TRUE(Host().UnitIsUnitInEggSac(h, subject_));
  });
}

// The radius searches: owner and type filters, the boundary counts, radius
// 0 finds a unit on the point, and the first search answers -1 for none.
TEST_F(ScriptUnitExportsTest, NearWaypointSearches) {
  Placed(kSoldier, 1, 100, 100);
  // Offsets 3 and 4 put this one exactly on a circle of radius 5, which tests that the edge
  // belongs to the circle.
  Placed(kSoldier, 1, 103, 104);  // distance 5
  // At distance 6 the hero lies outside the radius 5 searches and inside the radius 10 one.
  Placed(kHero, 1, 100, 106);
  Placed(kSoldier, 2, 101, 100);
  // Only 1 away, so any search that forgot to skip dying units would count one too many.
  Unit* dying = Placed(kSoldier, 1, 100, 101);
  dying->SetDeadOrDying(true);
  Placed(kSoldier, 1, 120, 100);
  struct Case {
    const char* what;
    void (*body)(uint32_t);
    uint32_t expected;
  };
  // With radius 5 player 1 has two units, at distances 0 and 5; an owner of -1 adds player 2's
  // soldier and makes three. The exports order their arguments differently: the plain count takes
  // owner then waypoint, the count by type takes type, waypoint, owner.
  const Case cases[] = {
      {"radius 0 counts the unit on the point",
       [](uint32_t h) { Host().UnitGetNumUnitsNearWaypoint(h, 1, 0, 0.0f, &out_); }, 1},
      {"the boundary counts", [](uint32_t h) { Host().UnitGetNumUnitsNearWaypoint(h, 1, 0, 5.0f, &out_); }, 2},
      {"any owner", [](uint32_t h) { Host().UnitGetNumUnitsNearWaypoint(h, -1, 0, 5.0f, &out_); }, 3},
      {"of a type",
       [](uint32_t h) { Host().UnitGetNumUnitsOfTypeNearWaypoint(h, kHero, 0, 1, 10.0f, &out_); }, 1},
      {"a negative radius finds nothing",
       [](uint32_t h) { Host().UnitGetNumUnitsNearWaypoint(h, 1, 0, -1.0f, &out_); }, 0},
      {"none of the type near", [](uint32_t h) { Host().UnitGetFirstUnitOfTypeNearWaypoint(h, kWorker, 0, 1, 30.0f, &out_); },
       0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    out_ = 77;
    Run(c.body);
    // A count of 0 is written over the 77 as well, so finding nothing differs from being refused.
    EXPECT_EQ(out_, c.expected);
  }
  // Here the waypoint comes first and then the player. Unlike the counts, this search does not
  // take -1 for any owner; that call is among the refused ones in BadArgumentsAreRefused.
  Run([](uint32_t h) { Host().UnitGetFirstUnitNearWaypoint(h, 0, 2, 3.0f, &out_); });
  const Unit* first = GetUnitByHandle(out_);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->owner, 2);
  Run([](uint32_t h) { Host().UnitGetNumUnitsOfType(h, kSoldier, 1, &out_); });
  // Three living soldiers and the dying one. This count does not go through the radius search, so
  // it has no filter for the dying.
  EXPECT_EQ(out_, 4u) << "the manager's count holds the dying one too";
  Run([](uint32_t h) { Host().UnitGetFirstUnitOfType(h, 1, kHero, &out_); });
  EXPECT_EQ(GetUnitByHandle(out_)->typeId, kHero);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// Every bad argument: nothing changes and the export's refusal is counted.
TEST_F(ScriptUnitExportsTest, BadArgumentsAreRefused) {
  Unit* u = Create(kHero, 0);
  subject_ = u->GetHandle();
  // The export's name is the key its refusal is counted under, so it must match the name the
  // export reports.
  struct Case {
    const char* exportName;
    void (*body)(uint32_t);
  };
  // The rows try values just outside a range (type 85, player 10, animation 100, gear 61 or -1),
  // numbers that are not finite, a scale of 0, missing outputs, a malformed handle and, in the
  // last row, a unit's handle where an object's is wanted.
  const Case cases[] = {
      {"UnitCreate", [](uint32_t h) { Host().UnitCreate(h, 85, 0, &out_, 0, false, false); }},
      {"UnitCreateAtLocation", [](uint32_t h) { Host().UnitCreateAtLocation(h, 0, 10, &out_, 1, 1, false, false); }},
      {"UnitCreateAtLocationWithScale",
       [](uint32_t h) { Host().UnitCreateAtLocationWithScale(h, 0, 0, &out_, 0.0f, 1, 1, 1, false, false); }},
      {"UnitCreateAtLocationWithScale",
       [](uint32_t h) { Host().UnitCreateAtLocationWithScale(h, 0, 0, &out_, 1.0f, NAN, 1, 1, false, false); }},
      {"UnitCreateWithScale",
       [](uint32_t h) { Host().UnitCreateWithScale(h, 0, 0, &out_, 0, INFINITY, false, false); }},
      {"UnitKillAll", [](uint32_t h) { Host().UnitKillAll(h, 10, -1); }},
      {"UnitKillAll", [](uint32_t h) { Host().UnitKillAll(h, 0, 85); }},
      {"UnitMorphUnit", [](uint32_t h) { Host().UnitMorphUnit(h, subject_, 85, 0); }},
      {"UnitMorphUnit", [](uint32_t h) { Host().UnitMorphUnit(h, subject_, kSoldier, -1); }},
      {"UnitChangePlayer", [](uint32_t h) { Host().UnitChangePlayer(h, subject_, 10); }},
      {"UnitSetTypeEnabled", [](uint32_t h) { Host().UnitSetTypeEnabled(h, -1, true); }},
      {"UnitGetMaxHealth", [](uint32_t h) { Host().UnitGetMaxHealth(h, 85, &out_); }},
      {"UnitGetNumUnitsOfType", [](uint32_t h) { Host().UnitGetNumUnitsOfType(h, 0, 10, &out_); }},
      {"UnitGetNumUnitsNearWaypoint",
       [](uint32_t h) { Host().UnitGetNumUnitsNearWaypoint(h, 0, 0, NAN, &out_); }},
      {"UnitGetFirstUnitNearWaypoint",
       [](uint32_t h) { Host().UnitGetFirstUnitNearWaypoint(h, 0, -1, 5.0f, &out_); }},
      {"UnitSetPosition", [](uint32_t h) { Host().UnitSetPosition(h, subject_, INFINITY, 1); }},
      {"UnitAddHealth", [](uint32_t h) { Host().UnitAddHealth(h, subject_, NAN); }},
      {"UnitAddExperience", [](uint32_t h) { Host().UnitAddExperience(h, subject_, NAN); }},
      {"UnitAddCarriedOre", [](uint32_t h) { Host().UnitAddCarriedOre(h, subject_, INFINITY); }},
      {"UnitFlash", [](uint32_t h) { Host().UnitFlash(h, subject_, NAN, 0xFFFFFFFFu, 1, 0.5f); }},
      {"UnitPlayAnimationOnce", [](uint32_t h) { Host().UnitPlayAnimationOnce(h, subject_, 100, 0); }},
      {"UnitKill", [](uint32_t h) { Host().UnitKill(h, 0xF0000005u); }},
      {"UnitCelebrateVictoryAll", [](uint32_t h) { Host().UnitCelebrateVictoryAll(h, 10); }},
      {"UnitSpotlightUnit", [](uint32_t h) { Host().UnitSpotlightUnit(h, subject_, true, NAN, 1, 1); }},
      {"UnitGetPositionVector",
       [](uint32_t h) { Host().UnitGetPositionVector(h, subject_, nullptr, nullptr, nullptr, nullptr); }},
      {"UnitBattleGearIsLocationValidTarget",
       [](uint32_t h) { Host().UnitBattleGearIsLocationValidTarget(h, subject_, -1, 1, 1, false); }},
      {"UnitBattleGearIsWaypointValidTarget",
       [](uint32_t h) { Host().UnitBattleGearIsWaypointValidTarget(h, subject_, 61, 0, false); }},
      {"UnitBattleGearActivateTargetWaypoint",
       [](uint32_t h) { Host().UnitBattleGearActivateTargetWaypoint(h, subject_, 61, 0, false, false, false); }},
      {"ObjectBattleGearGiveBattleGear", [](uint32_t h) { Host().ObjectBattleGearGiveBattleGear(h, subject_, 0); }},
  };
  // Kept from before the calls and compared after all of them, so a change made by any row shows
  // up at the end.
  const Z_Vector at = u->position;
  const float health = u->health;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exportName);
    // Cleared for each row, because several exports appear more than once and each row expects a
    // count of exactly 1.
    ScriptDiagnostics::Reset();
    out_ = 77;
    Run(c.body);
    EXPECT_EQ(ScriptDiagnostics::Count(c.exportName), 1u);
    // A refused call must leave its output alone, so a script's variable keeps its earlier value.
    EXPECT_EQ(out_, 77u);
  }
  // One unit is left, the hero: the creation rows added nothing and the kill rows removed nothing.
  EXPECT_EQ(UnitManager::LiveUnits().Count(), 1u);
  EXPECT_EQ(u->owner, 0);
  EXPECT_EQ(u->typeId, kHero);
  EXPECT_EQ(u->health, health);
  EXPECT_EQ(u->position.x, at.x);
  EXPECT_FLOAT_EQ(u->carriedSupplies, 0.0f);
  EXPECT_FALSE(u->IsFlashing());
  EXPECT_EQ(u->orderController.state, UnitOrderController::kNormal);
}

// Gear given twice is one entry; multipliers apply and unapply back; the
// missile override's forced flag follows it; the passive override holds a
// living unit's own attacks; purchase costs and marks.
TEST_F(ScriptUnitExportsTest, BattleGear) {
  // Two gear rows and one weapon row. Gear 0 cannot be bought, so its cost of 9 must not be
  // reported; gear 1 can be, for 4. With a single weapon row, weapon 0 is valid and weapon 3 is
  // not.
  kit::KitDatabase kdb;
  auto& free = kdb.Add<26>();
  free.powerPurchaseSwitch = 0;
  free.powerPurchaseCost = 9;
  auto& bought = kdb.Add<26>();
  bought.powerPurchaseSwitch = 1;
  bought.powerPurchaseCost = 4;
  kdb.Add<29>();  // weapon 0
  LoadTables(kdb, {26, 29});
  Unit* u = Create(kHero, 0);
  subject_ = u->GetHandle();
  Run([](uint32_t h) {
    Host().UnitBattleGearGiveBattleGear(h, subject_, 1);
    // Giving the same gear again must not add an entry; the count of 1 is checked after this body.
    Host().UnitBattleGearGiveBattleGear(h, subject_, 1);
    EXPECT_TRUE(Host().UnitBattleGearHasBattleGear(h, subject_, 1));
    EXPECT_FALSE(Host().UnitBattleGearHasBattleGear(h, subject_, 0));
    Host().UnitBattleGearApplyDamageMultiplier(h, subject_, 2.0f);
    // The factor 2 is applied and taken back, which returns to 1. A factor of 0 is refused in both
    // directions, since a product of 0 could not be brought back by dividing.
    Host().UnitBattleGearApplyDamageMultiplier(h, subject_, 0.0f);
    Host().UnitBattleGearUnapplyDamageMultiplier(h, subject_, 0.0f);
    Host().UnitBattleGearUnapplyDamageMultiplier(h, subject_, 2.0f);
    EXPECT_EQ(Host().UnitBattleGearGetPowerPurchaseCost(h, 0), 0xFFFFFFFFu) << "not purchasable";
    EXPECT_EQ(Host().UnitBattleGearGetPowerPurchaseCost(h, 1), 4u);
    EXPECT_EQ(Host().UnitBattleGearGetPowerPurchaseCost(h, -1), 0xFFFFFFFFu);
    EXPECT_FALSE(Host().PlayerHasPlayerPurchasedBattleGear(h, 0, 61));
    // -1 means no override and is accepted, so the forced flag stays 0, while the melee call after
    // it is refused for want of the weapon row.
    Host().UnitBattleGearSetOverrideMissileWeapon(h, subject_, -1);
    Host().UnitBattleGearSetOverrideMeleeWeapon(h, subject_, 3);
    Host().UnitBattleGearOverrideIsPassive(h, subject_, true);
  });
  EXPECT_TRUE(u->IsNoAutoAttack()) << "passive";
  Run([](uint32_t h) { Host().UnitBattleGearOverrideIsPassive(h, subject_, false); });
  EXPECT_FALSE(u->IsNoAutoAttack());
  // The passive override was released above. A dying unit must not take it on, so the field has to
  // stay 0; the flag is then cleared again because the steps below need a living unit.
  u->SetDeadOrDying(true);
  Run([](uint32_t h) { Host().UnitBattleGearOverrideIsPassive(h, subject_, true); });
  EXPECT_EQ(u->noAutoAttackOverride, 0) << "living units only";
  u->SetDeadOrDying(false);
  EXPECT_EQ(u->CountBattleGear(false), 1);
  EXPECT_EQ(u->damageMultiplier, 1.0f) << "a 0 factor is refused both ways";
  EXPECT_EQ(ScriptDiagnostics::Count("UnitBattleGearApplyDamageMultiplier"), 1u);
  EXPECT_EQ(ScriptDiagnostics::Count("UnitBattleGearUnapplyDamageMultiplier"), 1u);
  EXPECT_EQ(ScriptDiagnostics::Count("UnitBattleGearSetOverrideMeleeWeapon"), 1u) << "no weapon row 3";
  EXPECT_EQ(u->meleeWeaponOverride, -1);
  EXPECT_EQ(u->noMissileWeapon, 0) << "no override, nothing forced";
  // A valid row sets the override and its forced flag together, and -1 below clears the flag
  // again.
  Run([](uint32_t h) { Host().UnitBattleGearSetOverrideMissileWeapon(h, subject_, 0); });
  EXPECT_EQ(u->missileWeaponOverride, 0);
  EXPECT_EQ(u->noMissileWeapon, 1) << "the forced flag the saved record keeps";
  EXPECT_EQ(u->GetMissileWeaponType(), 0);
  Run([](uint32_t h) { Host().UnitBattleGearSetOverrideMissileWeapon(h, subject_, -1); });
  EXPECT_EQ(u->noMissileWeapon, 0);
  // Gear 0 is in the table but not carried, so no order follows. Gear 1 is carried and puts order
  // 22 at the front.
  Run([](uint32_t h) { Host().UnitBattleGearActivate(h, subject_, 0, false); });
  EXPECT_NE(u->orderController.GetFrontOrderType(), 22) << "no order for gear the unit has not";
  Run([](uint32_t h) { Host().UnitBattleGearActivate(h, subject_, 1, false); });
  EXPECT_EQ(u->orderController.GetFrontOrderType(), 22);
  Run([](uint32_t h) {
    Host().UnitBattleGearRemoveBattleGear(h, subject_, 1);
    EXPECT_FALSE(Host().UnitBattleGearHasBattleGear(h, subject_, 1));
    // Gear 61 is past the table and player 10 past the slots. Both are refused, so the count of
    // carried gear is 0 after the removal.
    Host().UnitBattleGearGiveBattleGear(h, subject_, 61);
    Host().PlayerPurchaseBattleGear(h, 10, 0, true);
  });
  EXPECT_EQ(u->CountBattleGear(false), 0);
  EXPECT_EQ(ScriptDiagnostics::Count("UnitBattleGearGiveBattleGear"), 1u);
  EXPECT_EQ(ScriptDiagnostics::Count("PlayerPurchaseBattleGear"), 1u);
}

// Gear used at a waypoint is the location order at the waypoint's point;
// the target tests answer false when anything is missing (gear not carried,
// no slot for it, no target) and refuse a gear past the table.
TEST_F(ScriptUnitExportsTest, GearAtWaypointsAndTargetTests) {
  Unit* u = Create(kHero, 0);
  Unit* other = Create(kSoldier, 1);
  subject_ = u->GetHandle();
  // The shared output serves as an input here: it carries the target's handle into the body.
  out_ = other->GetHandle();
  Run([](uint32_t h) {
    // The same kind of call as the one below, but before the gear is given. It must issue no
    // order, which shows that order 27 later depends on carrying the gear.
    Host().UnitBattleGearActivateTargetWaypoint(h, subject_, 1, 1, false, false, false);  // not carried
  });
  EXPECT_NE(u->orderController.GetFrontOrderType(), 27);
  Run([](uint32_t h) {
    Host().UnitBattleGearGiveBattleGear(h, subject_, 1);
    Host().UnitBattleGearActivateTargetWaypoint(h, subject_, 1, 1, true, false, false);
  });
  EXPECT_EQ(u->orderController.GetFrontOrderType(), 27);
  const UnitOrder* order = u->orderController.GetFrontOrder();
  ASSERT_NE(order, nullptr);
  // The order holds the coordinates of waypoint 1, (30, 40), and not the waypoint's index.
  EXPECT_EQ(order->GetDataX(), 30.0f);
  EXPECT_EQ(order->GetDataY(), 40.0f);
  Run([](uint32_t h) {
    // Carried, but this world runs no gear slots: nothing to ask.
    EXPECT_FALSE(Host().UnitBattleGearIsUnitValidTarget(h, subject_, 1, out_, false));
    EXPECT_FALSE(Host().UnitBattleGearIsLocationValidTarget(h, subject_, 1, 30.0f, 40.0f, true));
    EXPECT_FALSE(Host().UnitBattleGearIsWaypointValidTarget(h, subject_, 1, 0, true));
    // Gear 2 is a valid number that the unit does not carry, so the answer is a plain false
    // without a refusal.
    EXPECT_FALSE(Host().UnitBattleGearIsUnitValidTarget(h, subject_, 2, out_, false));
    // Gear 61 is refused before the target matters: each of these two calls counts once although
    // its target is 0 as well.
    EXPECT_FALSE(Host().UnitBattleGearIsBuildingValidTarget(h, subject_, 61, 0, false));
    EXPECT_FALSE(Host().UnitBattleGearIsObjectValidTarget(h, subject_, 61, 0, false));
  });
  EXPECT_EQ(ScriptDiagnostics::Count("UnitBattleGearIsBuildingValidTarget"), 1u);
  EXPECT_EQ(ScriptDiagnostics::Count("UnitBattleGearIsObjectValidTarget"), 1u);
  // Two in all, so none of the other false answers above was reported as a fault.
  EXPECT_EQ(ScriptDiagnostics::Total(), 2u);
}

// The victory celebration: every living unit of the player the local player
// sees holds the cheering animation; the cheers go by runs of one type in
// the unit list's order, a crowd of four or more cheering once.
TEST_F(ScriptUnitExportsTest, CelebrationHoldsTheCheerAndCheersByRuns) {
  // The groups stand apart along x, so a cheer's position tells which unit it was taken from.
  std::vector<Unit*> soldiers, workers;
  for (int i = 0; i < 5; ++i) soldiers.push_back(Create(kSoldier, 0, 10.0f + i, 10));
  for (int i = 0; i < 3; ++i) workers.push_back(Create(kWorker, 0, 40.0f + i, 10));
  Unit* hero = Create(kHero, 0, 70, 10);
  Unit* veteran = Create(kHero, 0, 80, 10);
  // Same type as the hero but one level higher, which places it after the hero in the order of
  // cheers.
  veteran->level = 2;
  Unit* dying = Create(kSoldier, 0);
  dying->SetDeadOrDying(true);
  Unit* enemy = Create(kSoldier, 1);
  subject_ = 0;
  Run([](uint32_t h) { Host().UnitCelebrateVictoryAll(h, 0); });
  // 99 is the held cheering animation. It goes to every type, while the dying soldier and the
  // other player's unit keep -1.
  for (Unit* u : {soldiers[0], soldiers[4], workers[1], hero, veteran}) EXPECT_EQ(u->scriptIdleAnimation, 99);
  EXPECT_EQ(dying->scriptIdleAnimation, -1);
  EXPECT_EQ(enemy->scriptIdleAnimation, -1);

  // Mixed order in; out by rank (the fixture's types differ by health):
  // four soldiers (a crowd), three workers, the hero, then the veteran.
  std::vector<Unit*> mixed = {veteran, soldiers[2], workers[0], hero,      soldiers[0],
                              workers[2], soldiers[1], soldiers[3], workers[1]};
  // Called directly on a list out of order, so the sorting and the grouping into runs can be
  // checked without playing any sound.
  const std::vector<script_exports::CelebrationSpeech> cheers = script_exports::CelebrationSpeeches(mixed);
  struct Expected {
    int32_t event, type;
    bool positioned;
    float x;
  };
  // Four soldiers make one cheer, event 12, without a position. Three workers give three of event
  // 10. Hero and veteran share a type and so form one run of two, both cheering from the hero's x
  // of 70 and not from the veteran's 80. That is 1 + 3 + 2 = 6.
  const Expected expected[] = {{12, kSoldier, false, 0}, {10, kWorker, true, 0}, {10, kWorker, true, 0},
                               {10, kWorker, true, 0},   {10, kHero, true, 70},  {10, kHero, true, 70}};
  ASSERT_EQ(cheers.size(), std::size(expected));
  for (size_t i = 0; i < cheers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cheers[i].event, expected[i].event);
    EXPECT_EQ(cheers[i].unitType, expected[i].type);
    EXPECT_EQ(cheers[i].positioned, expected[i].positioned);
    // The x in the table is compared for heroes only; for the workers it is enough that the first
    // and last cheer of their run share a place.
    if (expected[i].type == kHero) {
      EXPECT_EQ(cheers[i].at.x, expected[i].x) << "each at the run's first unit";
    }
  }
  EXPECT_EQ(cheers[1].at.x, cheers[3].at.x);

  // One unit: the cheer held; none for a dying one.
  Unit* lone = Create(kHero, 2);
  subject_ = lone->GetHandle();
  Run([](uint32_t h) { Host().UnitCelebrateVictory(h, subject_); });
  EXPECT_EQ(lone->scriptIdleAnimation, 99);
  // Put back by hand, so that the -1 checked below shows the dying unit got no new cheer.
  lone->scriptIdleAnimation = -1;
  lone->SetDeadOrDying(true);
  Run([](uint32_t h) { Host().UnitCelebrateVictory(h, subject_); });
  EXPECT_EQ(lone->scriptIdleAnimation, -1);
}

// A spotlight is a spot light 10 above the unit with the clamped colour;
// a full pool lights nothing; the battle's unload gives every one back.
TEST_F(ScriptUnitExportsTest, SpotlightsGoBackAtUnload) {
  // Only its address is used, as the window handed to the rasterizer.
  static int window;
  // Calls go to a recording system, so the light pool works without a graphics device.
  Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
  Z_DisplaySettings settings;
  settings.modeIndex = 0;
  settings.depthStencilFormat = 75;
  ASSERT_TRUE(Z_Rasterizer::Init(settings, &window));
  Z_LightManager::Init(true);
  std::vector<HZLIGHT> taken;
  // CreateLight answers 0 once the pool is full, so taking lights until then measures its size
  // without naming a number. All are given back before the test proper.
  for (HZLIGHT l; (l = Z_LightManager::CreateLight(Z_Light::kPoint)) != 0;) taken.push_back(l);
  const size_t capacity = taken.size();
  ASSERT_GT(capacity, 2u);
  for (HZLIGHT l : taken) Z_LightManager::DeleteLight(l);

  Unit* u = Create(kHero, 0, 30, 40);
  // The light hangs 10 above the unit, so a height of 5 must give 15.
  u->position.z = 5.0f;
  subject_ = u->GetHandle();
  // Two of the colour parts are out of range: 2 is cut to 1 and -1 to 0, while 0.5 passes
  // unchanged.
  Run([](uint32_t h) { Host().UnitSpotlightUnit(h, subject_, false, 2.0f, 0.5f, -1.0f); });
  ASSERT_EQ(script_exports::SpotlightCount(), 1u);
  // The light just taken is the one handle not free any more.
  HZLIGHT lit = 0;
  for (HZLIGHT h = 1; h <= capacity && !lit; ++h)
    if (Z_LightManager::GetLight(h)) lit = h;
  const Z_Light* light = Z_LightManager::GetLight(lit);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->type, uint32_t(Z_Light::kSpot));
  EXPECT_FLOAT_EQ(light->position.z, 15.0f);
  EXPECT_FLOAT_EQ(light->position.x, 30.0f);
  EXPECT_EQ(light->diffuse.r, 1.0f);
  EXPECT_EQ(light->diffuse.g, 0.5f);
  EXPECT_EQ(light->diffuse.b, 0.0f);
  // Points straight down at the unit.
  EXPECT_NEAR(light->direction.z, -1.0f, 1e-4f);
  EXPECT_FLOAT_EQ(light->range, 30.0f);
  // The angle is in radians: 0.4886922 is 28 degrees.
  EXPECT_NEAR(light->outerAngle, 0.4886922f, 1e-6f);
  // Past the pool's end nothing more is lit, and nothing breaks.
  for (size_t i = 0; i < capacity + 3; ++i)
    Run([](uint32_t h) { Host().UnitSpotlightUnit(h, subject_, true, 1, 1, 1); });
  EXPECT_EQ(script_exports::SpotlightCount(), capacity);
  // Resetting the script manager releases the spotlights; no script has to turn them off.
  ScriptManager::Reset();
  EXPECT_EQ(script_exports::SpotlightCount(), 0u);
  size_t freeAgain = 0;
  // Draining the pool a second time proves that the lights themselves came back, not merely that
  // the list of spotlights was emptied.
  for (HZLIGHT l; (l = Z_LightManager::CreateLight(Z_Light::kPoint)) != 0;) ++freeAgain;
  EXPECT_EQ(freeAgain, capacity) << "the light count is back to its start";
  Z_LightManager::Kill();
  Z_Rasterizer::Kill();
}

// Portraits, the deselection of every unit, the gather point, the empty
// fire export and the whole position.
TEST_F(ScriptUnitExportsTest, PortraitsSelectionAndSmallQueries) {
  ASSERT_TRUE(SelectionManager::Init());
  auto hud = std::make_unique<MainHud>();
  Unit* hero = Create(kHero, 0, 30, 40);
  Unit* other = Create(kSoldier, 0, 31, 40);
  hero->position.z = 2.5f;
  subject_ = hero->GetHandle();
  Run([](uint32_t h) {
    Host().UnitAddToGlobalHeroPortrait(h, subject_);
    Host().UnitAddToGlobalHeroPortrait(h, subject_);
  });
  // The portrait was added twice above, but a slot belongs to a unit type, so one remains.
  EXPECT_EQ(hud->CountHeroSlots(), 1) << "one slot for the type";
  EXPECT_TRUE(hud->HasHeroSlot(kHero));
  Run([](uint32_t h) { Host().UnitRemoveFromGlobalHeroPortrait(h, subject_); });
  EXPECT_FALSE(hud->HasHeroSlot(kHero));
  hud.reset();

  // Fills three separate places: the local selection with the hero, the hover list with the other
  // unit, and player 3's selection with both. UnitDeselectAll must empty all of them.
  SelectionManager::SelectUnit(hero->GetHandle(), false);
  SelectionManager::AddHoveredUnit(other->GetHandle());
  SelectionManager::AddToPlayerSelection(3, hero->GetHandle());
  SelectionManager::AddToPlayerSelection(3, other->GetHandle());
  static int deselected;
  // The static keeps its value if the test runs again in the same process.
  deselected = 0;
  SelectionManager::CommandSink sink;
  sink.deselectUnit = [](ObjectHandle) { ++deselected; };
  // Installed after the selection is built, so only commands sent by the export are counted.
  SelectionManager::SetCommandSink(sink);
  Run([](uint32_t h) { Host().UnitDeselectAll(h); });
  EXPECT_EQ(SelectionManager::SelectionCount(), 0u);
  // One command, for the one unit in the local selection; neither the hovered unit nor player 3's
  // selection sends any.
  EXPECT_EQ(deselected, 1) << "the deselection is sent";
  EXPECT_EQ(SelectionManager::HoveredUnitCount(), 0u);
  EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(3), 0u);
  SelectionManager::SetCommandSink({});
  SelectionManager::Shutdown();

  hero->scriptIdleAnimation = 35;
  // The order type before the calls, compared afterwards to show that neither export issued an
  // order.
  const int32_t order = hero->orderController.GetFrontOrderType();
  Run([](uint32_t h) {
    // A handle with the building kind and slot 0, where no building stands. The held animation is
    // released all the same, although no order follows.
    Host().UnitMoveToGatherpoint(h, subject_, object_handle::kBuilding << object_handle::kKindShift);
    Host().UnitExtinguishFire(h, subject_, 1);
    float x = 0, y = 0, z = 0, w = 0;
    Host().UnitGetPositionVector(h, subject_, &x, &y, &z, &w);
    EXPECT_EQ(x, 30.0f);
    EXPECT_EQ(y, 40.0f);
    EXPECT_EQ(z, 2.5f);
    // The fourth component of a position is 1.
    EXPECT_EQ(w, 1.0f);
  });
  EXPECT_EQ(hero->scriptIdleAnimation, -1);
  EXPECT_EQ(hero->orderController.GetFrontOrderType(), order) << "no order is issued";
  EXPECT_EQ(ScriptDiagnostics::Printed(), 0u) << "a building that is gone is no fault";
}

// Hiding the local selection's first unit takes it out of this machine's
// selection when its owner is no mutual ally of the local player; no command
// goes out. An ally, a unit shown and a selection led by another unit stay.
TEST_F(ScriptUnitExportsTest, HidingTheFirstSelectedUnitOfANonAllyDeselectsItLocally) {
  ASSERT_TRUE(SelectionManager::Init());
  // The player table is static and outlives the test, so indexes and masks are kept here and put
  // back at the end.
  int32_t savedIndex[3];
  decltype(Player::allianceMask) savedMask[3];
  for (int32_t p = 0; p < 3; ++p) {
    savedIndex[p] = PlayerManager::players[p].index;
    savedMask[p] = PlayerManager::players[p].allianceMask;
    PlayerManager::players[p].index = p;
  }
  // Bit p of a mask stands for player p. Players 0 and 1 name each other. Player 2 names player 0,
  // but bit 2 is missing from player 0's mask, so the alliance is not mutual and player 2 counts
  // as an enemy here.
  PlayerManager::players[0].allianceMask = PlayerManager::players[1].allianceMask = 0b011;
  PlayerManager::players[2].allianceMask = 0b101;  // allied with 0 one way only
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  PlayerManager::SetLocalPlayerIndex(0);
  static int commands;
  commands = 0;
  SelectionManager::CommandSink sink;
  sink.deselectUnit = [](ObjectHandle) { ++commands; };
  // Both ways of sending a deselection are counted, so the final 0 rules out either of them.
  sink.deselectAllUnits = [] { ++commands; };
  SelectionManager::SetCommandSink(sink);
  // The unit's owner, whether that unit or an own one is selected, whether it is shown or hidden,
  // and how many units remain selected.
  struct Case {
    const char* what;
    int32_t owner;
    bool selectHidden, visible;
    uint32_t selectedAfter;
  } cases[] = {
      {"an enemy, first", 2, true, false, 0},
      {"an ally, first", 1, true, false, 1},
      {"an enemy shown", 2, true, true, 1},
      {"an enemy, an own unit first", 2, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit* u = Create(kSoldier, c.owner, 30, 40);
    Unit* own = Create(kSoldier, 0, 31, 40);
    SelectionManager::SelectUnit(c.selectHidden ? u->GetHandle() : own->GetHandle(), false);
    ASSERT_EQ(SelectionManager::SelectionCount(), 1u);
    subject_ = u->GetHandle();
    // The body captures nothing and cannot read the case, so there is one body for each value.
    if (c.visible) Run([](uint32_t h) { Host().UnitSetUnitVisible(h, subject_, true); });
    else Run([](uint32_t h) { Host().UnitSetUnitVisible(h, subject_, false); });
    EXPECT_EQ(u->visible, c.visible ? 1 : 0);
    EXPECT_EQ(SelectionManager::SelectionCount(), c.selectedAfter);
    // Empties the selection, so the next case again starts from a single selected unit.
    SelectionManager::Reset();
  }
  // Counted over all the cases: even the one that deselects does so without a command, because the
  // change is local to this machine.
  EXPECT_EQ(commands, 0);
  SelectionManager::SetCommandSink({});
  SelectionManager::Shutdown();
  // The local player index and the saved player entries go back, so later tests find the table as
  // it was.
  PlayerManager::SetLocalPlayerIndex(local);
  for (int32_t p = 0; p < 3; ++p) {
    PlayerManager::players[p].index = savedIndex[p];
    PlayerManager::players[p].allianceMask = savedMask[p];
  }
}

}  // namespace unit_exports_test
