/*
 * Hashes what the surface and path searches return on the demo bridge, so that two runs can be
 * compared through one number. DemoBridgeDigest builds the valley map, places the bridge, creates
 * its connection sets and feeds heights, paths, exit edges and picks into a Digest, filling Facts
 * on request. The managers are global, so they are set up before the bridge is placed and reset at
 * the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Matrix.h"
#include "pathing/CombinedPathSearch.h"
#include "pathing/ConnectionSet.h"
#include "pathing/ConnectionSetManager.h"
#include "pathing/DynamicNeighborManager.h"
#include "pathing/GridPathSearch.h"
#include "pathing/Path.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "render/SurfaceTriangle.h"
#include "tests/pathing/PathingTestSupport.h"
#include "tests/pathing/SurfaceTestSupport.h"
#include "tools/kit/KitModelDemo.h"
#include "tools/kit/KitRouteTables.h"
#include "tools/kit/KitTerrain.h"

using pathing_test::At;
using pathing_test::PathingMap;

namespace {

// A running hash: each byte is xored in and the product carried on, so the order of the calls
// counts as much as the values.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  // Hashes the bits and not the rounded value, so a difference in the last bit shows.
  void Float(float f) { Bytes(&f, sizeof f); }
  void Int(int64_t v) { Bytes(&v, sizeof v); }
  void Point(const Z_Vector& v) {
    Float(v.x);
    Float(v.y);
    Float(v.z);
  }
  void PathOf(const Path* p) {
    // A missing path hashes as -1, which keeps it apart from a path without waypoints.
    Int(p ? p->WaypointCount() : -1);
    if (!p) return;
    for (auto* n = p->waypoints.Head(); n; n = n->next) Point(n->value->position);
    Float(p->length);
  }
};

// The demo's river valley (walkers' cells from the kit's terrain, as the demo
// map's pathing is made) with the demo bridge standing at its place, lowered
// so that its banks' ends lie on this map's flat ground: its connection
// tables, surface paths, exit edges, picks and a ground path across.
struct Facts {
  // The defaults are the failing answers, so facts that were never filled in cannot pass the test.
  uint32_t pieces = 0;
  bool connected = false;
  bool crossed = false;
  bool crossedWithout = true;
  size_t deckPoints = 0;
};

uint64_t DemoBridgeDigest(Facts* facts = nullptr) {
  const kit::TerrainDesc ground = kit::DemoTerrain();
  const uint32_t columns = ground.CellsX(), rows = ground.CellsY();
  const std::vector<uint8_t> walk = surface_test::DemoValleyWalkCells(ground);
  PathingMap map(walk, columns, rows, ground.cellSize, 16);
  WalkableSurfaceManager::Reset();
  ConnectionSetManager::Init();
  DynamicNeighborManager::Init();
  WalkableSurfaceSet* set = surface_test::PlaceDemoBridge();
  Digest d;
  // Has to be asked before CreateConnectionSets, as it records whether the banks are joined
  // without the bridge.
  const bool without = PathFinder::Global()->GetGridSearch()->IsReachable(At(24, 26), At(41, 26), PathRequest{});
  d.Int(WalkableSurfaceManager::CreateConnectionSets());
  const ConnectionSet* connections = ConnectionSetManager::FindNodeByKey(set->connectionSetId);
  d.Int(connections ? connections->PieceCount() : -1);
  for (int32_t c = 0; connections && c < 2; ++c)
    for (float f : connections->distances[c]) d.Float(f);

  CombinedPathSearch& search = *CombinedPathSearch::Instance();
  std::vector<Z_Vector> points;
  // At most 10 x 5 = 50 samples, x up to 36.4 and y up to 26.9; those without deck under them are
  // dropped.
  for (float x = 28.3f; x < 37.0f; x += 0.9f)
    for (float y = 25.1f; y < 27.0f; y += 0.45f) {
      float z = 0.0f;
      if (set->SurfaceHeightAt(x, y, 9, z)) points.push_back(At(x, y, z));
    }
  d.Int(int64_t(points.size()));
  // Steps of 3 and 5 thin out the pairs: 50 points would give 17 x 10 = 170 searches and not 2500.
  for (size_t i = 0; i < points.size(); i += 3)
    for (size_t j = 0; j < points.size(); j += 5) {
      search.SetSurface(set);
      Path* p = search.FindPath(points[i], points[j], PathRequest{});
      d.PathOf(p);
      PathManager::FreePath(p);
      SurfaceEdge edge;
      // Set again, so the exit query does not rest on what FindPath leaves in the shared search.
      search.SetSurface(set);
      d.Int(search.FindExitEdge(edge, points[i], At(points[j].x, points[j].y + 3.0f, points[j].z), 9));
      d.Point(edge.start);
      d.Point(edge.end);
    }
  for (const Z_Vector& p : points) {
    // Given a value first, so a pick that misses still hashes the same bytes.
    Z_Vector hit{0, 0, 0, 1};
    d.Int(WalkableSurfaceManager::PickSurfacePoint(Z_LineSegment(At(p.x, p.y, 50), At(0, 0, -1)), hit, 9) != nullptr);
    d.Point(hit);
  }
  Path* across = PathFinder::Global()->GetGridSearch()->FindPath(At(24, 26), At(41, 26), PathRequest{});
  d.PathOf(across);
  if (facts) {
    facts->pieces = connections ? connections->PieceCount() : 0;
    facts->connected = connections && connections->ArePiecesConnected(0, 1, 0) &&
                       connections->ArePiecesConnected(1, 0, 1);
    facts->crossed = PathFinder::Global()->GetGridSearch()->IsReachable(At(24, 26), At(41, 26), PathRequest{});
    facts->deckPoints = points.size();
    facts->crossedWithout = without;
  }
  // The path goes back before the managers it came through are reset.
  PathManager::FreePath(across);
  ConnectionSetManager::Reset();
  DynamicNeighborManager::Reset();
  WalkableSurfaceManager::Reset();
  return d.h;
}

TEST(SurfaceLockstep, TheDemoBridgeJoinsTheBanksForBothClasses) {
  Facts facts;
  DemoBridgeDigest(&facts);
  EXPECT_EQ(facts.pieces, 2u);
  EXPECT_TRUE(facts.connected);
  EXPECT_TRUE(facts.crossed);
  EXPECT_FALSE(facts.crossedWithout);
  EXPECT_GT(facts.deckPoints, 20u);
}

TEST(SurfaceLockstep, TwoProcessesGetTheSameResultsOnTheDemoBridge) {
  uint64_t mine = 0, theirs = 0;
  // Running in two processes brings out results that depend on addresses or leftover state.
  ASSERT_TRUE(pathing_test::DigestsInTwoProcesses([] { return DemoBridgeDigest(); }, mine, theirs));
  EXPECT_EQ(mine, theirs);
}

}  // namespace
