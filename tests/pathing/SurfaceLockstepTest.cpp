#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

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
#include "tools/kit/KitModelDemo.h"
#include "tools/kit/KitRouteTables.h"
#include "tools/kit/KitTerrain.h"

using pathing_test::At;
using pathing_test::PathingMap;

namespace {

struct Digest {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  void Float(float f) { Bytes(&f, sizeof f); }
  void Int(int64_t v) { Bytes(&v, sizeof v); }
  void Point(const Z_Vector& v) {
    Float(v.x);
    Float(v.y);
    Float(v.z);
  }
  void PathOf(const Path* p) {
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
  uint32_t pieces = 0;
  bool connected = false;
  bool crossed = false;
  bool crossedWithout = true;
  size_t deckPoints = 0;
};

uint64_t DemoBridgeDigest(Facts* facts = nullptr) {
  const kit::TerrainDesc ground = kit::DemoTerrain();
  const uint32_t columns = ground.CellsX(), rows = ground.CellsY(), verts = ground.VertsX();
  std::vector<uint8_t> walk(uint64_t(columns) * rows);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c) {
      const float h[4] = {ground.heights[r * verts + c], ground.heights[r * verts + c + 1],
                          ground.heights[(r + 1) * verts + c], ground.heights[(r + 1) * verts + c + 1]};
      walk[uint64_t(r) * columns + c] =
          *std::min_element(h, h + 4) >= 0.5f && *std::max_element(h, h + 4) - *std::min_element(h, h + 4) <= 0.4f;
    }
  PathingMap map(walk, columns, rows, ground.cellSize, 16);
  WalkableSurfaceManager::Reset();
  ConnectionSetManager::Init();
  DynamicNeighborManager::Init();
  const kit::SurfaceMeshDesc deck = kit::DemoBridgeDeck();
  std::vector<Z_Vector> v;
  for (size_t i = 0; i + 2 < deck.positions.size(); i += 3)
    v.push_back(Z_Vector{deck.positions[i], deck.positions[i + 1], deck.positions[i + 2], 1.0f});
  Z_Matrix place;
  place.Identity();
  place.m[3][0] = kit::kDemoBridgeX;
  place.m[3][1] = kit::kDemoBridgeY;
  place.m[3][2] = -v[0].z;
  WalkableSurfaceSet* set = WalkableSurfaceManager::CreateSet();
  set->Build(v.data(), uint32_t(v.size()), deck.corners.data(), deck.masks.data(), uint32_t(deck.masks.size()),
             place);
  const auto tables = kit::ModelDemoRouteTables();
  set->LoadRouteTables(tables[0].second.data(), tables[0].second.size());
  Digest d;
  const bool without = PathFinder::Global()->GetGridSearch()->IsReachable(At(24, 26), At(41, 26), PathRequest{});
  d.Int(WalkableSurfaceManager::CreateConnectionSets());
  const ConnectionSet* connections = ConnectionSetManager::FindNodeByKey(set->connectionSetId);
  d.Int(connections ? connections->PieceCount() : -1);
  for (int32_t c = 0; connections && c < 2; ++c)
    for (float f : connections->distances[c]) d.Float(f);

  CombinedPathSearch& search = *CombinedPathSearch::Instance();
  std::vector<Z_Vector> points;
  for (float x = 28.3f; x < 37.0f; x += 0.9f)
    for (float y = 25.1f; y < 27.0f; y += 0.45f) {
      float z = 0.0f;
      if (set->SurfaceHeightAt(x, y, 9, z)) points.push_back(At(x, y, z));
    }
  d.Int(int64_t(points.size()));
  for (size_t i = 0; i < points.size(); i += 3)
    for (size_t j = 0; j < points.size(); j += 5) {
      search.SetSurface(set);
      Path* p = search.FindPath(points[i], points[j], PathRequest{});
      d.PathOf(p);
      PathManager::FreePath(p);
      SurfaceEdge edge;
      search.SetSurface(set);
      d.Int(search.FindExitEdge(edge, points[i], At(points[j].x, points[j].y + 3.0f, points[j].z), 9));
      d.Point(edge.start);
      d.Point(edge.end);
    }
  for (const Z_Vector& p : points) {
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
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const uint64_t h = DemoBridgeDigest();
    const ssize_t n = write(fds[1], &h, sizeof h);
    _exit(n == sizeof h ? 0 : 1);
  }
  // The parent allocates first, so its records sit at other addresses.
  std::vector<char> shift(1 << 20, 1);
  const uint64_t mine = DemoBridgeDigest();
  uint64_t theirs = 0;
  ASSERT_EQ(read(fds[0], &theirs, sizeof theirs), ssize_t(sizeof theirs));
  int status = 0;
  waitpid(child, &status, 0);
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(mine, theirs);
  EXPECT_EQ(shift[0], 1);
}

}  // namespace
