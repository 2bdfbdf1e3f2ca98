// The generator exports (creation to the last free record, refills counted
// from a stop, the modes they set, bad ids and values refused) and the
// script's unit group (one entry per unit, the dead dropped, the third flag
// of each move, the wait on the first living member).
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "scene/HandleLookups.h"
#include "script/ScriptDiagnostics.h"
#include "script/ScriptScheduler.h"
#include "tests/script/ScriptOrderFixture.h"
#include "units/UnitGenerator.h"
#include "units/UnitGeneratorPool.h"

namespace generator_exports_test {

using script_order_test::Host;
using script_order_test::ScriptOrderTest;

constexpr int32_t kMove = 4;

class ScriptGeneratorTest : public ScriptOrderTest {
 protected:
  static inline int32_t id_ = -1;
  static inline uint32_t threshold_ = 0, count_ = 0;
  // A started generator of player 1's soldiers at waypoint 0, 1 s apart.
  int32_t Started(uint32_t threshold, uint32_t count) {
    threshold_ = threshold;
    count_ = count;
    Run([](uint32_t h) {
      id_ = Host().UnitGeneratorCreate(h, 0, 1, kSoldier, 7, 1.0f, threshold_, count_);
      Host().UnitGeneratorStart(h, id_);
    });
    return id_;
  }
  static uint32_t Alive(int32_t id) { return UnitGeneratorPool::Get(id)->units.Count(); }
  // The pool's update every 100 ms for ms.
  static void Spawn(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 100) {
      g_world.now += 100;
      UnitGeneratorPool::Update(g_world.now);
    }
  }
};

// The 33rd generator is -1; the pool's records are given in order.
TEST_F(ScriptGeneratorTest, TheThirtyThirdGeneratorIsNone) {
  Run([](uint32_t h) {
    for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(Host().UnitGeneratorCreate(h, 1, 0, kSoldier, 0, 2.0f, 1, 2), i);
    EXPECT_EQ(Host().UnitGeneratorCreate(h, 1, 0, kSoldier, 0, 2.0f, 1, 2), -1);
    Host().UnitGeneratorDelete(h, 4);
    EXPECT_EQ(Host().UnitGeneratorCreate(h, 1, 0, kSoldier, 0, 2.0f, 1, 2), 4);
  });
  const UnitGenerator& g = *UnitGeneratorPool::Get(0);
  EXPECT_EQ(g.SpawnPoint().x, 30.0f);
  EXPECT_EQ(g.interval, 2000u);
  EXPECT_EQ(g.active, 0);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
  Run([](uint32_t h) { Host().UnitGeneratorDeleteAll(h); });
  EXPECT_EQ(UnitGeneratorPool::ActiveCount(), 0u);
}

// Threshold 3 and target 5 with 2 left: three more, one a second. A target
// below the threshold (5 and 3) stops at the target. A stop forgets the
// units, so a start makes a full count again.
TEST_F(ScriptGeneratorTest, RefillsOnePerIntervalToTheTarget) {
  const int32_t refill = Started(3, 5);
  Spawn(6000);
  ASSERT_EQ(Alive(refill), 5u);
  std::vector<Unit*> units;
  for (auto* n = UnitGeneratorPool::Get(refill)->units.Head(); n; n = n->next) units.push_back(GetUnitByHandle(n->value));
  for (int i = 0; i < 3; ++i) units[size_t(i)]->SetDeadOrDying(true);
  Spawn(100);
  EXPECT_EQ(Alive(refill), 2u) << "the dead dropped; the first spawn waits an interval";
  Spawn(1000);
  EXPECT_EQ(Alive(refill), 3u);
  Spawn(1000);
  EXPECT_EQ(Alive(refill), 4u);
  Spawn(3000);
  EXPECT_EQ(Alive(refill), 5u);

  const int32_t inverted = Started(5, 3);
  Spawn(10000);
  EXPECT_EQ(Alive(inverted), 3u) << "spawning ends at the target count";
  const int32_t before = UnitManager::PlayerUnitCount(1);
  Spawn(10000);
  EXPECT_EQ(UnitManager::PlayerUnitCount(1), before);

  id_ = refill;
  Run([](uint32_t h) {
    Host().UnitGeneratorStop(h, id_);
    Host().UnitGeneratorStart(h, id_);
  });
  EXPECT_EQ(Alive(refill), 0u);
  const int32_t standing = UnitManager::PlayerUnitCount(1);
  Spawn(10000);
  EXPECT_EQ(Alive(refill), 5u);
  EXPECT_EQ(UnitManager::PlayerUnitCount(1), standing + 5) << "a full count again";
}

// Each mode with its two flags: run is the second, plain move the first.
TEST_F(ScriptGeneratorTest, ModesAndTheirFlags) {
  id_ = Started(1, 1);
  Run([](uint32_t h) {
    Host().UnitGeneratorSetModeMoveWaypoint(h, id_, 1, true, false, false);
    Host().UnitGeneratorSetModeMoveWaypointOnBuilding(h, id_, 2, false, true, true);
  });
  UnitGenerator& g = *UnitGeneratorPool::Get(id_);
  EXPECT_EQ(g.mode, UnitGenerator::kMoveAlongWaypoints);
  ASSERT_EQ(g.waypoints.Count(), 2u);
  EXPECT_EQ(g.waypoints.Head()->value.x, 30.0f);
  EXPECT_EQ(g.waypoints.Head()->value.secondFlag, 1) << "run";
  EXPECT_EQ(g.waypoints.Tail()->value.x, 60.0f);
  EXPECT_EQ(g.waypoints.Tail()->value.firstFlag, 1) << "plain move";
  Spawn(1100);
  ASSERT_EQ(Alive(id_), 1u);
  const Unit* spawned = GetUnitByHandle(g.units.Head()->value);
  EXPECT_EQ(spawned->orderController.GetFrontOrderType(), kMove);
  EXPECT_EQ(spawned->orderController.GetFrontOrder()->scriptOrder, 0) << "the generator's own order";

  Run([](uint32_t h) { Host().UnitGeneratorSetModeDefendWaypoint(h, id_, 0, 12.0f, true, true); });
  EXPECT_EQ(g.mode, UnitGenerator::kDefendWaypoint);
  EXPECT_EQ(g.defendRadius, 12.0f);
  EXPECT_EQ(g.waypoints.Count(), 1u);
  Run([](uint32_t h) { Host().UnitGeneratorSetModeAttackPlayer(h, id_, 2, false, true); });
  EXPECT_EQ(g.mode, UnitGenerator::kAttackPlayer);
  EXPECT_EQ(g.targetPlayer, 2);
  EXPECT_EQ(g.orderFlagA, 1);
  EXPECT_EQ(g.orderFlagB, 0);
  Run([](uint32_t h) { Host().UnitGeneratorClearMode(h, id_); });
  EXPECT_EQ(g.mode, UnitGenerator::kNoMode);
  EXPECT_EQ(g.targetPlayer, -1);
  EXPECT_EQ(g.waypoints.Count(), 0u);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// Ids outside the pool or free, creation players and types outside their
// tables or without a record, target players past the table and non-finite
// radii are each reported and change nothing.
TEST_F(ScriptGeneratorTest, BadArgumentsAreReported) {
  id_ = Started(1, 1);
  Run([](uint32_t h) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    Host().UnitGeneratorStart(h, 32);
    Host().UnitGeneratorStop(h, -1);
    Host().UnitGeneratorSetModeAttackPlayerUnit(h, 9, 1, false, false);  // free
    Host().UnitGeneratorClearMode(h, 1000);
    EXPECT_EQ(Host().UnitGeneratorCreate(h, 0, 10, kSoldier, 0, 1.0f, 1, 1), -1);
    EXPECT_EQ(Host().UnitGeneratorCreate(h, 0, 1, 85, 0, 1.0f, 1, 1), -1);
    EXPECT_EQ(Host().UnitGeneratorCreate(h, 0, 1, kMissing, 0, 1.0f, 1, 1), -1);
    Host().UnitGeneratorSetModeAttackPlayerBuilding(h, id_, 10, false, false);
    Host().UnitGeneratorSetModeAttackPlayer(h, id_, -1, false, false);
    Host().UnitGeneratorSetModeDefendWaypoint(h, id_, 0, kNaN, false, false);
    Host().UnitGeneratorSetModeDefendWaypointOnBuilding(h, id_, 0, std::numeric_limits<float>::infinity(), false,
                                                         false);
    Host().UnitGroupMovePosition(h, kNaN, 1, false, false, false, false);
  });
  EXPECT_EQ(ScriptDiagnostics::Total(), 12u);
  EXPECT_EQ(UnitGeneratorPool::ActiveCount(), 1u);
  EXPECT_EQ(UnitGeneratorPool::Get(id_)->mode, UnitGenerator::kNoMode);
}

// One entry per unit, the dying refused and the dead dropped when a unit
// joins; the waypoint move's third flag replaces, the position move's
// queues; the wait is on the first living member.
TEST_F(ScriptGeneratorTest, TheUnitGroup) {
  Unit* a = Placed(kSoldier, 0, 100, 100);
  Unit* b = Placed(kSoldier, 0, 102, 100);
  Unit* dying = Placed(kSoldier, 0, 104, 100);
  dying->SetDeadOrDying(true);
  subject_ = a->GetHandle();
  other_ = dying->GetHandle();
  Run([](uint32_t h) {
    Host().UnitGroupAddUnit(h, subject_);
    Host().UnitGroupAddUnit(h, subject_);
    Host().UnitGroupAddUnit(h, other_);
  });
  EXPECT_EQ(iface.GroupUnits(), (std::vector<uint32_t>{uint32_t(a->GetHandle())}));
  // A member that dies is dropped when the next one joins.
  other_ = b->GetHandle();
  a->SetDeadOrDying(true);
  Run([](uint32_t h) { Host().UnitGroupAddUnit(h, other_); });
  EXPECT_EQ(iface.GroupUnits(), (std::vector<uint32_t>{uint32_t(b->GetHandle())}));
  a->SetDeadOrDying(false);
  iface.GroupUnits().insert(iface.GroupUnits().begin(), a->GetHandle());
  a->SetDeadOrDying(true);  // the first member dead: b is the one waited on

  subject_ = b->GetHandle();
  Run([](uint32_t h) { Host().UnitStandGround(h, subject_, false, false); });
  Run([](uint32_t h) { Host().UnitGroupMovePosition(h, 50, 60, false, false, true, false); });
  EXPECT_EQ(OrderTypes(b), (std::vector<int32_t>{1, kMove, 0})) << "queued behind";
  EXPECT_EQ(b->orderController.Orders().Head()->next->value->scriptOrder, 1);
  Run([](uint32_t h) { Host().UnitGroupMoveWaypoint(h, 1, true, false, true, false); });
  EXPECT_EQ(OrderTypes(b), (std::vector<int32_t>{kMove, 0})) << "replaced";
  EXPECT_EQ(b->orderController.GetFrontOrder()->GetDataX(), 30.0f);
  EXPECT_EQ(b->orderController.GetFrontOrder()->run, 1);
  resumed_ = false;
  Run([](uint32_t h) {
    Host().UnitGroupMoveWaypoint(h, 2, false, true, true, false);
    resumed_ = true;
  });
  EXPECT_FALSE(resumed_);
  b->SetDeadOrDying(true);
  TickScripts();
  EXPECT_TRUE(resumed_) << "the waited-on member died";
  resumed_ = false;
  Run([](uint32_t h) {
    Host().UnitGroupClear(h);
    Host().UnitGroupMovePosition(h, 5, 5, false, true, false, false);
    resumed_ = true;
  });
  EXPECT_TRUE(resumed_) << "an empty group neither moves nor waits";
  EXPECT_TRUE(iface.GroupUnits().empty());
}

}  // namespace generator_exports_test
