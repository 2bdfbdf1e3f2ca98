#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_LineSegment.h"
#include "pathing/CombinedPathSearch.h"
#include "pathing/Path.h"
#include "pathing/PathFinder.h"
#include "pathing/PathManager.h"
#include "pathing/PathWaypoint.h"
#include "pathing/PathingWorld.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "render/SurfaceTriangle.h"
#include "tests/pathing/PathingTestSupport.h"
#include "tests/pathing/SurfaceTestSupport.h"
#include "tools/kit/KitFileHeader.h"

using pathing_test::At;
using pathing_test::PathingMap;
using surface_test::AddQuad;
using surface_test::AddTriangle;
using surface_test::kAlways;
using surface_test::kWalk;
using surface_test::MakeSet;
using surface_test::Strip;

namespace {

// Each test starts with no surfaces and an open 16 x 16 map of 16-unit
// cells (the path finder's leg tests need it).
class Surfaces : public ::testing::Test {
 protected:
  Surfaces() : map_(std::vector<std::string>(16, "................")) { WalkableSurfaceManager::Reset(); }
  ~Surfaces() override { WalkableSurfaceManager::Reset(); }
  CombinedPathSearch& Search() { return *CombinedPathSearch::Instance(); }
  PathingMap map_;
};

std::vector<uint8_t> Tables(const std::vector<kit::RouteTableDesc>& t) { return kit::WriteRouteTables(t); }

Z_LineSegment Ray(const Z_Vector& origin, const Z_Vector& direction) { return Z_LineSegment(origin, direction); }

std::vector<int32_t> Kinds(const Path& p) {
  std::vector<int32_t> out;
  for (auto* n = p.waypoints.Head(); n; n = n->next) out.push_back(n->value->kind);
  return out;
}

TEST_F(Surfaces, RouteTablesLoadBackAndEveryBrokenCheckFailsCleanly) {
  const kit::SurfaceMeshDesc mesh = Strip(10, 10, 10, 20, {1, 1, 1});  // 4 triangles
  WalkableSurfaceSet* set = MakeSet(mesh);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->RouteTableCount(), 2u);
  const kit::RouteTableDesc good = kit::ComputeRouteTable(mesh, 9);
  EXPECT_EQ(set->RouteTable(0)->Words(), good.words);
  EXPECT_EQ(set->RouteTable(2), nullptr);  // a class beyond the count is unreachable
  EXPECT_EQ(set->RouteTable(-1), nullptr);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  kit::RouteTableDesc t = good;
  t.triangleCount = 3;  // its words would do for 3
  cases.push_back({"a count other than the set's triangles", Tables({t})});
  t = good;
  t.wordCount = 0;  // 2 x 4 x 4 entry bits need one word
  t.words.clear();
  cases.push_back({"too few words for every pair", Tables({t})});
  t = good;
  t.words.pop_back();
  cases.push_back({"bits cut short", Tables({t})});
  t = good;
  t.wordCount = 0xFFFFFFFFu;
  cases.push_back({"a word count far beyond the file", Tables({t})});
  std::vector<uint8_t> bytes = Tables({good});
  bytes[12] = 0xFF, bytes[13] = 0xFF, bytes[14] = 0xFF, bytes[15] = 0x0F;
  cases.push_back({"a class count beyond the file", bytes});
  bytes = Tables({good});
  bytes[4] = 'X';
  cases.push_back({"another tag", bytes});
  bytes = Tables({good});
  Z_ByteWriter header;
  kit::WriteFileHeader(header, "WSRT", 2.0f);
  std::copy(header.Bytes().begin(), header.Bytes().end(), bytes.begin());
  cases.push_back({"version 2", bytes});
  bytes = Tables({good});
  bytes.resize(14);
  cases.push_back({"a short class count", bytes});
  for (const Case& c : cases) {
    EXPECT_FALSE(set->LoadRouteTables(c.bytes.data(), c.bytes.size())) << c.what;
    EXPECT_EQ(set->RouteTableCount(), 0u) << c.what;
  }
  // Without tables nothing is reachable, but the triangles still answer.
  Search().SetSurface(set);
  EXPECT_FALSE(Search().IsReachable(At(12, 12, 1), At(28, 18, 1), PathRequest{}));
  EXPECT_NE(set->FindTriangleAt(At(12, 12, 1), 9, false), nullptr);
}

TEST_F(Surfaces, BuildChecksCornersAndLinksNeighboursWithinTolerance) {
  kit::SurfaceMeshDesc bad = Strip(0, 10, 0, 10, {0, 0});
  bad.corners[4] = 4;  // four vertices
  EXPECT_EQ(MakeSet(bad), nullptr);
  EXPECT_EQ(WalkableSurfaceManager::SetCount(), 0u);

  struct Case {
    float gap;
    bool linked;
  };
  for (const Case c : {Case{0.0f, true}, Case{0.005f, true}, Case{0.02f, false}}) {
    kit::SurfaceMeshDesc m;
    AddTriangle(m, At(0, 0), At(10, 0), At(10, 10));
    AddTriangle(m, At(0, 0), At(10, 10 + c.gap), At(0, 10));
    WalkableSurfaceSet* set = MakeSet(m);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->Triangle(0)->neighbours[2] == set->Triangle(1), c.linked) << c.gap;
    EXPECT_EQ(set->Triangle(1)->neighbours[0] == set->Triangle(0), c.linked) << c.gap;
  }
}

TEST_F(Surfaces, MasksAcceptByTheUnsignedRemainderAndBitSevenIgnoresDisabling) {
  SurfaceTriangle t;
  struct Case {
    uint32_t flags;
    uint8_t disabled;
    int32_t mask;
    bool accepts;
  };
  const Case cases[] = {
      {kWalk, 0, 9, true},         {kWalk, 1, 9, false},       {kAlways, 1, 7, true},
      {kAlways, 0, 9, false},      {kWalk | kAlways, 1, 9, false},
      {kWalk, 0, 9 + 32, true},    // the mask wraps at 32
      {kWalk, 0, -23, true},       // -23 as unsigned is 9 modulo 32
      {kWalk, 0, 0, false},
  };
  for (const Case& c : cases) {
    t.flags = c.flags;
    t.disabled = c.disabled;
    EXPECT_EQ(t.AcceptsMask(c.mask), c.accepts) << c.flags << " " << int(c.disabled) << " " << c.mask;
  }
}

TEST_F(Surfaces, PointQueriesKeepToTheirHeightBands) {
  // With the limit, a deck 2.0 above the point is found, 2.01 above it not.
  WalkableSurfaceSet* set = MakeSet(Strip(0, 10, 0, 10, {2.0f, 2.0f}));
  ASSERT_NE(set, nullptr);
  SurfaceTriangle* found = set->FindTriangleAt(At(6, 3, 0), 9, true);
  ASSERT_NE(found, nullptr);
  EXPECT_FLOAT_EQ(found->plane.GetZAt(6, 3), 2.0f);
  EXPECT_EQ(set->FindTriangleAt(At(6, 3, -0.01f), 9, true), nullptr);
  EXPECT_EQ(set->FindTriangleAt(At(6, 3, -0.01f), 9, false), found);
  EXPECT_EQ(set->FindTriangleAt(At(6, 3, 0), 5, true), nullptr);  // mask refused

  kit::SurfaceMeshDesc band = Strip(0, 10, 0, 10, {2.9f, 2.9f});
  AddQuad(band, At(0, 0, 3.0f), At(10, 0, 3.0f), At(10, 10, 3.0f), At(0, 10, 3.0f));
  WalkableSurfaceSet* bands = MakeSet(band);
  std::vector<SurfaceTriangle*> list;
  bands->FindTrianglesAt(At(6, 3, 0), list, 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FLOAT_EQ(list[0]->plane.GetZAt(6, 3), 2.9f);
  // At 1.0 both lie within 3.0, in the reverse of the cell's order.
  bands->FindTrianglesAt(At(6, 3, 1), list, 0);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_LT(list[0]->index, list[1]->index);  // the cell lists them by descending index
  // A mask nobody accepts collects nothing; a point off the surface neither.
  bands->FindTrianglesAt(At(6, 3, 1), list, 5);
  EXPECT_TRUE(list.empty());
  bands->FindTrianglesAt(At(40, 3, 1), list, 0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(bands->FindTriangleAt(At(40, 3, 1), 0, false), nullptr);
}

TEST_F(Surfaces, RayPicksStopAtOneHundredAndTheNearerSetWinsInEitherOrder) {
  WalkableSurfaceSet* low = MakeSet(Strip(0, 10, 0, 10, {1, 1}));
  ASSERT_NE(low, nullptr);
  Z_Vector hit{7, 7, 7, 1};
  EXPECT_EQ(low->PickTriangle(Ray(At(5, 5, 101.5f), At(0, 0, -1)), hit, 0), nullptr);
  EXPECT_EQ(hit.x, 7.0f);  // untouched without a pick
  EXPECT_NE(low->PickTriangle(Ray(At(5, 5, 100.5f), At(0, 0, -1)), hit, 0), nullptr) << "99.5 away";
  EXPECT_NEAR(hit.z, 1.0f, 1e-4f);
  EXPECT_TRUE(low->IsHitByRay(Ray(At(5, 5, 500), At(0, 0, -1)), 0));
  EXPECT_FALSE(low->IsHitByRay(Ray(At(5, 5, 500), At(0, 0, -1)), 5));

  for (int order = 0; order < 2; ++order) {
    WalkableSurfaceManager::Reset();
    WalkableSurfaceSet* a = nullptr;
    WalkableSurfaceSet* b = nullptr;
    if (order == 0) {
      a = MakeSet(Strip(0, 10, 0, 10, {1, 1}));
      b = MakeSet(Strip(0, 10, 0, 10, {5, 5}));
    } else {
      b = MakeSet(Strip(0, 10, 0, 10, {5, 5}));
      a = MakeSet(Strip(0, 10, 0, 10, {1, 1}));
    }
    Z_Vector out{0, 0, 0, 1};
    EXPECT_EQ(WalkableSurfaceManager::PickSurfacePoint(Ray(At(5, 5, 50), At(0, 0, -1)), out, 0), b) << order;
    EXPECT_NEAR(out.z, 5.0f, 1e-4f);
    EXPECT_EQ(WalkableSurfaceManager::PickSurfacePoint(Ray(At(5, 5, -50), At(0, 0, 1)), out, 0), a) << order;
    EXPECT_NEAR(out.z, 1.0f, 1e-4f);
    // Picked straight up from below: the set whose lowest hit lies highest.
    EXPECT_EQ(WalkableSurfaceManager::PickWalkableSurface(At(5, 5, 0), out), b);
    // An inactive set is passed over.
    WalkableSurfaceManager::SetActive(b->id, false);
    EXPECT_EQ(WalkableSurfaceManager::PickSurfacePoint(Ray(At(5, 5, 50), At(0, 0, -1)), out, 0), a);
    EXPECT_EQ(WalkableSurfaceManager::FindById(b->id), b);
    EXPECT_EQ(WalkableSurfaceManager::InactiveSets().size(), 1u);
  }
}

TEST_F(Surfaces, TheSurfaceUnderAPointAndItsHeight) {
  WalkableSurfaceSet* deck = MakeSet(Strip(0, 10, 0, 10, {2, 4}));
  SurfaceTriangle* t = nullptr;
  EXPECT_EQ(WalkableSurfaceManager::FindWalkableObjectAt(At(5, 2, 3.4f), 0.5f, t, 9), deck);
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(WalkableSurfaceManager::GetWalkableObjectHeightAt(At(5, 5), *t), 3.0f);
  EXPECT_EQ(WalkableSurfaceManager::FindWalkableObjectAt(At(5, 5, 3.5f), 0.5f, t, 9), nullptr);  // strictly below
  EXPECT_EQ(WalkableSurfaceManager::FindWalkableObjectAt(At(5, 5, 3.0f), 0.5f, t, 5), nullptr);  // mask refused
  EXPECT_EQ(WalkableSurfaceManager::FindWalkableObjectAtHeight(5, 5, 1.1f, t, 9), deck);
  EXPECT_FLOAT_EQ(WalkableSurfaceManager::GetWalkableSurfaceHeight(nullptr, *deck, 5, 5, 9), 3.0f);
  // The placement tests' finder names the set and the triangle.
  WalkableSurfaceManager::InstallPathingHooks();
  WalkableSurfaceHit hit;
  ASSERT_TRUE(PathingWorld::FindWalkableObjectAt(At(5, 5, 3), 1.0f, 9, hit));
  EXPECT_EQ(hit.set, deck);
  EXPECT_EQ(hit.surfaceId, t->index);
  EXPECT_FLOAT_EQ(hit.height, 3.0f);
  PathingWorld::SetSurfaceFinder(nullptr);
  // The nearest boundary point lies on an edge, at the plane's height.
  const SurfaceTriangle* lower = deck->FindTriangleAt(At(5, 2, 3), 9, false);
  const Z_Vector edge = lower->NearestBoundaryPoint(At(5, -3));
  EXPECT_FLOAT_EQ(edge.y, 0.0f);
  EXPECT_FLOAT_EQ(edge.x, 5.0f);
  EXPECT_FLOAT_EQ(edge.z, 3.0f);
}

// The surface under a point by walking every active set, with no reach
// to reject the point first.
WalkableSurfaceSet* PlainWalk(const Z_Vector& point, float tolerance, SurfaceTriangle*& triangle, int32_t mask) {
  const Z_LineSegment ray(Z_Vector{point.x, point.y, -100.0f, 1.0f}, Z_Vector{0.0f, 0.0f, 1.0f, 1.0f});
  WalkableSurfaceSet* result = nullptr;
  float best = tolerance;
  for (WalkableSurfaceSet* set : WalkableSurfaceManager::ActiveSets()) {
    if (!set->FootprintHolds(point.x, point.y, 0.0f) || !set->RayHitsBox(ray)) continue;
    SurfaceTriangle* t = set->FindTriangleAt(point, mask, false);
    if (!t || (mask != 0 && !t->AcceptsMask(mask))) continue;
    const float d = std::fabs(t->plane.GetZAt(point.x, point.y) - point.z);
    if (d < best) best = d, result = set, triangle = t;
  }
  return result;
}

TEST_F(Surfaces, TheReachOfTheActiveSetsAnswersAsTheFullWalkAroundEveryEdge) {
  WalkableSurfaceManager::InstallPathingHooks();
  // Points on, just inside and just outside every bound of both decks, and between them.
  std::vector<float> xs, ys;
  for (float v : {10.0f, 30.0f, 50.0f, 56.0f, 20.0f, 40.0f}) {
    xs.insert(xs.end(), {v, std::nextafter(v, -1e9f), std::nextafter(v, 1e9f)});
  }
  for (float v : {10.0f, 20.0f, 40.0f, 44.0f, 15.0f, 30.0f}) {
    ys.insert(ys.end(), {v, std::nextafter(v, -1e9f), std::nextafter(v, 1e9f)});
  }
  const float nan = std::nanf("");
  xs.push_back(nan);
  ys.push_back(nan);
  int found = 0;  // points with a surface in the last step compared
  const auto compare = [&](const char* step, size_t activeSets) {
    ASSERT_EQ(WalkableSurfaceManager::ActiveSets().size(), activeSets) << step;
    found = 0;
    for (float x : xs)
      for (float y : ys)
        for (float z : {1.0f, 3.0f}) {
          const Z_Vector p{x, y, z, 1.0f};
          SurfaceTriangle* want = nullptr;
          SurfaceTriangle* got = nullptr;
          WalkableSurfaceSet* set = PlainWalk(p, 1.5f, want, 0);
          ASSERT_EQ(WalkableSurfaceManager::FindWalkableObjectAt(p, 1.5f, got, 0), set) << step << " " << x << " " << y;
          EXPECT_EQ(got, want) << step << " " << x << " " << y;
          WalkableSurfaceHit hit;
          ASSERT_EQ(PathingWorld::FindWalkableObjectAt(p, 1.5f, 0, hit), set != nullptr) << step << " " << x << " " << y;
          EXPECT_EQ(hit.set, set) << step;
          EXPECT_EQ(hit.surfaceId, want ? want->index : -1) << step;
          found += set != nullptr;
        }
  };
  compare("no sets", 0);
  // A set made but not built yet has no footprint.
  WalkableSurfaceSet* empty = WalkableSurfaceManager::CreateSet();
  compare("an unbuilt set", 1);
  WalkableSurfaceManager::DiscardSet(empty);
  WalkableSurfaceSet* a = MakeSet(Strip(10, 10, 10, 20, {1, 1, 1}));  // x 10..30, y 10..20
  ASSERT_NE(a, nullptr);
  kit::SurfaceMeshDesc far;
  AddTriangle(far, At(50, 40, 3), At(56, 40, 3), At(50, 44, 3));
  WalkableSurfaceSet* b = MakeSet(far);
  ASSERT_NE(b, nullptr);
  compare("both built", 2);
  const int bothFound = found;
  WalkableSurfaceManager::SetActive(a->id, false);
  compare("the first inactive", 1);
  EXPECT_GT(found, 0);
  EXPECT_GT(bothFound, found);
  // Any other change refreshes the reach while the first is inactive.
  WalkableSurfaceManager::DiscardSet(WalkableSurfaceManager::CreateSet());
  compare("the first inactive after another change", 1);
  WalkableSurfaceManager::SetActive(a->id, true);
  compare("the first active again", 2);
  EXPECT_EQ(found, bothFound);
  // Rebuilt somewhere else: the reach follows the new footprint.
  kit::SurfaceMeshDesc moved;
  AddTriangle(moved, At(20, 30, 1), At(40, 30, 1), At(20, 40, 1));
  std::vector<Z_Vector> v;
  for (size_t i = 0; i + 2 < moved.positions.size(); i += 3)
    v.push_back(Z_Vector{moved.positions[i], moved.positions[i + 1], moved.positions[i + 2], 1.0f});
  Z_Matrix identity;
  identity.Identity();
  ASSERT_TRUE(a->Build(v.data(), uint32_t(v.size()), moved.corners.data(), moved.masks.data(), 1, identity));
  compare("the first rebuilt", 2);
  EXPECT_GT(found, 0);
  WalkableSurfaceManager::DiscardSet(b);
  compare("the second discarded", 1);
  WalkableSurfaceManager::Reset();
  compare("reset", 0);

  // Another finder installed without a reach is asked everywhere.
  PathingWorld::SetSurfaceFinder([](const Z_Vector&, float, int32_t, WalkableSurfaceHit& out) {
    out.surfaceId = 3;
    return true;
  });
  WalkableSurfaceHit hit;
  EXPECT_TRUE(PathingWorld::FindWalkableObjectAt(At(500, -500, 0), 1.0f, 0, hit));
  EXPECT_EQ(hit.surfaceId, 3);
  PathingWorld::SetSurfaceFinder(nullptr);
}

TEST_F(Surfaces, PathsFollowTheRouteTableAndAreSimplified) {
  // An L: five quads along x, then three up along y from the last.
  kit::SurfaceMeshDesc m = Strip(16, 16, 16, 32, {1, 1, 1, 1, 1, 1});
  for (int i = 0; i < 3; ++i) {
    const float y = 32 + 16.0f * float(i);
    AddQuad(m, At(80, y, 1), At(96, y, 1), At(96, y + 16, 1), At(80, y + 16, 1));
  }
  WalkableSurfaceSet* set = MakeSet(m);
  ASSERT_NE(set, nullptr);
  Search().SetSurface(set);
  // One triangle: one kind-9 waypoint at the goal, on the plane.
  Path* same = Search().FindPath(At(20, 20, 1), At(22, 21, 1), PathRequest{});
  ASSERT_NE(same, nullptr);
  ASSERT_EQ(same->WaypointCount(), 1u);
  EXPECT_EQ(same->First()->kind, PathWaypoint::kOnSurface);
  EXPECT_EQ(same->First()->surfaceId, int32_t(set->id));
  EXPECT_EQ(same->First()->position.x, 22.0f);
  PathManager::FreePath(same);

  const Z_Vector start = At(20, 24, 1), goal = At(88, 76, 1);
  // Along the five quads to the corner quad's upper triangle, then up three.
  EXPECT_EQ(Search().CountSteps(start, goal, PathRequest{}), 14);
  Path* p = Search().FindPath(start, goal, PathRequest{});
  ASSERT_NE(p, nullptr);
  // Simplified to a corner or two, every leg walkable on the surface.
  EXPECT_LE(p->WaypointCount(), 3u);
  EXPECT_GE(p->WaypointCount(), 2u);
  for (int32_t k : Kinds(*p)) EXPECT_EQ(k, PathWaypoint::kOnSurface);
  EXPECT_EQ(p->Last()->position.x, 88.0f);
  EXPECT_EQ(p->Last()->position.y, 76.0f);
  Z_Vector from = start;
  for (auto* n = p->waypoints.Head(); n; n = n->next) {
    EXPECT_TRUE(Search().IsLineWalkable(from, n->value->position));
    from = n->value->position;
  }
  EXPECT_FALSE(Search().IsLineWalkable(start, goal));  // the corner is cut off the surface
  EXPECT_GT(p->length, 60.0f);
  PathManager::FreePath(p);
  // The connecting path drops the goal itself.
  Path* c = Search().FindConnectingPath(start, goal, PathRequest{});
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->Last()->position.x, 88.0f);
  PathManager::FreePath(c);
  // The path finder's surface legs walk the surface under their start.
  EXPECT_TRUE(PathFinder::Global()->IsLegWalkable(PathFinder::kSurfaceLeg, At(20, 24, 1), At(84, 24, 1)));
  EXPECT_FALSE(PathFinder::Global()->IsLegWalkable(PathFinder::kSurfaceLeg, start, goal));
}

TEST_F(Surfaces, BrokenTablesEndTheWalkWithoutAPath) {
  const kit::SurfaceMeshDesc m = Strip(16, 16, 16, 32, {1, 1, 1, 1});  // triangles 0..5 in a row
  WalkableSurfaceSet* set = MakeSet(m);
  Search().SetSurface(set);
  const Z_Vector start = At(18, 30, 1), goal = At(62, 18, 1);
  ASSERT_NE(Search().FindPath(start, goal, PathRequest{}), nullptr);
  const uint32_t from = set->FindTriangleAt(start, 9, false)->index;
  const uint32_t to = set->FindTriangleAt(goal, 9, false)->index;
  const SurfaceTriangle& first = *set->Triangle(from);
  kit::RouteTableDesc t = kit::ComputeRouteTable(m, 9);
  auto put = [&](uint32_t f, uint32_t g, uint32_t edge) {
    const uint64_t bit = 2ull * (f + g * t.triangleCount);
    t.words[bit >> 5] = (t.words[bit >> 5] & ~(3u << (bit & 31))) | (edge << (bit & 31));
  };
  // Towards an edge without a neighbour.
  int open = -1;
  for (int e = 0; e < 3; ++e)
    if (!first.neighbours[e]) open = e;
  ASSERT_GE(open, 0);
  put(from, to, uint32_t(open));
  std::vector<uint8_t> bytes = Tables({t});
  ASSERT_TRUE(set->LoadRouteTables(bytes.data(), bytes.size()));
  EXPECT_EQ(Search().FindPath(start, goal, PathRequest{}), nullptr);
  EXPECT_EQ(Search().CountSteps(start, goal, PathRequest{}), -1);
  // A cycle: the neighbour's step leads straight back.
  t = kit::ComputeRouteTable(m, 9);
  int e = 0;
  while (!first.neighbours[e]) ++e;
  const SurfaceTriangle& second = *first.neighbours[e];
  put(from, to, uint32_t(e));
  for (int back = 0; back < 3; ++back)
    if (second.neighbours[back] == &first) {
      put(uint32_t(second.index), to, uint32_t(back));
    }
  bytes = Tables({t});
  ASSERT_TRUE(set->LoadRouteTables(bytes.data(), bytes.size()));
  const uint32_t used = PathManager::UsedPathCount();
  EXPECT_EQ(Search().FindPath(start, goal, PathRequest{}), nullptr);
  EXPECT_EQ(PathManager::UsedPathCount(), used);
  EXPECT_EQ(Search().CountSteps(start, goal, PathRequest{}), -1);
}

TEST_F(Surfaces, ExitEdgesAreOpenOrRefusingEdges) {
  // Two quads in a row; the second's triangles refuse mask 9 but take 7.
  kit::SurfaceMeshDesc m = Strip(0, 10, 0, 10, {1, 1});
  AddQuad(m, At(10, 0, 1), At(20, 0, 1), At(20, 10, 1), At(10, 10, 1), kAlways);
  WalkableSurfaceSet* set = MakeSet(m);
  Search().SetSurface(set);
  SurfaceEdge edge;
  // Into the neighbouring triangle that accepts: no exit.
  EXPECT_FALSE(Search().FindExitEdge(edge, At(6, 2, 1), At(3, 7, 1), 9));
  EXPECT_FALSE(Search().FindExitEdge(edge, At(6, 5, 1), At(16, 5, 1), 7));
  // Across the open edge at y = 0.
  ASSERT_TRUE(Search().FindExitEdge(edge, At(4, 2, 1), At(4, -3, 1), 9));
  EXPECT_EQ(edge.start.y, 0.0f);
  EXPECT_EQ(edge.end.y, 0.0f);
  EXPECT_EQ(std::min(edge.start.x, edge.end.x), 0.0f);
  EXPECT_EQ(std::max(edge.start.x, edge.end.x), 10.0f);
  // Into the refusing quad: the shared edge at x = 10.
  ASSERT_TRUE(Search().FindExitEdge(edge, At(4, 5, 1), At(16, 5, 1), 9));
  EXPECT_EQ(edge.start.x, 10.0f);
  EXPECT_EQ(edge.end.x, 10.0f);
  // Nothing under the start: no exit either.
  EXPECT_FALSE(Search().FindExitEdge(edge, At(40, 5, 1), At(50, 5, 1), 9));
}

TEST_F(Surfaces, PrependDropsLeadingSurfaceWaypointsButTheLast) {
  WalkableSurfaceSet* set = MakeSet(Strip(16, 16, 16, 32, {1, 1, 1, 1, 1, 1}));
  ASSERT_NE(set, nullptr);
  auto makePath = [](int count) {
    Path* p = PathManager::AllocatePath();
    for (int i = 0; i < count; ++i) {
      PathWaypoint* w = PathManager::AllocateWaypoint();
      w->SetKind(PathWaypoint::kOnSurface);
      w->position = At(40.0f + 16.0f * float(i), 24, 1);
      p->PushBack(w);
    }
    return p;
  };
  Path* three = makePath(3);
  EXPECT_TRUE(Search().PrependPathToFirstWaypoint(At(20, 20, 1), *three));
  EXPECT_EQ(Search().GetSurface(), set);
  // The last of the three stays, behind the re-planned leg (the goal dropped).
  EXPECT_EQ(three->Last()->position.x, 72.0f);
  for (auto* n = three->waypoints.Head(); n; n = n->next)
    if (n->next) {
      EXPECT_LT(n->value->position.x, 72.0f);
    }
  PathManager::FreePath(three);
  Path* one = makePath(1);
  EXPECT_TRUE(Search().PrependPathToFirstWaypoint(At(20, 20, 1), *one));
  EXPECT_EQ(one->Last()->position.x, 40.0f);
  PathManager::FreePath(one);
  // Off every surface no set is bound and the path stays as it was.
  Path* off = makePath(2);
  EXPECT_TRUE(Search().PrependPathToFirstWaypoint(At(200, 200, 0), *off));
  EXPECT_EQ(Search().GetSurface(), nullptr);
  EXPECT_EQ(off->WaypointCount(), 1u);
  PathManager::FreePath(off);
}

}  // namespace
