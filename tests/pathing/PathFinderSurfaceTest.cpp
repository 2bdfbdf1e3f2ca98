// The path finder's moves onto, across and off walkable surfaces, and the
// reachability and connectivity that surfaces add.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pathing/CombinedPathSearch.h"
#include "pathing/ConnectionRecord.h"
#include "pathing/ConnectionSet.h"
#include "pathing/ConnectionSetManager.h"
#include "pathing/DynamicConnectivity.h"
#include "pathing/DynamicNeighborManager.h"
#include "pathing/Path.h"
#include "pathing/PathFinder.h"
#include "pathing/PathManager.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "render/SurfaceTriangle.h"
#include "tests/pathing/PathingTestSupport.h"
#include "tests/pathing/SurfaceTestSupport.h"

namespace {

using pathing_test::At;
using pathing_test::PathingMap;
using surface_test::MakeSet;
using surface_test::Strip;

// 16 x 8 cells of 16 units; columns 7 and 8 are a river, so the banks are
// two regions in two metaregions (blocks of 8 cells).
const std::vector<std::string> kRiver(8, ".......##.......");
const std::vector<std::string> kOpen(8, "................");

// A deck from x0 to x0 + 3 step between y 48 and 80: ramps up to 2.0 and
// down again, so only its two end edges lie on the ground.
kit::SurfaceMeshDesc Deck(float x0, float step) { return Strip(x0, step, 48, 80, {0, 2, 2, 0}); }

class SurfaceMoves : public ::testing::Test {
 protected:
  explicit SurfaceMoves(const std::vector<std::string>& rows = kRiver) : map_(rows, 16.0f, 8) {
    WalkableSurfaceManager::Reset();
    ConnectionSetManager::Init();
    DynamicNeighborManager::Init();
  }
  ~SurfaceMoves() override {
    PathManager::LevelReset();
    ConnectionSetManager::Reset();
    DynamicNeighborManager::Reset();
    WalkableSurfaceManager::Reset();
  }
  // The deck's connection set, made as a battle load makes it.
  ConnectionSet* Connect(WalkableSurfaceSet* deck) {
    EXPECT_EQ(WalkableSurfaceManager::CreateConnectionSets(), 1u);
    return ConnectionSetManager::FindNodeByKey(deck->connectionSetId);
  }
  // A point on the deck at its surface height.
  static Z_Vector OnDeck(const WalkableSurfaceSet& deck, float x, float y) {
    float z = 0;
    EXPECT_TRUE(deck.SurfaceHeightAt(x, y, 9, z));
    return At(x, y, z);
  }
  // A request of a mover standing on the deck at a point.
  static PathRequest StandingOn(const WalkableSurfaceSet& deck, const Z_Vector& at) {
    PathRequest r;
    const SurfaceTriangle* t = deck.FindTriangleAt(at, 9, false);
    EXPECT_NE(t, nullptr);
    r.onWalkableSurface = 1;
    r.surfaceObject = &deck;
    r.surfaceId = t ? t->index : 0;
    return r;
  }
  static std::vector<int32_t> Kinds(const Path& p) {
    std::vector<int32_t> k;
    for (auto* n = p.waypoints.Head(); n; n = n->next) k.push_back(n->value->kind);
    return k;
  }
  PathFinder& finder_ = *PathFinder::Global();
  PathingMap map_;
};

// The river's banks are joined only by the deck, for the classes whose
// route table crosses it.
TEST_F(SurfaceMoves, ABridgeJoinsTheBanksForAClassOnlyWhenItsPiecesAre) {
  WalkableSurfaceSet* deck = MakeSet(Deck(96, 64.0f / 3.0f), {9, 3});  // class 1: no triangle takes mask 3
  ConnectionSet* set = Connect(deck);
  ASSERT_NE(set, nullptr);
  // Pieces 0 and 1 joined both ways, in layer 0 only.
  EXPECT_EQ(DynamicConnectivity::UsedCount(), 2u);
  const Z_Vector west = At(24, 56), east = At(232, 56);
  PathRequest classes[2];
  classes[1].movementClass = 1;
  EXPECT_TRUE(finder_.IsReachable(west, east, classes[0]));
  EXPECT_FALSE(finder_.IsReachable(west, east, classes[1]));
  EXPECT_EQ(finder_.CreatePath(west, east, classes[1]), nullptr);

  // Across: onto the deck (8), over it (9), off it (10), on to the goal.
  Path* p = finder_.CreatePath(west, east, classes[0]);
  ASSERT_NE(p, nullptr);
  const std::vector<int32_t> kinds = Kinds(*p);
  ASSERT_GE(kinds.size(), 3u);
  size_t entry = 0;
  while (entry < kinds.size() && kinds[entry] != PathWaypoint::kSurfaceEntry) ++entry;
  ASSERT_LT(entry, kinds.size());
  size_t exit = entry + 1;
  while (exit < kinds.size() && kinds[exit] == PathWaypoint::kOnSurface) ++exit;
  ASSERT_LT(exit, kinds.size());
  EXPECT_EQ(kinds[exit], PathWaypoint::kSurfaceExit);
  EXPECT_EQ(p->GetWaypoint(uint32_t(entry))->surfaceId, int32_t(deck->id));
  EXPECT_EQ(p->Last()->position.x, 232.0f);
  PathManager::FreePath(p);

  // Switched off, the deck joins nothing; switched on again, it does.
  set->SetEnabled(false);
  EXPECT_EQ(DynamicConnectivity::UsedCount(), 0u);
  EXPECT_FALSE(finder_.IsReachable(west, east, classes[0]));
  EXPECT_EQ(finder_.CreatePath(west, east, classes[0]), nullptr);
  set->SetEnabled(true);
  EXPECT_TRUE(finder_.IsReachable(west, east, classes[0]));
}

TEST_F(SurfaceMoves, FromTheDeckToTheGroundBeyondRunsOverTheSurfaceThenOff) {
  WalkableSurfaceSet* deck = MakeSet(Deck(96, 64.0f / 3.0f));
  ASSERT_NE(Connect(deck), nullptr);
  const Z_Vector start = OnDeck(*deck, 120, 64);
  const PathRequest onDeck = StandingOn(*deck, start);
  Path* p = finder_.CreatePath(start, At(232, 56), onDeck, true);
  ASSERT_NE(p, nullptr);
  const std::vector<int32_t> kinds = Kinds(*p);
  size_t i = 0;
  while (i < kinds.size() && kinds[i] == PathWaypoint::kOnSurface) ++i;
  ASSERT_LT(i, kinds.size());
  EXPECT_EQ(kinds[i], PathWaypoint::kSurfaceExit);
  EXPECT_NEAR(p->GetWaypoint(uint32_t(i))->position.x, 160.0f, 0.01f);
  for (++i; i < kinds.size(); ++i) EXPECT_TRUE(PathWaypoint::IsGroundKind(kinds[i])) << i;
  EXPECT_EQ(p->Last()->position.x, 232.0f);
  PathManager::FreePath(p);
  // Reachability off the deck: the far bank yes; the near one too, over the deck.
  EXPECT_TRUE(finder_.IsReachable(start, At(232, 56), onDeck));
  EXPECT_TRUE(finder_.IsReachable(start, At(24, 56), onDeck));
  // And onto it from either bank.
  EXPECT_TRUE(finder_.IsReachable(At(24, 56), start, PathRequest{}));
}

// A surface leg re-planned from a point on the deck goes to the surface
// searcher; a leg on the deck is walked by its triangles.
TEST_F(SurfaceMoves, SurfaceLegsAreReplannedAndWalkedOnTheDeck) {
  WalkableSurfaceSet* deck = MakeSet(Deck(96, 64.0f / 3.0f));
  ASSERT_NE(Connect(deck), nullptr);
  const Z_Vector from = OnDeck(*deck, 100, 52), to = OnDeck(*deck, 156, 76);
  EXPECT_TRUE(finder_.IsLegWalkable(PathFinder::kSurfaceLeg, from, to));
  EXPECT_FALSE(finder_.IsLegWalkable(PathFinder::kSurfaceLeg, At(24, 56), to));  // no surface under the start
  Path* p = PathManager::AllocatePath();
  PathWaypoint* w = PathManager::AllocateWaypoint();
  w->SetKind(PathWaypoint::kOnSurface);
  w->position = to;
  p->PushBack(w);
  EXPECT_TRUE(finder_.ReplanTail(from, *p));
  EXPECT_EQ(p->Last()->position.x, to.x);
  for (auto* n = p->waypoints.Head(); n; n = n->next) EXPECT_TRUE(PathWaypoint::IsSurfaceKind(n->value->kind));
  PathManager::FreePath(p);
}

class OpenSurfaceMoves : public SurfaceMoves {
 protected:
  OpenSurfaceMoves() : SurfaceMoves(kOpen) {}
};

// Off a deck on open ground: the piece whose midpoint lies nearer the goal
// is tried first; at equal distances the earlier piece.
TEST_F(OpenSurfaceMoves, PiecesAreTriedNearestTheGoalFirst) {
  WalkableSurfaceSet* deck = MakeSet(Deck(96, 64.0f / 3.0f));
  ASSERT_NE(Connect(deck), nullptr);
  const Z_Vector start = OnDeck(*deck, 128, 64);
  const SurfaceTriangle& triangle = *deck->FindTriangleAt(start, 9, false);
  finder_.SetRequest(StandingOn(*deck, start));
  struct Case {
    Z_Vector goal;
    float exitX;
  };
  for (const Case& c : {Case{At(232, 56), 160.0f}, Case{At(24, 56), 96.0f}, Case{At(128, 120), 96.0f}}) {
    Path* p = finder_.SurfaceToGround(start, c.goal, triangle);
    ASSERT_NE(p, nullptr) << c.goal.x;
    const PathWaypoint* exit = nullptr;
    for (auto* n = p->waypoints.Head(); n; n = n->next)
      if (n->value->kind == PathWaypoint::kSurfaceExit) exit = n->value;
    ASSERT_NE(exit, nullptr) << c.goal.x;
    EXPECT_NEAR(exit->position.x, c.exitX, 0.01f) << c.goal.x;
    EXPECT_EQ(exit->surfaceId, int32_t(deck->id));
    PathManager::FreePath(p);
  }
}

TEST_F(OpenSurfaceMoves, AnExitAtTheGoalAnswersTheSurfaceLegAlone) {
  WalkableSurfaceSet* deck = MakeSet(Deck(96, 64.0f / 3.0f));
  ASSERT_NE(Connect(deck), nullptr);
  const Z_Vector start = OnDeck(*deck, 128, 64);
  const SurfaceTriangle& triangle = *deck->FindTriangleAt(start, 9, false);
  finder_.SetRequest(StandingOn(*deck, start));
  // The line from the start to the goal crosses the piece at the goal itself;
  // and a goal at the piece's midpoint gives a ground chain of one node.
  for (const Z_Vector& goal : {At(160, 70), At(160, 64)}) {
    Path* p = finder_.SurfaceToGround(start, goal, triangle);
    ASSERT_NE(p, nullptr) << goal.y;
    EXPECT_EQ(p->Last()->kind, PathWaypoint::kSurfaceExit) << goal.y;
    EXPECT_NEAR(p->Last()->position.x, 160.0f, 1e-4f);
    EXPECT_NEAR(p->Last()->position.y, goal.y, 1e-4f);
    for (auto* n = p->waypoints.Head(); n; n = n->next) EXPECT_TRUE(PathWaypoint::IsSurfaceKind(n->value->kind));
    PathManager::FreePath(p);
  }
  EXPECT_EQ(PathManager::UsedPathCount(), 0u);
}

// One set in two parts with no way between them on the set: a ramp from the
// ground at x 16 up to x 64, and a platform 6 high from x 128 to 160 whose
// only piece the map gives on the ground below it, too far under it for the
// platform to be found there. From the ramp to the platform the move leaves
// by the ramp's piece, walks under the platform and enters at that piece,
// naming the set it stays on.
TEST_F(OpenSurfaceMoves, AnEntryAtAPieceFarBelowItsSurfaceNamesTheSetOfTheMove) {
  kit::SurfaceMeshDesc mesh = Strip(16, 16, 48, 80, {0, 2, 2, 2});
  const kit::SurfaceMeshDesc platform = Strip(128, 16, 48, 80, {6, 6, 6});
  const uint32_t base = uint32_t(mesh.positions.size() / 3);
  for (uint32_t c : platform.corners) mesh.corners.push_back(base + c);
  mesh.positions.insert(mesh.positions.end(), platform.positions.begin(), platform.positions.end());
  mesh.masks.insert(mesh.masks.end(), platform.masks.begin(), platform.masks.end());
  WalkableSurfaceSet* deck = MakeSet(mesh);
  ASSERT_NE(deck, nullptr);
  deck->SetPieces({{At(144, 56), At(144, 72), surface_test::kWalk}, {At(16, 48), At(16, 80), surface_test::kWalk}});
  ASSERT_NE(Connect(deck), nullptr);
  const Z_Vector start = OnDeck(*deck, 48, 64);
  const Z_Vector goal = OnDeck(*deck, 156, 64);
  SurfaceTriangle* found = nullptr;
  ASSERT_EQ(WalkableSurfaceManager::FindWalkableObjectAt(At(144, 64), 2.0f, found, 0), nullptr);
  finder_.SetRequest(StandingOn(*deck, start));
  CombinedPathSearch::Instance()->SetSurface(deck);
  ASSERT_EQ(CombinedPathSearch::Instance()->FindPath(start, goal, PathRequest{}), nullptr);
  Path* p = finder_.SurfaceViaPieces(start, goal, *deck->FindTriangleAt(start, 9, false),
                                     *deck->FindTriangleAt(goal, 9, false));
  ASSERT_NE(p, nullptr);
  const PathWaypoint* entry = nullptr;
  for (auto* n = p->waypoints.Head(); n && !entry; n = n->next)
    if (n->value->kind == PathWaypoint::kSurfaceEntry) entry = n->value;
  ASSERT_NE(entry, nullptr);
  EXPECT_NEAR(entry->position.x, 144.0f, 0.01f);
  EXPECT_NEAR(entry->position.z, 0.0f, 0.01f);
  EXPECT_EQ(entry->surfaceId, int32_t(deck->id));
  EXPECT_EQ(p->Last()->position.x, goal.x);
  PathManager::FreePath(p);
  EXPECT_EQ(PathManager::UsedPathCount(), 0u);
}

// A start at a piece's midpoint needs no ground leg: the way onto the deck
// opens with its entry.
TEST_F(OpenSurfaceMoves, AStartAtAPieceEntersTheDeckWithoutAGroundLeg) {
  WalkableSurfaceSet* deck = MakeSet(Deck(96, 64.0f / 3.0f));  // pieces at x 96 and 160
  ASSERT_NE(Connect(deck), nullptr);
  const Z_Vector goal = OnDeck(*deck, 128, 64);
  const SurfaceTriangle& triangle = *deck->FindTriangleAt(goal, 9, false);
  finder_.SetRequest(PathRequest{});
  Path* p = finder_.GroundToSurface(At(96, 64), goal, triangle, -1, -1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->First()->kind, PathWaypoint::kSurfaceEntry);
  EXPECT_EQ(p->First()->surfaceId, int32_t(deck->id));
  EXPECT_EQ(p->Last()->position.x, goal.x);
  PathManager::FreePath(p);
  EXPECT_EQ(PathManager::UsedPathCount(), 0u);
}

// Onto a long deck from its near end's bank: its far piece is nearer the
// start, but reaching it means crossing the deck itself, so the near piece
// serves.
TEST_F(SurfaceMoves, AGroundChainThroughTheGoalsOwnSetIsRefused) {
  WalkableSurfaceSet* deck = MakeSet(Deck(16, 48));  // pieces at x 16 and 160
  ASSERT_NE(Connect(deck), nullptr);
  const Z_Vector goal = OnDeck(*deck, 140, 64);
  Path* p = finder_.CreatePath(At(104, 56), goal, PathRequest{});
  ASSERT_NE(p, nullptr);
  const PathWaypoint* entry = nullptr;
  for (auto* n = p->waypoints.Head(); n && !entry; n = n->next)
    if (n->value->kind == PathWaypoint::kSurfaceEntry) entry = n->value;
  ASSERT_NE(entry, nullptr);
  EXPECT_NEAR(entry->position.x, 16.0f, 0.01f);
  EXPECT_EQ(entry->surfaceId, int32_t(deck->id));
  EXPECT_EQ(p->Last()->position.x, goal.x);
  PathManager::FreePath(p);
}

// From a bridge to a deck on the far bank: leaving by the near bank would
// need the bridge again to cross the river, so the way off the start surface
// is its far end, and the start surface is never entered on the way. (The
// ground search leaves the start set out, and a way that begins by stepping
// back onto the start surface is refused: each alone keeps this.)
TEST_F(SurfaceMoves, AWayFromOneSurfaceToAnotherNeverReentersTheStartSurface) {
  WalkableSurfaceSet* bridge = MakeSet(Deck(96, 64.0f / 3.0f));          // x 96..160, over the river
  WalkableSurfaceSet* deck = MakeSet(Strip(192, 16, 48, 80, {0, 2, 2, 0}));  // x 192..240, east bank
  ASSERT_EQ(WalkableSurfaceManager::CreateConnectionSets(), 2u);
  const Z_Vector start = OnDeck(*bridge, 100, 64), goal = OnDeck(*deck, 216, 64);
  Path* p = finder_.CreatePath(start, goal, StandingOn(*bridge, start), true);
  ASSERT_NE(p, nullptr);
  std::vector<int32_t> steps;
  for (auto* n = p->waypoints.Head(); n; n = n->next) {
    const PathWaypoint& w = *n->value;
    if (w.kind == PathWaypoint::kSurfaceEntry) {
      EXPECT_EQ(w.surfaceId, int32_t(deck->id));
    }
    if (w.kind == PathWaypoint::kSurfaceExit) {
      EXPECT_EQ(w.surfaceId, int32_t(bridge->id));
      EXPECT_NEAR(w.position.x, 160.0f, 0.01f);
    }
    if (w.kind == PathWaypoint::kSurfaceEntry || w.kind == PathWaypoint::kSurfaceExit) steps.push_back(w.kind);
  }
  EXPECT_EQ(steps, (std::vector<int32_t>{PathWaypoint::kSurfaceExit, PathWaypoint::kSurfaceEntry}));
  EXPECT_EQ(p->Last()->position.x, goal.x);
  PathManager::FreePath(p);
}

// Two decks over open ground: from one to the other over the ground between.
TEST_F(OpenSurfaceMoves, FromOneDeckToAnotherOverTheGround) {
  WalkableSurfaceSet* a = MakeSet(Strip(16, 16, 48, 80, {0, 2, 2, 0}));   // x 16..64
  WalkableSurfaceSet* b = MakeSet(Strip(160, 16, 48, 80, {0, 2, 2, 0}));  // x 160..208
  ASSERT_EQ(WalkableSurfaceManager::CreateConnectionSets(), 2u);
  const Z_Vector start = OnDeck(*a, 40, 64), goal = OnDeck(*b, 184, 64);
  Path* p = finder_.CreatePath(start, goal, StandingOn(*a, start), true);
  ASSERT_NE(p, nullptr);
  const std::vector<int32_t> kinds = Kinds(*p);
  std::vector<int32_t> surfaceSteps;
  for (int32_t k : kinds)
    if (k == PathWaypoint::kSurfaceEntry || k == PathWaypoint::kSurfaceExit) surfaceSteps.push_back(k);
  EXPECT_EQ(surfaceSteps, (std::vector<int32_t>{PathWaypoint::kSurfaceExit, PathWaypoint::kSurfaceEntry}));
  EXPECT_EQ(p->Last()->position.x, goal.x);
  PathManager::FreePath(p);
  EXPECT_TRUE(finder_.IsReachable(start, goal, StandingOn(*a, start)));
}

}  // namespace
