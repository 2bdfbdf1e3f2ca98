#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/Z_ArcCos.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Rect.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "tests/pathing/SurfaceTestSupport.h"
#include "tests/pathing/UnitMovementFixture.h"
#include "units/SteeringTerms.h"

using movement_test::P;
using movement_test::MovementTest;

namespace {

const std::vector<std::string> kOpen(16, "................");

class UnitMovement : public MovementTest {
 protected:
  void SetUp() override {
    MovementTest::SetUp();
    SetUpMap(kOpen);
  }
  // Faces the unit along +y.
  static void FaceNorth(Unit& u) { u.orientation = Z_Quaternion(); }
};

// ---- the follow step ----

TEST_F(UnitMovement, AOneWaypointPathEndsTheSuborderOnceItIsPassedEvenFarAway) {
  Unit* u = Walker(50.0f, 50.0f);
  ASSERT_TRUE(u);
  ASSERT_TRUE(SendTo(*u, P(100.0f, 50.0f)));
  ASSERT_EQ(u->path->WaypointCount(), 1u);
  // Not passed yet: the unit keeps its path and steers.
  u->FollowPath(false, false, false);
  EXPECT_NE(u->path, nullptr);
  EXPECT_GT(u->steer.speed, 0.0f);
  // Far beyond the point along the way in, and off to the side.
  u->TeleportTo(P(180.0f, 120.0f));
  u->FollowPath(false, false, false);
  EXPECT_EQ(u->path, nullptr);
  EXPECT_EQ(u->orderController.GetFrontSuborder(), nullptr);
  EXPECT_EQ(u->destinationReservation.spatialIndexEntry, SceneObject::kNoIndexEntry);
  // Kept on request.
  ASSERT_TRUE(SendTo(*u, P(220.0f, 120.0f)));
  u->TeleportTo(P(240.0f, 120.0f));
  u->FollowPath(false, false, true);
  EXPECT_EQ(u->path, nullptr);
  EXPECT_NE(u->orderController.GetFrontSuborder(), nullptr);
}

TEST_F(UnitMovement, AUnitNearItsGoalReservesIt) {
  Unit* u = Walker(50.0f, 50.0f);
  const Z_Vector points[] = {P(50.0f, 100.0f), P(50.0f, 150.0f)};
  ASSERT_TRUE(u->CreatePathThroughPoints(points, 2));
  // Two waypoints and the end far off: nothing reserved.
  u->TeleportTo(P(50.0f, 60.0f));
  u->FollowPath(false, false, false);
  EXPECT_EQ(u->destinationReservation.spatialIndexEntry, SceneObject::kNoIndexEntry);
  // Within 12 of the end.
  u->TeleportTo(P(50.0f, 138.5f));
  u->FollowPath(false, false, false);
  ASSERT_NE(u->destinationReservation.spatialIndexEntry, SceneObject::kNoIndexEntry);
  EXPECT_EQ(u->destinationReservation.position.y, 150.0f);
  // A one-waypoint path reserves its end at any distance.
  ASSERT_TRUE(SendTo(*u, P(200.0f, 30.0f)));
  u->FollowPath(false, false, false);
  EXPECT_EQ(u->destinationReservation.position.x, 200.0f);
  // keepDestination leaves the reservations alone.
  u->ReleaseDestination();
  u->FollowPath(true, false, false);
  EXPECT_EQ(u->destinationReservation.spatialIndexEntry, SceneObject::kNoIndexEntry);
}

TEST_F(UnitMovement, TheSecondUnitForATakenGoalGetsAFreeSpotInItsOrders) {
  const Z_Vector goal = P(120.0f, 120.0f);
  Unit* first = Walker(120.0f, 120.0f);  // already there
  Unit* second = Walker(60.0f, 60.0f);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(SendTo(*second, goal));
  second->FollowPath(false, false, false);
  ASSERT_NE(second->path, nullptr);
  const Z_Vector end = second->path->GetEndPosition();
  EXPECT_GT(Z_Vector::DistanceSquared(end, goal), 1.0f);
  const UnitOrder* order = second->orderController.GetFrontOrder();
  const UnitSuborder* suborder = second->orderController.GetFrontSuborder();
  ASSERT_TRUE(order && suborder);
  EXPECT_EQ(order->GetDataX(), end.x);
  EXPECT_EQ(order->GetDataY(), end.y);
  EXPECT_EQ(suborder->GetDataX(), end.x);
  EXPECT_EQ(suborder->GetDataY(), end.y);
  EXPECT_EQ(second->destinationReservation.position.x, end.x);
  EXPECT_NE(second->destinationReservation.spatialIndexEntry, SceneObject::kNoIndexEntry);
}

TEST_F(UnitMovement, ASurfaceEntryWhoseSurfaceIsGoneLeavesTheUnitOnTheGround) {
  Unit* u = Walker(50.0f, 50.0f);
  ASSERT_TRUE(SendTo(*u, P(150.0f, 50.0f)));
  // The entry point was passed, but no surface of that id exists any more.
  PathWaypoint* entry = PathManager::AllocateWaypoint();
  ASSERT_TRUE(entry);
  entry->Reset();
  entry->SetKind(PathWaypoint::kSurfaceEntry);
  entry->surfaceId = 4242;
  entry->position = P(60.0f, 50.0f);
  PathWaypoint::SetDirection(u->position, entry->position, *entry, true);
  ASSERT_TRUE(u->path->PushFront(entry));
  // The path says it was passed (as when the set went away after the test).
  UnitMovementServices::Get().hasPassedFirstWaypoint = [](Path&, const Z_Vector&) { return true; };
  u->TeleportTo(P(61.0f, 50.0f));
  u->FollowPath(false, false, false);
  EXPECT_EQ(u->onWalkableSurface, 0);
  EXPECT_EQ(u->currentSurface, nullptr);
  ASSERT_NE(u->path, nullptr);
  EXPECT_EQ(u->path->WaypointCount(), 1u);
}

// A step off the side of a deck is cut 0.005 short of the edge it leaves by;
// a step from the edge's very line out again ends on the nearest edge point.
TEST_F(UnitMovement, AStepOffADeckIsCutAtItsEdge) {
  WalkableSurfaceManager::Reset();
  // The deck: x 90 to 110, y 95 to 105, at height 1.
  WalkableSurfaceSet* deck = surface_test::MakeSet(surface_test::Strip(90, 10, 95, 105, {1, 1, 1}));
  ASSERT_NE(deck, nullptr);
  Unit* u = Walker(100.0f, 104.0f);
  u->onWalkableSurface = 1;
  u->currentSurface = deck;
  const struct {
    Z_Vector from, step, expected;
  } cases[] = {
      {P(100.0f, 104.0f), P(0.0f, 5.0f), P(100.0f, 104.995f)},  // out across the long side
      {P(100.0f, 104.0f), P(3.0f, 6.0f), P(100.4975f, 104.995f)},
      {P(109.0f, 100.0f), P(4.0f, 0.0f), P(109.995f, 100.0f)},  // out across the end
  };
  for (const auto& c : cases) {
    u->TeleportTo(c.from);
    u->MoveBy(P(0, 0), c.step);
    EXPECT_NEAR(u->position.x, c.expected.x, 1e-3f) << c.step.x << ", " << c.step.y;
    EXPECT_NEAR(u->position.y, c.expected.y, 1e-3f) << c.step.x << ", " << c.step.y;
    EXPECT_NEAR(u->position.z, 1.0f, 1e-4f);
    EXPECT_EQ(u->onWalkableSurface, 1);
  }
  u->ResetMovementState();
  WalkableSurfaceManager::Reset();
}

TEST_F(UnitMovement, GaitSwitchesWithHysteresis) {
  Unit* u = Walker(50.0f, 50.0f);
  // Run from walk at 0.3 + 0.4 * 0.3 = 0.42, back to walk at 0.33.
  const struct {
    int32_t playing;
    float speed;
    int32_t expected;
  } cases[] = {{96, 0.41f, 96}, {96, 0.43f, 87}, {87, 0.34f, 87}, {87, 0.32f, 96},
               {35, 0.41f, 96}, {35, 0.43f, 87}, {35, 0.0f, 96}};
  for (const auto& c : cases) {
    u->currentAnimation = c.playing;
    u->steer.speed = c.speed;
    u->UpdateGaitAnimation(nullptr);
    EXPECT_EQ(u->currentAnimation, c.expected) << c.playing << " at " << c.speed;
  }
  // The animation plays at the speed over the gait's own speed.
  u->currentAnimation = 35;
  u->steer.speed = 0.45f;
  u->UpdateGaitAnimation(nullptr);
  u->UpdateMoveAnimationSpeed();
  EXPECT_FLOAT_EQ(u->animationRate, 0.45f / movement_test::kRunSpeed);
}

TEST_F(UnitMovement, ThePathAheadIsLookedAtEveryTwoSecondsUnlessTheUnitMoved) {
  Unit* u = Walker(50.0f, 50.0f);
  ASSERT_TRUE(SendTo(*u, P(150.0f, 50.0f)));
  u->lastPathCheckPosition = u->position;
  u->lastPathCheckTime = movement_test::g_now = 1000;
  const struct {
    uint32_t now;
    float moveX;
    bool force;
    bool checked;
  } cases[] = {{2999, 0.0f, false, false}, {2999, 2.5f, false, true}, {3000, 0.0f, false, true},
               {2999, 2.5f, true, false}, {3000, 2.5f, true, true}};
  for (const auto& c : cases) {
    u->lastPathCheckTime = 1000;
    u->lastPathCheckPosition = P(50.0f, 50.0f);
    u->TeleportTo(P(50.0f + c.moveX, 50.0f));
    movement_test::g_now = c.now;
    u->PeriodicPathCheck(c.force);
    EXPECT_EQ(u->lastPathCheckTime == c.now, c.checked) << c.now << " moved " << c.moveX;
  }
}

// ---- steering ----

TEST_F(UnitMovement, TheForceIsScaledByHowFarItTurnsFromTheFacing) {
  Unit* u = Walker(50.0f, 50.0f);
  FaceNorth(*u);
  const float kDegrees = 0.017453292f;
  const struct {
    float degrees;
    bool corner;
    float scale;
  } cases[] = {{0.0f, false, 0.2f}, {30.0f, false, 1.0f}, {50.0f, false, 0.4f}, {50.0f, true, 0.9f},
               {180.0f, false, 0.2f}};
  for (const auto& c : cases) {
    // Degrees off +y towards +x.
    Z_Vector force{std::sin(c.degrees * kDegrees), std::cos(c.degrees * kDegrees), 0.0f, 1.0f};
    if (c.degrees == 0.0f) force = P(0.0f, 1.0f);
    if (c.degrees == 180.0f) force = P(0.0f, -1.0f);
    const float before = force.Length();
    u->ApplyFacingScale(force, c.corner);
    EXPECT_NEAR(force.Length(), before * c.scale, 1e-6f) << c.degrees;
  }
}

// The step compares the dot with a constant instead of taking its arc
// cosine: over every float where the answer can change, ArcCos is at most
// a quarter turn from that constant up and above it below.
TEST(SteeringFacing, TheQuarterTurnFallsBetweenTwoAdjacentDots) {
  const float kQuarterPi = 0.7853982f, kCosine = 0.707106769f;
  for (float x = 0.5f; x <= 1.0f; x = std::nextafter(x, 2.0f))
    if ((ArcCos(x) <= kQuarterPi) != (x >= kCosine)) FAIL() << x;
  // Below 0.5 the angle is beyond a third of a half turn.
  EXPECT_GT(ArcCos(0.5f), 1.0f);
}

TEST_F(UnitMovement, AForceRightAtTheQuarterTurnIsScaledAsItsArcCosineSays) {
  Unit* u = Walker(50.0f, 50.0f);
  FaceNorth(*u);
  Z_Vector facing;
  u->GetForwardVector(facing, false);
  int whole = 0, cut = 0;
  // Forces a few millionths of a degree either side of 45 degrees off +y.
  for (int i = -2000; i <= 2000; ++i) {
    const double a = (45.0 + i * 1e-6) * 3.14159265358979323846 / 180.0;
    Z_Vector force{static_cast<float>(std::sin(a)) * 0.3f, static_cast<float>(std::cos(a)) * 0.3f, 0.0f, 1.0f};
    const float length = force.Length();
    const Z_Vector d{force.x / length, force.y / length, force.z / length, 1.0f};
    const bool within = ArcCos(Z_Vector::Dot(d, facing)) <= 0.7853982f;
    const Z_Vector before = force;
    u->ApplyFacingScale(force, false);
    Z_Vector expected = before;
    if (!within) expected.Scale(0.4f);
    ASSERT_EQ(force.x, expected.x) << i;
    ASSERT_EQ(force.y, expected.y) << i;
    ++(within ? whole : cut);
  }
  EXPECT_GT(whole, 0);
  EXPECT_GT(cut, 0);
}

TEST_F(UnitMovement, SeekComesFromThePreviousPositionWhenTheTargetIsUnderTheUnit) {
  Unit* u = Walker(50.0f, 50.0f);
  u->steer.maxSpeed = 0.5f;
  u->steer.steeringPosition = P(50.0f, 50.0f);
  u->previousPosition = P(47.0f, 46.0f);
  const Z_Vector seek = SteeringTerms::ComputeSeekTerm(*u, P(50.0f, 50.0f, 3.0f));
  EXPECT_NEAR(seek.x, 0.3f, 1e-6f);
  EXPECT_NEAR(seek.y, 0.4f, 1e-6f);
  EXPECT_EQ(seek.z, 0.0f);
  // Standing still on the target too: no direction, no seek.
  u->previousPosition = u->position;
  EXPECT_TRUE(SteeringTerms::ComputeSeekTerm(*u, P(50.0f, 50.0f)).IsZero());
  // Otherwise from the steering position, at the speed limit.
  const Z_Vector ahead = SteeringTerms::ComputeSeekTerm(*u, P(50.0f, 60.0f));
  EXPECT_EQ(ahead.x, 0.0f);
  EXPECT_FLOAT_EQ(ahead.y, 0.5f);
}

TEST_F(UnitMovement, BrakeFollowsTheOverlapWithUnitsAheadMovingTheSameWay) {
  Unit* u = Walker(50.0f, 50.0f);
  Unit* a = Walker(50.0f, 50.5f);  // overlap 0.5 of 1.0
  Unit* b = Walker(50.0f, 50.01f);  // overlap nearly whole
  ASSERT_TRUE(u && a && b);
  const Z_Vector target = P(50.0f, 80.0f);
  for (Unit* n : {a, b}) {
    n->steer.velocity = P(0.0f, 0.3f);
    n->steer.speed = 0.3f;
  }
  u->steer.velocity = P(0.0f, 0.3f);
  u->steer.speed = 0.3f;
  float factor = 0.25f;
  SteeringTerms::ComputeBrakeFactor(*u, target, factor);
  EXPECT_EQ(factor, 0.25f) << "no neighbour: left as the caller set it";
  // Two ahead: the larger overlap, capped at 0.95.
  u->neighbourUnits.Add(a);
  u->neighbourUnits.Add(b);
  factor = 0.0f;
  SteeringTerms::ComputeBrakeFactor(*u, target, factor);
  EXPECT_EQ(factor, 0.95f);
  // One ahead with open ground beside it: no brake.
  u->neighbourUnits.RemoveAll();
  u->neighbourUnits.Add(a);
  factor = 0.0f;
  SteeringTerms::ComputeBrakeFactor(*u, target, factor);
  EXPECT_EQ(factor, 0.0f);
  // The same with a building in the look-ahead square: 0.8 of its overlap.
  PlaceBuilding(0, 50.0f, 50.3f, 0.1f, 0.1f);
  SteeringTerms::ComputeBrakeFactor(*u, target, factor);
  EXPECT_FLOAT_EQ(factor, 0.8f * 0.5f);
  // A neighbour moving the other way does not hold the unit up.
  a->steer.velocity = P(0.0f, -0.3f);
  factor = 0.0f;
  SteeringTerms::ComputeBrakeFactor(*u, target, factor);
  EXPECT_EQ(factor, 0.0f);
}

TEST_F(UnitMovement, AvoidanceSidestepsOnlyWhatLiesOnTheWay) {
  const Z_Vector s = P(0.0f, 0.0f);
  Z_Vector w;
  // Beyond the two radii from the line to E: nothing to avoid.
  EXPECT_FALSE(SteeringTerms::DesiredVector(s, P(0, 20), P(0, 20), P(1.6f, 5), 1.0f, 0.5f, 10.0f, true, w));
  ASSERT_TRUE(SteeringTerms::DesiredVector(s, P(0, 20), P(0, 20), P(1.4f, 5), 1.0f, 0.5f, 10.0f, true, w));
  EXPECT_NEAR(w.x, -0.1f, 1e-5f);  // 1.5 to the side of the centre
  EXPECT_NEAR(w.y, 5.0f, 1e-5f);
  // Longer than the way to the seek point: the way to the seek point.
  ASSERT_TRUE(SteeringTerms::DesiredVector(s, P(0, 20), P(0.5f, 2), P(1.4f, 5), 1.0f, 0.5f, 10.0f, true, w));
  EXPECT_EQ(w.x, 0.5f);
  EXPECT_EQ(w.y, 2.0f);
  // Longer than the speed limit: cut to it.
  ASSERT_TRUE(SteeringTerms::DesiredVector(s, P(0, 20), P(0, 20), P(1.4f, 5), 1.0f, 0.5f, 0.5f, true, w));
  EXPECT_NEAR(w.Length(), 0.5f, 1e-6f);
  // A centre on the line steps to its left.
  ASSERT_TRUE(SteeringTerms::DesiredVector(s, P(0, 20), P(0, 20), P(0, 5), 1.0f, 0.5f, 10.0f, true, w));
  EXPECT_NEAR(w.x, -1.5f, 1e-5f);

  // A whole term: a unit standing on the way.
  Unit* u = Walker(50.0f, 50.0f);
  Unit* block = Walker(50.3f, 50.8f);
  ASSERT_TRUE(u && block);
  u->steer.steeringPosition = P(50.0f, 50.0f);
  u->steer.velocity = P(0.0f, 0.3f);
  u->steer.speed = 0.3f;
  u->steer.maxSpeed = 0.6f;
  const Z_Vector term = SteeringTerms::ComputeAvoidanceTerm(*u, P(50.0f, 56.0f), P(50.0f, 60.0f));
  EXPECT_EQ(u->avoiding, 1);
  EXPECT_LT(term.x, 0.0f) << "round the side away from the blocker";
  // Nothing on the way: no term.
  block->TeleportTo(P(80.0f, 80.0f));
  const Z_Vector none = SteeringTerms::ComputeAvoidanceTerm(*u, P(50.0f, 56.0f), P(50.0f, 60.0f));
  EXPECT_TRUE(none.IsZero());
  EXPECT_EQ(u->avoiding, 0);
}

// The neighbour list holds the first sixteen live units other than the unit
// itself in the unit index's ordered visit of the square round it.
TEST_F(UnitMovement, NeighboursAreTheFirstSixteenLiveUnitsTheIndexVisits) {
  Unit* u = Walker(50.0f, 50.0f);
  ASSERT_TRUE(u);
  std::vector<Unit*> crowd;
  for (int i = 0; i < 40; ++i) {
    // A scatter over the square and a little beyond it.
    Unit* w = Walker(50.0f + float((i * 37) % 13) - 6.0f, 50.0f + float((i * 53) % 11) - 5.5f);
    ASSERT_TRUE(w);
    crowd.push_back(w);
  }
  std::vector<uint32_t> order;
  SpatialIndexes::Get(SpatialIndexes::kUnits)
      .ForEachInRect([](uint32_t v, void* out) { return static_cast<std::vector<uint32_t>*>(out)->push_back(v), true; },
                     &order, Z_Rect(45.0f, 45.0f, 55.0f, 55.0f), false);
  ASSERT_GT(order.size(), 20u);
  // Free slots among the first visited are passed over.
  std::vector<Unit*> freed;
  for (uint32_t v : order)
    if (Unit* w = GetUnitSlotByHandle(v | (object_handle::kUnit << object_handle::kKindShift));
        w && w != u && freed.size() < 3 && (v & 1) == 0) {
      w->typeId = -1;
      freed.push_back(w);
    }
  ASSERT_EQ(freed.size(), 3u);
  std::vector<const Unit*> expected;
  for (uint32_t v : order) {
    const Unit* w = GetUnitSlotByHandle(v | (object_handle::kUnit << object_handle::kKindShift));
    if (w && w != u && !w->IsFree() && expected.size() < 16) expected.push_back(w);
  }
  u->CollectNeighbours();
  std::vector<const Unit*> got;
  for (auto* n = u->neighbourUnits.Head(); n; n = n->next) got.push_back(n->value);
  EXPECT_EQ(got, expected);
  for (Unit* w : freed) w->typeId = kSoldier;
}

// Of candidates as near as each other, those the unit index visits first are
// taken: a third blocker at the same distance, visited after the first two,
// leaves the term as it is, wherever the index holds it.
TEST_F(UnitMovement, AvoidanceTiesGoToTheUnitsTheIndexVisitsFirst) {
  Unit* u = Walker(50.0f, 50.0f);
  // All three exactly 0.625 from the unit (0.375, 0.5 and 0.625 are exact).
  Unit* left = Walker(49.625f, 50.5f);
  Unit* right = Walker(50.375f, 50.5f);
  ASSERT_TRUE(u && left && right);
  u->steer.steeringPosition = P(50.0f, 49.0f);
  u->steer.velocity = P(0.0f, 0.3f);
  u->steer.speed = 0.3f;
  u->steer.maxSpeed = 0.6f;
  const Z_Vector two = SteeringTerms::ComputeAvoidanceTerm(*u, P(50.0f, 56.0f), P(50.0f, 60.0f));
  ASSERT_EQ(u->avoiding, 1);
  Unit* ahead = Walker(50.0f, 50.625f);
  ASSERT_TRUE(ahead);
  std::vector<uint32_t> order;
  SpatialIndexes::Get(SpatialIndexes::kUnits)
      .ForEachInRect([](uint32_t v, void* out) { return static_cast<std::vector<uint32_t>*>(out)->push_back(v), true; },
                     &order, Z_Rect(49.0f, 49.0f, 51.0f, 52.0f), false);
  const auto at = [&order](const Unit* w) {
    return std::find(order.begin(), order.end(), object_handle::SlotOf(w->GetHandle())) - order.begin();
  };
  ASSERT_GT(at(ahead), at(left));
  ASSERT_GT(at(ahead), at(right));
  const Z_Vector three = SteeringTerms::ComputeAvoidanceTerm(*u, P(50.0f, 56.0f), P(50.0f, 60.0f));
  EXPECT_EQ(three.x, two.x);
  EXPECT_EQ(three.y, two.y);
  // Alone with one of the pair, the one ahead does change it.
  left->TeleportTo(P(80.0f, 80.0f));
  const Z_Vector other = SteeringTerms::ComputeAvoidanceTerm(*u, P(50.0f, 56.0f), P(50.0f, 60.0f));
  EXPECT_FALSE(other.x == two.x && other.y == two.y);
}

// In a crowd ahead on the way, the pair of blockers the term is made of is
// the two nearest whose boxes the way crosses, however the index orders the
// crowd: the same term as with only those two standing there. Layouts vary so
// that nearer blockers are met both before and after farther ones.
TEST_F(UnitMovement, AvoidanceInACrowdSteersByTheTwoNearestBlockersOnTheWay) {
  uint32_t seed = 12345u;
  const auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(seed >> 8) / 16777216.0f;
  };
  const Z_Vector end = P(50.0f, 56.0f), seek = P(50.0f, 60.0f);
  for (int layout = 0; layout < 6; ++layout) {
    SCOPED_TRACE(layout);
    Unit* u = Walker(50.0f, 50.0f);
    ASSERT_TRUE(u);
    u->steer.steeringPosition = P(50.0f, 49.5f);
    u->steer.velocity = P(0.0f, 2.0f);
    u->steer.speed = 2.0f;
    u->steer.maxSpeed = 2.0f;
    std::vector<Unit*> crowd;
    for (int i = 0; i < 24; ++i) {
      Unit* w = Walker(next(48.6f, 51.4f), next(50.8f, 55.5f));
      ASSERT_TRUE(w);
      crowd.push_back(w);
    }
    // The plain answer: every crowd unit stands ahead, so the blockers are
    // those whose box the way crosses, taken by distance.
    std::vector<std::pair<float, Unit*>> blockers;
    for (Unit* w : crowd) {
      Z_OrientedBox box;
      const float r = w->footprintRadius;
      const Z_Vector extent = w->GetScaledExtent();
      box.SetCentreAndExtents(w->position, Z_Vector{r, r, extent.z > 1.0f ? extent.z : 1.0f, 1.0f});
      if (!box.IntersectsSegment(u->position, end, false)) continue;
      const float dx = w->position.x - u->position.x, dy = w->position.y - u->position.y;
      blockers.emplace_back(std::sqrt(dx * dx + dy * dy), w);
    }
    std::sort(blockers.begin(), blockers.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    ASSERT_GE(blockers.size(), 4u);
    ASSERT_LT(blockers[0].first, blockers[1].first);
    ASSERT_LT(blockers[1].first, blockers[2].first);
    const Z_Vector inCrowd = SteeringTerms::ComputeAvoidanceTerm(*u, end, seek);
    ASSERT_EQ(u->avoiding, 1);
    for (Unit* w : crowd)
      if (w != blockers[0].second && w != blockers[1].second) w->TeleportTo(P(80.0f, 80.0f));
    const Z_Vector pair = SteeringTerms::ComputeAvoidanceTerm(*u, end, seek);
    EXPECT_EQ(inCrowd.x, pair.x);
    EXPECT_EQ(inCrowd.y, pair.y);
    EXPECT_EQ(inCrowd.z, pair.z);
    // Out of the next layout's way.
    for (Unit* w : crowd) w->TeleportTo(P(80.0f, 80.0f));
    u->TeleportTo(P(80.0f, 80.0f));
  }
}

// World objects in the category indexes join the candidates when the hook
// says they stand in the way (value 1 here), by their own centre and radius;
// others are passed by.
TEST_F(UnitMovement, AWorldObjectMarkedAsAnObstacleIsSteeredRound) {
  Unit* u = Walker(50.0f, 50.0f);
  ASSERT_TRUE(u);
  u->steer.steeringPosition = P(50.0f, 50.0f);
  u->steer.velocity = P(0.0f, 0.3f);
  u->steer.speed = 0.3f;
  u->steer.maxSpeed = 0.6f;
  Building& rock = movement_test::g_buildings[3];  // any scene object will do for the index
  rock.InitHandle(3, object_handle::kBuilding);
  rock.position = P(50.3f, 50.8f);
  rock.footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
  ObjectIntervalIndex& category = *SpatialIndexes::Category(2);
  for (const uint32_t value : {1u, 2u}) {
    ASSERT_TRUE(category.Insert(rock, value));
    UnitMovementServices::Get().avoidanceObstacle = [](uint32_t v, Z_Vector& centre, float& radius,
                                                       Z_OrientedBox& box) {
      if (v != 1) return false;
      centre = P(50.3f, 50.8f);
      radius = 0.5f;
      box.SetCentreAndExtents(centre, Z_Vector{0.5f, 0.5f, 1.0f, 1.0f});
      return true;
    };
    const Z_Vector term = SteeringTerms::ComputeAvoidanceTerm(*u, P(50.0f, 56.0f), P(50.0f, 60.0f));
    category.Remove(rock);
    if (value == 2) {
      EXPECT_TRUE(term.IsZero());
      EXPECT_EQ(u->avoiding, 0);
      continue;
    }
    EXPECT_EQ(u->avoiding, 1);
    // As for a unit of (nearly) the same radius standing there.
    Unit* block = Walker(50.3f, 50.8f);
    ASSERT_TRUE(block);
    UnitMovementServices::Get().avoidanceObstacle = nullptr;
    const Z_Vector asUnit = SteeringTerms::ComputeAvoidanceTerm(*u, P(50.0f, 56.0f), P(50.0f, 60.0f));
    EXPECT_NEAR(term.x, asUnit.x, 1e-5f);
    EXPECT_NEAR(term.y, asUnit.y, 1e-5f);
    EXPECT_LT(term.x, 0.0f);
    block->TeleportTo(P(80.0f, 80.0f));
  }
  UnitMovementServices::Get().avoidanceObstacle = nullptr;
}

// ---- corrections and buildings ----

TEST_F(UnitMovement, AUnitPushedPastTheMapEdgeIsPutBackInside) {
  Unit* u = Walker(width_ - 1.0f, 100.0f);
  u->MoveBy(P(0, 0), P(5.0f, 0.0f));
  EXPECT_LE(u->position.x, width_ - 0.1f);
  EXPECT_GE(u->position.x, width_ - 16.0f);
  Unit* v = Walker(100.0f, 0.5f);
  v->MoveBy(P(0, 0), P(0.0f, -3.0f));
  EXPECT_GE(v->position.y, 0.0f);
  // Without a path finder the point is only clamped, 0.1 inside.
  UnitPathingHooks::Uninstall();
  u->TeleportTo(P(width_ - 1.0f, 100.0f));
  u->MoveBy(P(0, 0), P(5.0f, 0.0f));
  EXPECT_EQ(u->position.x, width_ - 0.1f);
}

// The corrections are the map's margin, the push out of buildings and the
// ground test in turn (the push's clamp is left out where it cannot move the
// point); points between the two margins, past the edges and into a building.
TEST_F(UnitMovement, TheCorrectionsAreTheirThreeStepsInTurn) {
  PlaceBuilding(0, width_ - 3.0f, 100.0f, 2.0f, 2.0f);
  const float w = width_, h = height_;
  const struct {
    Z_Vector from, to;
  } cases[] = {
      {P(100.0f, 100.0f), P(101.0f, 100.0f)},    {P(w - 1.0f, 50.0f), P(w - 0.05f, 50.0f)},
      {P(w - 1.0f, 50.0f), P(w - 0.1f, 50.0f)},  {P(w - 1.0f, 50.0f), P(w + 4.0f, 50.0f)},
      {P(w - 1.0f, 50.0f), P(w - 0.005f, 50.0f)}, {P(50.0f, h - 1.0f), P(50.0f, h - 0.005f)},
      {P(50.0f, 1.0f), P(50.0f, -0.005f)},       {P(50.0f, h - 1.0f), P(50.0f, h - 0.02f)},
      {P(w - 7.0f, 100.0f), P(w - 4.5f, 100.0f)}, {P(w - 3.0f, 104.0f), P(w - 3.0f, 101.5f)},
  };
  Unit* u = Walker(100.0f, 100.0f);
  for (bool hooks : {true, false}) {
    if (!hooks) UnitPathingHooks::Uninstall();
    for (const auto& c : cases) {
      u->TeleportTo(c.from);
      Z_Vector got = c.to, want = c.to;
      u->ApplyPositionCorrections(got, c.from, false);
      u->KeepInsideMap(want);
      u->PushOutOfBuildings(want, c.from);
      u->KeepOnPassableGround(want, c.from, false);
      EXPECT_EQ(got.x, want.x) << c.to.x << " " << c.to.y << (hooks ? "" : " without hooks");
      EXPECT_EQ(got.y, want.y) << c.to.x << " " << c.to.y << (hooks ? "" : " without hooks");
    }
  }
}

TEST_F(UnitMovement, AMoveIntoABuildingStopsAtItsWall) {
  PlaceBuilding(0, 100.0f, 100.0f, 4.0f, 4.0f);
  PlaceBuilding(1, 60.0f, 100.0f, 0.0f, 0.0f);  // no collision box
  Unit* u = Walker(94.0f, 100.0f);
  u->MoveBy(P(0, 0), P(3.0f, 0.0f));
  EXPECT_LT(u->position.x, 96.0f);
  EXPECT_GT(u->position.x, 95.99f);
  EXPECT_FALSE(Unit::IsPointInsideBuildingBox(u->position, u));
  // A building without a box is walked through.
  u->TeleportTo(P(58.0f, 100.0f));
  u->MoveBy(P(0, 0), P(2.0f, 0.0f));
  EXPECT_EQ(u->position.x, 60.0f);
}

TEST_F(UnitMovement, RouteAroundABuildingPutsZeroOneOrTwoCornersInFront) {
  PlaceBuilding(0, 100.0f, 100.0f, 4.0f, 4.0f);
  PlaceBuilding(1, 150.0f, 100.0f, 0.0f, 0.0f);  // no collision box
  Unit* u = Walker(90.0f, 100.0f);
  ASSERT_TRUE(SendTo(*u, P(110.0f, 100.5f)));
  // CreatePath looked ahead and went round the building already.
  ASSERT_EQ(u->path->WaypointCount(), 2u);
  const PathWaypoint* corner = u->path->First();
  EXPECT_EQ(corner->kind, PathWaypoint::kGroundDetour);
  EXPECT_GT(std::fabs(corner->position.y - 100.0f), 4.0f);
  EXPECT_NEAR(std::fabs(corner->position.x - 100.0f), 4.0f, 0.1f);
  // From inside the box: out by the nearest edge and round its corner.
  ASSERT_TRUE(SendTo(*u, P(130.0f, 100.0f)));
  u->TeleportTo(P(99.0f, 103.0f));
  const uint32_t before = u->path->WaypointCount();
  EXPECT_EQ(u->RouteAroundBuilding(0, true, false), 2);
  EXPECT_EQ(u->path->WaypointCount(), before + 2);
  EXPECT_GT(u->path->First()->position.y, 104.0f);
  // A building without a collision box is no obstacle.
  EXPECT_EQ(u->RouteAroundBuilding(1, false, false), 0);
  u->TeleportTo(P(140.0f, 100.0f));
  ASSERT_TRUE(SendTo(*u, P(160.0f, 100.0f)));
  EXPECT_EQ(u->path->WaypointCount(), 1u);
}

// A unit inside a building (one trained there without a door) leaves it by
// the nearest edge whose corners it can walk to. Here the ground below the
// building's south edge is blocked: that edge is the nearest, and a way out
// by it would walk the unit into the blocked ground's border for ever.
class UnitLeavingABuilding : public MovementTest {
 protected:
  static bool MovementServicesOpen(int32_t mask, const Z_Vector& p) {
    return UnitMovementServices::Get().isGroundOpen(mask, p);
  }
  void SetUp() override {
    MovementTest::SetUp();
    // 64 x 64 cells of 4: cells x 88..112, y 84..96 blocked, the building's
    // box x 96..104, y 96..104 just north of them.
    std::vector<std::string> rows(64, std::string(64, '.'));
    for (int r = 21; r < 24; ++r)
      for (int c = 22; c < 28; ++c) rows[size_t(r)][size_t(c)] = '#';
    SetUpMap(rows, 4.0f);
  }
};

TEST_F(UnitLeavingABuilding, AUnitInsideLeavesByAnEdgeItCanWalkFromAndReachesItsGoal) {
  PlaceBuilding(0, 100.0f, 100.0f, 4.0f, 4.0f);
  const int32_t mask = 1;
  ASSERT_FALSE(MovementServicesOpen(mask, P(100.0f, 94.0f)));
  ASSERT_TRUE(MovementServicesOpen(mask, P(100.0f, 110.0f)));
  struct Case {
    Z_Vector from, to;
  } cases[] = {{P(100.0f, 97.5f), P(100.0f, 130.0f)},   // goal beyond the far edge
               {P(99.0f, 97.0f), P(80.0f, 90.0f)},      // goal south-west, round the blocked ground
               {P(101.0f, 96.5f), P(130.0f, 100.0f)}};  // goal east
  for (const Case& c : cases) {
    Unit* u = Walker(c.from.x, c.from.y);
    ASSERT_NE(u, nullptr);
    ASSERT_TRUE(Unit::IsPointInsideBuildingBox(u->position, u));
    ASSERT_TRUE(SendTo(*u, c.to));
    int ticks = 0;
    for (; ticks < 1500 && u->path; ++ticks) {
      movement_test::g_now += 100;
      Tick(*u);
    }
    EXPECT_LT(ticks, 1500) << "to " << c.to.x << ", " << c.to.y << ": still going at " << u->position.x << ", "
                           << u->position.y;
    EXPECT_NEAR(u->position.x, c.to.x, 1.0f) << c.to.x << ", " << c.to.y;
    EXPECT_NEAR(u->position.y, c.to.y, 1.0f) << c.to.x << ", " << c.to.y;
    UnitManager::DestroyUnit(u);
  }
}

// A ground point of a route that lies inside a building (laid by a search
// that does not see buildings) can never be reached: the way round must not
// lead to it, where the unit would reach a corner and leave it for ever, but
// on to the point beyond. Without the building's box in the way of the last
// leg the unit walks straight there; the last point is kept even inside.
TEST_F(UnitMovement, APointOfTheRouteInsideABuildingIsPassedOverOnTheWayRound) {
  PlaceBuilding(0, 100.0f, 100.0f, 4.0f, 4.0f);
  struct Case {
    Z_Vector from, to;
  } cases[] = {{P(90.0f, 110.0f), P(110.0f, 110.0f)}, {P(90.0f, 100.5f), P(110.0f, 99.0f)}};
  for (const Case& c : cases) {
    Unit* u = Walker(c.from.x, c.from.y);
    ASSERT_TRUE(SendTo(*u, c.to));
    ASSERT_NE(u->path->PrependPoint(P(100.0f, 101.0f), u->position, PathWaypoint::kGround), nullptr);
    int ticks = 0, inside = 0;
    for (; ticks < 1500 && u->path; ++ticks) {
      movement_test::g_now += 100;
      Tick(*u);
      inside += Unit::IsPointInsideBuildingBox(u->position, u) ? 1 : 0;
    }
    EXPECT_LT(ticks, 1500) << "from " << c.from.y << ": still going at " << u->position.x << ", " << u->position.y;
    EXPECT_EQ(inside, 0);
    EXPECT_NEAR(u->position.x, c.to.x, 1.0f) << c.from.y;
    EXPECT_NEAR(u->position.y, c.to.y, 1.0f) << c.from.y;
    UnitManager::DestroyUnit(u);
  }
  // The last point of a route is its goal: it stays, inside or not.
  Unit* u = Walker(90.0f, 110.0f);
  ASSERT_TRUE(SendTo(*u, P(100.0f, 101.0f)));
  u->RouteAroundBuilding(0, false, true);
  ASSERT_NE(u->path, nullptr);
  EXPECT_NEAR(u->path->Last()->position.x, 100.0f, 1e-4f);
  EXPECT_NEAR(u->path->Last()->position.y, 101.0f, 1e-4f);
}

// A unit standing on a building's edge (where the wall stops it, or a work
// slot puts it) counts as inside at every look: the way out is laid once,
// and the unit walks it to its goal beyond the building.
TEST_F(UnitMovement, AUnitOnABuildingsEdgeLaysItsWayOutOnce) {
  PlaceBuilding(0, 100.0f, 100.0f, 4.0f, 4.0f);
  Unit* u = Walker(98.0f, 90.0f);
  ASSERT_TRUE(SendTo(*u, P(101.0f, 107.0f)));
  u->TeleportTo(P(101.5f, 96.0f));
  u->CheckPathAhead();
  ASSERT_NE(u->path, nullptr);
  const uint32_t laid = u->path->WaypointCount();
  const Z_Vector first = u->path->First()->position;
  for (int i = 0; i < 5; ++i) {
    movement_test::g_now += 2100;
    u->CheckPathAhead();
  }
  EXPECT_EQ(u->path->WaypointCount(), laid);
  EXPECT_EQ(u->path->First()->position.x, first.x);
  uint32_t most = laid;
  int ticks = 0;
  for (; ticks < 1500 && u->path; ++ticks) {
    movement_test::g_now += 100;
    Tick(*u);
    if (u->path) most = std::max(most, u->path->WaypointCount());
  }
  EXPECT_LT(ticks, 1500) << "still going at " << u->position.x << ", " << u->position.y;
  EXPECT_LE(most, laid + 2) << "no more than the way round one building";
  EXPECT_NEAR(u->position.x, 101.0f, 1.0f);
  EXPECT_NEAR(u->position.y, 107.0f, 1.0f);
}

TEST_F(UnitMovement, StepAsideMovesABlockedUnitAndIdlesAFreeOne) {
  Unit* u = Walker(100.0f, 100.0f);
  Walker(100.5f, 100.0f);
  u->StepAsideIfBlocked(1);
  const UnitOrder* o = u->orderController.GetFrontOrder();
  ASSERT_TRUE(o);
  EXPECT_EQ(o->type, 4);
  EXPECT_GT(std::fabs(o->GetDataX() - 100.0f) + std::fabs(o->GetDataY() - 100.0f), 0.5f);
  Unit* alone = Walker(30.0f, 200.0f);
  alone->currentAnimation = 96;
  alone->StepAsideIfBlocked(1);
  EXPECT_EQ(alone->currentAnimation, 35);
}

}  // namespace
