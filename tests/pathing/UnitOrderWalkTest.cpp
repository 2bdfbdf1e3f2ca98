// Units sent by orders and suborders over a real pathing map: the order
// controller runs each tick and the unit is moved by its velocity, as the
// unit update's root motion will move it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/pathing/UnitMovementFixture.h"
#include "units/UnitOrderServices.h"

using movement_test::MovementTest;
using movement_test::P;

namespace {

// Queues walks through UnitOrderPool and UnitSuborderPool and checks where they end, what ends
// them and what they leave on the unit. SetUp opens the map and points the service hooks at
// g_walk, so a test changes the world's answers by setting its flags and reads attached slots back
// from it. Step advances the clock and runs a single unit, so a unit that isn't stepped keeps its
// place and its orders. Loops over Step are capped, so a walk that never ends fails a check
// instead of hanging.
const std::vector<std::string> kOpen(10, "..........");  // 160 x 160
// Order types here, suborder types below. The two are numbered separately: 5 is kApproachUnit as
// an order but kMoveIntoUnitRange as a suborder.
constexpr int32_t kIdle = 0, kApproachUnit = 5;
constexpr int32_t kMoveToPosition = 4, kMoveIntoUnitRange = 5, kMoveToBuilding = 19, kMoveNearUnit = 26,
                  kApproachTrappedUnit = 27, kSearchForUnit = 32;

// Lives at namespace scope because the hook lambdas capture nothing.
struct WalkWorld {
  // One entry per attach call, in call order; the unit and the building are not recorded.
  std::vector<uint32_t> attached;
  bool occupied = false;
  bool seen = false;
};
WalkWorld g_walk;

class UnitOrderWalk : public MovementTest {
 protected:
  void SetUp() override {
    MovementTest::SetUp();
    SetUpMap(kOpen);
    // g_walk outlives the fixture, so a flag set by one test would otherwise still hold in the
    // next.
    g_walk = WalkWorld{};
    UnitOrderServices& o = UnitOrderServices::Get();
    o.buildingWorkSlotOccupied = [](uint32_t, uint32_t) { return g_walk.occupied; };
    o.attachToBuildingSlot = [](Unit&, uint32_t, uint32_t slot) { g_walk.attached.push_back(slot); };
    o.playerSeesUnit = [](int32_t, const Unit&) { return g_walk.seen; };
  }
  void TearDown() override {
    // The services are a singleton: hooks left in place would keep answering from g_walk in later
    // tests.
    UnitOrderServices& o = UnitOrderServices::Get();
    o.buildingWorkSlotOccupied = nullptr;
    o.attachToBuildingSlot = nullptr;
    o.playerSeesUnit = nullptr;
    MovementTest::TearDown();
  }
  // One tick of the unit's orders, then the displacement.
  static void Step(Unit& u) {
    // The clock is shared, so stepping two units once each advances it by 200.
    movement_test::g_now += 100;
    // Cleared first so that only movement from this Update displaces the unit; a stale flag would
    // apply the old velocity again after the walk has ended.
    u.movedThisTick = 0;
    u.orderController.Update();
    if (u.movedThisTick) u.MoveBy(P(0, 0), u.steer.velocity);
  }
  // Ticks until the front order is Idle again; the ticks it took (-1: never).
  static int StepUntilIdle(Unit& u, int limit) {
    // Tests before stepping: an already idle unit gives 0, and one that turns idle on the very
    // last step gives -1. Callers therefore check for more than 0, which rules out both a walk
    // that never started and one that never ended.
    for (int t = 0; t < limit; ++t) {
      if (u.orderController.GetFrontOrderType() == kIdle && !u.orderController.GetFrontSuborder()) return t;
      Step(u);
    }
    return -1;
  }
  static float Planar(const Z_Vector& a, const Z_Vector& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
  }
};

TEST_F(UnitOrderWalk, AMoveOrderWalksTheUnitToItsGoalAndEnds) {
  Unit* u = Walker(20.0f, 20.0f);
  UnitOrderPool::IssueMove(u, 120.0f, 100.0f, 0.0f, 0, 0, 1, 0);
  EXPECT_GT(StepUntilIdle(*u, 1500), 0);
  EXPECT_LT(Planar(u->position, P(120, 100)), 1.0f);
  EXPECT_EQ(u->path, nullptr);

  // A MoveExact too, and a running Move gets there sooner.
  UnitOrderPool::IssueMoveExact(u, 40.0f, 100.0f, 0.0f, 0, 0, 1, 0);
  const int walked = StepUntilIdle(*u, 1500);
  EXPECT_GT(walked, 0);
  EXPECT_LT(Planar(u->position, P(40, 100)), 1.0f);
  // The same 80 units back along y = 100, so the two tick counts can be compared.
  UnitOrderPool::IssueMove(u, 120.0f, 100.0f, 0.0f, 0, 1, 1, 0);
  const int ran = StepUntilIdle(*u, 1500);
  // Needed beside the next check, since a run that never ended gives -1, which is also less than
  // walked.
  EXPECT_GT(ran, 0);
  EXPECT_LT(ran, walked);
}

// The path step removes the arrived suborder and the handler's own finish
// then takes the one queued behind it.
TEST_F(UnitOrderWalk, OnArrivalTheSuborderBehindGoesToo) {
  Unit* u = Walker(20.0f, 20.0f);
  UnitSuborder* behind = UnitSuborderPool::Take();
  behind->type = 8;
  behind->Init(u, 0, 0, 0, 0);
  u->orderController.suborders.Add(behind);
  UnitSuborderPool::PushMoveSuborder(u, 40.0f, 20.0f, 0.0f, 0, 0, 2, 0, 0);
  ASSERT_EQ(u->orderController.Suborders().Count(), 2u);
  // The loop stops once the move is no longer in front. If only the move had been removed, the
  // type 8 suborder would still be there and the list not empty.
  int t = 0;
  while (u->orderController.GetFrontSuborderType() == kMoveToPosition && t++ < 500) Step(*u);
  EXPECT_TRUE(u->orderController.Suborders().IsEmpty());
  EXPECT_LT(Planar(u->position, P(40, 20)), 1.0f);
}

TEST_F(UnitOrderWalk, APatrolWalksItsLegsInTurnAndBackToTheStart) {
  Unit* u = Walker(20.0f, 20.0f);
  UnitOrderPool::IssuePatrol(u, 100.0f, 20.0f, 0.0f, 0, 1, 0);
  // The second patrol adds a leg instead of replacing the first. Five legs show the wrap: (100,
  // 20), (100, 100), the start (20, 20), then the first two again.
  UnitOrderPool::IssuePatrol(u, 100.0f, 100.0f, 0.0f, 0, 0, 0);
  std::vector<Z_Vector> legs;
  const UnitSuborder* last = nullptr;
  for (int t = 0; t < 3000 && legs.size() < 5; ++t) {
    Step(*u);
    const UnitSuborder* s = u->orderController.GetFrontSuborder();
    // A leg counts when the front suborder differs from the previous tick's. last is only
    // compared, never dereferenced, and is also set to null, so a reused object counts again after
    // a tick without a suborder.
    if (s && s != last && s->type == kMoveToPosition) legs.push_back(P(s->GetDataX(), s->GetDataY()));
    last = s;
  }
  ASSERT_EQ(legs.size(), 5u);
  const Z_Vector expected[] = {P(100, 20), P(100, 100), P(20, 20), P(100, 20), P(100, 100)};
  for (int i = 0; i < 5; ++i) EXPECT_LT(Planar(legs[i], expected[i]), 0.01f) << i;
  EXPECT_EQ(u->orderController.GetFrontOrderType(), 21) << "a patrol never ends by itself";
}

TEST_F(UnitOrderWalk, MoveNearUnitKeepsItsPathUntilTheTargetMovesAway) {
  Unit* u = Walker(20.0f, 20.0f);
  Unit* target = Walker(100.0f, 100.0f);
  UnitSuborderPool::PushMoveNearUnit(u, target, 10.0f, 0, 0, 1, 0, 0);
  Step(*u);
  ASSERT_NE(u->path, nullptr);
  // Copied, because a re-plan may replace the path and its waypoints.
  const Z_Vector end = u->path->Last()->position;
  EXPECT_LE(Planar(end, target->position), 10.0f);
  target->TeleportTo(P(103.0f, 100.0f));
  Step(*u);
  ASSERT_NE(u->path, nullptr);
  EXPECT_EQ(Planar(u->path->Last()->position, end), 0.0f) << "still near the target: kept";
  // The old end lies within 10 of (100, 100), which is about 80.6 from here, so it is at least 70
  // away and only a new path can pass the check below.
  target->TeleportTo(P(30.0f, 140.0f));
  Step(*u);
  ASSERT_NE(u->path, nullptr);
  EXPECT_LE(Planar(u->path->Last()->position, target->position), 10.0f) << "re-planned";
  int t = 0;
  while (u->orderController.GetFrontSuborderType() == kMoveNearUnit && t++ < 1500) Step(*u);
  EXPECT_LE(Planar(u->position, target->position), 10.5f);
}

TEST_F(UnitOrderWalk, OnlyTheFirstRescuerWithinFiveClaimsATrappedUnit) {
  Unit* trapped = Walker(80.0f, 80.0f);
  Unit* first = Walker(70.0f, 80.0f);
  Unit* second = Walker(80.0f, 40.0f);
  UnitSuborderPool::PushApproachTrappedUnitOnUnit(first, trapped, P(79.0f, 80.0f), 0, 0, 1, 0, 0);
  UnitSuborderPool::PushApproachTrappedUnitOnUnit(second, trapped, P(80.0f, 79.0f), 0, 0, 1, 0, 0);
  Step(*first);
  EXPECT_EQ(trapped->rescuer, object_handle::kNone) << "10 away: no claim yet";
  // Stops on the tick of the claim, so the distance checked below is the one at which it was made.
  for (int t = 0; t < 200 && trapped->rescuer == object_handle::kNone; ++t) Step(*first);
  EXPECT_EQ(trapped->rescuer, first->handle);
  EXPECT_LT(Planar(first->position, P(79, 80)), 5.0f);
  // Still at (80, 40), 39 from its goal, so it is the existing claim that ends this walk, not
  // arrival.
  Step(*second);
  EXPECT_EQ(second->orderController.GetFrontSuborder(), nullptr) << "the second rescuer gives up";
  EXPECT_EQ(first->orderController.GetFrontSuborderType(), kApproachTrappedUnit);
}

TEST_F(UnitOrderWalk, AWalkToABuildingTakesItsSlotOnlyNearTheGoal) {
  Building& b = PlaceBuilding(0, 100.0f, 100.0f, 3.0f, 3.0f);
  Unit* u = Walker(20.0f, 100.0f);
  UnitSuborderPool::PushMoveToBuildingOnBuilding(u, &b, P(94.0f, 100.0f), 2, 0x27, 0.5f, 0, 0, 1, 0, 0);
  Step(*u);
  EXPECT_TRUE(g_walk.attached.empty());
  for (int t = 0; t < 1500 && u->orderController.GetFrontSuborderType() == kMoveToBuilding; ++t) Step(*u);
  EXPECT_FALSE(g_walk.attached.empty());
  EXPECT_EQ(g_walk.attached.back(), 2u);
  EXPECT_LT(Planar(u->position, P(94, 100)), 5.0f);

  // A slot another unit holds ends the walk at once.
  g_walk.occupied = true;
  UnitSuborderPool::PushMoveToBuildingOnBuilding(u, &b, P(100.0f, 94.0f), 1, 0x27, 0.5f, 0, 0, 1, 0, 0);
  Step(*u);
  EXPECT_EQ(u->orderController.GetFrontSuborder(), nullptr);
}

TEST_F(UnitOrderWalk, ASearchEndsAsSoonAsTheTargetIsSeenAgain) {
  Unit* u = Walker(20.0f, 20.0f);
  Unit* target = Walker(140.0f, 140.0f);
  UnitSuborderPool::PushSearchForUnitOnUnit(u, target, P(120.0f, 120.0f), 0, 0, 1, 0, 0);
  for (int t = 0; t < 20; ++t) Step(*u);
  // Still searching after 20 unseen ticks, so the end below comes from the sighting.
  ASSERT_EQ(u->orderController.GetFrontSuborderType(), kSearchForUnit);
  ASSERT_NE(u->path, nullptr);
  g_walk.seen = true;
  Step(*u);
  EXPECT_EQ(u->orderController.GetFrontSuborder(), nullptr);
  EXPECT_EQ(u->path, nullptr);
}

TEST_F(UnitOrderWalk, ApproachingAUnitEndsInContactOrWalksIntoItsRange) {
  Unit* target = Walker(80.0f, 80.0f);
  // 80.8 starts 0.8 from the target, in contact; 60 starts 20 away and has to walk.
  for (float x : {80.8f, 60.0f}) {
    SCOPED_TRACE(x);
    Unit* u = Walker(x, 80.0f);
    UnitOrder* o = UnitOrderPool::Take();
    o->type = kApproachUnit;
    o->SetDataUnitID(target->handle);
    o->Init(u, 0, 0, 0);
    ASSERT_TRUE(u->orderController.ReplaceOrders(o));
    // The order's own step: the walk it pushes runs from the next suborder pass.
    o->Process();
    // Checked through the controller and not through o, which may already be finished. Process was
    // called directly, so neither the clock nor the unit has moved.
    if (x > 80.0f) {
      EXPECT_EQ(u->orderController.GetFrontOrderType(), kIdle) << "in contact";
    } else {
      ASSERT_EQ(u->orderController.GetFrontSuborderType(), kMoveIntoUnitRange);
      EXPECT_EQ(u->orderController.GetFrontSuborder()->GetDataMaxRadius(), 1.0f);
    }
  }
}

}  // namespace
