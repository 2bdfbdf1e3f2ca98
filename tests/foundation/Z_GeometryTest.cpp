/*
 * Feeds small hand-worked shapes to the geometry helpers and compares the results with numbers
 * that can be checked on paper. The helpers answer with a bool or a number and write points,
 * planes or flags through reference arguments, so several tests preload those arguments with
 * marker values to show what a call writes and what it leaves alone. In the triangle tests the
 * plane is built from the vertices first, because its normal and the winding order together decide
 * which side of an edge is inside. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Z_Geometry.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Plane.h"
#include "foundation/Z_Point2D.h"
#include "foundation/Z_Rect.h"

TEST(Rect, ContainsIntersectsAndClassify) {
  const Z_Rect a(0, 0, 10, 10);
  EXPECT_TRUE(a.Contains(10, 0));
  EXPECT_TRUE(a.Contains(Z_Point2D(0, 10)));
  EXPECT_FALSE(a.Contains(10.01f, 5));
  EXPECT_TRUE(Z_Rect::Intersects(a, Z_Rect(10, 0, 20, 10)));  // shared edge
  EXPECT_FALSE(Z_Rect::Intersects(a, Z_Rect(10.5f, 0, 20, 10)));
  Z_Rect corners;
  Z_Rect::FromCorners(Z_Point2D(5, 6), Z_Point2D(1, 2), corners);
  EXPECT_EQ(corners.minX, 5.0f);  // not sorted
  EXPECT_EQ(corners.maxY, 2.0f);

  // The flags start as true so that the miss below proves all eight are cleared even when the call
  // returns false.
  bool f[8];
  for (bool& x : f) x = true;
  EXPECT_FALSE(Z_Rect::ClassifyOverlap(a, Z_Rect(20, 20, 30, 30), f));
  for (bool x : f) EXPECT_FALSE(x);
  // b's left edge inside a, spanning a's height; b's right edge beyond a.
  ASSERT_TRUE(Z_Rect::ClassifyOverlap(a, Z_Rect(5, -5, 15, 15), f));
  // Only flag 0 is set: the other edges of b, at x 15 and y -5 and 15, lie outside 0..10, and so
  // do all its corners.
  const bool expect1[8] = {true, false, false, false, false, false, false, false};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f[i], expect1[i]) << i;
  // b wholly inside a: its four corners lie within a.
  ASSERT_TRUE(Z_Rect::ClassifyOverlap(a, Z_Rect(2, 3, 4, 5), f));
  // The edge flags 0 to 3 stay false although b's edges lie inside a, because none of them spans a
  // from side to side.
  const bool expect2[8] = {false, false, false, false, true, true, true, true};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f[i], expect2[i]) << i;
}

TEST(LineSegment, ClipToRanges) {
  // x runs from -5 to 5, so it reaches 0 halfway: y = 2 + 0.5 × 2 = 3 and z = 4 + 0.5 × 4 = 6. The
  // end is already in range and stays.
  Z_LineSegment s(-5, 2, 4, 5, 4, 8);
  ASSERT_TRUE(s.ClipToXRange(0, 10));
  EXPECT_EQ(s.start.x, 0.0f);
  EXPECT_FLOAT_EQ(s.start.y, 3.0f);
  EXPECT_FLOAT_EQ(s.start.z, 6.0f);
  EXPECT_EQ(s.end.x, 5.0f);

  // A segment wholly outside the range is refused and its start keeps its old value.
  Z_LineSegment out(12, 0, 0, 20, 1, 1);
  EXPECT_FALSE(out.ClipToXRange(0, 10));
  EXPECT_EQ(out.start.x, 12.0f);
  // Both ends have x = 3, so there is no x extent to divide by. The segment is accepted whole
  // because 3 lies within the range.
  Z_LineSegment vertical(3, 0, 0, 3, 9, 0);
  EXPECT_TRUE(vertical.ClipToXRange(0, 10));
  EXPECT_EQ(vertical.end.y, 9.0f);

  // Reversed direction clips both ends; the Y form interpolates x and z.
  Z_LineSegment back(20, 0, 0, -10, 30, 30);
  // x falls by 30 over the segment, so it meets 10 at 1/3, where y is 10, and 0 at 2/3, where z is
  // 20. Both fractions refer to the unclipped segment.
  ASSERT_TRUE(back.ClipToXRange(0, 10));
  EXPECT_EQ(back.start.x, 10.0f);
  EXPECT_FLOAT_EQ(back.start.y, 10.0f);
  EXPECT_EQ(back.end.x, 0.0f);
  EXPECT_FLOAT_EQ(back.end.z, 20.0f);
  Z_LineSegment y(0, -10, 0, 10, 10, 0);
  ASSERT_TRUE(y.ClipToYRange(-5, 5));
  EXPECT_FLOAT_EQ(y.start.x, 2.5f);
  EXPECT_FLOAT_EQ(y.end.x, 7.5f);
}

TEST(LineSegment, ClosestAndProjectedPoints) {
  // The ends carry different w values, 3 and 4, so the checks can tell which end was copied.
  const Z_LineSegment s(Z_Vector{0, 0, 0, 3}, Z_Vector{10, 0, 0, 4});
  Z_Vector out;
  ClosestPointOnSegment(s, Z_Vector{-5, 2, 0, 1}, out);
  EXPECT_EQ(out.w, 3.0f);  // the end itself, w included
  ClosestPointOnSegment(s, Z_Vector{15, 2, 0, 1}, out);
  EXPECT_EQ(out.x, 10.0f);
  EXPECT_EQ(out.w, 4.0f);
  ClosestPointOnSegment(s, Z_Vector{4, 2, 0, 1}, out);
  EXPECT_FLOAT_EQ(out.x, 4.0f);
  EXPECT_EQ(out.w, 1.0f);
  ProjectPointOnLine(s, Z_Vector{15, 2, 0, 1}, out);  // not clamped
  EXPECT_FLOAT_EQ(out.x, 15.0f);
  EXPECT_EQ(out.y, 0.0f);
  // Ends that coincide give the start, never NaN.
  ProjectPointOnLine(Z_LineSegment(Z_Vector{3, 4, 5, 1}, Z_Vector{3, 4, 5, 1}), Z_Vector{9, 9, 9, 1}, out);
  EXPECT_EQ(out, (Z_Vector{3, 4, 5, 1}));
  EXPECT_EQ(out.w, 1.0f);
}

TEST(Plane, FromPointsAndDistances) {
  Z_Plane p;
  // The edges (1, 0, 0) and (0, 1, 0) give the normal (0, 0, 1), and d is minus the normal's dot
  // product with a point of the plane, here -2. A point at z = 5 is therefore 5 - 2 = 3 away, and
  // reflecting it gives 5 - 2 × 3 = -1.
  Z_Plane::FromPoints(Z_Vector{0, 0, 2, 1}, Z_Vector{1, 0, 2, 1}, Z_Vector{0, 1, 2, 1}, p);
  EXPECT_NEAR(p.normal.z, 1.0f, 1e-5f);  // right-hand rule: (p1 − p0) × (p2 − p0)
  EXPECT_NEAR(p.d, -2.0f, 1e-5f);
  EXPECT_NEAR(Z_Plane::Distance(p, Z_Vector{5, 5, 5, 1}), 3.0f, 1e-4f);
  EXPECT_NEAR(p.GetZAt(3, 4), 2.0f, 1e-5f);
  Z_Vector r{1, 1, 5, 1};
  Z_Plane::ReflectPoint(p, r);
  EXPECT_NEAR(r.z, -1.0f, 1e-4f);

  // Two equal points span no plane. The preset values show that x, y, z and d are then zeroed
  // while the normal's w is kept.
  Z_Plane flat;
  flat.normal = Z_Vector{1, 2, 3, 7};
  flat.d = 4;
  Z_Plane::FromPoints(Z_Vector{1, 1, 1, 1}, Z_Vector{1, 1, 1, 1}, Z_Vector{0, 1, 2, 1}, flat);
  EXPECT_TRUE(flat.normal.IsZero());
  EXPECT_EQ(flat.normal.w, 7.0f);
  EXPECT_EQ(flat.d, 0.0f);
  Z_Plane vertical;
  // A plane with normal.z = 0 has no single height over a point, so GetZAt answers 0 instead of
  // dividing by zero.
  vertical.normal = Z_Vector{1, 0, 0, 1};
  EXPECT_EQ(vertical.GetZAt(3, 3), 0.0f);
}

TEST(Plane, RayAndSegmentCrossings) {
  Z_Plane ground;
  Z_Plane::Set(Z_Vector{0, 0, 1, 1}, Z_Vector{0, 0, 0, 1}, ground);
  // The sevens are markers: the three refused rays below must leave the output alone.
  Z_Vector out{7, 7, 7, 7};
  EXPECT_FALSE(Z_Plane::IntersectRay(Z_Vector{0, 0, -1, 1}, ground, Z_Vector{1, 1, 0, 1}, out));  // t = 0
  EXPECT_FALSE(Z_Plane::IntersectRay(Z_Vector{1, 0, 0, 1}, ground, Z_Vector{1, 1, 5, 1}, out));   // parallel
  EXPECT_FALSE(Z_Plane::IntersectRay(Z_Vector{0, 0, 1, 1}, ground, Z_Vector{1, 1, 5, 1}, out));   // behind
  EXPECT_EQ(out.x, 7.0f);
  // The direction need not have unit length: from z = 4 at -2 per step the plane is reached at t =
  // 2.
  ASSERT_TRUE(Z_Plane::IntersectRay(Z_Vector{0, 0, -2, 1}, ground, Z_Vector{1, 1, 4, 1}, out));
  EXPECT_EQ(out.z, 0.0f);
  EXPECT_EQ(out.x, 1.0f);

  // Falling from z = 3 to -1 crosses the ground at 3/4 of the way. The second segment stops at z =
  // 1 and never reaches it.
  ASSERT_TRUE(Z_Plane::IntersectSegment(Z_LineSegment(Z_Vector{2, 0, 3, 1}, Z_Vector{2, 0, -1, 1}), ground, out));
  EXPECT_NEAR(out.z, 0.0f, 1e-5f);
  EXPECT_FALSE(Z_Plane::IntersectSegment(Z_LineSegment(Z_Vector{2, 0, 3, 1}, Z_Vector{2, 0, 1, 1}), ground, out));
}

TEST(Triangle, PointRayAndSegment) {
  const Z_Vector v0{0, 0, 0, 1}, v1{4, 0, 0, 1}, v2{0, 4, 0, 1};
  Z_Plane plane;
  Z_Plane::FromPoints(v0, v1, v2, plane);
  const Z_Vector& n = plane.normal;
  EXPECT_TRUE(PointInTriangle(n, Z_Vector{1, 1, 0, 1}, v0, v1, v2, 0));
  EXPECT_FALSE(PointInTriangle(n, Z_Vector{3, 3, 0, 1}, v0, v1, v2, 0));
  // The tolerance is compared with a cross product, not a distance, so its reach depends on edge
  // length. Edge v0-v1 is 4 long, which gives 4 × -0.0004 = -0.0016, just within 0.002.
  EXPECT_TRUE(PointInTriangle(n, Z_Vector{1, -0.0004f, 0, 1}, v0, v1, v2, 0.002f));  // 4 × 0.0004 within
  EXPECT_FALSE(PointInTriangle(n, Z_Vector{1, 1, 0, 1}, v0, v0, v2, 0.1f));          // repeated vertex
  // With a zero normal every edge product would be 0 and pass the tolerance, so this input has to
  // be rejected explicitly.
  EXPECT_FALSE(PointInTriangle(Z_Vector{0, 0, 0, 1}, Z_Vector{1, 1, 0, 1}, v0, v1, v2, 0.1f));
  // Clockwise about the normal: the interior is outside.
  EXPECT_FALSE(PointInTriangle(n, Z_Vector{1, 1, 0, 1}, v0, v2, v1, 0));

  Z_Vector out;
  // The Z_LineSegment holds a ray here: start is the origin and end is the direction, not a second
  // point. An origin lying on the plane counts as a hit, unlike in Z_Plane::IntersectRay, which
  // refuses t = 0.
  EXPECT_TRUE(IntersectRayTriangle(Z_LineSegment(Z_Vector{1, 1, 0, 1}, Z_Vector{0, 0, -1, 1}), v0, v1, v2, plane, out));
  EXPECT_TRUE(IntersectRayTriangle(Z_LineSegment(Z_Vector{1, 1, 5, 1}, Z_Vector{0, 0, -1, 1}), v0, v1, v2, plane, out));
  EXPECT_EQ(out.z, 0.0f);
  EXPECT_FALSE(IntersectRayTriangle(Z_LineSegment(Z_Vector{1, 1, 5, 1}, Z_Vector{0, 0, 1, 1}), v0, v1, v2, plane, out));
  EXPECT_FALSE(IntersectRayTriangle(Z_LineSegment(Z_Vector{5, 5, 5, 1}, Z_Vector{0, 0, -1, 1}), v0, v1, v2, plane, out));

  // An end lying on the plane is itself the hit. Its w of 9 must not reach the output, which gets
  // 1.
  const Z_Vector onPlane{1, 2, 0, 9};
  ASSERT_TRUE(IntersectSegmentTriangle(plane, onPlane, Z_Vector{1, 2, 5, 1}, v0, v1, v2, out));
  EXPECT_EQ(out.x, 1.0f);
  EXPECT_EQ(out.y, 2.0f);
  EXPECT_EQ(out.w, 1.0f);
  EXPECT_TRUE(IntersectSegmentTriangle(plane, Z_Vector{1, 1, -1, 1}, Z_Vector{1, 1, 3, 1}, v0, v1, v2, out));
  EXPECT_NEAR(out.z, 0.0f, 1e-6f);
  EXPECT_FALSE(IntersectSegmentTriangle(plane, Z_Vector{1, 1, 1, 1}, Z_Vector{1, 1, 3, 1}, v0, v1, v2, out));
}

TEST(Triangle, SphereTouchesEveryRegion) {
  // Only v0 has w = 5, which shows that the output takes its w from the first vertex.
  const Z_Vector v0{0, 0, 0, 5}, v1{4, 0, 0, 1}, v2{0, 4, 0, 1};
  const struct {
    Z_Vector p;
    Z_Vector closest;
  } cases[] = {
      {{1, 1, 2, 1}, {1, 1, 0, 1}},     // interior
      {{-1, -1, 0, 1}, {0, 0, 0, 1}},   // vertex v0
      {{6, -1, 0, 1}, {4, 0, 0, 1}},    // vertex v1
      {{-1, 6, 0, 1}, {0, 4, 0, 1}},    // vertex v2
      {{2, -3, 0, 1}, {2, 0, 0, 1}},    // edge v0-v1
      {{-3, 2, 0, 1}, {0, 2, 0, 1}},    // edge v0-v2
      {{3, 3, 0, 1}, {2, 2, 0, 1}},     // edge v1-v2
      {{5, 3, 0, 1}, {3, 1, 0, 1}},     // edge v1-v2 beyond the normal region
  };
  // Each point is tried with a radius just above and just below its true distance. For (5, 3) the
  // nearest point is (3, 1), about 2.83 away, so 2.84 touches and 2.82 misses. A miss must not
  // write the output.
  for (const auto& c : cases) {
    Z_Vector out{0, 0, 0, 0};
    const float dist = std::sqrt(Z_Vector::DistanceSquared(c.p, c.closest));
    ASSERT_TRUE(SphereTouchesTriangle(v0, v1, v2, c.p, dist + 0.01f, out)) << c.p.x << "," << c.p.y;
    EXPECT_NEAR(out.x, c.closest.x, 1e-5f);
    EXPECT_NEAR(out.y, c.closest.y, 1e-5f);
    EXPECT_NEAR(out.z, c.closest.z, 1e-5f);
    EXPECT_EQ(out.w, 5.0f);
    Z_Vector untouched{9, 9, 9, 9};
    EXPECT_FALSE(SphereTouchesTriangle(v0, v1, v2, c.p, dist - 0.01f, untouched));
    EXPECT_EQ(untouched.x, 9.0f);
  }
}

TEST(Sphere, BoundingAndMerge) {
  const Z_Vector pts[] = {{1, 0, 0, 1}, {0, 3, 0, 1}, {0, 0, 2, 1}};
  const Z_Vector c{0, 0, 0, 1};
  EXPECT_EQ(BoundingRadius(pts, c, 3), 3.0f);
  EXPECT_EQ(BoundingRadius(pts, c, 0), 0.0f);
  // Each point is raised by 4 before measuring, which gives √17, 5 and 6, so the largest is 6.
  EXPECT_FLOAT_EQ(BoundingRadiusVertical(pts, c, 3, 4), std::sqrt(36.0f));  // (0, 0, 2 + 4)

  Z_Vector centre{0, 0, 0, 1};
  float r = 5;
  MergeSphere(centre, r, Z_Vector{1, 0, 0, 1}, 1);  // inside: unchanged
  EXPECT_EQ(r, 5.0f);
  EXPECT_EQ(centre.x, 0.0f);
  MergeSphere(centre, r, Z_Vector{1, 0, 0, 8}, 10);  // swallows the old one
  EXPECT_EQ(r, 10.0f);
  EXPECT_EQ(centre.w, 8.0f);
  centre = Z_Vector{0, 0, 0, 1};
  r = 1;
  // Neither sphere holds the other, so the new one spans both: radius (10 + 1 + 1) / 2 = 6, with
  // its centre moved 6 - 1 = 5 towards the second.
  MergeSphere(centre, r, Z_Vector{10, 0, 0, 1}, 1);
  EXPECT_FLOAT_EQ(r, 6.0f);
  EXPECT_FLOAT_EQ(centre.x, 5.0f);
}

TEST(Segments2D, CrossingsWithTolerance) {
  // Starts true so that the check after the first crossing proves the call clears it.
  bool parallel = true;
  Z_Point2D p;
  ASSERT_TRUE(IntersectSegments2D(Z_Segment2D(0, 0, 10, 10), Z_Segment2D(0, 10, 10, 0), parallel, 0, p));
  EXPECT_FALSE(parallel);
  EXPECT_FLOAT_EQ(p.x, 5.0f);
  EXPECT_FLOAT_EQ(p.y, 5.0f);
  EXPECT_FALSE(IntersectSegments2D(Z_Segment2D(0, 0, 10, 0), Z_Segment2D(0, 1, 10, 1), parallel, 1, p));
  EXPECT_TRUE(parallel);
  // Would cross 0.001 beyond the end of a: accepted with 0.002, point clamped to that end.
  ASSERT_TRUE(IntersectSegments2D(Z_Segment2D(0, 0, 4.999f, 0), Z_Segment2D(5, -1, 5, 1), parallel, 0.002f, p));
  EXPECT_EQ(p.x, 4.999f);
  EXPECT_FALSE(IntersectSegments2D(Z_Segment2D(0, 0, 4.99f, 0), Z_Segment2D(5, -1, 5, 1), parallel, 0.002f, p));
  // The same gap of 0.01 with the arguments swapped: the tolerance limits the second segment as it
  // does the first.
  EXPECT_FALSE(IntersectSegments2D(Z_Segment2D(5, -1, 5, 1), Z_Segment2D(0, 0, 4.99f, 0), parallel, 0.002f, p));
  // The crossing is written with z = 0, while w keeps the caller's 4.
  Z_Vector v{0, 0, 9, 4};
  ASSERT_TRUE(IntersectSegments2DVector(Z_Segment2D(0, 0, 2, 2), Z_Segment2D(0, 2, 2, 0), parallel, 0, v));
  EXPECT_EQ(v.z, 0.0f);
  EXPECT_EQ(v.w, 4.0f);
}

TEST(Segments2D, SegmentAgainstRectangle) {
  const Z_Rect rect(10, 10, 0, 0);  // fields unordered on purpose
  // hx and hy are compared only in rows that expect a hit. A segment starting inside reports its
  // own start, otherwise the point where it enters.
  const struct {
    float x0, y0, x1, y1;
    bool hit;
    float hx, hy;
  } cases[] = {
      {-5, 5, 5, 5, true, 0, 5},
      {5, 5, 20, 5, true, 5, 5},       // starts inside
      {-5, 5, -1, 5, false, 0, 5},     // stops short: hit written, false
      {-5, 5, -10, 5, false, 0, 0},    // points away
      {5, -5, 5, 20, true, 5, 0},
      {-5, 12, 20, 12, false, 0, 0},   // parallel outside
      {-5, -5, 15, 15, true, 0, 0},    // through the corner
      {3, 3, 3, 3, false, 0, 0},       // zero length
  };
  for (const auto& c : cases) {
    Z_Point2D hit(-99, -99);
    EXPECT_EQ(IntersectSegmentRect2D(c.x0, c.y0, c.x1, c.y1, rect, hit), c.hit) << c.x0 << "," << c.y0;
    // The form without a hit point must give the same verdict.
    EXPECT_EQ(IntersectsSegmentRect2D(c.x0, c.y0, c.x1, c.y1, rect), c.hit);
    if (c.hit) {
      EXPECT_NEAR(hit.x, c.hx, 1e-5f);
      EXPECT_NEAR(hit.y, c.hy, 1e-5f);
    }
  }
}
