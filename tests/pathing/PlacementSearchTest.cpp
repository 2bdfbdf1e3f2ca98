#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "buildings/Building.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Rect.h"
#include "pathing/Passability.h"
#include "pathing/PlacementSearch.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "tests/pathing/PathingTestSupport.h"
#include "units/Unit.h"

using pathing_test::At;
using pathing_test::PathingMap;

namespace {

constexpr uint32_t kAllFlags = 0x3F;

// 8 x 8 open cells of 16 (a 128 x 128 map), with units and buildings in the
// world's indexes and a placement box for every building that has a size.
class Placement : public ::testing::Test {
 protected:
  static constexpr uint32_t kUnits = 4;

  void SetUp() override {
    map_ = std::make_unique<PathingMap>(std::vector<std::string>(8, "........"));
    ASSERT_TRUE(SpatialIndexes::SizeForMap(128.0f, 128.0f));
    ASSERT_TRUE(RegisterHandlePoolArray(object_handle::kUnit, units, kUnits));
    ASSERT_TRUE(RegisterHandlePoolArray(object_handle::kBuilding, buildings, 2));
    PathingWorld::SetBuildingBoxSource([](const Building& b, Z_OrientedBox& out) {
      if (b.footprintHalfExtents.x <= 0.0f) return false;
      out.SetCentreAndExtents(b.position, b.footprintHalfExtents);
      return true;
    });
  }
  void TearDown() override {
    PathingWorld::SetBuildingBoxSource(nullptr);
    PathingWorld::SetSurfaceFinder(nullptr);
    UnregisterHandlePool(object_handle::kUnit);
    UnregisterHandlePool(object_handle::kBuilding);
    SpatialIndexes::FreeAll();
    map_.reset();
  }

  Unit& PlaceUnit(uint32_t slot, const Z_Vector& at, float radius = 0.5f) {
    Unit& u = units[slot];
    u.InitHandle(slot, object_handle::kUnit);
    u.ActivateHandle();
    u.position = at;
    u.radius = radius;
    u.footprintHalfExtents = Z_Vector{radius, radius, 1.0f, 1.0f};
    EXPECT_TRUE(SpatialIndexes::Get(SpatialIndexes::kUnits).Insert(u, slot));
    return u;
  }
  void PlaceMarker(uint32_t slot, UnitMarker& m, SpatialIndexes::Which index, const Z_Vector& at) {
    m.position = at;
    m.footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
    EXPECT_TRUE(SpatialIndexes::Get(index).Insert(m, slot));
  }
  Building& PlaceBuilding(uint32_t slot, const Z_Vector& at, const Z_Vector& half) {
    Building& b = buildings[slot];
    b.InitHandle(slot, object_handle::kBuilding);
    b.ActivateHandle();
    b.position = at;
    b.footprintHalfExtents = half;
    EXPECT_TRUE(SpatialIndexes::Get(SpatialIndexes::kBuildings).Insert(b, slot));
    return b;
  }
  static bool Free(const Z_Vector& p, float radius = 0.5f, uint32_t flags = kAllFlags, bool marker = false,
                   const Unit* mover = nullptr) {
    return PlacementSearch::IsPlacementPositionFree(p, radius, 0, flags, mover, nullptr, marker);
  }

  std::unique_ptr<PathingMap> map_;
  Unit units[kUnits];
  Building buildings[2];
};

TEST_F(Placement, TheRightAndTopBordersAreOutsideTheMap) {
  EXPECT_TRUE(Free(At(127.99f, 64.0f)));
  EXPECT_FALSE(Free(At(128.0f, 64.0f)));
  EXPECT_FALSE(Free(At(64.0f, 128.0f)));
  EXPECT_FALSE(Free(At(-0.01f, 64.0f)));
  EXPECT_TRUE(Passability::IsPointPassable(PathFinder::Global(), 0, At(0.0f, 0.0f)));
  EXPECT_FALSE(Passability::IsPointPassable(PathFinder::Global(), 0, At(128.0f, 8.0f)));
  EXPECT_FALSE(Passability::IsPointPassable(PathFinder::Global(), 0, At(8.0f, 128.0f)));
}

TEST_F(Placement, UnitsBlockWithinTheSumOfRadiiAndAHeightWindowOfOne) {
  struct Case {
    float unitZ, dx;
    bool free;
  } cases[] = {{1.0f, 0.9f, false}, {-1.0f, 0.9f, false}, {1.01f, 0.9f, true}, {0.0f, 1.0f, false},
               {0.0f, 1.01f, true}};
  for (const Case& c : cases) {
    Unit& u = PlaceUnit(0, At(64.0f, 64.0f, c.unitZ));
    EXPECT_EQ(Free(At(64.0f + c.dx, 64.0f)), c.free) << c.unitZ << " " << c.dx;
    SpatialIndexes::Get(SpatialIndexes::kUnits).Remove(u);
  }
  Unit& u = PlaceUnit(0, At(64.0f, 64.0f));
  // The mover itself, the dying and the unflagged index never block.
  EXPECT_TRUE(Free(At(64.5f, 64.0f), 0.5f, kAllFlags, false, &u));
  EXPECT_TRUE(Free(At(64.5f, 64.0f), 0.5f, PlacementFlags::kBuildings));
  u.SetDeadOrDying(true);
  EXPECT_TRUE(Free(At(64.5f, 64.0f)));
  u.SetDeadOrDying(false);
  // With the marker flag a placement-exempt unit is looked through.
  u.placementExempt = 1;
  EXPECT_FALSE(Free(At(64.5f, 64.0f)));
  EXPECT_TRUE(Free(At(64.5f, 64.0f), 0.5f, kAllFlags, true));
  SpatialIndexes::Get(SpatialIndexes::kUnits).Remove(u);
}

TEST_F(Placement, MarkersBlockByTheirFlagsAndTheMarkerSwitch) {
  Unit& u = PlaceUnit(1, At(20.0f, 20.0f));
  PlaceMarker(1, u.destinationReservation, SpatialIndexes::kUnitMarkerA, At(64.0f, 64.0f));
  PlaceMarker(1, u.attackSpotReservation, SpatialIndexes::kUnitMarkerB, At(90.0f, 90.0f, 0.9f));
  const Z_Vector nearFirst = At(64.8f, 64.0f), nearSecond = At(90.5f, 90.0f);
  // First markers count only with the marker switch, and only under their flag.
  EXPECT_TRUE(Free(nearFirst, 0.5f, kAllFlags, false));
  EXPECT_FALSE(Free(nearFirst, 0.5f, kAllFlags, true));
  EXPECT_TRUE(Free(nearFirst, 0.5f, kAllFlags & ~PlacementFlags::kFirstMarkers, true));
  // Second markers measure in three dimensions: 0.5 across and 0.9 up is more than 1.0.
  EXPECT_TRUE(Free(nearSecond, 0.5f, PlacementFlags::kSecondMarkers));
  EXPECT_FALSE(Free(At(90.3f, 90.0f), 0.5f, PlacementFlags::kSecondMarkers));
  // While the work-spot marker is registered, the unit is tested there instead.
  PlaceMarker(1, u.workSpotReservation, SpatialIndexes::kUnitMarkerC, At(40.0f, 40.0f));
  EXPECT_TRUE(Free(At(20.5f, 20.0f), 0.5f, PlacementFlags::kUnits));
  // Each marker blocks under its own flag, alone or among the others, and
  // never without it (the unit itself stands at its work spot).
  struct MarkerCase {
    Z_Vector spot;
    uint32_t flag;
  } markers[] = {{nearFirst, PlacementFlags::kFirstMarkers},
                 {At(90.3f, 90.0f), PlacementFlags::kSecondMarkers},
                 {At(40.5f, 40.0f), PlacementFlags::kThirdMarkers}};
  for (const MarkerCase& m : markers) {
    EXPECT_FALSE(Free(m.spot, 0.5f, m.flag, true)) << m.flag;
    EXPECT_FALSE(Free(m.spot, 0.5f, kAllFlags, true)) << m.flag;
    EXPECT_TRUE(Free(m.spot, 0.5f, kAllFlags & ~m.flag & ~PlacementFlags::kUnits, true)) << m.flag;
  }
  SpatialIndexes::Get(SpatialIndexes::kUnitMarkerC).Remove(u.workSpotReservation);
  EXPECT_FALSE(Free(At(20.5f, 20.0f), 0.5f, PlacementFlags::kUnits));
  SpatialIndexes::Get(SpatialIndexes::kUnitMarkerA).Remove(u.destinationReservation);
  SpatialIndexes::Get(SpatialIndexes::kUnitMarkerB).Remove(u.attackSpotReservation);
  SpatialIndexes::Get(SpatialIndexes::kUnits).Remove(u);
}

TEST_F(Placement, BuildingsBlockInsideTheirBoxWithinAFiveUnitHeightWindow) {
  Building& b = PlaceBuilding(0, At(64.0f, 64.0f), Z_Vector{8.0f, 8.0f, 2.0f, 1.0f});
  EXPECT_FALSE(Free(At(70.0f, 64.0f)));
  EXPECT_FALSE(Free(At(72.4f, 64.0f)));  // the box edge within the radius
  EXPECT_TRUE(Free(At(72.6f, 64.0f)));
  b.position.z = 5.0f;
  SpatialIndexes::Get(SpatialIndexes::kBuildings).Update(b);
  EXPECT_EQ(Passability::GetBuildingAtPoint(At(70.0f, 64.0f)), &b);
  EXPECT_EQ(Passability::GetBuildingAtPoint(At(80.0f, 64.0f)), nullptr);
  EXPECT_FALSE(Passability::IsPointClearOfObjects(At(70.0f, 64.0f), 0));
  b.position.z = 5.01f;
  SpatialIndexes::Get(SpatialIndexes::kBuildings).Update(b);
  EXPECT_TRUE(Free(At(70.0f, 64.0f)));
  // A building without a placement box blocks nothing.
  b.position.z = 0.0f;
  b.footprintHalfExtents.x = 0.0f;
  SpatialIndexes::Get(SpatialIndexes::kBuildings).Update(b);
  EXPECT_TRUE(Free(At(64.0f, 64.0f)));
  SpatialIndexes::Get(SpatialIndexes::kBuildings).Remove(b);
}

// Where boxes overlap, the building named is the first the index hands out
// whose box holds the point (a walk in the index's order), however the two
// were placed; one beyond the height window is passed over.
TEST_F(Placement, TheBuildingAtAPointIsTheFirstHoldingItInTheIndexOrder) {
  struct Case {
    Z_Vector first, second;
    float firstHalf, secondHalf;
    Z_Vector point;
  } cases[] = {
      {At(64.0f, 64.0f), At(66.0f, 66.0f), 8.0f, 3.0f, At(65.0f, 65.0f)},
      {At(66.0f, 66.0f), At(64.0f, 64.0f), 3.0f, 8.0f, At(65.0f, 65.0f)},
      {At(60.0f, 64.0f), At(70.0f, 64.0f), 6.0f, 6.0f, At(65.0f, 64.0f)},
      {At(70.0f, 64.0f), At(60.0f, 64.0f), 6.0f, 6.0f, At(65.0f, 64.0f)},
      // One of them too high above the point, either way round.
      {At(64.0f, 64.0f, 6.0f), At(66.0f, 66.0f), 8.0f, 3.0f, At(65.0f, 65.0f)},
      {At(66.0f, 66.0f, 6.0f), At(64.0f, 64.0f), 3.0f, 8.0f, At(65.0f, 65.0f)},
      {At(64.0f, 64.0f), At(66.0f, 66.0f, 6.0f), 8.0f, 3.0f, At(65.0f, 65.0f)},
      {At(66.0f, 66.0f), At(64.0f, 64.0f, 6.0f), 3.0f, 8.0f, At(65.0f, 65.0f)},
  };
  ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kBuildings);
  int passedOver = 0;
  for (const Case& c : cases) {
    Building& a = PlaceBuilding(0, c.first, Z_Vector{c.firstHalf, c.firstHalf, 2.0f, 1.0f});
    Building& b = PlaceBuilding(1, c.second, Z_Vector{c.secondHalf, c.secondHalf, 2.0f, 1.0f});
    // The index's own order over the point, and which of them hold it.
    struct Walk {
      Building* buildings;
      Z_Vector point;
      Building* found = nullptr;
      int passedOver = 0;
    } walk{buildings, c.point};
    index.ForEachInRect(
        [](uint32_t value, void* user) {
          Walk& w = *static_cast<Walk*>(user);
          Building& x = w.buildings[value];
          const Z_Vector& h = x.footprintHalfExtents;
          const bool holds = std::fabs(w.point.x - x.position.x) <= h.x &&
                             std::fabs(w.point.y - x.position.y) <= h.y && std::fabs(x.position.z) <= 5.0f;
          if (holds) w.found = &x;
          else ++w.passedOver;
          return !holds;
        },
        &walk, Z_Rect(c.point.x, c.point.y, c.point.x, c.point.y), true);
    ASSERT_NE(walk.found, nullptr);
    EXPECT_EQ(Passability::GetBuildingAtPoint(c.point), walk.found) << c.point.x << " " << c.point.y;
    passedOver += walk.passedOver;
    index.Remove(a);
    index.Remove(b);
  }
  EXPECT_GT(passedOver, 0);  // the walk went past a building at least once
}

TEST_F(Placement, AWalkableSurfaceCountsWithinOneUnitAboveIt) {
  // A deck at height 10 over the whole map; the ground cell under the test point is closed.
  PathingWorld::SetSurfaceFinder([](const Z_Vector&, float, int32_t, WalkableSurfaceHit& out) {
    out.height = 10.0f;
    out.surfaceId = 7;
    return true;
  });
  map_->SetPassable(4, 4, false);
  const PathFinder* finder = PathFinder::Global();
  EXPECT_TRUE(Passability::IsPointPassable(finder, 0, At(72.0f, 72.0f, 11.0f)));
  EXPECT_FALSE(Passability::IsPointPassable(finder, 0, At(72.0f, 72.0f, 11.01f)));
  EXPECT_TRUE(Free(At(72.0f, 72.0f, 11.0f)));
  EXPECT_FALSE(Free(At(72.0f, 72.0f, 11.01f)));
  EXPECT_EQ(Passability::GetSurfaceKindAt(At(72.0f, 72.0f, 6.0f), 0), 3);
  EXPECT_EQ(Passability::GetSurfaceKindAt(At(72.0f, 72.0f, 5.0f), 0), 4);  // equally near: the ground
  EXPECT_EQ(Passability::GetWalkableHeightAt(At(72.0f, 72.0f, 6.0f), 0), 10.0f);
}

// ---- free-position searches ----

int g_candidates;
Z_Vector g_lastCandidate;
bool RefuseAll(const Z_Vector& c) {
  ++g_candidates;
  g_lastCandidate = c;
  return false;
}

TEST_F(Placement, TheFirstCircleIsFourTimesDenserThanTheLaterOnes) {
  EXPECT_EQ(PlacementSearch::CircleCandidates(16.0f, 2.0f, true), 101);
  EXPECT_EQ(PlacementSearch::CircleCandidates(16.0f, 2.0f, false), 25);
  EXPECT_EQ(PlacementSearch::CircleCandidates(0.0f, 2.0f, true), 0);
  Z_Vector out;
  g_candidates = 0;
  EXPECT_FALSE(PlacementSearch::FindFreePositionInCircles(At(64, 64), 2.0f, out, 16.0f, 16.0f, false, 0, nullptr,
                                                          nullptr, 0, false, false, RefuseAll, false));
  EXPECT_EQ(g_candidates, 101);
  g_candidates = 0;
  EXPECT_FALSE(PlacementSearch::FindFreePositionInCircles(At(64, 64), 2.0f, out, 16.0f, 18.0f, false, 0, nullptr,
                                                          nullptr, 0, false, false, RefuseAll, false));
  EXPECT_EQ(g_candidates, 101 + PlacementSearch::CircleCandidates(18.0f, 2.0f, false));
  // A failed search leaves its last candidate in the out point.
  EXPECT_EQ(out.x, g_lastCandidate.x);
  EXPECT_EQ(out.y, g_lastCandidate.y);
  // Inwards from the maximum: the first circle is the outer one.
  g_candidates = 0;
  EXPECT_FALSE(PlacementSearch::FindFreePositionInCircles(At(64, 64), 2.0f, out, 16.0f, 18.0f, true, 0, nullptr,
                                                          nullptr, 0, false, false, RefuseAll, false));
  EXPECT_EQ(g_candidates, PlacementSearch::CircleCandidates(18.0f, 2.0f, true) +
                              PlacementSearch::CircleCandidates(16.0f, 2.0f, false));
}

TEST_F(Placement, DegenerateSearchesEndAtOnce) {
  Z_Vector out;
  for (float radius : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
    g_candidates = 0;
    EXPECT_FALSE(PlacementSearch::FindFreePositionNear(At(64, 64), radius, out, 32.0f, 0, nullptr, 0, false, false,
                                                       RefuseAll, false));
    EXPECT_EQ(g_candidates, 0) << radius;
  }
  // A minimum above the maximum tries the first candidate only.
  g_candidates = 0;
  EXPECT_FALSE(PlacementSearch::FindFreePositionInCircles(At(64, 64), 2.0f, out, 20.0f, 10.0f, false, 0, nullptr,
                                                          nullptr, 0, false, false, RefuseAll, false));
  EXPECT_EQ(g_candidates, 1);
  EXPECT_FLOAT_EQ(out.x, 84.0f);
  EXPECT_FLOAT_EQ(out.y, 64.0f);
  // A radius too small to move from one circle to the next, and counts past any integer.
  g_candidates = 0;
  EXPECT_FALSE(PlacementSearch::FindFreePositionInCircles(At(64, 64), 1.0e-6f, out, 64.0f, 1.0e30f, false, 0,
                                                          nullptr, nullptr, 0, false, false, RefuseAll, false));
  EXPECT_GT(g_candidates, 0);
  EXPECT_EQ(PlacementSearch::CircleCandidates(1.0e30f, 1.0e-30f, true), 1048576);
}

TEST_F(Placement, TheSearchStartsTowardsTheMoverAndAlternatesAboutIt) {
  Unit& mover = PlaceUnit(2, At(64.0f, 100.0f));
  Z_Vector out;
  // Nothing in the way: the first candidate, on the mover's side.
  ASSERT_TRUE(PlacementSearch::FindFreePositionInAnnulus(At(64, 64), 2.0f, out, 8.0f, 16.0f, 0, &mover, kAllFlags,
                                                         false, false));
  EXPECT_NEAR(out.x, 64.0f, 0.01f);
  EXPECT_NEAR(out.y, 72.0f, 0.01f);
  EXPECT_EQ(PlacementSearch::Result().point.y, out.y);
  // A unit on that spot: the next candidate turns counter-clockwise.
  PlaceUnit(3, At(64.0f, 72.0f), 1.0f);
  ASSERT_TRUE(PlacementSearch::FindFreePositionInAnnulus(At(64, 64), 2.0f, out, 8.0f, 16.0f, 0, &mover, kAllFlags,
                                                         false, false));
  EXPECT_LT(out.x, 64.0f);
  EXPECT_GT(out.y, 64.0f);
  // The check-distance switch and a second point narrow the candidates down.
  ASSERT_TRUE(PlacementSearch::FindFreePositionInAnnulusNear(At(64, 64), 2.0f, out, 8.0f, 16.0f, 0, &mover,
                                                             kAllFlags, true, false, At(80.0f, 64.0f), 6.0f));
  EXPECT_LE((out.x - 80.0f) * (out.x - 80.0f) + (out.y - 64.0f) * (out.y - 64.0f), 36.001f);
  SpatialIndexes::Get(SpatialIndexes::kUnits).Remove(units[3]);
  SpatialIndexes::Get(SpatialIndexes::kUnits).Remove(mover);
}

TEST(PlacementIsland, WithReachabilityAFreeSpotTheMoverCannotReachIsRefused) {
  // A wall at column 4 cuts the map in two.
  PathingMap map(std::vector<std::string>(8, "....#..."));
  Unit mover;
  mover.InitHandle(0, object_handle::kUnit);
  mover.position = At(24.0f, 64.0f);
  Z_Vector out;
  // Around a centre on the far side every nearby spot is free but out of reach.
  EXPECT_FALSE(PlacementSearch::FindFreePositionNear(At(104.0f, 64.0f), 4.0f, out, 24.0f, 0, &mover, 0, false,
                                                     false, nullptr, true));
  ASSERT_TRUE(PlacementSearch::FindFreePositionNear(At(104.0f, 64.0f), 4.0f, out, 24.0f, 0, &mover, 0, false, false,
                                                    nullptr, false));
  EXPECT_GT(out.x, 80.0f);
}

TEST(BorderClamps, MovesStopJustBeforeTheFirstImpassableCell) {
  PathingMap map(std::vector<std::string>(8, "....#..."));
  Z_Vector out;
  ASSERT_TRUE(Passability::SlideToPassableBorder(At(40, 40), At(80, 56), out));
  EXPECT_FLOAT_EQ(out.x, 63.995f);
  EXPECT_FLOAT_EQ(out.y, 56.0f);
  ASSERT_TRUE(Passability::ClipToPassableBorder(At(40, 40), At(80, 56), out));
  EXPECT_FLOAT_EQ(out.x, 63.995f);
  EXPECT_FLOAT_EQ(out.y, 49.6f);
  // Nothing impassable on the way, or nothing passable: no clamp.
  EXPECT_FALSE(Passability::SlideToPassableBorder(At(8, 8), At(56, 100), out));
  EXPECT_FALSE(Passability::SlideToPassableBorder(At(70, 8), At(72, 100), out));
}

TEST(BorderClamps, AClampLandingOnImpassableGroundClampsAgainFromTheStart) {
  // The slide keeps the end's row, closed at the border: a second round stops
  // below that row.
  PathingMap map({"....#...", "....#...", "...##...", "....#...", "....#...", "....#...", "....#...",
                  "....#..."});
  Z_Vector out;
  ASSERT_TRUE(Passability::SlideToPassableBorder(At(40, 8), At(80, 40), out));
  EXPECT_FLOAT_EQ(out.x, 63.995f);
  EXPECT_FLOAT_EQ(out.y, 31.995f);
}

}  // namespace
