// The region-graph search and the path finder's ground paths over small kit maps.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "pathing/ConnectionRecord.h"
#include "pathing/DynamicConnectivity.h"
#include "pathing/GridPathSearch.h"
#include "pathing/Path.h"
#include "pathing/PathFinder.h"
#include "pathing/PathManager.h"
#include "pathing/PathingCellGrid.h"
#include "pathing/RegionMap.h"
#include "pathing/RegionNode.h"
#include "pathing/RegionPathSearch.h"
#include "pathing/WaypointPool.h"
#include "pathing/RoadblockManager.h"
#include "tests/pathing/PathingTestSupport.h"

namespace {

using pathing_test::At;
using pathing_test::PathingMap;

PathFinder& Finder() { return *PathFinder::Global(); }
RegionPathSearch& Regions() { return *Finder().GetRegionSearch(); }

// 24 x 8 cells of 16 units in blocks of 8: regions A (columns 0-7) and B
// (8-15) share a border at x = 128; column 16 is a wall, so C (17-23) is a
// metaregion of its own.
const std::vector<std::string> kThreeRegions(8, "................#.......");

class ThreeRegions : public ::testing::Test {
 protected:
  PathingMap map_{kThreeRegions, 16.0f, 8};
  const uint16_t a_ = map_.RegionOfCell(0, 0), b_ = map_.RegionOfCell(8, 0), c_ = map_.RegionOfCell(20, 0);
};

TEST_F(ThreeRegions, TheMapHasThreeRegionsInTwoMetaregions) {
  EXPECT_EQ(map_.set.RegionCount(), 3u);
  EXPECT_EQ(map_.set.MetaRegionCount(), 2u);
  EXPECT_NE(a_, b_);
  EXPECT_NE(b_, c_);
}

TEST_F(ThreeRegions, GroundPathsAndReachability) {
  const PathRequest walker;
  // A goal in the start region: one waypoint at it.
  Path* same = Finder().CreatePath(At(20, 20), At(100, 40), walker);
  ASSERT_NE(same, nullptr);
  ASSERT_EQ(same->WaypointCount(), 1u);
  EXPECT_EQ(same->First()->kind, PathWaypoint::kGround);
  EXPECT_EQ(same->First()->position.x, 100.0f);
  EXPECT_EQ(same->First()->position.y, 40.0f);
  PathManager::FreePath(same);

  // Into the neighbour region: the route ends at the goal.
  Path* across = Finder().CreatePath(At(20, 20), At(200, 100), walker);
  ASSERT_NE(across, nullptr);
  EXPECT_EQ(across->Last()->position.x, 200.0f);
  EXPECT_EQ(across->Last()->position.y, 100.0f);
  PathManager::FreePath(across);
  EXPECT_TRUE(Finder().IsReachable(At(20, 20), At(200, 100), walker));

  // Another metaregion: unreachable, no path (and no partial one).
  EXPECT_FALSE(Finder().IsReachable(At(20, 20), At(350, 60), walker));
  EXPECT_EQ(Finder().CreatePath(At(20, 20), At(350, 60), walker), nullptr);
  EXPECT_EQ(Regions().FindPath(At(20, 20), At(350, 60), walker), nullptr);
  EXPECT_EQ(PathManager::UsedPathCount(), 0u);
}

TEST_F(ThreeRegions, EndsCloserThan1e8AreNoMove) {
  const float x = 0.001f;
  EXPECT_EQ(Finder().CreatePath(At(x, 20), At(x + 1e-9f, 20), PathRequest{}), nullptr);
  Path* p = Finder().CreatePath(At(x, 20), At(x + 1e-7f, 20), PathRequest{});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->WaypointCount(), 1u);
  PathManager::FreePath(p);
}

TEST_F(ThreeRegions, AGoalAtAPoppedNodeEndsTheSearchThere) {
  // A's border with B runs along x = 128 for the whole map height: its
  // midpoint is where B is entered.
  Regions().SetRequest(PathRequest{});
  const Z_Vector border = At(128, 64);
  RegionSearchNode* end = Regions().Search(a_, -1, At(20, 20), At(128.0005f, 64));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->regionId, b_);
  EXPECT_EQ(end->point.x, border.x);
  ASSERT_NE(end->parent, nullptr);
  EXPECT_EQ(end->parent->regionId, a_);
  Regions().ReturnNodes();
  // Farther off than 0.001 on an axis, the goal gets a node of its own.
  end = Regions().Search(a_, static_cast<int32_t>(b_), At(20, 20), At(140, 64));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->point.x, 140.0f);
  ASSERT_NE(end->parent, nullptr);
  EXPECT_EQ(end->parent->point.x, 128.0f);
  Regions().ReturnNodes();
}

TEST_F(ThreeRegions, PointsOutsideEveryRegionMoveJustAcrossTheNearestBorder) {
  struct Case {
    Z_Vector point;
    bool moves;
    float x, y;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {At(256, 40), true, 255.99f, 40},          // on the wall's border: 0.01 back into B
      {At(256.5f, 40), true, 255.99f, 40},       // inside the wall, near its left side
      {At(271.5f, 40), true, 272.01f, 40},       // near its right side: into C
      {At(nan, 40), false, 0, 0},                // not a number
      {At(40, std::numeric_limits<float>::infinity()), false, 0, 0},
      {At(-5, 40), false, 0, 0},                 // off the map
  };
  for (const Case& c : cases) {
    Z_Vector out = At(-1, -1);
    EXPECT_EQ(Regions().MovePointIntoOpenRegion(c.point, out, 0.01f), c.moves) << c.point.x;
    if (!c.moves) continue;
    EXPECT_NEAR(out.x, c.x, 1e-4f) << c.point.x;
    EXPECT_EQ(out.y, c.y) << c.point.x;
  }
  // A goal inside the wall is moved before the search: the route ends just inside B.
  Path* p = Finder().CreatePath(At(20, 40), At(256.5f, 40), PathRequest{});
  ASSERT_NE(p, nullptr);
  EXPECT_GT(p->Last()->position.x, 255.97f);
  EXPECT_LT(p->Last()->position.x, 256.0f);
  PathManager::FreePath(p);
}

TEST_F(ThreeRegions, APartialPathHeadsForTheGoalWithoutTheStartPoint) {
  Path* p = Finder().CreatePathCombined(At(20, 20), At(350, 60), PathRequest{}, true, false);
  ASSERT_NE(p, nullptr);
  ASSERT_FALSE(p->IsEmpty());
  EXPECT_FALSE(p->First()->position.x == 20.0f && p->First()->position.y == 20.0f);
  // It ends as near the goal as the wall lets it.
  EXPECT_GT(p->Last()->position.x, 200.0f);
  EXPECT_LT(p->Last()->position.x, 256.0f);
  PathManager::FreePath(p);
  EXPECT_EQ(PathManager::GetWaypointPool()->UsedCount(), 0u);
}

TEST_F(ThreeRegions, LineTestsAndRePlansRunThroughTheRegionSearch) {
  EXPECT_TRUE(Finder().IsLegWalkable(PathFinder::kGroundLeg, At(20, 20), At(100, 100)));   // one region
  EXPECT_TRUE(Finder().IsLegWalkable(PathFinder::kGroundLeg, At(20, 20), At(200, 100)));   // A to B, open ground
  EXPECT_FALSE(Finder().IsLegWalkable(PathFinder::kGroundLeg, At(200, 20), At(300, 20)));  // through the wall
  EXPECT_FALSE(Finder().IsLegWalkable(PathFinder::kGroundLeg, At(20, 20), At(264, 20)));   // into the wall
  // A re-plan in front of a waypoint in another region puts the way there first.
  Path* p = Finder().CreatePath(At(20, 20), At(100, 20), PathRequest{});
  ASSERT_NE(p, nullptr);
  p->First()->position = At(200, 100);
  EXPECT_TRUE(Finder().ReplanTail(At(20, 20), *p));
  EXPECT_EQ(p->Last()->position.x, 200.0f);
  EXPECT_FALSE(Finder().ReplanTail(At(20, 20), *PathManager::AllocatePath()));
  // No connecting path: the re-plan says so.
  p->Last()->position = At(350, 60);
  EXPECT_FALSE(Regions().PrependPathToFirstWaypoint(At(20, 20), *p));
  Z_Vector snapped;
  EXPECT_TRUE(Finder().SnapToRegion(At(256.5f, 40), snapped, 0.01f));
  EXPECT_NEAR(snapped.x, 255.99f, 1e-4f);
  PathManager::LevelReset();
}

// A straight line from A into B crosses cell (6, 3): each thing that makes a
// cell unwalkable for lines stops it there, and only those.
TEST_F(ThreeRegions, ALineStopsAtABlockedCellAMissingGroundBitOrAClosedRegion) {
  const Z_Vector from = At(20, 20), to = At(200, 100);
  PathingCell& cell0 = *PathingCellGrid::Global(0)->At(6, 3);
  PathingCell& cell1 = *PathingCellGrid::Global(1)->At(6, 3);
  RegionNode& regionA = *RegionMap::Global(0)->GetRegionById(a_);
  const uint32_t columns = PathingCellGrid::Global(0)->Width(), rows = PathingCellGrid::Global(0)->Height();
  struct Case {
    const char* what;
    std::function<void(bool)> apply;  // true: make it so; false: undo
    bool walkable;
  };
  const Case cases[] = {
      {"nothing", [](bool) {}, true},
      {"a blocking flag in category 0", [&](bool on) { cell0.flags = on ? 0x02 : 0; }, false},
      {"each blocking bit", [&](bool on) { cell0.flags = on ? 0x08 : 0; }, false},
      {"the last blocking bit", [&](bool on) { cell0.flags = on ? 0x10 : 0; }, false},
      {"the connection flag alone", [&](bool on) { cell0.flags = on ? PathingCell::kConnection : 0; }, true},
      {"a blocking flag in category 1's grid", [&](bool on) { cell1.flags = on ? 0x1a : 0; }, true},
      {"the ground bit cleared", [&](bool on) { map_.SetPassable(6, 3, !on); }, false},
      {"the start region closed", [&](bool on) { regionA.closed = on ? 1 : 0; }, false},
      {"a closed roadblock over the start region", [&](bool on) { regionA.blocked = on ? 1 : 0; }, false},
      {"a pathing-cell grid that ends before the cell",
       [&](bool on) { PathingCellGrid::Global(0)->Init(on ? 6 : columns, rows); }, false},
  };
  for (const Case& c : cases) {
    c.apply(true);
    EXPECT_EQ(Finder().IsLegWalkable(PathFinder::kGroundLeg, from, to), c.walkable) << c.what;
    c.apply(false);
    EXPECT_TRUE(Finder().IsLegWalkable(PathFinder::kGroundLeg, from, to)) << c.what;
  }
}

// A region whose straight lines are blocked inside it is refined on the grid
// when it asks for it.
TEST(RegionRefinement, ARefineRegionGetsAGridLegAroundItsWall) {
  // B (columns 8-15) holds a wall at column 12 with a gap in the top row.
  std::vector<std::string> rows(8, "............#...........");
  rows[7] = "........................";
  PathingMap map(rows, 16.0f, 8, PathManager::kPathCount, 20000, true);
  const uint16_t b = map.RegionOfCell(8, 0);
  auto highest = [](Path* p) {
    float y = 0;
    for (uint32_t i = 0; i < p->WaypointCount(); ++i) y = std::max(y, p->GetWaypoint(i)->position.y);
    return y;
  };
  for (uint8_t refine : {0, 1}) {
    RegionMap::Global(0)->GetRegionById(b)->refine = refine;
    Path* p = PathFinder::Global()->CreatePath(At(20, 20), At(360, 20), PathRequest{});
    ASSERT_NE(p, nullptr);
    // Only the grid leg climbs to the gap (row 7, y above 112).
    if (refine) EXPECT_GT(highest(p), 112.0f);
    else EXPECT_LT(highest(p), 112.0f);
    EXPECT_EQ(p->Last()->position.x, 360.0f);
    PathManager::FreePath(p);
  }
}

// Out of waypoints midway through a build: every leg goes back and there is
// no path; with enough, the same request succeeds.
TEST(RegionRefinement, ABuildThatRunsDryGivesEverythingBack) {
  std::vector<std::string> rows(8, "............#...........");
  rows[7] = "........................";
  for (uint32_t waypoints : {4u, 20000u}) {
    PathingMap map(rows, 16.0f, 8, PathManager::kPathCount, waypoints, true);
    RegionMap::Global(0)->GetRegionById(map.RegionOfCell(8, 0))->refine = 1;
    Path* p = PathFinder::Global()->CreatePath(At(20, 20), At(360, 20), PathRequest{});
    EXPECT_EQ(p != nullptr, waypoints > 4u) << waypoints;
    PathManager::FreePath(p);
    EXPECT_EQ(PathManager::UsedPathCount(), 0u) << waypoints;
    EXPECT_EQ(PathManager::GetWaypointPool()->UsedCount(), 0u) << waypoints;
  }
}

// A wall that ends inside a block: its cells around the wall's end are cut
// into rectangles, so that no path takes a straight line through the wall,
// within the block (same region) or on the way into the next one.
TEST(RegionShapes, NoLegCrossesAWallThatEndsInsideABlock) {
  // Row 4 is a wall over columns 0-5 (block 0-7) and 8-13 (block 8-15).
  std::vector<std::string> rows(8, std::string(16, '.'));
  rows[4] = "######..######..";
  PathingMap map(rows, 16.0f, 8);
  for (uint16_t id : map.regions.cellRegion) {
    if (id == 0xFFFF) continue;
    const kit::RegionDesc& r = map.regions.set.regions[id];
    EXPECT_EQ(r.value, (r.maxColumn - r.minColumn + 1) * (r.maxRow - r.minRow + 1)) << "region " << id;
  }
  auto open = [&](float x, float y) {
    const int c = int(x / 16.0f), r = int(y / 16.0f);
    return c >= 0 && r >= 0 && c < 16 && r < 8 && rows[size_t(r)][size_t(c)] == '.';
  };
  const struct {
    Z_Vector from, to;
  } cases[] = {
      {At(24, 24), At(24, 104)},   // across the wall, one block
      {At(24, 24), At(200, 104)},  // across the wall into the next block
      {At(200, 24), At(24, 120)},  // back the other way
  };
  for (const auto& c : cases) {
    Path* p = Finder().CreatePath(c.from, c.to, PathRequest{});
    ASSERT_NE(p, nullptr);
    Z_Vector from = c.from;
    for (uint32_t i = 0; i < p->WaypointCount(); ++i) {
      const Z_Vector to = p->GetWaypoint(i)->position;
      bool onOpenCells = true;
      for (int k = 0; k <= 200; ++k) {
        const float t = float(k) / 200.0f;
        onOpenCells = onOpenCells && open(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
      }
      EXPECT_TRUE(onOpenCells) << "leg " << i << " from (" << from.x << ", " << from.y << ") to (" << to.x << ", "
                               << to.y << ")";
      from = to;
    }
    EXPECT_EQ(p->Last()->position.x, c.to.x);
    EXPECT_EQ(p->Last()->position.y, c.to.y);
    PathManager::FreePath(p);
  }
}

// A region with more neighbours than a fixed buffer of 32 would hold: every
// one is expanded, in order.
TEST(RegionSearchBuffer, AHubWithFortyNeighboursReachesTheLast) {
  constexpr uint32_t kSpokes = 40;
  std::vector<uint16_t> cells(kSpokes * 2);
  for (uint32_t c = 0; c < kSpokes; ++c) {
    cells[c] = 0;                              // row 0: the hub
    cells[kSpokes + c] = uint16_t(1 + c);      // row 1: one region per cell
  }
  kit::RegionSetDesc d = pathing_test::SetFromCells(kSpokes, cells, kSpokes + 1);
  for (uint32_t c = 0; c < kSpokes; ++c) {
    kit::RegionNeighbourDesc n;
    n.regionId = 1 + c;
    n.border = {4.0f * float(c), 4.0f, 4.0f * float(c + 1), 4.0f};
    d.regions[0].neighbours.push_back(n);
    n.regionId = 0;
    d.regions[1 + c].neighbours.push_back(n);
  }
  const RegionGrid g = pathing_test::Grid(kSpokes, 2, 4.0f);
  ::Regions set;
  ASSERT_TRUE(pathing_test::LoadSet(set, d, g));
  PathingWorld::SetGrid(g);
  RegionMap::Global(0)->Build(&set, false);
  RegionMap::Global(1)->Build(&set, false);
  PathManager::Init();
  PathFinder::Global()->Init(PathingCellGrid::Global(0), PathingCellGrid::Global(1), RegionMap::Global(0),
                             RegionMap::Global(1));
  RegionPathSearch& search = *PathFinder::Global()->GetRegionSearch();
  search.SetRequest(PathRequest{});
  RegionSearchNode* end = search.Search(0, kSpokes, At(2, 2), At(4.0f * kSpokes - 2.0f, 6));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->regionId, kSpokes);
  EXPECT_EQ(search.LargestBufferCount(), kSpokes);
  search.ReturnNodes();
  PathFinder::Global()->Release();
  PathManager::Shutdown();
  RegionMap::Global(0)->Free();
  RegionMap::Global(1)->Free();
  PathingWorld::Clear();
}

// Category 1 may hold more regions than category 0: its searches mark them
// as passed without running past the set.
TEST(RegionSearchBuffer, PassedRegionsOfTheLargerCategoryAreKept) {
  PathingMap map(std::vector<std::string>(2, std::string(32, '.')), 16.0f, 2);
  ASSERT_EQ(map.set.RegionCount(), 16u);
  ::Regions one;
  ASSERT_TRUE(pathing_test::LoadSet(one, pathing_test::SetFromCells(32, std::vector<uint16_t>(64, 0), 1), map.grid));
  RegionMap::Global(0)->Build(&one, false);
  PathFinder::Global()->Init(PathingCellGrid::Global(0), PathingCellGrid::Global(1), RegionMap::Global(0),
                             RegionMap::Global(1));
  PathRequest buildings;
  buildings.pathingCategory = PathRequest::kBuilding;
  Path* p = PathFinder::Global()->GetRegionSearch()->FindPath(At(8, 8), At(500, 20), buildings);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(PathFinder::Global()->GetRegionSearch()->IsPassedRegion(14));
  PathManager::FreePath(p);
}

// Roadblocks: an open one links its metaregion to its neighbours', closing
// it removes the links and reopening restores them.
TEST(RoadblockConnectivity, ReachabilityFollowsTheTable) {
  PathingMap map(std::vector<std::string>(8, std::string(24, '.')), 16.0f, 8, {{2, 8, 0, 15, 7}});
  ASSERT_EQ(map.set.MetaRegionCount(), 3u);
  const PathRequest walker;
  const Z_Vector west = At(20, 20), east = At(360, 20);
  // Two neighbour metaregions, both ways, for both layers.
  EXPECT_EQ(DynamicConnectivity::UsedCount(), 8u);
  EXPECT_TRUE(PathFinder::Global()->IsReachable(west, east, walker));
  Path* p = PathFinder::Global()->CreatePath(west, east, walker);
  ASSERT_NE(p, nullptr);
  PathManager::FreePath(p);

  ASSERT_TRUE(RoadblockManager::SetPassability(2, true));
  EXPECT_EQ(DynamicConnectivity::UsedCount(), 0u);
  EXPECT_FALSE(PathFinder::Global()->IsReachable(west, east, walker));
  EXPECT_EQ(PathFinder::Global()->CreatePath(west, east, walker), nullptr);
  // A straight line does not cut through the closed roadblock either.
  EXPECT_FALSE(PathFinder::Global()->IsLegWalkable(PathFinder::kGroundLeg, west, east));

  ASSERT_TRUE(RoadblockManager::SetPassability(2, false));
  EXPECT_EQ(DynamicConnectivity::UsedCount(), 8u);
  EXPECT_TRUE(PathFinder::Global()->IsReachable(west, east, walker));
  EXPECT_TRUE(PathFinder::Global()->IsLegWalkable(PathFinder::kGroundLeg, west, east));
}

}  // namespace
