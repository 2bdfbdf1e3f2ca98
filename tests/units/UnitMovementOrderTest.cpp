// Movement orders and suborders over a world the test answers for: which
// points are reachable, taken or covered by objects, what the free-point
// searches find and how many paths were asked for (none is ever made here;
// walking itself is tested over a real map in the pathing tests).
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Z_Matrix.h"
#include "tests/units/UnitOrderFixture.h"
#include "units/UnitMovementServices.h"

namespace {

constexpr uint8_t kNo = 0;
constexpr int32_t kMove = 4, kPatrol = 21, kGroupMove = 29, kMoveExact = 34;
constexpr int32_t kMoveToPosition = 4, kMoveExactlyTo = 33;

struct MoveWorld {
  bool reachable = true;
  bool clearOfObjects = true;
  std::vector<Z_Vector> taken;  // not free for any placement test
  bool annulusFinds = false;
  Z_Vector annulusSpot{0, 0, 0, 1};
  int pathRequests = 0;
  Z_Vector lastPathTo{0, 0, 0, 1};
  int annulusSearches = 0;
};
MoveWorld g_move;

bool Near(const Z_Vector& a, const Z_Vector& b) { return a.x == b.x && a.y == b.y; }

class MovementOrderTest : public UnitOrderTest {
 protected:
  void SetUp() override {
    UnitOrderTest::SetUp();
    g_move = MoveWorld{};
    UnitMovementServices::Reset();
    UnitMovementServices& s = UnitMovementServices::Get();
    s.isReachable = [](const Z_Vector&, const Z_Vector&, const PathRequest&) { return g_move.reachable; };
    s.isPointClearOfObjects = [](const Z_Vector&) { return g_move.clearOfObjects; };
    s.isPlacementFreeFor = [](const Z_Vector& p, float, int32_t, uint32_t, const Unit*, const SceneObject*) {
      for (const Z_Vector& t : g_move.taken)
        if (Near(t, p)) return false;
      return true;
    };
    s.findFreeInAnnulus = [](const Z_Vector&, float, float, float, int32_t, uint32_t, const Unit*, bool,
                             Z_Vector& out) {
      ++g_move.annulusSearches;
      out = g_move.annulusSpot;
      return g_move.annulusFinds;
    };
    s.createPath = [](const Z_Vector&, const Z_Vector& to, const PathRequest&) -> Path* {
      ++g_move.pathRequests;
      g_move.lastPathTo = to;
      return nullptr;
    };
    Unit::SetModelAnimationTest([](const Unit&, int32_t) { return true; });
  }
  void TearDown() override {
    Unit::SetModelAnimationTest(nullptr);
    UnitMovementServices::Reset();
    UnitOrderTest::TearDown();
  }
  static std::vector<Z_Vector> Route(const Unit* u) {
    std::vector<Z_Vector> out;
    for (auto* n = u->patrolRoute.Head(); n; n = n->next) out.push_back(n->value);
    return out;
  }
  static Z_Vector P(float x, float y, float z = 0.0f) { return Z_Vector{x, y, z, 1.0f}; }
};

// The issue pattern of the movement orders: the repeat path (mode 1, same
// type, within 2000 ms, within 1.0 planar) keeps reservations and lock; the
// normal path withdraws the reservations and clears the lock.
TEST_F(MovementOrderTest, MovementOrdersRepeatOnlyCloseInTimeAndPlace) {
  using Issue = void (*)(Unit*, const Z_Vector&);
  const Issue move = [](Unit* u, const Z_Vector& p) { UnitOrderPool::IssueMoveAt(u, p, kNo, kNo, 1, kNo); };
  const Issue exact = [](Unit* u, const Z_Vector& p) { UnitOrderPool::IssueMoveExactAt(u, p, kNo, kNo, 1, kNo); };
  const Issue group = [](Unit* u, const Z_Vector& p) { UnitOrderPool::IssueGroupMoveAt(u, p, kNo, kNo, 1, kNo); };
  struct Case {
    const char* what;
    Issue issue;
    int32_t type;
    uint32_t later;
    Z_Vector second;
    bool repeats;
  } cases[] = {
      {"move 1.0 away and higher, 2000 ms", move, kMove, 2000, P(51.0f, 50.0f, 40.0f), true},
      {"move 1.0 away, 2001 ms", move, kMove, 2001, P(51.0f, 50.0f), false},
      {"move 1.1 away", move, kMove, 10, P(50.0f, 51.1f), false},
      {"exact move, same point", exact, kMoveExact, 100, P(50.0f, 50.0f), true},
      {"group move, 0.5 away", group, kGroupMove, 100, P(50.5f, 50.0f), true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Unit* u = Create(kSoldier, 1);
    UnitOrderController& c = u->orderController;
    k.issue(u, P(50.0f, 50.0f));
    const UnitOrder* first = c.GetFrontOrder();
    ASSERT_EQ(first->type, k.type);
    c.lockOwner = 7;
    c.animationLocked = 1;
    const int released = g_world.reservationsReleased[Unit::kAttackSpot];
    g_world.now += k.later;
    k.issue(u, k.second);
    ASSERT_EQ(OrderTypes(u), (std::vector<int32_t>{k.type, 0}));
    EXPECT_NE(c.GetFrontOrder(), first);
    EXPECT_EQ(c.GetFrontOrder()->GetDataZ(), k.second.z);
    EXPECT_EQ(c.lockOwner, k.repeats ? 7 : -1);
    EXPECT_EQ(g_world.reservationsReleased[Unit::kAttackSpot] - released, k.repeats ? 0 : 1);
    UnitManager::DestroyUnit(u);
  }
}

TEST_F(MovementOrderTest, AFullQueueRefusesQueuedAndPushedMoves) {
  Unit* u = Create(kSoldier, 1);
  for (uint32_t i = 0; i + 1 < UnitOrderController::kMaxOrders; ++i)
    UnitOrderPool::IssueMove(u, float(i), 5.0f, 0.0f, kNo, kNo, 0, kNo);
  ASSERT_EQ(u->orderController.orders.Count(), UnitOrderController::kMaxOrders);
  const uint32_t used = UnitOrderPool::UsedCount();
  UnitOrderPool::IssueMove(u, 1.0f, 1.0f, 0.0f, kNo, kNo, 0, kNo);
  UnitOrderPool::IssueMoveExact(u, 1.0f, 1.0f, 0.0f, kNo, kNo, 2, kNo);
  EXPECT_EQ(UnitOrderPool::UsedCount(), used) << "refused records go back to the pool";
  EXPECT_EQ(u->orderController.orders.Count(), UnitOrderController::kMaxOrders);
}

TEST_F(MovementOrderTest, PatrolRoutesGrowBeforeTheStartAndStopAtAHundredPoints) {
  Unit* u = Create(kSoldier, 1, 10.0f, 10.0f);
  UnitOrderController& c = u->orderController;
  const Z_Vector s = u->position;
  // Mode 0 without a route starts one, as mode 1.
  UnitOrderPool::IssuePatrol(u, 40.0f, 40.0f, 0.0f, kNo, 0, kNo);
  ASSERT_EQ(OrderTypes(u), (std::vector<int32_t>{kPatrol, 0}));
  EXPECT_EQ(c.GetFrontOrder()->noAutoEngage, 0);
  ASSERT_EQ(Route(u).size(), 2u);
  EXPECT_TRUE(Near(u->patrolCursor->value, P(40.0f, 40.0f)));

  // A (mode 1), then B and C (mode 0) give A, B, C, S.
  UnitOrderPool::IssuePatrol(u, 20.0f, 30.0f, 0.0f, kNo, 1, kNo);
  const UnitOrder* patrol = c.GetFrontOrder();
  c.lockOwner = 3;
  UnitOrderPool::IssuePatrol(u, 25.0f, 30.0f, 0.0f, kNo, 0, kNo);
  EXPECT_EQ(c.lockOwner, 3) << "mode 0 leaves the lock";
  UnitOrderPool::IssuePatrol(u, 30.0f, 30.0f, 0.0f, kNo, 2, kNo);
  EXPECT_EQ(c.lockOwner, -1) << "mode 2 clears it";
  EXPECT_EQ(c.GetFrontOrder(), patrol) << "adding points makes no order";
  const std::vector<Z_Vector> route = Route(u);
  ASSERT_EQ(route.size(), 4u);
  EXPECT_TRUE(Near(route[0], P(20, 30)) && Near(route[1], P(25, 30)) && Near(route[2], P(30, 30)) &&
              Near(route[3], s));

  // Points added every turn stop at the cap; the start stays last.
  for (int i = 0; i < 500; ++i) UnitOrderPool::IssuePatrol(u, float(i), 1.0f, 0.0f, kNo, 0, kNo);
  EXPECT_EQ(u->patrolRoute.Count(), Unit::kMaxPatrolPoints);
  EXPECT_TRUE(Near(u->patrolRoute.Tail()->value, s));
  // A point past the cap changes nothing: not the reservations, not the lock.
  for (uint32_t mode : {0u, 2u}) {
    SCOPED_TRACE(mode);
    c.lockOwner = 3;
    int released[3];
    std::copy(std::begin(g_world.reservationsReleased), std::end(g_world.reservationsReleased), released);
    UnitOrderPool::IssuePatrol(u, 7.0f, 7.0f, 0.0f, kNo, mode, kNo);
    EXPECT_TRUE(std::equal(std::begin(released), std::end(released), std::begin(g_world.reservationsReleased)));
    EXPECT_EQ(c.lockOwner, 3);
    EXPECT_EQ(u->patrolRoute.Count(), Unit::kMaxPatrolPoints);
  }

  // Another order ends the patrol and its route.
  UnitOrderPool::IssueMove(u, 5.0f, 5.0f, 0.0f, kNo, kNo, 1, kNo);
  EXPECT_EQ(u->patrolRoute.Count(), 0u);
  EXPECT_EQ(u->patrolCursor, nullptr);
}

// A leg walks to its point even when that point is taken, as long as there is
// room about it; without room, or when the point cannot be reached, the
// patrol is cancelled: its route is gone and the unit stands idle.
TEST_F(MovementOrderTest, APatrolLegWalksToATakenPointWithRoomElseThePatrolIsCancelled) {
  const struct {
    const char* name;
    bool taken, room, reachable, walks;
  } cases[] = {
      {"free", false, false, true, true},
      {"taken with room about it", true, true, true, true},
      {"taken without room", true, false, true, false},
      {"unreachable", false, true, false, false},
  };
  for (const auto& k : cases) {
    g_move = MoveWorld{};
    Unit* u = Create(kSoldier, 1, 10.0f, 10.0f);
    const Z_Vector start = u->position;
    UnitOrderPool::IssuePatrol(u, 40.0f, 40.0f, 0.0f, kNo, 1, kNo);
    if (k.taken) g_move.taken = {P(40, 40)};
    g_move.annulusFinds = k.room;
    g_move.annulusSpot = P(43, 41);
    g_move.reachable = k.reachable;
    u->currentAnimation = -1;
    Tick(u);
    if (k.walks) {
      EXPECT_EQ(OrderTypes(u), (std::vector<int32_t>{kPatrol, 0})) << k.name;
      EXPECT_EQ(g_move.pathRequests, 1) << k.name;
      EXPECT_TRUE(Near(g_move.lastPathTo, P(40, 40))) << k.name << ": to the point itself";
      ASSERT_NE(u->patrolCursor, nullptr) << k.name;
      EXPECT_TRUE(Near(u->patrolCursor->value, start)) << k.name << ": the next leg goes back";
      // The legs cycle: back to the start, then out again.
      g_move.taken.clear();
      for (const Z_Vector& leg : {start, P(40, 40)}) {
        u->orderController.DiscardSuborders();
        Tick(u);
        EXPECT_TRUE(Near(g_move.lastPathTo, leg)) << k.name;
      }
    } else {
      EXPECT_EQ(OrderTypes(u), (std::vector<int32_t>{0})) << k.name;
      EXPECT_EQ(u->currentAnimation, 35) << k.name;
      EXPECT_EQ(u->patrolRoute.Count(), 0u) << k.name;
      EXPECT_EQ(u->patrolCursor, nullptr) << k.name;
      EXPECT_EQ(g_move.pathRequests, 0) << k.name;
    }
  }
}

TEST_F(MovementOrderTest, AGroupMoveWithoutAFormationBecomesAPlainMove) {
  Unit* u = Create(kSoldier, 1);
  u->formationHead = 1;
  UnitOrderPool::IssueGroupMove(u, 60.0f, 60.0f, 0.0f, 1, 1, 1, 1);
  Tick(u);
  const UnitOrder* o = u->orderController.GetFrontOrder();
  ASSERT_EQ(o->type, kMove);
  EXPECT_EQ(o->GetDataX(), 60.0f);
  EXPECT_EQ(o->noAutoEngage + o->run, 2);
  EXPECT_EQ(o->scriptOrder, 0);
}

TEST_F(MovementOrderTest, AMoveEndsAtOnceWhereTheUnitStandsAndIsCancelledWhenUnreachable) {
  Unit* here = Create(kSoldier, 1, 30.0f, 30.0f);
  UnitOrderPool::IssueMoveAt(here, here->position, kNo, kNo, 1, kNo);
  here->currentAnimation = -1;
  Tick(here);
  EXPECT_EQ(OrderTypes(here), (std::vector<int32_t>{0}));
  EXPECT_EQ(here->currentAnimation, 35);

  Unit* cut = Create(kSoldier, 1, 30.0f, 30.0f);
  g_move.reachable = false;
  UnitOrderPool::IssueMove(cut, 90.0f, 90.0f, 0.0f, kNo, kNo, 1, kNo);
  cut->currentAnimation = -1;
  Tick(cut);
  EXPECT_EQ(OrderTypes(cut), (std::vector<int32_t>{0}));
  EXPECT_EQ(cut->currentAnimation, 35);
  EXPECT_EQ(g_move.pathRequests, 0);
}

TEST_F(MovementOrderTest, ATakenTargetMovesToTheSearchedPointOrWaits) {
  Unit* u = Create(kSoldier, 1, 30.0f, 30.0f);
  g_move.taken = {P(60, 60)};
  UnitOrderPool::IssueMove(u, 60.0f, 60.0f, 7.0f, kNo, 1, 1, kNo);
  // Every point about it taken: the order stays and tries each tick.
  for (int i = 0; i < 3; ++i) Tick(u);
  EXPECT_EQ(g_move.annulusSearches, 3);
  EXPECT_EQ(OrderTypes(u), (std::vector<int32_t>{kMove, 0}));
  EXPECT_TRUE(SuborderTypes(u).empty());

  g_move.annulusFinds = true;
  g_move.annulusSpot = P(62, 61, 1);
  Tick(u);
  const UnitOrder* o = u->orderController.GetFrontOrder();
  EXPECT_EQ(o->GetDataX(), 62.0f);
  EXPECT_EQ(o->GetDataY(), 61.0f);
  EXPECT_EQ(o->GetDataZ(), 1.0f);
  // Its walk there starts in the same tick.
  EXPECT_EQ(g_move.pathRequests, 1);
  EXPECT_TRUE(Near(g_move.lastPathTo, P(62, 61)));

  // An exact move does not search: it ends.
  Unit* e = Create(kSoldier, 1, 30.0f, 30.0f);
  UnitOrderPool::IssueMoveExact(e, 60.0f, 60.0f, 0.0f, kNo, kNo, 1, kNo);
  Tick(e);
  EXPECT_EQ(OrderTypes(e), (std::vector<int32_t>{0}));
}

TEST_F(MovementOrderTest, ARootedUnitTurnsToItsGoalAndKeepsTheSuborder) {
  Unit* u = Create(kSoldier, 1, 30.0f, 30.0f);
  u->canMove = 0;
  UnitOrderPool::IssueMove(u, 30.0f, 60.0f, 0.0f, kNo, kNo, 1, kNo);
  for (int i = 0; i < 40; ++i) {
    u->currentAnimation = -1;
    Tick(u);
    ASSERT_EQ(SuborderTypes(u), (std::vector<int32_t>{kMoveToPosition})) << i;
    EXPECT_EQ(u->currentAnimation, 35);
  }
  Z_Vector forward;
  u->GetForwardVector(forward, false);
  EXPECT_NEAR(forward.x, 0.0f, 1e-3f);
  EXPECT_NEAR(forward.y, 1.0f, 1e-3f);
  EXPECT_EQ(g_move.pathRequests, 0);
}

TEST_F(MovementOrderTest, AMoveSuborderToACoveredPointEndsWithoutAPathRequest) {
  Unit* u = Create(kSoldier, 1, 30.0f, 30.0f);
  g_move.clearOfObjects = false;
  UnitSuborderPool::PushMoveSuborder(u, 40.0f, 40.0f, 0.0f, kNo, kNo, 1, 0, kNo);
  u->currentAnimation = -1;
  u->orderController.GetFrontSuborder()->Run();
  EXPECT_TRUE(SuborderTypes(u).empty());
  EXPECT_EQ(u->currentAnimation, 35);
  EXPECT_EQ(g_move.pathRequests, 0);
}

// After a strike a unit waits for the automatic target search before it
// walks on. That search never runs for passive or holding units or those
// with innate gear, so for them the gate opens and clears the flag.
TEST_F(MovementOrderTest, TheSearchNowGateWaitsOnlyForASearchThatWillRun) {
  static UnitTypeRecord pacifist;
  struct Case {
    const char* what;
    int32_t type;
    int32_t state;
    bool noAutoAttack, nonCombatant;
    bool walks, flagAfter;
  } cases[] = {
      {"an ordinary soldier waits", kSoldier, UnitOrderController::kNormal, false, false, false, true},
      {"kept out of attacks, fighting", kSoldier, UnitOrderController::kNormal, true, false, true, true},
      {"kept out of attacks, non-combatant", kSoldier, UnitOrderController::kNormal, true, true, false, true},
      {"passive", kSoldier, UnitOrderController::kPassive, false, false, true, false},
      {"holding", kSoldier, UnitOrderController::kHold, false, false, true, false},
      {"a creature with innate gear", kCreature, UnitOrderController::kNormal, false, false, true, false},
  };
  for (int32_t type : {kMoveToPosition, kMoveExactlyTo}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << k.what << ", suborder " << type);
      Unit* u = Create(k.type, 1, 30.0f, 30.0f);
      if (k.nonCombatant) {
        pacifist = *u->unitType;
        pacifist.nonCombatant = 1;
        u->SetUnitTypeRecord(&pacifist);
      }
      u->orderController.state = k.state;
      u->noAutoAttackOverride = k.noAutoAttack ? 1 : 0;
      u->searchNowFlag = 1;
      if (type == kMoveToPosition) UnitSuborderPool::PushMoveSuborder(u, 40.0f, 40.0f, 0.0f, kNo, kNo, 1, 0, kNo);
      else UnitSuborderPool::PushMoveExactlyTo(u, 40.0f, 40.0f, 0.0f, kNo, kNo, 1, 0, kNo);
      const int before = g_move.pathRequests;
      u->orderController.GetFrontSuborder()->Run();
      EXPECT_EQ(g_move.pathRequests - before, k.walks ? 1 : 0);
      EXPECT_EQ(u->searchNowFlag, k.flagAfter ? 1 : 0);
      UnitManager::DestroyUnit(u);
    }
  }
}

// The building type of a site may come from a peer: without a record,
// model or collision point there is nothing to scout.
TEST_F(MovementOrderTest, ScoutingABuildSiteEndsWithoutASiteOrOnceTheCornersAreSeen) {
  struct Sight {
    static bool AllButOne(int32_t, float x, float y) { return !(x > 50.0f && y > 50.0f); }
  };
  Z_Matrix at(Z_Vector{50, 50, 0, 1});
  struct Case {
    const char* what;
    bool hasSite;
    bool (*sees)(int32_t, float, float);
    bool walks;
  } cases[] = {
      {"a type without a site", false, nullptr, false},
      {"all four corners seen", true, nullptr, false},
      {"one corner hidden", true, &Sight::AllButOne, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    UnitOrderServices& s = UnitOrderServices::Get();
    s.buildingSitePoint = nullptr;
    if (k.hasSite)
      s.buildingSitePoint = [](uint32_t, float& ax, float& ay, float& sx, float& sy) {
        ax = 2.0f, ay = 3.0f, sx = sy = 1.0f;
        return true;
      };
    s.playerSeesPoint = k.sees;
    Unit* u = Create(kWorker, 1, 30.0f, 30.0f);
    UnitSuborderPool::PushScoutBuildSite(u, 99, at, kNo, kNo, 1, 0, kNo);
    const int before = g_move.pathRequests;
    u->orderController.GetFrontSuborder()->Run();
    // No path is ever made here, so the walk ends too, after asking for one.
    EXPECT_TRUE(SuborderTypes(u).empty());
    EXPECT_EQ(g_move.pathRequests - before, k.walks ? 1 : 0);
    UnitManager::DestroyUnit(u);
  }
  UnitOrderServices::Get().playerSeesPoint = nullptr;
  UnitOrderServices::Get().buildingSitePoint = nullptr;
}

}  // namespace
