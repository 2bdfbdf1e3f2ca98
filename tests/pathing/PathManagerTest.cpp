#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pathing/Path.h"
#include "pathing/PathFinder.h"
#include "pathing/PathManager.h"
#include "pathing/PathWaypoint.h"
#include "pathing/PathingWorld.h"
#include "pathing/WalkableSurfaceSet.h"
#include "pathing/WaypointPool.h"
#include "tests/pathing/PathingTestSupport.h"
#include "units/Unit.h"

using pathing_test::At;
using pathing_test::PathingMap;

namespace {

class Paths : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(PathManager::Init()); }
  void TearDown() override { PathManager::Shutdown(); }

  // A path of waypoints of the given kinds, one every 10 units along x.
  static Path* MakePath(const std::vector<int32_t>& kinds, float y = 0.0f) {
    Path* p = PathManager::AllocatePath();
    float x = 10.0f;
    for (int32_t k : kinds) {
      PathWaypoint* w = PathManager::AllocateWaypoint();
      w->SetKind(k);
      w->position = At(x, y);
      p->PushBack(w);
      x += 10.0f;
    }
    return p;
  }
};

TEST_F(Paths, IdsRunFrom0To999AndAFreedPathIsHandedOutNext) {
  std::vector<Path*> taken;
  for (uint32_t i = 0; i < PathManager::kPathCount; ++i) {
    Path* p = PathManager::AllocatePath();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->id, i);
    taken.push_back(p);
  }
  // Exhausted: null, never a record in use.
  EXPECT_EQ(PathManager::AllocatePath(), nullptr);
  PathManager::FreePath(taken[417]);
  PathManager::FreePath(nullptr);
  Path* again = PathManager::AllocatePath();
  EXPECT_EQ(again, taken[417]);
  EXPECT_EQ(PathManager::FindPathById(417), again);
  EXPECT_EQ(PathManager::AllocatePathWithId(3), nullptr);  // in use
  PathManager::FreePath(taken[3]);
  EXPECT_EQ(PathManager::AllocatePathWithId(3), taken[3]);
  // A level reset hands out the ids from 0 again.
  ASSERT_TRUE(PathManager::LevelReset());
  EXPECT_EQ(PathManager::UsedPathCount(), 0u);
  EXPECT_EQ(PathManager::AllocatePath()->id, 0u);
}

TEST_F(Paths, FreeingAndResettingGiveEveryWaypointBack) {
  WaypointPool& pool = *PathManager::GetWaypointPool();
  Path* p = MakePath({1, 1, 1});
  Unit owner;
  p->SetOwner(&owner);
  EXPECT_EQ(pool.UsedCount(), 3u);
  Path* copy = PathManager::ClonePath(*p);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetOwner(), nullptr);
  EXPECT_EQ(copy->WaypointCount(), 3u);
  EXPECT_EQ(copy->GetEndPosition().x, 30.0f);
  EXPECT_EQ(pool.UsedCount(), 6u);
  PathManager::FreePath(p);
  EXPECT_EQ(p->GetOwner(), nullptr);
  EXPECT_EQ(pool.UsedCount(), 3u);
  ASSERT_TRUE(PathManager::LevelReset());
  EXPECT_EQ(pool.UsedCount(), 0u);
  EXPECT_EQ(pool.FreeCount(), WaypointPool::kCapacity);
}

TEST_F(Paths, LengthAdvanceAndPrependKeepTheRouteMeasured) {
  Path* p = PathManager::AllocatePath();
  p->ComputeLength(At(5, 5));
  EXPECT_EQ(p->length, 0.0f);
  PathWaypoint* w = PathManager::AllocateWaypoint();
  w->position = At(3.0f, 4.0f);
  p->PushBack(w);
  p->AppendGroundPoint(At(3.0f, 10.0f));
  EXPECT_EQ(p->length, 6.0f);  // measured from the previous last waypoint
  p->ComputeLength(At(0.0f, 0.0f));
  EXPECT_EQ(p->length, 11.0f);
  EXPECT_EQ(p->Last()->direction.y, 1.0f);
  PathWaypoint* front = p->PrependPoint(At(0.0f, 4.0f), At(0.0f, 0.0f), PathWaypoint::kGround);
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(p->length, 13.0f);
  EXPECT_EQ(p->GetWaypoint(1)->direction.x, 1.0f);
  PathWaypoint* next = p->AdvanceWaypoint();
  EXPECT_EQ(next, p->First());
  EXPECT_EQ(p->length, 9.0f);
  p->AdvanceWaypoint();
  // The last waypoint: null, current set, length left as it was.
  EXPECT_EQ(p->AdvanceWaypoint(), nullptr);
  EXPECT_EQ(p->hasCurrent, 1);
  EXPECT_EQ(p->current.position.y, 10.0f);
  EXPECT_EQ(p->length, 6.0f);
  EXPECT_EQ(p->AdvanceWaypoint(), nullptr);
}

TEST_F(Paths, PrependPathMovesTheOtherRouteInFrontInOrder) {
  Path* p = MakePath({1, 1}, 0.0f);
  Path* lead = MakePath({1, 1}, 5.0f);
  p->PrependPath(*lead, At(0, 5));
  EXPECT_TRUE(lead->IsEmpty());
  ASSERT_EQ(p->WaypointCount(), 4u);
  EXPECT_EQ(p->GetWaypoint(0)->position.y, 5.0f);
  EXPECT_EQ(p->GetWaypoint(1)->position.x, 20.0f);
  EXPECT_EQ(p->GetWaypoint(2)->position.y, 0.0f);
  EXPECT_EQ(p->GetWaypoint(0)->direction.x, 1.0f);
}

TEST_F(Paths, ArrivalIsPassingTheWaypointBelowTwoUnitsOfHeight) {
  Path* p = MakePath({1});
  PathWaypoint::SetDirection(At(0, 0), p->First()->position, *p->First(), true);
  EXPECT_FALSE(p->HasPassedFirstWaypoint(At(9.0f, 0.0f)));
  EXPECT_FALSE(p->HasPassedFirstWaypoint(At(10.0f, 0.0f)));
  EXPECT_TRUE(p->HasPassedFirstWaypoint(At(10.5f, 0.0f, 1.99f)));
  EXPECT_FALSE(p->HasPassedFirstWaypoint(At(10.5f, 0.0f, 2.0f)));
  // A surface entry of a path without owner stores nothing and is not passed.
  p->First()->SetKind(PathWaypoint::kSurfaceEntry);
  EXPECT_FALSE(p->HasPassedFirstWaypoint(At(10.5f, 0.0f)));
}

// A surface entry names the set it leads onto; the finder answers with that
// set and the index of the piece under the point, which is no set's id: the
// entry is passed on its set, whatever the piece (comparing the piece with the
// set kept units at a bridge's end for ever).
TEST_F(Paths, ASurfaceEntryIsPassedOnItsSetWhateverThePiece) {
  static WalkableSurfaceSet bridge;
  bridge.id = 1;
  PathingWorld::SetSurfaceFinder([](const Z_Vector&, float, int32_t, WalkableSurfaceHit& out) {
    out.set = &bridge;
    out.surfaceId = 4;
    out.height = 0.0f;
    return true;
  });
  Unit owner;
  Path* p = MakePath({1});
  p->SetOwner(&owner);
  PathWaypoint::SetDirection(At(0, 0), p->First()->position, *p->First(), true);
  p->First()->SetKind(PathWaypoint::kSurfaceEntry);
  for (int32_t set : {1, 4}) {
    p->First()->surfaceId = set;
    EXPECT_EQ(p->HasPassedFirstWaypoint(At(10.5f, 0.0f)), set == 1) << set;
  }
  p->SetOwner(nullptr);
  PathingWorld::SetSurfaceFinder(nullptr);
}

TEST_F(Paths, RunningOutOfWaypointsLeavesBothPoolsAsTheyWere) {
  PathManager::Shutdown();
  ASSERT_TRUE(PathManager::Init(4, 3));
  Path* p = MakePath({1, 1});
  EXPECT_EQ(PathManager::ClonePath(*p), nullptr);
  EXPECT_EQ(PathManager::UsedPathCount(), 1u);
  EXPECT_EQ(PathManager::GetWaypointPool()->UsedCount(), 2u);
  EXPECT_NE(p->AppendGroundPoint(At(50, 0)), nullptr);
  EXPECT_EQ(p->AppendGroundPoint(At(60, 0)), nullptr);
  EXPECT_EQ(p->WaypointCount(), 3u);
}

// Paths on a map: simplification and repair ask the path finder's leg test.
class MapPaths : public ::testing::Test {
 protected:
  // A wall at column 4 with a gap in row 7, in regions of 2 x 2 cells (the
  // region searcher takes a line inside one region as walkable).
  PathingMap map_{{"....#...", "....#...", "....#...", "....#...", "....#...", "....#...", "....#...",
                   "........"},
                  16.0f, 2};
  static Path* Through(const std::vector<std::pair<float, float>>& points, const std::vector<int32_t>& kinds) {
    Path* p = PathManager::AllocatePath();
    for (size_t i = 0; i < points.size(); ++i) {
      PathWaypoint* w = PathManager::AllocateWaypoint();
      w->SetKind(kinds[i]);
      w->position = At(points[i].first, points[i].second);
      p->PushBack(w);
    }
    p->RecomputeDirections(At(8, 8));
    return p;
  }
};

TEST_F(MapPaths, SimplifyDropsCornersTheRouteCanCutButNeverItsEnds) {
  // Along the wall and through the gap: the first corner can go, the others cannot.
  Path* p = Through({{24, 40}, {40, 120}, {72, 120}, {104, 8}}, {1, 1, 1, 1});
  EXPECT_TRUE(p->Simplify(At(8, 8)));
  ASSERT_EQ(p->WaypointCount(), 3u);
  EXPECT_EQ(p->First()->position.y, 120.0f);
  EXPECT_EQ(p->Last()->position.x, 104.0f);
  EXPECT_GT(p->length, 0.0f);
  EXPECT_FALSE(p->Simplify(At(8, 8)));
  // A fixed kind is counted even when nothing is removed.
  Path* fixed = Through({{40, 120}, {72, 120}, {104, 8}}, {1, PathWaypoint::kConnectionStart, 1});
  EXPECT_TRUE(fixed->Simplify(At(8, 8)));
  EXPECT_EQ(fixed->WaypointCount(), 3u);
  EXPECT_EQ(PathManager::GetWaypointPool()->UsedCount(), 6u);  // the temporary anchor went back
}

TEST_F(MapPaths, RepairAndLegTestsFollowTheWaypointKinds) {
  Path* p = Through({{104, 8}}, {PathWaypoint::kFixedRoute});
  EXPECT_FALSE(p->Repair(At(8, 8)));
  // A ground leg through the wall is re-planned in front of the waypoint.
  Path* blocked = Through({{104, 8}}, {1});
  EXPECT_FALSE(blocked->IsFirstLegWalkable(At(8, 8)));
  blocked->Repair(At(8, 8));
  EXPECT_GT(blocked->WaypointCount(), 1u);
  EXPECT_TRUE(blocked->IsFirstLegWalkable(At(8, 8)));
  // A surface leg without a surface under it is not walkable; its re-plan
  // goes to the surface searcher, which always answers true.
  Path* surface = Through({{24, 8}}, {PathWaypoint::kOnSurface});
  EXPECT_FALSE(surface->IsFirstLegWalkable(At(8, 8)));
  EXPECT_TRUE(PathFinder::Global()->ReplanTail(At(8, 8), *surface));

  PathWaypoint a, b;
  uint8_t crosses = 0;
  b.position = At(8, 8);
  a.position = At(24, 24);
  b.kind = PathWaypoint::kSurfaceEntry;
  a.kind = PathWaypoint::kGround;
  EXPECT_TRUE(PathFinder::Global()->IsLegWalkableBetween(a, b, crosses));
  EXPECT_EQ(crosses, 1);
  crosses = 0;
  b.kind = PathWaypoint::kOnSurface;
  EXPECT_FALSE(PathFinder::Global()->IsLegWalkableBetween(a, b, crosses));
  b.kind = PathWaypoint::kGround;
  a.position = At(104, 8);
  EXPECT_FALSE(PathFinder::Global()->IsLegWalkableBetween(a, b, crosses));
  EXPECT_EQ(crosses, 0);
}

TEST_F(MapPaths, PathDistanceMeasuresTheRouteAndGivesThePathBack) {
  const uint32_t used = PathManager::UsedPathCount();
  EXPECT_FLOAT_EQ(PathFinder::Global()->PathDistance(At(8, 8), At(56, 8), PathRequest{}), 48.0f);
  EXPECT_GT(PathFinder::Global()->PathDistance(At(8, 8), At(104, 8), PathRequest{}), 200.0f);
  EXPECT_EQ(PathManager::UsedPathCount(), used);
}

}  // namespace

// A reset gives every record back in record order; a waypoint taken before
// it is no longer the pool's to free, and comes out cleared when taken again.
TEST(WaypointPoolReset, EveryRecordComesBackInOrderAndOldPointersFreeNothing) {
  WaypointPool pool;
  ASSERT_TRUE(pool.Init(6));
  PathWaypoint* taken[4];
  for (uint32_t i = 0; i < 4; ++i) {
    taken[i] = pool.Allocate();
    ASSERT_NE(taken[i], nullptr);
    taken[i]->position.x = float(i + 1);
  }
  pool.Free(taken[2]);
  pool.Reset();
  EXPECT_EQ(pool.UsedCount(), 0u);
  EXPECT_EQ(pool.FreeCount(), 6u);
  pool.Free(taken[0]);  // taken before the reset: nothing happens
  EXPECT_EQ(pool.UsedCount(), 0u);
  EXPECT_EQ(pool.FreeCount(), 6u);
  for (uint32_t i = 0; i < 4; ++i) {
    PathWaypoint* w = pool.Allocate();
    EXPECT_EQ(w, taken[i]) << i;
    EXPECT_EQ(w->position.x, 0.0f) << i;
  }
  EXPECT_EQ(pool.UsedCount(), 4u);
  EXPECT_EQ(pool.FreeCount(), 2u);
}
