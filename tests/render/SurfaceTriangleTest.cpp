/*
 * Checks the geometry of a single surface triangle: edge links, prepared plane and edge data, and
 * segment and sphere tests. Triangles hold only corner numbers, so a small fixture lends them
 * positions through a grid that has no triangles of its own. Prepare works in the positions' own
 * space, while the segment and sphere tests also take a translation and rotation that place the
 * triangle in the world. HitBySegment overwrites the stored plane, but TouchesSphere does not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Quaternion.h"
#include "render/MeshTriangleGrid.h"
#include "render/SurfaceTriangle.h"

namespace {

// A grid that only lends its positions to the triangles under test.
struct PositionsFixture {
  std::vector<Z_Vector> points;
  MeshTriangleGrid grid;
  explicit PositionsFixture(std::vector<Z_Vector> p) : points(std::move(p)) {
    // Must read points, not p, whose contents have been moved out. The grid is handed a pointer
    // into points, so the vector should not be resized afterwards.
    grid.SetTriangles(nullptr, 0, points.data(), uint32_t(points.size()));
  }
};

void SetCorners(SurfaceTriangle& t, uint32_t a, uint32_t b, uint32_t c) {
  t.vertices[0] = a;
  t.vertices[1] = b;
  t.vertices[2] = c;
}

TEST(SurfaceTriangle, StartsUnlinkedWithUnitPointsAndNoIndex) {
  SurfaceTriangle t;
  EXPECT_EQ(t.GetIndex(), -1);
  EXPECT_EQ(t.flags, 0u);
  for (int e = 0; e < 3; ++e) {
    EXPECT_EQ(t.neighbours[e], nullptr);
    EXPECT_EQ(t.midpoints[e].w, 1.0f);
    EXPECT_EQ(t.edges[e].start.w, 1.0f);
  }
  EXPECT_EQ(t.centre.x, 0.0f);
  EXPECT_EQ(t.centre.w, 1.0f);
  EXPECT_EQ(t.plane.d, 0.0f);
}

TEST(SurfaceTriangle, SharesEdgeLinksTheMatchingEdgeInEitherDirection) {
  struct Case {
    uint32_t a, b;   // the other triangle's corners at the two positions given
    int linkedEdge;  // -1: no shared edge
  };
  // Sharing one corner is not enough: 10-13 has corner 10 in common and still must not link.
  const Case cases[] = {
      {10, 11, 0}, {11, 10, 0},  // edge v0-v1, both directions
      {11, 12, 1}, {12, 11, 1},  // edge v1-v2
      {12, 10, 2}, {10, 12, 2},  // edge v2-v0
      {10, 13, -1}, {13, 14, -1},
  };
  for (const Case& c : cases) {
    SurfaceTriangle self, other, earlier;
    SetCorners(self, 10, 11, 12);
    // The corners to compare sit at positions 0 and 2, as passed to SharesEdge; 99 is a filler
    // that self does not contain.
    SetCorners(other, c.a, 99, c.b);
    for (auto& n : self.neighbours) n = &earlier;  // a match overwrites what the edge held
    const bool shared = self.SharesEdge(&other, 0, 2);
    EXPECT_EQ(shared, c.linkedEdge >= 0) << c.a << "-" << c.b;
    // Exactly the matching edge may change. The other two, or all three without a match, must
    // still point at the earlier triangle.
    for (int e = 0; e < 3; ++e) EXPECT_EQ(self.neighbours[e], e == c.linkedEdge ? &other : &earlier) << c.a << "-" << c.b;
  }
  SurfaceTriangle t, u;
  t.LinkNeighbour(2, &u);
  EXPECT_EQ(t.neighbours[2], &u);
}

TEST(SurfaceTriangle, PrepareFillsPlaneEdgesMidpointsAndCentre) {
  PositionsFixture f({{0, 0, 1, 1}, {4, 0, 1, 1}, {0, 2, 1, 1}});
  SurfaceTriangle t;
  SetCorners(t, 0, 1, 2);
  t.Prepare(f.grid);
  // Edges (4, 0, 0) and (0, 2, 0) have a cross product along +z. All corners lie at z = 1, so d is
  // -1: normal times point plus d is zero.
  EXPECT_NEAR(t.plane.normal.z, 1.0f, 1e-5);  // counter-clockwise from above: normal up
  EXPECT_NEAR(t.plane.d, -1.0f, 1e-5);
  // Midpoint e lies between corner e and the next one, wrapping round: edge 2 joins (0, 2) and (0,
  // 0), giving (0, 1).
  const Z_Vector mids[3] = {{2, 0, 1, 1}, {2, 1, 1, 1}, {0, 1, 1, 1}};
  for (int e = 0; e < 3; ++e) {
    EXPECT_FLOAT_EQ(t.midpoints[e].x, mids[e].x);
    EXPECT_FLOAT_EQ(t.midpoints[e].y, mids[e].y);
    EXPECT_FLOAT_EQ(t.midpoints[e].z, 1.0f);
  }
  // The centre is the mean of the corners: (0 + 4 + 0) / 3 and (0 + 0 + 2) / 3.
  EXPECT_FLOAT_EQ(t.centre.x, 4.0f / 3.0f);
  EXPECT_FLOAT_EQ(t.centre.y, 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(t.centre.z, 1.0f);
  EXPECT_EQ(t.centre.w, 1.0f);
  // Edge 0 runs v0 -> v1 along +x; its ground normal points away from the triangle.
  EXPECT_EQ(t.edges[0].start.x, 0.0f);
  EXPECT_EQ(t.edges[0].end.x, 4.0f);
  EXPECT_EQ(t.edges[0].normal.x, 0.0f);
  // The triangle lies at y >= 0, so away from it is negative y.
  EXPECT_LT(t.edges[0].normal.y, 0.0f);
  EXPECT_EQ(t.edges[1].start.x, 4.0f);
  EXPECT_EQ(t.edges[2].end.x, 0.0f);
}

TEST(SurfaceTriangle, SegmentHitsTheTriangleInWorldSpaceAndStoresTheWorldPlane) {
  PositionsFixture f({{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 2, 0, 1}});
  SurfaceTriangle t;
  SetCorners(t, 0, 1, 2);
  // A quarter turn about x stands the triangle up: local y becomes world z.
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngle(Z_Vector{1, 0, 0, 1}, q, 1.5707964f);
  const Z_Vector at{10, 20, 30, 1};
  Z_Vector hit{0, 0, 0, 1};
  // The triangle stands in the world plane y = 20. The segment crosses it at local (0.5, 0.5),
  // inside because 0.5 + 0.5 is below 2.
  const Z_LineSegment through(10.5f, 25.0f, 30.5f, 10.5f, 15.0f, 30.5f);
  ASSERT_TRUE(t.HitBySegment(through, hit, f.grid, at, q));
  EXPECT_NEAR(hit.x, 10.5f, 1e-5);
  EXPECT_NEAR(hit.y, 20.0f, 1e-5);
  EXPECT_NEAR(hit.z, 30.5f, 1e-5);
  // Only the axis is checked, as either facing of the plane will do.
  EXPECT_NEAR(std::fabs(t.plane.normal.y), 1.0f, 1e-5);
  EXPECT_NEAR(t.plane.normal.z, 0.0f, 1e-4);
  const Z_LineSegment beside(13.0f, 25.0f, 30.5f, 13.0f, 15.0f, 30.5f);  // passes beyond the hypotenuse
  EXPECT_FALSE(t.HitBySegment(beside, hit, f.grid, at, q));
  // Stops at y = 21, one unit before the plane, so the segment's end must count and not just its
  // direction.
  const Z_LineSegment shortOfIt(10.5f, 25.0f, 30.5f, 10.5f, 21.0f, 30.5f);
  EXPECT_FALSE(t.HitBySegment(shortOfIt, hit, f.grid, at, q));
}

TEST(SurfaceTriangle, SphereTouchesOnlyStrictlyWithinTheRadiusAndLeavesThePlane) {
  PositionsFixture f({{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 2, 0, 1}});
  SurfaceTriangle t;
  SetCorners(t, 0, 1, 2);
  const Z_Vector at{5, 0, 0, 1};
  // A default quaternion serves as no rotation.
  const Z_Quaternion none;
  Z_Vector closest{0, 0, 0, 1};
  // The sphere's centre is 0.75 above local (0.5, 0.5), within the radius of 1; at height 1.0 the
  // distance equals the radius and is refused.
  EXPECT_TRUE(t.TouchesSphere(Z_Vector{5.5f, 0.5f, 0.75f, 1}, 1.0f, closest, f.grid, at, none));
  EXPECT_FLOAT_EQ(closest.x, 5.5f);
  EXPECT_FLOAT_EQ(closest.y, 0.5f);
  EXPECT_FLOAT_EQ(closest.z, 0.0f);
  EXPECT_FALSE(t.TouchesSphere(Z_Vector{5.5f, 0.5f, 1.0f, 1}, 1.0f, closest, f.grid, at, none));  // exactly touching
  // Still the zero normal of a new triangle, so callers cannot read a contact plane from here
  // after a sphere test.
  EXPECT_EQ(t.plane.normal.z, 0.0f);
}

}  // namespace
