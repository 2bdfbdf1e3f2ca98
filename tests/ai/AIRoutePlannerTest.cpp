// Routes hidden from enemy sight and the hidden, flank and pincer points
// around a seen target, over a small open map with a walled-off yard, player
// 3 seeing the cells the test marks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/AIServices.h"
#include "foundation/Fnv1a.h"
#include "pathing/GridPathSearch.h"
#include "pathing/Path.h"
#include "pathing/RegionPathSearch.h"
#include "tests/ai/AIQueryFixture.h"
#include "pathing/ConnectionSetManager.h"
#include "pathing/DynamicNeighborManager.h"
#include "tests/pathing/PathingTestSupport.h"
#include "tests/pathing/SurfaceTestSupport.h"

namespace route_planner_test {

using namespace aifix;

constexpr float kCell = 4.0f;
constexpr int32_t kSize = 40;  // cells each way: a map of 160 x 160
bool g_seen[kSize][kSize];

bool Seen(int32_t c, int32_t r) { return c >= 0 && r >= 0 && c < kSize && r < kSize && g_seen[c][r]; }

// Every cell within the radius (in cells) of a point is seen.
void SeeAround(float x, float y, float radius) {
  for (int32_t c = 0; c < kSize; ++c)
    for (int32_t r = 0; r < kSize; ++r) {
      const float dx = (float(c) + 0.5f) * kCell - x, dy = (float(r) + 0.5f) * kCell - y;
      if (dx * dx + dy * dy <= radius * radius * kCell * kCell) g_seen[c][r] = true;
    }
}

// Open ground with a closed yard in the north-east corner.
std::vector<std::string> MapRows() {
  std::vector<std::string> rows(kSize, std::string(kSize, '.'));
  for (int32_t r = 30; r < 38; ++r)
    for (int32_t c = 30; c < 38; ++c)
      if (r == 30 || r == 37 || c == 30 || c == 37) rows[r][c] = '#';
  return rows;
}

Z_Vector P(float x, float y) { return Z_Vector{x, y, 0.0f, 1.0f}; }

std::vector<Z_Vector> Points(const Path& path) {
  std::vector<Z_Vector> out;
  for (auto* n = path.waypoints.Head(); n; n = n->next) out.push_back(n->value->position);
  return out;
}

float DegreesBetween(const Z_Vector& a, const Z_Vector& b) {
  const float dot = (a.x * b.x + a.y * b.y) / std::sqrt((a.x * a.x + a.y * a.y) * (b.x * b.x + b.y * b.y));
  return std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot))) * 180.0f / 3.14159265f;
}

class Routes : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    AIProfileList::Instance().Build();
    for (int32_t p : {2, 3}) PlayerManager::players[p].active = 1;
    PlayerManager::players[2].computer = 1;
    std::memset(g_seen, 0, sizeof g_seen);
    map = std::make_unique<pathing_test::PathingMap>(MapRows(), kCell, 8);
    AIServices::Get().isCellVisible = [](int32_t player, int32_t c, int32_t r) { return player == 3 && Seen(c, r); };
    AIServices::Get().isPositionInLOS = [](int32_t player, float x, float y) {
      return player == 3 && Seen(int32_t(std::floor(x / kCell)), int32_t(std::floor(y / kCell)));
    };
    ASSERT_TRUE(ai.Init(2));
  }
  void TearDown() override {
    ai.Reset();
    map.reset();
    AIProfileList::Instance().Build();
    World::TearDown();
  }
  AIRoutePlanner& Planner() { return ai.routePlanner; }

  std::unique_ptr<pathing_test::PathingMap> map;
  AIPlayer ai;
};

TEST_F(Routes, HiddenEndsArePlannedDirectly) {
  Path* route = Planner().PlanRoute(P(10, 10), P(110, 90), 0);
  ASSERT_NE(route, nullptr);
  ASSERT_EQ(route->WaypointCount(), 1u);
  EXPECT_FLOAT_EQ(route->Last()->position.x, 110.0f);
  EXPECT_FLOAT_EQ(route->Last()->position.y, 90.0f);
  EXPECT_GT(route->length, 100.0f);
  PathManager::FreePath(route);
}

TEST_F(Routes, ASeenStartGetsAnOpeningLegToHiddenGround) {
  SeeAround(10, 10, 5);
  Path* route = Planner().PlanRoute(P(10, 10), P(110, 90), 0);
  ASSERT_NE(route, nullptr);
  ASSERT_GE(route->WaypointCount(), 2u);
  // The first point off the start is where the way first meets hidden
  // ground (on the seen border, 20 from the start); from there on the route
  // keeps to hidden ground.
  const std::vector<Z_Vector> points = Points(*route);
  size_t first = 0;
  while (first < points.size() && std::fabs(points[first].x - 10.0f) + std::fabs(points[first].y - 10.0f) < 0.01f)
    ++first;
  ASSERT_LT(first, points.size());
  const float dx = points[first].x - 10.0f, dy = points[first].y - 10.0f;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 5.0f * kCell, kCell);
  for (size_t i = first + 1; i < points.size(); ++i) EXPECT_FALSE(Planner().IsExposed(points[i])) << i;
  EXPECT_GT(points.size(), first + 2);  // not straight on to the end: around the seen cells' surroundings
  EXPECT_FLOAT_EQ(route->Last()->position.x, 110.0f);
  PathManager::FreePath(route);
}

TEST_F(Routes, RoutesAwayLeaveStraightFromTheAwayPoint) {
  SeeAround(40, 40, 4);
  // Seen start: the opening leg runs straight away from the point (west of
  // it, so eastwards) to the first hidden run of 5.
  Path* route = Planner().PlanRouteAway(P(40, 40), P(40, 140), P(30, 40), 0);
  ASSERT_NE(route, nullptr);
  EXPECT_GT(route->First()->position.x, 40.0f + 3 * kCell);
  EXPECT_FLOAT_EQ(route->Last()->position.y, 140.0f);
  PathManager::FreePath(route);
  // A start on the away point has no direction: no opening leg, and no
  // point made of a zero vector.
  route = Planner().PlanRouteAway(P(40, 40), P(40, 140), P(40, 40), 0);
  ASSERT_NE(route, nullptr);
  for (const Z_Vector& w : Points(*route)) EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y));
  EXPECT_FLOAT_EQ(route->Last()->position.y, 140.0f);
  PathManager::FreePath(route);
}

TEST_F(Routes, AWhollySeenPlainPathIsTheRoute) {
  for (auto& column : g_seen)
    for (bool& cell : column) cell = true;
  Path* plain = PathFinder::Global()->CreatePath(P(10, 10), P(110, 90), PathRequest{});
  Path* route = Planner().PlanRoute(P(10, 10), P(110, 90), 0);
  ASSERT_TRUE(plain && route);
  EXPECT_EQ(Points(*route).size(), Points(*plain).size());
  for (size_t i = 0; i < Points(*plain).size(); ++i) EXPECT_EQ(Points(*route)[i], Points(*plain)[i]);
  PathManager::FreePath(plain);
  PathManager::FreePath(route);
}

TEST_F(Routes, AnUnseenTargetHasNoHiddenPoints) {
  Z_Vector out{1, 1, 1, 1}, a, b;
  EXPECT_FALSE(Planner().FindHiddenPoint(P(20, 20), P(80, 80), 0, out));
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_TRUE(Planner().HiddenPoints().empty());
  EXPECT_EQ(Planner().BestHiddenPoint(), nullptr);
  EXPECT_FALSE(Planner().FindFlankPoint(P(80, 80), P(80, 20), 0, out));
  EXPECT_FALSE(Planner().FindPincerPoints(P(80, 20), P(80, 80), 0, a, b));
}

TEST_F(Routes, FlanksPreferTheFarSide) {
  // From the south the north scores 1, the east 0.5, the south 0.
  const Z_Vector north{0.0f, 1.0f, 0.0f, 1.0f};
  struct Case {
    Z_Vector candidate;
    float score;
  };
  for (const Case& c : {Case{P(80, 100), 1.0f}, Case{P(100, 80), 0.5f}, Case{P(80, 60), 0.0f}}) {
    float score = -1.0f;
    ASSERT_TRUE(AIRoutePlanner::FlankScore(P(80, 80), north, c.candidate, score));
    EXPECT_NEAR(score, c.score, 1e-5f);
  }
  float unused;
  EXPECT_FALSE(AIRoutePlanner::FlankScore(P(80, 80), north, P(80, 80), unused));
  // On the map: the chosen point lies north of the seen target.
  SeeAround(80, 80, 3);
  Z_Vector flank;
  ASSERT_TRUE(Planner().FindFlankPoint(P(80, 80), P(80, 20), 0, flank));
  EXPECT_GT(flank.y, 80.0f + 3 * kCell);
  EXPECT_NEAR(flank.x, 80.0f, kCell);
  EXPECT_FLOAT_EQ(Planner().flankA.position.y, flank.y);
  // A from point on the target gives no direction and no point.
  EXPECT_FALSE(Planner().FindFlankPoint(P(80, 80), P(80, 80), 0, flank));
}

TEST_F(Routes, PincerPointsLieAbout120DegreesEitherSide) {
  SeeAround(80, 80, 3);
  Z_Vector a, b;
  ASSERT_TRUE(Planner().FindPincerPoints(P(80, 20), P(80, 80), 0, a, b));
  const Z_Vector south{0.0f, -1.0f, 0.0f, 1.0f};
  EXPECT_NEAR(DegreesBetween(south, Z_Vector{a.x - 80, a.y - 80, 0, 1}), 120.0f, 12.0f);
  EXPECT_NEAR(DegreesBetween(south, Z_Vector{b.x - 80, b.y - 80, 0, 1}), 120.0f, 12.0f);
  EXPECT_GT(a.x, 80.0f);
  EXPECT_LT(b.x, 80.0f);
  EXPECT_EQ(Planner().flankB.position.x, b.x);
}

TEST_F(Routes, HiddenPointsAreScoredBestFirst) {
  SeeAround(80, 80, 3);
  Z_Vector out;
  ASSERT_TRUE(Planner().FindHiddenPoint(P(20, 20), P(80, 80), 0, out));
  const auto& points = Planner().HiddenPoints();
  ASSERT_GE(points.size(), 8u);
  EXPECT_EQ(out, points.front().position);
  for (size_t i = 1; i < points.size(); ++i) EXPECT_GE(points[i - 1].score, points[i].score);
  // No enemy building: every enemy distance is the same 1.0, so a score is
  // (0.9 .. 1.1) x 1.5 with the jitter of 5 percent.
  for (const auto& p : points) {
    EXPECT_FALSE(Planner().IsExposed(p.position));
    EXPECT_GE(p.score, 0.9f * 1.5f * 0.95f);
    EXPECT_LE(p.score, 1.1f * 1.5f * 1.05f);
  }
}

TEST_F(Routes, ANodeIsPenalisedForACellThreeDiagonallyAway) {
  g_seen[13][13] = true;
  EXPECT_TRUE(Planner().IsPatternExposed(10, 10));
  EXPECT_TRUE(Planner().IsPatternExposed(13, 10));
  EXPECT_TRUE(Planner().IsPatternExposed(12, 13));
  EXPECT_FALSE(Planner().IsPatternExposed(11, 11));  // two away diagonally
  EXPECT_FALSE(Planner().IsPatternExposed(11, 13));  // two away along an axis
  EXPECT_FALSE(Planner().IsCellExposed(10, 10));
  // Cells outside the map are no part of the pattern.
  g_seen[0][0] = true;
  EXPECT_TRUE(Planner().IsPatternExposed(3, 3));
  EXPECT_FALSE(Planner().IsPatternExposed(-3, 2));
}

// A river (columns 7 and 8 of 16 x 8 cells of 16) crossed by a deck between
// y 48 and 80, and forded at its northern end (row 7).
class RoutesOverABridge : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    for (int32_t p : {2, 3}) PlayerManager::players[p].active = 1;
    std::vector<std::string> rows(8, ".......##.......");
    rows[7] = "................";
    map = std::make_unique<pathing_test::PathingMap>(rows, 16.0f, 8);
    WalkableSurfaceManager::Reset();
    ConnectionSetManager::Init();
    DynamicNeighborManager::Init();
    deck = surface_test::MakeSet(surface_test::Strip(96, 64.0f / 3.0f, 48, 80, {0, 2, 2, 0}));
    ASSERT_NE(deck, nullptr);
    ASSERT_EQ(WalkableSurfaceManager::CreateConnectionSets(), 1u);
    std::memset(g_seen, 0, sizeof g_seen);
    AIServices::Get().isCellVisible = [](int32_t player, int32_t c, int32_t r) { return player == 3 && Seen(c, r); };
    AIServices::Get().isPositionInLOS = [](int32_t player, float x, float y) {
      return player == 3 && Seen(int32_t(std::floor(x / 16.0f)), int32_t(std::floor(y / 16.0f)));
    };
    ASSERT_TRUE(ai.Init(2));
  }
  void TearDown() override {
    ai.Reset();
    PathManager::LevelReset();
    ConnectionSetManager::Reset();
    DynamicNeighborManager::Reset();
    WalkableSurfaceManager::Reset();
    map.reset();
    World::TearDown();
  }
  static bool CrossesTheDeck(const Path& p) {
    for (auto* n = p.waypoints.Head(); n; n = n->next)
      if (PathWaypoint::IsSurfaceKind(n->value->kind)) return true;
    return false;
  }
  std::unique_ptr<pathing_test::PathingMap> map;
  WalkableSurfaceSet* deck = nullptr;
  AIPlayer ai;
};

TEST_F(RoutesOverABridge, ASeenDeckIsAvoidedWhenAnotherWayExists) {
  const Z_Vector west = P(24, 56), east = P(232, 56);
  // Unseen, the deck is the way.
  Path* route = ai.routePlanner.PlanRoute(west, east, 0);
  ASSERT_NE(route, nullptr);
  EXPECT_TRUE(CrossesTheDeck(*route));
  PathManager::FreePath(route);
  // Seen, the route goes round by the ford.
  for (int32_t c = 6; c <= 9; ++c)
    for (int32_t r = 3; r <= 4; ++r) g_seen[c][r] = true;
  route = ai.routePlanner.PlanRoute(west, east, 0);
  ASSERT_NE(route, nullptr);
  EXPECT_FALSE(CrossesTheDeck(*route));
  bool ford = false;
  for (const Z_Vector& w : Points(*route)) ford = ford || w.y >= 7 * 16.0f;
  EXPECT_TRUE(ford);
  EXPECT_FLOAT_EQ(route->Last()->position.x, 232.0f);
  PathManager::FreePath(route);
  EXPECT_FALSE(PathFinder::Global()->GetRegionSearch()->Request().HasHooks());
}

uint64_t PlanDigest(AIRoutePlanner& planner, uint32_t plans) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t i = 0; i < plans; ++i) {
    const float x0 = float((i * 37) % 150) + 5.0f, y0 = float((i * 53) % 110) + 5.0f;
    const float x1 = float((i * 71) % 150) + 5.0f, y1 = float((i * 29) % 150) + 5.0f;
    Path* route = i % 7 == 3 ? planner.PlanRouteAway(P(x0, y0), P(x1, y1), P(80, 80), 0)
                             : planner.PlanRoute(P(x0, y0), P(x1, y1), 0);
    if (!route) {
      Fnv1aMix64(h, 0xFFFFFFFFu);
      continue;
    }
    for (const Z_Vector& w : Points(*route)) {
      uint32_t bx, by;
      std::memcpy(&bx, &w.x, 4);
      std::memcpy(&by, &w.y, 4);
      Fnv1aMix64(h, (uint64_t(bx) << 32) | by);
    }
    PathManager::FreePath(route);
  }
  Z_Vector hidden;
  if (planner.FindHiddenPoint(P(20, 20), P(80, 80), 0, hidden)) Fnv1aMix64(h, uint64_t(hidden.x * 1000.0f));
  return h;
}

AIRoutePlanner* g_planner = nullptr;

TEST_F(Routes, ThousandPlansGiveEveryPathBackAndLeaveThePlainSearchAlone) {
  SeeAround(80, 80, 6);
  SeeAround(10, 140, 4);
  Path* before = PathFinder::Global()->CreatePath(P(10, 10), P(150, 20), PathRequest{});
  ASSERT_NE(before, nullptr);
  const std::vector<Z_Vector> plainBefore = Points(*before);
  PathManager::FreePath(before);
  const uint32_t freePaths = PathManager::FreePathCount();
  PlanDigest(Planner(), 1000);
  // Some ends lie in the closed yard: those plans fail.
  EXPECT_EQ(Planner().PlanRoute(P(10, 10), P(134, 134), 0), nullptr);
  EXPECT_EQ(PathManager::FreePathCount(), freePaths);
  EXPECT_FALSE(PathFinder::Global()->request.HasHooks());
  EXPECT_FALSE(PathFinder::Global()->GetGridSearch()->Request().HasHooks());
  // A path finder's call with hooks forgets them as it returns.
  PathRequest hooked;
  hooked.exposureCost = AIRoutePlanner::ExposureCost;
  hooked.regionFilter = [](const WalkableSurfaceSet*, void*) { return true; };
  hooked.user = &Planner();
  Planner().BeginQuery();
  Path* costly = PathFinder::Global()->CreatePath(P(10, 10), P(150, 20), hooked);
  Planner().EndQuery();
  ASSERT_NE(costly, nullptr);
  PathManager::FreePath(costly);
  EXPECT_FALSE(PathFinder::Global()->request.HasHooks());
  EXPECT_FALSE(PathFinder::Global()->GetRegionSearch()->Request().HasHooks());
  EXPECT_FALSE(PathFinder::Global()->GetGridSearch()->Request().HasHooks());
  Path* after = PathFinder::Global()->CreatePath(P(10, 10), P(150, 20), PathRequest{});
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(Points(*after), plainBefore);
  PathManager::FreePath(after);
  // Every machine plans the same routes.
  g_planner = &Planner();
  uint64_t mine = 0, theirs = 0;
  SynchronisedRandoms::Seed(11);
  ASSERT_TRUE(pathing_test::DigestsInTwoProcesses(
      [] {
        SynchronisedRandoms::Seed(11);
        return PlanDigest(*g_planner, 100);
      },
      mine, theirs));
  EXPECT_EQ(mine, theirs);
}

}  // namespace route_planner_test
