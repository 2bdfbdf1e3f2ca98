// The order exports: the order each gives with its four values and the held
// idle rule, the waits (resumed on arrival, on a turn, on a death, by the
// skip; never started for an order that was not queued), the area orders,
// the cleared waypoint, the framed shot, the building and map object orders,
// and the refusal of bad arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingWeaponPool.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptDiagnostics.h"
#include "script/ScriptHostTable.h"
#include "script/ScriptManager.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptExports.h"
#include "tests/script/ScriptOrderFixture.h"

namespace order_exports_test {

using script_order_test::Host;
using script_order_test::ScriptOrderTest;

// The order type numbers as the orders carry them. They are compared with UnitOrder::type and with
// the lists from OrderTypes, in which the tests also expect a closing 0 entry.
constexpr int32_t kStandGround = 1, kGuard = 2, kGuardLocation = 3, kMove = 4, kFace = 6, kAttackBuilding = 7,
                  kAttackObject = 8, kAttackUnit = 9, kMineSupplies = 14, kBatteringRam = 32, kGarrison = 11, kConstruct = 12, kBombard = 17, kPatrol = 21, kMoveExact = 34;
// NaN compares false with every number, so a check written as x < 0 does not catch it and refusing
// it takes a test for finite values.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Every single-unit order: its type, its plain-move, run and script values,
// and whether the held idle animation is released.
TEST_F(ScriptOrderTest, EachExportGivesItsOrder) {
  // The body is a plain function pointer, so the rows' lambdas can capture nothing; they reach
  // their units through the static handles subject_ and other_, which the loop sets before each
  // run. The expected plainMove is compared with the order's noAutoEngage.
  struct Case {
    const char* what;
    void (*body)(uint32_t);
    int32_t type;
    uint8_t plainMove, run;
    bool releasesHeldIdle;
  };
  // Where a value has no matching argument, the export sets it itself. UnitAttackUnit takes a
  // single flag, its wait, and still gives plain move and run as 1. The guard of a point has plain
  // move 1 and the guard of a unit 0, although both rows pass false as their last flag.
  const Case cases[] = {
      {"move to a point", [](uint32_t h) { Host().UnitMovePosition(h, subject_, 50, 60, true, false, false, true); },
       kMove, 1, 1, true},
      {"move to a waypoint", [](uint32_t h) { Host().UnitMoveWaypoint(h, subject_, 1, false, false, false, false); },
       kMove, 0, 0, true},
      {"move exactly",
       [](uint32_t h) { Host().UnitMoveWaypointExactLocation(h, subject_, 1, true, false, true, false); },
       kMoveExact, 0, 1, true},
      {"move clearing the area",
       [](uint32_t h) { Host().UnitMoveWaypointAndClearArea(h, subject_, 1, false, true, false, false, true); },
       kMove, 1, 0, true},
      {"move to a unit", [](uint32_t h) { Host().UnitMoveToUnit(h, subject_, other_, true, false, true); }, kMove, 1,
       1, false},
      {"patrol", [](uint32_t h) { Host().UnitPatrolToWaypoint(h, subject_, 1, true, false, true); }, kPatrol, 0, 1,
       true},
      {"attack a unit", [](uint32_t h) { Host().UnitAttackUnit(h, subject_, other_, false); }, kAttackUnit, 1, 1,
       true},
      {"attack a unit with flags",
       [](uint32_t h) { Host().UnitAdvAttackUnit(h, subject_, other_, false, false, false, false); }, kAttackUnit,
       0, 0, true},
      {"attack the nearest unit of a player", [](uint32_t h) { Host().UnitAttackPlayerUnit(h, subject_, 1, false); },
       kAttackUnit, 1, 1, false},
      {"guard a unit", [](uint32_t h) { Host().UnitGuardUnit(h, subject_, other_, true, false); }, kGuard, 0, 1,
       false},
      {"guard a point", [](uint32_t h) { Host().UnitGuardLocation(h, subject_, 20, 30, false, false); },
       kGuardLocation, 1, 0, false},
      {"guard a waypoint", [](uint32_t h) { Host().UnitGuardWaypoint(h, subject_, 0, true, false); }, kGuardLocation,
       1, 1, false},
      {"stand guard", [](uint32_t h) { Host().UnitStandGuard(h, subject_, false, false); }, kGuardLocation, 1, 0,
       false},
      {"stand ground", [](uint32_t h) { Host().UnitStandGround(h, subject_, true, false); }, kStandGround, 0, 1,
       false},
      {"bombard", [](uint32_t h) { Host().UnitBombardLocation(h, subject_, 40, 50, 3, true, false); }, kBombard, 0,
       0, false},
      {"bombard a waypoint", [](uint32_t h) { Host().UnitBombardWaypoint(h, subject_, 1, 2, false, false); },
       kBombard, 0, 0, false},
      {"face with wait", [](uint32_t h) { Host().UnitFacePosition(h, subject_, 150, 100, true); }, kFace, 0, 0,
       true},
  };
  // Each row gets a new pair of units, so the front order can only come from that row's export and
  // not from the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptDiagnostics::Reset();
    Unit* u = Placed(kSoldier, 0, 100, 100);
    Unit* t = Placed(kSoldier, 1, 110, 100);
    // Any value but -1 would do for a held idle animation; an export that releases it writes -1,
    // and the others must leave the 35 alone.
    u->scriptIdleAnimation = 35;
    subject_ = u->GetHandle();
    other_ = t->GetHandle();
    Run(c.body);
    const UnitOrder* o = u->orderController.GetFrontOrder();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->type, c.type);
    EXPECT_EQ(o->noAutoEngage, c.plainMove);
    EXPECT_EQ(o->run, c.run);
    EXPECT_EQ(o->scriptOrder, 1);
    EXPECT_EQ(u->scriptIdleAnimation, c.releasesHeldIdle ? -1 : 35);
    EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
    // This also covers the attack on the nearest unit of player 1, which is given no handle: t is
    // the only unit that player has here, so it must be the target found.
    if (c.type == kAttackUnit) {
      EXPECT_EQ(o->GetDataUnitID(), other_);
    }
    // Done before the units are destroyed, so that no suspended script is left waiting on a unit
    // that is gone.
    ScriptScheduler::Reset();  // the face's wait
    UnitManager::DestroyUnit(u);
    UnitManager::DestroyUnit(t);
  }
}

// A queued order goes behind the running one; a replacing one takes its place.
TEST_F(ScriptOrderTest, TheQueueFlagQueuesAndItsAbsenceReplaces) {
  Unit* u = Placed(kSoldier, 0, 100, 100);
  subject_ = u->GetHandle();
  Run([](uint32_t h) {
    // Given without the queue flag, so it replaces whatever the new unit was doing and the list
    // below starts from a known order.
    Host().UnitStandGround(h, subject_, false, false);
    Host().UnitMovePosition(h, subject_, 50, 60, false, false, true, false);
  });
  EXPECT_EQ(OrderTypes(u), (std::vector<int32_t>{kStandGround, kMove, 0}));
  // Only the third flag differs from the move before. Without it the stand ground and the move to
  // 50 both go, not just the running order.
  Run([](uint32_t h) { Host().UnitMovePosition(h, subject_, 70, 60, false, false, false, false); });
  EXPECT_EQ(OrderTypes(u), (std::vector<int32_t>{kMove, 0}));
}

// Living-only exports leave a dying unit alone; the bombard is clamped to
// the map, its flag kept; bad values are refused and reported.
TEST_F(ScriptOrderTest, EdgesAndRefusals) {
  Unit* u = Placed(kSoldier, 0, 100, 100);
  subject_ = u->GetHandle();
  Run([](uint32_t h) { Host().UnitBombardLocation(h, subject_, -5, 300, 2, true, false); });
  const UnitOrder* o = u->orderController.GetFrontOrder();
  ASSERT_EQ(o->type, kBombard);
  // x is raised from -5 to 0 and y lowered from 300 to 256, the far edge of the map in this
  // fixture; the order is still given.
  EXPECT_EQ(o->GetDataX(), 0.0f);
  EXPECT_EQ(o->GetDataY(), 256.0f);
  EXPECT_EQ(o->GetDataFlag1(), 1);
  ScriptDiagnostics::Reset();
  // Twelve calls, one report each: NaN or infinite coordinates, radii and distances, a negative
  // radius, and players outside the table.
  Run([](uint32_t h) {
    Host().UnitBombardLocation(h, subject_, kNaN, 10, 2, false, false);
    Host().UnitBombardLocation(h, subject_, 10, 10, -1, false, false);
    Host().UnitBombardLocation(h, subject_, 10, 10, kNaN, false, false);
    Host().UnitMovePosition(h, subject_, kNaN, 10, false, false, false, false);
    Host().UnitFacePosition(h, subject_, 10, kNaN, false);
    Host().UnitPlaceWarpost(h, subject_, 10, 10, kNaN, false, false, false);
    Host().UnitGuardLocation(h, subject_, std::numeric_limits<float>::infinity(), 10, false, false);
    Host().UnitMoveAllUnitsInRadiusWaypoint(h, 0, 0, kNaN, 1, false, false);
    Host().UnitStandGroundAllUnitsInRadiusWaypoint(h, 10, 0, 5);
    // Player 10 is one past the table. -1 is refused as well, although
    // UnitStandGroundAllUnitsInRadiusWaypoint takes -1 for units of any player.
    Host().UnitAttackPlayerUnit(h, subject_, 10, false);
    Host().UnitAttackPlayerUnit(h, subject_, -1, false);
    Host().UnitPrepareUnitForFramedCinematicShot(h, subject_, 0, kNaN, 1, false, false, false, false);
  });
  EXPECT_EQ(u->orderController.GetFrontOrderType(), kBombard) << "nothing replaced the first bombard";
  // The type alone would prove little, since three of the refused calls are bombards too. An x of
  // 0 belongs to the first one; a refused call that got through would have brought 10 or NaN.
  EXPECT_EQ(u->orderController.GetFrontOrder()->GetDataX(), 0.0f);
  EXPECT_EQ(ScriptDiagnostics::Total(), 12u);
  // A dying unit takes no living-only order; an attack on a player without
  // units gives nothing.
  Unit* dying = Placed(kSoldier, 0, 90, 90);
  dying->SetDeadOrDying(true);
  subject_ = dying->GetHandle();
  // Taken after the unit is marked as dying, so a difference later could only come from the
  // exports.
  const std::vector<int32_t> before = OrderTypes(dying);
  Run([](uint32_t h) {
    Host().UnitMoveWaypoint(h, subject_, 1, false, false, false, false);
    Host().UnitStandGround(h, subject_, false, false);
  });
  EXPECT_EQ(OrderTypes(dying), before);
  subject_ = u->GetHandle();
  Run([](uint32_t h) { Host().UnitAttackPlayerUnit(h, subject_, 3, false); });
  EXPECT_EQ(u->orderController.GetFrontOrderType(), kBombard);
}

// Without wait the unit turns at once and nothing is queued; with wait a
// face order is given and the script waits until the unit faces the point.
TEST_F(ScriptOrderTest, FaceTurnsAtOnceOrWaits) {
  Unit* u = Placed(kSoldier, 0, 100, 100);
  subject_ = u->GetHandle();
  const std::vector<int32_t> before = OrderTypes(u);
  Run([](uint32_t h) { Host().UnitFacePosition(h, subject_, 100, 150, false); });
  EXPECT_EQ(OrderTypes(u), before);
  Z_Vector forward;
  u->GetForwardVector(forward, false);
  // The point lies 50 straight along y from (100, 100), so the direction is (0, 1). It is checked
  // with no tick in between: the turn must happen inside the call.
  EXPECT_NEAR(forward.x, 0.0f, 0.01f);
  EXPECT_NEAR(forward.y, 1.0f, 0.01f);
  // Facing the point it faces already: the wait ends on the next tick.
  resumed_ = false;
  Run([](uint32_t h) {
    Host().UnitFacePosition(h, subject_, 100, 160, true);
    resumed_ = true;
  });
  EXPECT_EQ(u->orderController.GetFrontOrderType(), kFace);
  // (100, 160) lies in the direction the unit already faces, so no turning is left, yet the script
  // is still suspended: the end of a wait is looked for only in a later tick, not when the wait
  // starts.
  EXPECT_FALSE(resumed_);
  TickScripts();
  EXPECT_TRUE(resumed_);
}

// A wait ends when the unit arrives, when it dies, or at once by the skip
// (the walker put on its target, the turner turned); the script's later
// events still arrive.
TEST_F(ScriptOrderTest, WaitsEndOnArrivalDeathAndSkip) {
  // A row ends its wait in one of two ways: end makes the awaited thing happen to the unit, or
  // skip is set and end stays null. The loop must look at skip first, as it calls end without a
  // null check.
  struct Case {
    const char* what;
    void (*body)(uint32_t);
    void (*end)(Unit*);
    bool skip;
  };
  // In the arrival row the target is the unit's own place, but the order makes no progress until
  // end ticks the unit, so the wait still holds over the first script tick. The other rows aim at
  // waypoint 1 or at an enemy and would not finish by themselves in the ticks given here.
  const Case cases[] = {
      {"a move to where the unit stands",
       [](uint32_t h) { Host().UnitMovePosition(h, subject_, 100, 100, false, true, false, false); },
       [](Unit* u) { Tick(u, 2); }, false},
      {"a move whose unit is killed",
       [](uint32_t h) { Host().UnitMoveWaypoint(h, subject_, 1, false, true, false, false); },
       [](Unit* u) { u->SetDeadOrDying(true); }, false},
      {"a face whose unit is killed", [](uint32_t h) { Host().UnitFaceWaypoint(h, subject_, 1, true); },
       [](Unit* u) { u->SetDeadOrDying(true); }, false},
      {"an attack whose attacker is killed", [](uint32_t h) { Host().UnitAttackUnit(h, subject_, other_, true); },
       [](Unit* u) { u->SetDeadOrDying(true); }, false},
      {"a move skipped", [](uint32_t h) { Host().UnitMoveWaypoint(h, subject_, 1, false, true, false, false); },
       nullptr, true},
      {"a face skipped", [](uint32_t h) { Host().UnitFaceWaypoint(h, subject_, 1, true); }, nullptr, true},
  };
  // The rows share one interface and one scheduler, so a row must leave no suspended script, skip
  // state or unit behind for the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit* u = Placed(kSoldier, 0, 100, 100);
    Unit* t = Placed(kSoldier, 1, 104, 100);
    subject_ = u->GetHandle();
    other_ = t->GetHandle();
    resumed_ = false;
    delivered_.clear();
    // The handler cannot capture the row, so the export call comes in through body_, handed to Run
    // as its second argument.
    Run([](uint32_t h) {
      body_(h);
      // Reached only when the export call returns. While the script waits, the call has not
      // returned, so resumed_ tells a waiting script from a finished one.
      resumed_ = true;
    }, c.body);
    ASSERT_FALSE(resumed_) << "the script waits";
    ASSERT_EQ(ScriptScheduler::SuspendedCount(), 1u);
    // An event raised meanwhile waits for the suspended one.
    ASSERT_TRUE(iface.CallEvent(7, 1, 2));
    // Tells a real wait from one that merely lasts until the next tick: the scheduler runs once
    // with nothing changed, and the script must stay suspended.
    TickScripts();
    EXPECT_FALSE(resumed_) << "nothing has happened yet";
    if (c.skip) {
      // The skip has to finish the script inside this call, which is why no script tick follows
      // here as it does in the other branch.
      ASSERT_TRUE(ScriptScheduler::RunSkip());
    } else {
      c.end(u);
      TickScripts();
    }
    EXPECT_TRUE(resumed_);
    TickScripts();
    // Event 7 was raised while the handler was suspended. It must be held back until that handler
    // has finished, then be delivered once, neither lost nor repeated.
    EXPECT_EQ(delivered_, (std::vector<uint32_t>{7}));
    // Turned into a std::string because == on two char pointers would compare addresses, not text.
    // The skipped walker must stand on waypoint 1, at (30, 40).
    if (c.skip && std::string(c.what) == "a move skipped") {
      EXPECT_EQ(u->position.x, 30.0f);
      EXPECT_EQ(u->position.y, 40.0f);
    }
    if (c.skip && std::string(c.what) == "a face skipped") {
      Z_Vector forward;
      u->GetForwardVector(forward, false);
      // The way from (100, 100) to (30, 40) is (-70, -60), as a unit vector about (-0.759,
      // -0.651), which gives about -4.99. A flat unit vector cannot go below -5 here, so only
      // headings within some 8 degrees of (-0.8, -0.6) pass.
      EXPECT_NEAR(forward.x * 4.0f + forward.y * 3.0f, -5.0f, 0.05f) << "facing (30, 40) from (100, 100)";
    }
    // The skip state is global to the scripts and would carry over into the next row. The
    // scheduler is emptied before the units go, so nothing suspended refers to them.
    ScriptManager::SetSkipping(false, false);
    ScriptScheduler::Reset();
    UnitManager::DestroyUnit(u);
    UnitManager::DestroyUnit(t);
  }
}

// An order that was not queued does not hold the script: a full queue, an
// exhausted order pool, a surface probe that misses.
TEST_F(ScriptOrderTest, ARefusedOrderDoesNotWait) {
  Unit* u = Placed(kSoldier, 0, 100, 100);
  subject_ = u->GetHandle();
  Run([](uint32_t h) {
    // At least as many queued moves as the queue can hold; those that no longer fit are refused.
    // The assertion below pins the full queue that the first two rows depend on.
    for (int i = 0; i < 12; ++i) Host().UnitMovePosition(h, subject_, 10.0f + float(i), 10, false, false, true, false);
  });
  ASSERT_EQ(u->orderController.Orders().Count(), UnitOrderController::kMaxOrders);
  // All three ask for the wait. The last does not ask to be queued, so the full queue is no
  // obstacle to it; it fails because no surface is found at the waypoint.
  const struct {
    const char* what;
    void (*body)(uint32_t);
  } cases[] = {
      {"a queued move", [](uint32_t h) { Host().UnitMovePosition(h, subject_, 5, 5, false, true, true, false); }},
      {"a queued attack", [](uint32_t h) { Host().UnitAdvAttackUnit(h, subject_, other_, false, true, false, true); }},
      {"a move onto no surface",
       [](uint32_t h) { Host().UnitMoveWaypointOnBuilding(h, subject_, 1, false, true, false, false); }},
  };
  // The rows read other_ when they run, not when the table is built, so it is early enough to set
  // it here.
  other_ = Placed(kSoldier, 1, 104, 100)->GetHandle();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resumed_ = false;
    Run([](uint32_t h) {
      body_(h);
      resumed_ = true;
    }, c.body);
    // No tick has run since the call, so the script can only have gone straight on. A wait on an
    // order that was never queued would have nothing to end it.
    EXPECT_TRUE(resumed_);
    EXPECT_EQ(ScriptScheduler::SuspendedCount(), 0u);
  }
  // No free order record: a replacing move is not given, and not waited on.
  std::vector<UnitOrder*> taken;
  while (UnitOrder* o = UnitOrderPool::Take()) taken.push_back(o);
  resumed_ = false;
  Run([](uint32_t h) {
    // A replacing move, so the full queue cannot be what refuses it; the only thing lacking is an
    // order record.
    Host().UnitMoveWaypoint(h, subject_, 1, false, true, false, false);
    resumed_ = true;
  });
  // taken holds the only pointers to these records, so they go back here; otherwise the pool would
  // stay empty for whatever asks next.
  for (UnitOrder* o : taken) UnitOrderPool::Release(o);
  EXPECT_TRUE(resumed_);
  EXPECT_EQ(ScriptScheduler::SuspendedCount(), 0u);
}

// The area orders reach the owner's living units within the radius,
// boundary included; the framed shot stands a unit already in the shot and
// brings one from the start otherwise.
TEST_F(ScriptOrderTest, AreaOrdersAndTheFramedShot) {
  Unit* near = Placed(kSoldier, 0, 100, 100);
  // Offsets of 3 and 4 give a distance of exactly 5, without rounding, so this unit fails if the
  // radius check leaves out the boundary.
  Unit* edge = Placed(kSoldier, 0, 103, 104);  // 5 from waypoint 0
  Unit* far = Placed(kSoldier, 0, 100, 106);
  Unit* enemy = Placed(kSoldier, 1, 101, 100);
  Unit* dying = Placed(kSoldier, 0, 99, 100);
  dying->SetDeadOrDying(true);
  const std::vector<int32_t> dyingBefore = OrderTypes(dying);
  // Of the five units only near and edge qualify: far is 6 away, enemy belongs to player 1 and
  // dying is not a living unit, though the last two stand only 1 from the waypoint.
  Run([](uint32_t h) { Host().UnitMoveAllUnitsInRadiusWaypoint(h, 0, 0, 5.0f, 1, true, true); });
  for (Unit* u : {near, edge}) {
    const UnitOrder* o = u->orderController.GetFrontOrder();
    ASSERT_EQ(o->type, kMove);
    EXPECT_EQ(o->GetDataX(), 30.0f);
    EXPECT_EQ(o->noAutoEngage, 1);
    EXPECT_EQ(o->run, 1);
    EXPECT_EQ(o->scriptOrder, 1);
  }
  EXPECT_NE(far->orderController.GetFrontOrderType(), kMove);
  EXPECT_NE(enemy->orderController.GetFrontOrderType(), kMove);
  EXPECT_EQ(OrderTypes(dying), dyingBefore);
  // -1 takes units of any owner, so enemy now gets the order too. The radius and the rule about
  // living units still hold.
  Run([](uint32_t h) { Host().UnitStandGroundAllUnitsInRadiusWaypoint(h, -1, 0, 5.0f); });
  for (Unit* u : {near, edge, enemy}) EXPECT_EQ(u->orderController.GetFrontOrderType(), kStandGround);
  EXPECT_NE(far->orderController.GetFrontOrderType(), kStandGround);
  EXPECT_EQ(OrderTypes(dying), dyingBefore);

  // 3 from the target with a distance of 5: it only stands its ground.
  Unit* actor = Placed(kSoldier, 0, 33, 40);
  subject_ = actor->GetHandle();
  Run([](uint32_t h) { Host().UnitPrepareUnitForFramedCinematicShot(h, subject_, 1, 5.0f, 2, false, false, false, false); });
  // Standing replaces the earlier orders, and the position must not change: an actor already close
  // enough is not brought to the start.
  EXPECT_EQ(OrderTypes(actor), (std::vector<int32_t>{kStandGround, 0}));
  EXPECT_EQ(actor->position.x, 33.0f);
  // The same 3 units of distance now exceed the 2 allowed. The actor is put on waypoint 2, at (60,
  // 70), at once and then ordered to walk to waypoint 1, at (30, 40).
  Run([](uint32_t h) { Host().UnitPrepareUnitForFramedCinematicShot(h, subject_, 1, 2.0f, 2, true, false, false, true); });
  EXPECT_EQ(actor->position.x, 60.0f);
  EXPECT_EQ(actor->position.y, 70.0f);
  const UnitOrder* o = actor->orderController.GetFrontOrder();
  ASSERT_EQ(o->type, kMove);
  EXPECT_EQ(o->GetDataX(), 30.0f);
  EXPECT_EQ(o->run, 1);
}

// Before the move to a cleared waypoint every living unit of any player whose
// footprint meets the square of half-side twice the mover's radius walks
// (plain move, no run, replacing its orders, not a script order) to a spot
// searched outside that circle; a unit whose position alone lies outside the
// square is still sent when its footprint reaches in.
TEST_F(ScriptOrderTest, ClearingTheWaypointSendsEveryFootprintInTheSquareAway) {
  // What one search was asked for, kept so that the checks can see which units were sent away and
  // with which radii.
  struct Search {
    Z_Vector centre;
    float radius, minRadius;
    const Unit* unit;
  };
  // Static so that the lambda below can use it without a capture. It outlives the test body, hence
  // the clear.
  static std::vector<Search> searches;
  searches.clear();
  // Answers with a spot 5 beyond the inner radius along x, so the moves that follow have a target
  // known in advance: 30 + 2 + 5 = 37.
  UnitMovementServices::Get().findFreeInAnnulus = [](const Z_Vector& centre, float radius, float minRadius, float,
                                                     int32_t, uint32_t, const Unit* unit, bool, Z_Vector& out) {
    searches.push_back({centre, radius, minRadius, unit});
    out = Z_Vector{centre.x + minRadius + 5.0f, centre.y, 0.0f, 1.0f};
    return true;
  };
  Unit* mover = Placed(kSoldier, 0, 100, 100);
  mover->footprintRadius = 1.0f;  // the square about waypoint 1 (30, 40): [28, 32] x [38, 42]
  Unit* inside = Placed(kSoldier, 1, 30, 40);
  Unit* reaching = Placed(kSoldier, 2, 32.4f, 41);  // footprint from 31.9
  Unit* beside = Placed(kSoldier, 1, 32.6f, 40);    // footprint from 32.1
  Unit* dying = Placed(kSoldier, 0, 29, 39);
  dying->SetDeadOrDying(true);
  // Gives the three a known order, so that a replaced queue, now only a move, can be told from an
  // untouched one.
  for (Unit* u : {inside, reaching, beside}) UnitOrderPool::IssueStandGround(u, 0, 0, 1, 0);
  const std::vector<int32_t> besideBefore = OrderTypes(beside), dyingBefore = OrderTypes(dying);
  subject_ = mover->GetHandle();
  Run([](uint32_t h) { Host().UnitMoveWaypointAndClearArea(h, subject_, 1, true, false, false, false, false); });

  // One search each for inside and reaching. None for beside or dying, and none for the mover,
  // which stands far outside the square.
  ASSERT_EQ(searches.size(), 2u);
  for (const Search& s : searches) {
    EXPECT_EQ(s.centre.x, 30.0f);
    EXPECT_EQ(s.centre.y, 40.0f);
    // The inner radius is twice the mover's footprint radius of 1, while the radius searched with
    // is that of the unit being sent away, not the mover's.
    EXPECT_EQ(s.minRadius, 2.0f);
    EXPECT_EQ(s.radius, s.unit->footprintRadius);
  }
  for (Unit* u : {inside, reaching}) {
    EXPECT_EQ(OrderTypes(u), (std::vector<int32_t>{kMove, 0}));
    const UnitOrder* o = u->orderController.GetFrontOrder();
    EXPECT_EQ(o->GetDataX(), 37.0f);
    EXPECT_EQ(o->noAutoEngage, 1);
    EXPECT_EQ(o->run, 0);
    // Only the mover's own order counts as the script's. These moves are a side effect of it and
    // must not be marked as script orders, nor take over its run flag.
    EXPECT_EQ(o->scriptOrder, 0);
  }
  EXPECT_EQ(OrderTypes(beside), besideBefore);
  EXPECT_EQ(OrderTypes(dying), dyingBefore);
  const UnitOrder* o = mover->orderController.GetFrontOrder();
  ASSERT_EQ(o->type, kMove);
  EXPECT_EQ(o->GetDataX(), 30.0f);
  EXPECT_EQ(o->run, 1);
  EXPECT_EQ(o->scriptOrder, 1);
}

// The building orders: each with its values on a standing building, none on
// a destroyed one, and a garrison only where the building's type takes one.
class ScriptBuildingOrderTest : public ScriptOrderTest {
 protected:
  // The type numbers follow the order in which SetUp adds the two records, so its loop index and
  // these constants must agree.
  static constexpr int32_t kPlainType = 0, kGarrisonType = 1;
  void SetUp() override {
    ScriptOrderTest::SetUp();
    kit::KitDatabase kdb;
    for (int32_t t = 0; t < 2; ++t) {
      auto& b = kdb.Add<25>();
      b.side = 1;
      b.baseMaxHitPoints = 1000;
      b.upgradesTo = b.upgradedFrom = b.placeOfPowerType = -1;
      // These fields hold ids, with -1 for none, so the types have no weapon, effect, sound or
      // trainee that would need a record in a table this test does not load.
      for (int32_t* none : {&b.weapon0, &b.weapon1, &b.weapon2, &b.destructionEffect, &b.destructionSound,
                            &b.damageLevel1Effect, &b.damageLevel1Sound, &b.damageLevel2Effect, &b.damageLevel2Sound,
                            &b.trainable0, &b.trainable1, &b.trainable2, &b.trainable3, &b.trainable4, &b.trainable5})
        *none = -1;
      // The only difference between the two types: the garrison export must accept the second and
      // refuse the first.
      b.garrisonFlag = t == kGarrisonType ? 1 : 0;
      b.garrisonCapacity = t == kGarrisonType ? 4 : 0;
    }
    // Loaded before the weapon pool and the building manager are created, so the types are in
    // place when buildings are made from them.
    LoadTables(kdb, {25});
    ASSERT_TRUE(BuildingWeaponPool::Create());
    ASSERT_TRUE(BuildingManager::Create());
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp, with the base fixture last.
    BuildingManager::Destroy();
    BuildingWeaponPool::Destroy();
    ScriptOrderTest::TearDown();
  }
  static Building* MakeBuilding(int32_t type, float x, float y) {
    return BuildingManager::CreateBuilding(type, 1, Z_Vector{x, y, 0.0f, 1.0f}, Z_Quaternion(), true);
  }
  static inline uint32_t building_ = 0;
};

TEST_F(ScriptBuildingOrderTest, EachBuildingOrderAndItsRefusals) {
  Building* plain = MakeBuilding(kPlainType, 120, 100);
  Building* barracks = MakeBuilding(kGarrisonType, 80, 100);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(barracks, nullptr);
  struct Case {
    const char* what;
    void (*body)(uint32_t);
    int32_t type;
    uint8_t plainMove, run;
    bool releasesHeldIdle;
  };
  const Case cases[] = {
      {"move to a building", [](uint32_t h) { Host().UnitMoveToBuilding(h, subject_, building_, true, false, false); },
       kMove, 0, 1, false},
      {"attack a building", [](uint32_t h) { Host().UnitAttackBuilding(h, subject_, building_, false); },
       kAttackBuilding, 1, 1, true},
      {"attack a building with flags",
       [](uint32_t h) { Host().UnitAdvAttackBuilding(h, subject_, building_, false, false, true, false); },
       kAttackBuilding, 1, 0, true},
      {"guard a building", [](uint32_t h) { Host().UnitGuardBuilding(h, subject_, building_, true, false); }, kGuard,
       0, 1, false},
      {"construct", [](uint32_t h) { Host().UnitConstructBuilding(h, subject_, building_, false, false, true); },
       kConstruct, 1, 0, true},
      {"garrison", [](uint32_t h) { Host().UnitGarrisonBuilding(h, subject_, building_, true, false); }, kGarrison,
       1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit* u = Placed(kSoldier, 0, 100, 100);
    u->scriptIdleAnimation = 35;
    subject_ = u->GetHandle();
    // The rows all use the building that takes a garrison, since the garrison row needs it and the
    // others work with either type.
    building_ = barracks->GetHandle();
    Run(c.body);
    const UnitOrder* o = u->orderController.GetFrontOrder();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->type, c.type);
    EXPECT_EQ(o->noAutoEngage, c.plainMove);
    EXPECT_EQ(o->run, c.run);
    EXPECT_EQ(o->scriptOrder, 1);
    EXPECT_EQ(u->scriptIdleAnimation, c.releasesHeldIdle ? -1 : 35);
    // The target is stored differently by type. A move keeps only the building's position, here x
    // = 80; a guard keeps an object type next to the handle, with 1 for a building; the rest keep
    // the building's handle.
    if (c.type == kMove) {
      EXPECT_EQ(o->GetDataX(), 80.0f);
    } else if (c.type == kGuard) {
      EXPECT_EQ(o->GetDataBaseObjectType(), 1u);
      EXPECT_EQ(o->GetDataBaseObjectID(), building_);
    } else {
      EXPECT_EQ(o->GetDataBuildingID(), building_);
    }
    UnitManager::DestroyUnit(u);
  }
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
  // The plain type takes no garrison, reported; a destroyed building takes
  // no move, guard or construction.
  Unit* u = Placed(kSoldier, 0, 100, 100);
  subject_ = u->GetHandle();
  building_ = plain->GetHandle();
  const std::vector<int32_t> before = OrderTypes(u);
  Run([](uint32_t h) { Host().UnitGarrisonBuilding(h, subject_, building_, false, false); });
  EXPECT_EQ(OrderTypes(u), before);
  // Counted under the export's own name, so a report from some other call could not satisfy this.
  EXPECT_EQ(ScriptDiagnostics::Count("UnitGarrisonBuilding"), 1u);
  // The building is put into the destroyed state, not removed, so the exports have to look at its
  // state and cannot rely on a handle that finds nothing.
  plain->SetState(Building::kDestroyed);
  ASSERT_TRUE(plain->IsDestroyed());
  Run([](uint32_t h) {
    Host().UnitMoveToBuilding(h, subject_, building_, false, false, false);
    Host().UnitGuardBuilding(h, subject_, building_, false, false);
    Host().UnitConstructBuilding(h, subject_, building_, false, false, false);
  });
  EXPECT_EQ(OrderTypes(u), before);
}


// The object orders: each with its values on a standing map object, none on a
// destroyed one (reported).
class ScriptObjectOrderTest : public ScriptOrderTest {
 protected:
  void SetUp() override {
    ScriptOrderTest::SetUp();
    kit::KitDatabase kdb;
    auto& r = kdb.Add<33>();
    kit::SetObjectTypeIdsToNone(r);
    // The test later deals 1000 damage in one blow, far above these 90 points, which is enough to
    // destroy the object.
    r.maxHealth = 90;
    r.destroyableByAnyone = 1;
    r.fadeOutMs = 1000;
    r.radius = 1.0f;
    LoadTables(kdb, {33});
    // Cleared here and in TearDown, because the services are shared state and must not carry over
    // from or into another test.
    ObjectServices::Clear();
    ASSERT_TRUE(ObjectManager::Instance().Init());
  }
  void TearDown() override {
    ObjectManager::Instance().Shutdown();
    ObjectServices::Clear();
    ScriptOrderTest::TearDown();
  }
  static Object* MakeObject(float x, float y) {
    // The position sits in the fourth row of the matrix, with the identity giving no rotation and
    // a scale of 1.
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    return ObjectManager::Instance().CreateObject(0, 9, m);
  }
  static inline uint32_t object_ = 0;
};

TEST_F(ScriptObjectOrderTest, EachObjectOrderAndItsRefusals) {
  Object* rock = MakeObject(120, 90);
  ASSERT_NE(rock, nullptr);
  struct Case {
    const char* what;
    void (*body)(uint32_t);
    int32_t type;
    uint8_t plainMove, run;
    bool releasesHeldIdle;
  };
  const Case cases[] = {
      {"attack an object", [](uint32_t h) { Host().UnitAttackObject(h, subject_, object_, true); }, kAttackObject, 1,
       1, true},
      {"ram an object", [](uint32_t h) { Host().BatteringRamAttackObject(h, subject_, object_); }, kBatteringRam, 1,
       0, false},
      {"mine an object", [](uint32_t h) { Host().UnitMineSuppliesObject(h, subject_, object_, false, true); },
       kMineSupplies, 0, 1, true},
      {"guard an object", [](uint32_t h) { Host().UnitGuardObject(h, subject_, object_, true, false); },
       kGuardLocation, 1, 1, false},
  };
  // One object serves all rows: the orders are given but the units are never ticked, so nothing is
  // attacked, rammed or mined.
  object_ = rock->GetHandle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit* u = Placed(kSoldier, 0, 100, 100);
    // Gives the unit an order to lose, so that the one-order list below proves a replacement and
    // not just a first order.
    UnitOrderPool::IssueStandGround(u, 0, 0, 1, 0);
    u->scriptIdleAnimation = 35;
    subject_ = u->GetHandle();
    Run(c.body);
    // Every object order replaces what the unit was doing.
    ASSERT_EQ(OrderTypes(u), (std::vector<int32_t>{c.type, 0}));
    const UnitOrder* o = u->orderController.GetFrontOrder();
    EXPECT_EQ(o->noAutoEngage, c.plainMove);
    EXPECT_EQ(o->run, c.run);
    EXPECT_EQ(o->scriptOrder, 1);
    EXPECT_EQ(u->scriptIdleAnimation, c.releasesHeldIdle ? -1 : 35);
    // Guarding an object becomes a guard of its location, so the order holds coordinates and no
    // handle. The others hold the handle, with mining keeping it in a field of its own.
    if (c.type == kGuardLocation) {
      EXPECT_EQ(o->GetDataX(), 120.0f);
      EXPECT_EQ(o->GetDataY(), 90.0f);
    } else {
      EXPECT_EQ(c.type == kMineSupplies ? o->GetDataObjectID1() : o->GetDataObjectID(), object_);
    }
    UnitManager::DestroyUnit(u);
  }
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
  EXPECT_EQ(ScriptScheduler::SuspendedCount(), 0u) << "the attack's wait flag is not used";

  // A destroyed object takes none of them; each refusal is reported.
  rock->TakeDamage(nullptr, 1000.0f, 1000, -1);
  ASSERT_TRUE(rock->IsDead());
  Unit* u = Placed(kSoldier, 0, 100, 100);
  subject_ = u->GetHandle();
  const std::vector<int32_t> before = OrderTypes(u);
  // Runs the same bodies again, now on the dead object. One unit serves all rows, so an order let
  // through by any of them would also show in the rows after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per row, so that the count of 1 belongs to this row's refusal alone and two reports
    // from one export would be noticed.
    ScriptDiagnostics::Reset();
    Run(c.body);
    EXPECT_EQ(OrderTypes(u), before);
    EXPECT_EQ(ScriptDiagnostics::Total(), 1u);
  }
}

}  // namespace order_exports_test
