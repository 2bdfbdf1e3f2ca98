#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pathing/GridPathSearch.h"
#include "pathing/Path.h"
#include "pathing/PathFinder.h"
#include "pathing/PathManager.h"
#include "pathing/PathingCellGrid.h"
#include "pathing/PlacementSearch.h"
#include "pathing/RegionMap.h"
#include "pathing/RegionNode.h"
#include "pathing/WaypointPool.h"
#include "tests/pathing/PathingTestSupport.h"

using pathing_test::At;
using pathing_test::PathingMap;

namespace {

GridPathSearch& Grid() { return *PathFinder::Global()->GetGridSearch(); }

std::vector<Z_Vector> Points(const Path* p) {
  std::vector<Z_Vector> out;
  for (auto* n = p->waypoints.Head(); n; n = n->next) out.push_back(n->value->position);
  return out;
}

TEST(GridSearch, AWalkableLineGivesOneWaypointAtTheGoalOrAnEmptyConnectingPath) {
  PathingMap map(std::vector<std::string>(8, "........"));
  Path* p = Grid().FindPath(At(8, 8), At(100.5f, 20.25f), PathRequest{});
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->WaypointCount(), 1u);
  EXPECT_EQ(p->First()->position.x, 100.5f);
  EXPECT_EQ(p->First()->position.y, 20.25f);
  EXPECT_EQ(p->First()->kind, PathWaypoint::kGround);
  EXPECT_GT(p->First()->passDirection.x, 0.9f);
  Path* empty = Grid().FindConnectingPath(At(8, 8), At(100, 20), PathRequest{});
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->IsEmpty());
  // The flag lasts one search only.
  Path* again = Grid().FindPath(At(8, 8), At(100, 20), PathRequest{});
  EXPECT_EQ(again->WaypointCount(), 1u);
  // Start and goal in one cell: one waypoint at the goal as well.
  EXPECT_EQ(Grid().FindPath(At(8, 8), At(9, 9), PathRequest{})->WaypointCount(), 1u);
}

TEST(GridSearch, AWallIsWalkedAroundAndTheRouteIsSmoothed) {
  PathingMap map({"........", "........", "....#...", "....#...", "....#...", "....#...", "....#...",
                  "....#..."});
  Path* p = Grid().FindPath(At(40, 104), At(104, 104), PathRequest{});
  ASSERT_NE(p, nullptr);
  const std::vector<Z_Vector> pts = Points(p);
  ASSERT_GE(pts.size(), 2u);
  // Waypoints sit at cell centres (the goal cell's centre last), none in the wall.
  EXPECT_EQ(pts.back().x, 104.0f);
  EXPECT_EQ(pts.back().y, 104.0f);
  for (const Z_Vector& w : pts) EXPECT_FALSE(w.x > 64.0f && w.x < 80.0f && w.y > 32.0f) << w.x << " " << w.y;
  // Every leg of the smoothed route is a walkable line.
  Z_Vector from = At(40, 104);
  for (const Z_Vector& w : pts) {
    EXPECT_TRUE(Grid().IsLineWalkable(from, w));
    from = w;
  }
  EXPECT_LE(pts.size(), 4u);
  EXPECT_TRUE(Grid().IsReachable(At(40, 104), At(104, 104), PathRequest{}));
}

// A cost on terrain column 3: the line tests refuse it, the search pays to cross it.
float CostOnColumnThree(int32_t column, int32_t, void*) { return column == 3 ? 100.0f : 0.0f; }

TEST(GridSearch, ALineAnswerLastsOneSearch) {
  // A search keeps its cells' line answers; a later search under another
  // cost must not read them, also once the answers' stamp (127 values) has
  // come round to the first search's again.
  PathingMap map(std::vector<std::string>(8, "........"));
  PathRequest costly;
  costly.exposureCost = CostOnColumnThree;
  auto waypoints = [](const Z_Vector& from, const Z_Vector& to, const PathRequest& request) {
    Path* p = Grid().FindPath(from, to, request);
    const uint32_t n = p ? p->WaypointCount() : 0;
    if (p) PathManager::FreePath(p);
    return n;
  };
  EXPECT_GT(waypoints(At(8, 88), At(120, 88), costly), 1u);  // no straight line over column 3
  EXPECT_EQ(waypoints(At(8, 88), At(120, 88), PathRequest{}), 1u);
  // 126 more searches elsewhere: the next one has the costly search's stamp.
  EXPECT_GT(waypoints(At(8, 88), At(120, 88), costly), 1u);
  for (int i = 0; i < 126; ++i) ASSERT_EQ(waypoints(At(8, 8), At(120, 8), PathRequest{}), 1u) << i;
  EXPECT_EQ(waypoints(At(8, 88), At(120, 88), PathRequest{}), 1u);
}

TEST(GridSearch, AnUnreachableGoalEndsAtTheNearestCellSeenOrNotAtAll) {
  // Column 5 is closed: the goal on the right cannot be reached.
  PathingMap map(std::vector<std::string>(8, ".....#.."));
  const uint32_t used = PathManager::UsedPathCount();
  Path* p = Grid().FindPath(At(8, 72), At(120, 72), PathRequest{});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetEndPosition().x, 72.0f);  // terrain column 4, the nearest by the heuristic
  EXPECT_EQ(p->GetEndPosition().y, 72.0f);
  PathManager::FreePath(p);
  // The exact-goal answer: not reachable, and nothing is left allocated.
  EXPECT_FALSE(Grid().IsReachable(At(8, 72), At(120, 72), PathRequest{}));
  EXPECT_FALSE(PathFinder::Global()->IsReachable(At(8, 72), At(120, 72), PathRequest{}));
  EXPECT_EQ(PathManager::UsedPathCount(), used);
}

TEST(GridSearch, ABuildThatRunsOutOfWaypointsGivesEverythingBack) {
  // The way round the wall needs more waypoints than the pool's two.
  PathingMap map({"........", "........", "....#...", "....#...", "....#...", "....#...", "....#...",
                  "....#..."}, 16.0f, 8, 4, 2);
  EXPECT_EQ(Grid().FindPath(At(40, 104), At(104, 104), PathRequest{}), nullptr);
  EXPECT_EQ(PathManager::UsedPathCount(), 0u);
  EXPECT_EQ(PathManager::GetWaypointPool()->UsedCount(), 0u);
  // A straight line needs one: that still works.
  EXPECT_NE(Grid().FindPath(At(8, 8), At(120, 8), PathRequest{}), nullptr);
}

TEST(GridSearch, NoDiagonalStepSqueezesBetweenBlockedCorners) {
  // The top-left pocket touches the rest only through the corner of (1, 0) and (2, 1).
  PathingMap map({"..#.....", "##......", "........", "........", "........", "........", "........",
                  "........"});
  EXPECT_FALSE(Grid().IsReachable(At(8, 8), At(72, 40), PathRequest{}));
  Path* p = Grid().FindPath(At(8, 8), At(72, 40), PathRequest{});
  ASSERT_NE(p, nullptr);
  for (const Z_Vector& w : Points(p)) EXPECT_LT(w.x, 32.0f);
}

TEST(GridSearch, EqualCostsAreTakenFirstInFirstOut) {
  // A wall between start and goal with equal ways round above and below: the
  // neighbour added first (the one above) is expanded first and wins.
  PathingMap map({"........", "...#....", "...#....", "...#....", "...#....", "...#....", "........",
                  "........"});
  Path* p = Grid().FindPath(At(24, 56), At(88, 56), PathRequest{});
  ASSERT_NE(p, nullptr);
  bool above = false, below = false;
  for (const Z_Vector& w : Points(p)) {
    above = above || w.y > 80.0f;
    below = below || w.y < 32.0f;
  }
  EXPECT_TRUE(above);
  EXPECT_FALSE(below);
}

TEST(GridSearch, StartsAndGoalsOffTheGridAreClampedIntoIt) {
  PathingMap map({"........", "....#...", "....#...", "....#...", "....#...", "....#...", "....#...",
                  "....#..."});
  // A unit standing on the right edge of the map.
  Path* p = Grid().FindPath(At(128.0f, 120.0f), At(8.0f, 120.0f), PathRequest{});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetEndPosition().x, 8.0f);
  // A goal far beyond the top-right corner is searched for in the corner cell.
  Path* q = Grid().FindPath(At(8.0f, 120.0f), At(1.0e9f, 1.0e9f), PathRequest{});
  ASSERT_NE(q, nullptr);
  EXPECT_GT(q->WaypointCount(), 1u);
  EXPECT_EQ(q->GetEndPosition().x, 120.0f);
  EXPECT_EQ(q->GetEndPosition().y, 120.0f);
}

TEST(GridSearch, TheBoxSearchAcceptsPassableCellsOfClosedRegions) {
  // Regions of 4 x 4 cells; close the bottom-left one.
  PathingMap map({"........", "........", "........", "........", "..#.....", "..#.....", "..#.....",
                  "........"}, 16.0f, 4);
  RegionNode* region = RegionMap::Global(0)->GetRegion(8.0f, 8.0f);
  ASSERT_NE(region, nullptr);
  region->closed = 1;
  const Z_Vector start = At(8, 8), goal = At(56, 56);
  EXPECT_EQ(Grid().FindPath(start, goal, PathRequest{}), nullptr);
  Path* boxed = Grid().FindPathInRegionBox(PathRequest{}, region->id, start, goal);
  ASSERT_NE(boxed, nullptr);
  EXPECT_EQ(boxed->GetEndPosition().x, 56.0f);
  for (const Z_Vector& w : Points(boxed)) EXPECT_LT(w.y, 64.0f);
  Path* empty = Grid().FindConnectingPathInRegionBox(PathRequest{}, region->id, start, goal);
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->IsEmpty());  // a box search never takes the straight-line shortcut
  EXPECT_EQ(Grid().FindPathInRegionBox(PathRequest{}, 999, start, goal), nullptr);
}

ConnectionCells g_set;
const ConnectionCells* Lookup(uint32_t key) { return key == 77 ? &g_set : nullptr; }

TEST(GridSearch, ConnectionStepsCostHalfAgainAndTheirCellsAllFitTheBuffer) {
  PathingMap map(std::vector<std::string>(32, "......#........................."));
  GridSearchNode from, to;
  from.cell = GridCell{1, 1};
  to.cell = GridCell{4, 3};
  to.kind = 1;
  EXPECT_EQ(Grid().StepCostOf(from, to), 5.0f);
  to.kind = 0;
  EXPECT_EQ(Grid().StepCostOf(from, to), 7.5f);

  // A connection from the start cell over the wall to 200 cells on the far side.
  g_set = ConnectionCells{};
  g_set.pieces.push_back({GridCell{2, 2}});
  g_set.pieces.emplace_back();
  for (uint16_t r = 1; r <= 25; ++r)
    for (uint16_t c = 9; c <= 16; ++c) g_set.pieces.back().push_back(GridCell{c, r});
  PathingCellGrid::Global(0)->At(1, 1)->flags |= PathingCell::kConnection;
  RegionAttachedItem item;
  item.key = 77;
  RegionNode* region = RegionMap::Global(0)->GetRegion(24.0f, 24.0f);
  region->attachedHead = &item;
  GridPathSearch::SetConnectionLookup(Lookup);
  Path* p = Grid().FindPath(At(24, 24), At(200, 24), PathRequest{});
  GridPathSearch::SetConnectionLookup(nullptr);
  region->attachedHead = nullptr;
  EXPECT_GT(Grid().LargestNeighbourCount(), 128u);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetEndPosition().x, 200.0f);
  EXPECT_GT(p->First()->position.x, 112.0f);  // straight over the wall
}

// ---- lockstep ----

uint64_t Mix(uint64_t h, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return (h ^ bits) * 1099511628211ull;
}

// Searches and free-spot searches on a random map, folded into one number.
uint64_t RandomMapDigest() {
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  constexpr uint32_t kSize = 48;
  std::vector<uint8_t> passable(kSize * kSize);
  for (uint8_t& b : passable) b = (next() >> 24) < 200 ? 1 : 0;
  PathingMap map(passable, kSize, kSize, 16.0f, 8);
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < 60; ++i) {
    const Z_Vector a = At(float(next() % (kSize * 16)), float(next() % (kSize * 16)));
    const Z_Vector b = At(float(next() % (kSize * 16)), float(next() % (kSize * 16)));
    if (Path* p = PathFinder::Global()->CreatePath(a, b, PathRequest{})) {
      for (const Z_Vector& w : Points(p)) h = Mix(Mix(h, w.x), w.y);
      PathManager::FreePath(p);
    }
    Z_Vector out;
    const bool found =
        PlacementSearch::FindFreePositionNear(a, 2.0f, out, 40.0f, 0, nullptr, 0, false, false, nullptr, false);
    h = Mix(Mix(Mix(h, found ? 1.0f : 0.0f), out.x), out.y);
  }
  return h;
}

// Searches on a random map of rocks and broken walls, with the count of
// nodes each expanded: any change in which of equal-f nodes goes first, or
// where a node made cheaper after it was queued stands, changes the digest.
// Recorded from the open list kept as a plainly sorted linked list.
TEST(GridSearchLockstep, TheExpansionOrderIsThatOfTheSortedOpenList) {
  uint32_t seed = 777;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  constexpr uint32_t kSize = 96;
  std::vector<uint8_t> passable(kSize * kSize);
  for (uint8_t& b : passable) b = (next() >> 24) < 45 ? 0 : 1;
  for (int w = 0; w < 14; ++w) {
    const uint32_t x = next() % kSize, y = next() % kSize, len = 10 + next() % 40;
    const bool across = next() & 1;
    for (uint32_t i = 0; i < len; ++i) {
      const uint32_t cx = across ? (x + i) % kSize : x, cy = across ? y : (y + i) % kSize;
      if (i % 12 != 6) passable[cy * kSize + cx] = 0;
    }
  }
  PathingMap map(passable, kSize, kSize, 16.0f, 8);
  uint64_t h = 1469598103934665603ull;
  uint64_t expanded = 0;
  for (int i = 0; i < 400; ++i) {
    const uint32_t a = next() % (kSize * kSize), b = next() % (kSize * kSize);
    const Z_Vector from = At((float(a % kSize) + 0.5f) * 16.0f, (float(a / kSize) + 0.5f) * 16.0f);
    const Z_Vector to = At((float(b % kSize) + 0.5f) * 16.0f, (float(b / kSize) + 0.5f) * 16.0f);
    // A start shut in by rocks gives no path: that counts too.
    Path* p = Grid().FindPath(from, to, PathRequest{});
    if (p) {
      for (const Z_Vector& w : Points(p)) h = Mix(Mix(h, w.x), w.y);
      PathManager::FreePath(p);
    }
    h = Mix(Mix(h, p ? 1.0f : 0.0f), float(Grid().ExpandedCount()));
    expanded += Grid().ExpandedCount();
  }
  EXPECT_GT(expanded, 100000u);
  EXPECT_EQ(h, 4315850398958425035ull);
}

TEST(GridSearchLockstep, TwoProcessesGetTheSameSearchResults) {
  uint64_t mine = 0, theirs = 0;
  ASSERT_TRUE(pathing_test::DigestsInTwoProcesses(RandomMapDigest, mine, theirs));
  EXPECT_EQ(mine, theirs);
}

}  // namespace
