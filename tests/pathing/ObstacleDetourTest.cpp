// Detours round obstacle groups: the two walkers, moving points out of a
// group, the planner's failures, and units walking round a clump of fighters
// and a building on an open map.
#include <gtest/gtest.h>

#include <vector>

#include "pathing/ObstacleDetourPlanner.h"
#include "pathing/ObstacleFootprint.h"
#include "pathing/ObstacleGroup.h"
#include "tests/pathing/PathingTestSupport.h"
#include "tests/pathing/ObstacleTestSupport.h"

using movement_test::P;
using obstacle_test::ObstacleTest;

namespace {

using Manager = DynamicObstacleManager;
using Planner = ObstacleDetourPlanner;

class Detours : public ObstacleTest {
 protected:
  // One striking unit whose footprint is the rectangle 40..56 x 40..56.
  void SetUp() override {
    ObstacleTest::SetUp();
    clump_ = Fighter(48, 48, 1, 8.0f);
    ASSERT_NE(clump_, nullptr);
    Strike(*clump_);
    group_ = clump_->obstacleGroup;
    ASSERT_NE(group_, nullptr);
    group_->UpdateOpenFlags();
    member_ = group_->FindMember(clump_->GetHandle(), ObstacleFootprint::kUnit);
  }
  // A walker at `from` whose path leads to `to` (made before any detour).
  Unit* Mover(const Z_Vector& from, const Z_Vector& to) {
    Unit* u = Walker(from.x, from.y);
    if (u && !u->CreatePath(from, to)) return nullptr;
    return u;
  }
  static std::vector<Z_Vector> Points(const Path& p) {
    std::vector<Z_Vector> out;
    for (auto* n = p.waypoints.Head(); n; n = n->next) out.push_back(n->value->position);
    return out;
  }

  Unit* clump_ = nullptr;
  ObstacleGroup* group_ = nullptr;
  ObstacleFootprint* member_ = nullptr;
};

TEST_F(Detours, TheShorterWalkWinsAndATieGoesCounterClockwise) {
  // Straight below the clump the two ways round are mirror images.
  struct Case {
    float startX;
    bool counterClockwise;
  } cases[] = {{48.0f, true}, {47.0f, false}, {49.0f, true}};
  for (const Case& c : cases) {
    const uint32_t paths = PathManager::UsedPathCount();
    Path* d = Planner::BuildDetour(P(c.startX, 24), P(c.startX, 24), P(48, 72), *group_, member_);
    ASSERT_NE(d, nullptr) << c.startX;
    ASSERT_EQ(d->WaypointCount(), 2u);
    EXPECT_EQ(d->First()->position.x > 48.0f, c.counterClockwise) << c.startX;
    for (auto* n = d->waypoints.Head(); n; n = n->next) {
      EXPECT_EQ(n->value->kind, PathWaypoint::kUnitCorner);
      EXPECT_EQ(n->value->obstacleHandle, int32_t(clump_->GetHandle()));
      EXPECT_EQ(n->value->obstacleSerial, group_->signature);
    }
    PathManager::FreePath(d);
    EXPECT_EQ(PathManager::UsedPathCount(), paths) << "the losing walk is freed";
  }
}

TEST_F(Detours, AGoalSeenFromTheFirstCornerTakesOneWaypoint) {
  Path* d = Planner::BuildDetour(P(44, 30), P(44, 30), P(36, 62), *group_, member_);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->WaypointCount(), 1u);
  EXPECT_LT(d->First()->position.x, 40.0f);
  EXPECT_LT(d->First()->position.y, 40.0f);
  PathManager::FreePath(d);
  // When the start sees the goal too the waypoint goes, and the mover's path
  // stays as it was.
  Unit* mover = Mover(P(30, 30), P(30, 70));
  ASSERT_NE(mover, nullptr);
  const std::vector<Z_Vector> before = Points(*mover->path);
  EXPECT_TRUE(Planner::DetourAroundObstacle(*mover, Planner::Obstacle{clump_, nullptr}));
  const std::vector<Z_Vector> after = Points(*mover->path);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(after[i].x == before[i].x && after[i].y == before[i].y);
}

TEST_F(Detours, WalkersBackOnALaidCornerStop) {
  // No corner sees a goal off the map: both walkers go round and stop.
  const uint32_t paths = PathManager::UsedPathCount();
  EXPECT_EQ(Planner::BuildDetour(P(48, 24), P(48, 24), P(200, 48), *group_, member_), nullptr);
  EXPECT_EQ(PathManager::UsedPathCount(), paths);
}

TEST_F(Detours, MovingOutPrefersCornersAheadUnlessMuchFarther) {
  struct Case {
    float y;
    bool viaCornerAhead;
  } cases[] = {{46.0f, true}, {42.5f, false}};
  for (const Case& c : cases) {
    Z_Vector point = P(42, c.y);
    ObstacleFootprint* from = nullptr;
    ASSERT_TRUE(Planner::MoveOutOfGroup(*group_, point, P(48, 120), from));
    EXPECT_EQ(from, member_);
    EXPECT_LT(point.x, 40.0f);
    EXPECT_EQ(point.y > 56.0f, c.viaCornerAhead) << c.y;
    EXPECT_TRUE(group_->IsPointOutside(point.x, point.y));
  }
}

TEST_F(Detours, StartAndGoalInOneMemberGiveNoDetour) {
  Unit* mover = Mover(P(46, 46), P(50, 50));
  ASSERT_NE(mover, nullptr);
  const std::vector<Z_Vector> before = Points(*mover->path);
  EXPECT_FALSE(Planner::DetourAroundObstacle(*mover, Planner::Obstacle{clump_, nullptr}));
  EXPECT_EQ(Points(*mover->path).size(), before.size());
  EXPECT_EQ(Planner::DetourLength(P(46, 46), P(50, 50)), 0.0f);
}

TEST_F(Detours, ADetourThatCannotBeAllocatedLeavesThePathAlone) {
  Unit* mover = Mover(P(48, 24), P(48, 100));
  ASSERT_NE(mover, nullptr);
  // The walk made on creation already went round; start again from the route alone.
  ASSERT_TRUE(mover->CreatePath(P(48, 24), P(48, 100)));
  while (mover->path->First() && PathWaypoint::IsAvoidanceKind(mover->path->First()->kind))
    mover->path->AdvanceWaypoint();
  const size_t before = Points(*mover->path).size();
  std::vector<Path*> taken;
  while (Path* p = PathManager::AllocatePath()) taken.push_back(p);
  EXPECT_FALSE(Planner::DetourAroundObstacle(*mover, Planner::Obstacle{clump_, nullptr}));
  EXPECT_EQ(Points(*mover->path).size(), before);
  for (Path* p : taken) PathManager::FreePath(p);
  EXPECT_TRUE(Planner::DetourAroundObstacle(*mover, Planner::Obstacle{clump_, nullptr}));
  EXPECT_EQ(Points(*mover->path).size(), before + 2);
  EXPECT_EQ(mover->path->First()->kind, PathWaypoint::kUnitCorner);
  EXPECT_EQ(mover->path->hasAvoidance, 1);
  EXPECT_GT(Planner::DetourLength(P(48, 24), P(48, 72)), 0.0f);
}

TEST_F(Detours, WalkersGoRoundMembersBeyondTheFirstTwoHundredAndFiftySix) {
  // 299 small fighters inside the clump's square, then one large one over
  // them all: the walk goes round the last member of a group of 301.
  std::vector<Unit*> small;
  for (int i = 0; i < 299; ++i) {
    Unit* u = Fighter(44.0f + float(i % 20) * 0.4f, 44.0f + float(i / 20) * 0.5f, 1 + i % 2, 0.3f);
    ASSERT_NE(u, nullptr);
    small.push_back(u);
  }
  Unit* large = Fighter(48, 48, 2, 9.0f);
  ASSERT_NE(large, nullptr);
  ObstacleGroup* g = large->obstacleGroup;
  ASSERT_NE(g, nullptr);
  ASSERT_GE(g->MemberCount(), 300u);
  ObstacleFootprint* f = g->FindMember(large->GetHandle(), ObstacleFootprint::kUnit);
  ASSERT_GE(g->IndexOf(*f), 256);
  g->UpdateOpenFlags();
  Path* d = Planner::BuildDetour(P(49, 20), P(49, 20), P(48, 80), *g, f);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->WaypointCount(), 2u);
  EXPECT_EQ(d->First()->obstacleHandle, int32_t(large->GetHandle()));
  PathManager::FreePath(d);
}

// A unit sent across a clump of two fighters at a building.
class Crossing : public ObstacleTest {
 public:
  void TestBody() override {}
  void Start() { SetUp(); }
  void Stop() { TearDown(); }
  static bool Send(Unit& u, const Z_Vector& to) { return SendTo(u, to); }
  static void Step(Unit& u) { Tick(u); }

  void Build() {
    house_ = &Placed(0, 64, 60, 6, 4);
    a_ = Fighter(64, 65.5f, 1, 2.0f);
    b_ = Fighter(67, 67, 2, 2.0f);
    Strike(*a_);
    Strike(*b_);
    mover_ = Walker(64, 20);
  }
  // Whether the point lies in a member's footprint.
  bool InsideAny(const Z_Vector& p) const {
    ObstacleGroup* g = house_->obstacleGroup;
    return g && !g->IsPointOutside(p.x, p.y);
  }

  Building* house_ = nullptr;
  Unit* a_ = nullptr;
  Unit* b_ = nullptr;
  Unit* mover_ = nullptr;
};

TEST_F(Crossing, AUnitWalksRoundTheClumpWithoutEnteringIt) {
  Build();
  ASSERT_TRUE(a_->obstacleGroup && a_->obstacleGroup == house_->obstacleGroup && b_->obstacleGroup == a_->obstacleGroup);
  ASSERT_TRUE(SendTo(*mover_, P(64, 110)));
  ASSERT_TRUE(PathWaypoint::IsAvoidanceKind(mover_->path->First()->kind)) << "the detour stands in front";
  int ticks = 0, inside = 0;
  for (; ticks < 2000 && mover_->path; ++ticks) {
    movement_test::g_now += 100;
    Tick(*mover_);
    inside += InsideAny(mover_->position) ? 1 : 0;
  }
  EXPECT_EQ(inside, 0);
  EXPECT_LT(ticks, 2000);
  EXPECT_NEAR(mover_->position.x, 64.0f, 1.0f);
  EXPECT_NEAR(mover_->position.y, 110.0f, 1.0f);
}

TEST_F(Crossing, RepairNoticesTheClumpChangedAndPlansAgain) {
  Build();
  ASSERT_TRUE(SendTo(*mover_, P(64, 110)));
  const PathWaypoint* first = mover_->path->First();
  ASSERT_TRUE(PathWaypoint::IsAvoidanceKind(first->kind));
  EXPECT_TRUE(Planner::ObstacleStillStands(first->obstacleKind, first->obstacleHandle, first->obstacleSerial));
  b_->UnregisterFootprint();
  first = mover_->path->First();
  EXPECT_FALSE(Planner::ObstacleStillStands(first->obstacleKind, first->obstacleHandle, first->obstacleSerial));
  EXPECT_TRUE(mover_->path->Repair(mover_->position));
  ASSERT_NE(mover_->path, nullptr);
  first = mover_->path->First();
  ASSERT_NE(first, nullptr);
  if (PathWaypoint::IsAvoidanceKind(first->kind)) {
    EXPECT_TRUE(Planner::ObstacleStillStands(first->obstacleKind, first->obstacleHandle, first->obstacleSerial));
  }
}

// Two buildings that nearly touch: a way round one of them must not lead
// through the inside of the other. Each walker must reach its goal, where
// such a corner had it hover by it or go back and forth between two others.
class TwoBuildings : public ObstacleTest {
 public:
  void TestBody() override {}
  void Start() { SetUp(); }
  void Stop() { TearDown(); }
  using ObstacleTest::Placed;
  using ObstacleTest::Walker;
  // Ticks until the walker's path is done; false when it never is.
  bool Walk(Unit& u, const Z_Vector& to, int& ticks) {
    if (!SendTo(u, to)) return false;
    for (ticks = 0; ticks < 1500 && u.path; ++ticks) {
      movement_test::g_now += 100;
      Tick(u);
    }
    return !u.path;
  }
};

TEST(TwoBuildingsNearlyTouching, AUnitGoesRoundThemToItsGoal) {
  struct Case {
    float ax, ay, ahx, ahy, bx, by, bhx, bhy;
    Z_Vector from, to;
  } cases[] = {
      // A corner of the first in the crack between the two.
      {64, 64, 3.51f, 4.88f, 55.82f, 56.95f, 4.60f, 3.47f, P(61.49f, 71.10f), P(62.43f, 52.63f)},
      // A way round the second laid through the inside of the first.
      {64, 64, 4.82f, 5.07f, 70.94f, 56.37f, 4.10f, 2.50f, P(55.65f, 58.03f), P(81.62f, 64.88f)},
      {64, 64, 4.09f, 4.47f, 53.90f, 67.96f, 6.00f, 4.39f, P(52.10f, 57.69f), P(67.36f, 70.14f)},
      {64, 64, 3.32f, 2.32f, 57.03f, 64.94f, 3.65f, 2.48f, P(63.27f, 49.26f), P(60.71f, 73.25f)},
      {64, 64, 2.48f, 5.68f, 57.57f, 69.86f, 3.92f, 2.53f, P(49.83f, 65.39f), P(70.66f, 68.34f)},
  };
  for (const Case& c : cases) {
    TwoBuildings run;
    run.Start();
    run.Placed(0, c.ax, c.ay, c.ahx, c.ahy);
    run.Placed(1, c.bx, c.by, c.bhx, c.bhy);
    Unit* u = run.Walker(c.from.x, c.from.y);
    ASSERT_NE(u, nullptr);
    int ticks = 0;
    EXPECT_TRUE(run.Walk(*u, c.to, ticks)) << "from " << c.from.x << ", " << c.from.y << ": still going at "
                                           << u->position.x << ", " << u->position.y;
    EXPECT_NEAR(u->position.x, c.to.x, 1.0f) << c.from.x;
    EXPECT_NEAR(u->position.y, c.to.y, 1.0f) << c.from.x;
    run.Stop();
  }
}

struct Digest {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  void Int(int64_t v) { Bytes(&v, sizeof v); }
  void Vector(const Z_Vector& v) {
    Bytes(&v.x, sizeof v.x);
    Bytes(&v.y, sizeof v.y);
  }
};

uint64_t CrossingDigest() {
  Crossing run;
  run.Start();
  run.Build();
  Digest d;
  if (!Crossing::Send(*run.mover_, P(64, 110))) return 0;
  for (int tick = 0; tick < 400 && run.mover_->path; ++tick) {
    movement_test::g_now += 100;
    Crossing::Step(*run.mover_);
    if (tick == 120) run.b_->UnregisterFootprint();
    d.Vector(run.mover_->position);
    for (auto* g = Manager::FirstUsedGroup(); g; g = Manager::NextUsedGroup(g)) {
      d.Int(g->id);
      d.Int(g->signature);
    }
    if (run.mover_->path)
      for (auto* n = run.mover_->path->waypoints.Head(); n; n = n->next) d.Vector(n->value->position);
  }
  run.Stop();
  return d.h;
}

TEST(ObstacleLockstep, TwoProcessesWalkTheSameDetours) {
  uint64_t mine = 0, theirs = 0;
  ASSERT_TRUE(pathing_test::DigestsInTwoProcesses(CrossingDigest, mine, theirs));
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(mine, theirs);
}

}  // namespace
