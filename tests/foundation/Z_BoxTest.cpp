/*
 * Tests boxes that can turn and boxes fixed to the axes against rays, segments, points, spheres
 * and each other, along with their saved forms. Many cases sit just inside or just outside a face,
 * so the expected answers fix the tolerances and whether touching counts. Several tables run a
 * query with both values of its bool flag and expect the same answer from each.
 */
#include <gtest/gtest.h>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Point2D.h"

namespace {

// A yaw of 90 takes (x, y) to (−y, x), so half extents (2, 1) reach 1 along X and 2 along Y.
Z_OrientedBox Box(Z_Vector centre, Z_Vector half, float yawDegrees = 0) {
  Z_OrientedBox b;
  b.SetCentreAndExtents(centre, half);
  Z_Quaternion::FromAxisAngleDegrees(kAxisZ, b.orientation, yawDegrees);
  return b;
}

const Z_Vector kUnit{1, 1, 1, 1};

}  // namespace

TEST(OrientedBox, RayCases) {
  const Z_OrientedBox box = Box({0, 0, 0, 1}, kUnit, 0);
  const Z_OrientedBox turned = Box({5, 5, 0, 1}, {2, 1, 1, 1}, 90);  // long side along Y
  const struct {
    const Z_OrientedBox* box;
    Z_Vector origin, dir;
    bool hit;
    Z_Vector at;
  } cases[] = {
      {&box, {-5, 0, 0, 1}, {1, 0, 0, 1}, true, {-1, 0, 0, 1}},
      {&box, {0, 0, 0, 1}, {1, 0, 0, 1}, true, {1, 0, 0, 1}},     // inside: exit point
      {&box, {0.5f, 0, 0, 1}, {0, 0, -1, 1}, true, {0.5f, 0, -1, 1}},
      {&box, {5, 0, 0, 1}, {1, 0, 0, 1}, false, {}},              // points away
      {&box, {-5, 2, 0, 1}, {1, 0, 0, 1}, false, {}},             // parallel outside the Y slab
      {&box, {-5, 1, 0, 1}, {1, 0, 0, 1}, true, {-1, 1, 0, 1}},   // along a face
      {&turned, {5, -5, 0, 1}, {0, 1, 0, 1}, true, {5, 3, 0, 1}},
      {&turned, {2, 5, 0, 1}, {1, 0, 0, 1}, true, {4, 5, 0, 1}},
  };
  for (const auto& c : cases) {
    for (bool fast : {false, true}) {
      Z_Vector hit{9, 9, 9, 9};
      ASSERT_EQ(c.box->IntersectRay(c.origin, c.dir, hit, fast), c.hit) << c.origin.x << "," << c.origin.y;
      if (!c.hit) continue;
      EXPECT_NEAR(hit.x, c.at.x, 1e-4f);
      EXPECT_NEAR(hit.y, c.at.y, 1e-4f);
      EXPECT_NEAR(hit.z, c.at.z, 1e-4f);
    }
  }
  Z_Vector hit;
  // The turned box covers y 3 to 7, so coming from y = 0 the near face is met at 3.
  ASSERT_TRUE(turned.IntersectTowardCentre(Z_Vector{5, 0, 0, 1}, hit));
  EXPECT_NEAR(hit.y, 3, 1e-4f);
  ASSERT_TRUE(turned.IntersectTowardCentre(turned.centre, hit));  // direction (0, 1, 0)
  EXPECT_NEAR(hit.y, 7, 1e-4f);
}

TEST(OrientedBox, SegmentCases) {
  const Z_OrientedBox box = Box({0, 0, 0, 1}, kUnit, 30);
  const Z_OrientedBox cube = Box({0, 0, 0, 1}, kUnit);
  Z_Vector hit;
  EXPECT_TRUE(box.IntersectSegment({-0.2f, 0, 0, 1}, {0.2f, 0.1f, 0, 1}, hit, false));  // wholly inside
  // The end may miss the face by a little: a gap of 0.00005 still counts, one of 0.001 does not.
  EXPECT_TRUE(cube.IntersectsSegment({-3, 0, 0, 1}, {-1.00005f, 0, 0, 1}, false));      // 0.00005 short
  EXPECT_FALSE(cube.IntersectsSegment({-3, 0, 0, 1}, {-1.001f, 0, 0, 1}, false));
  EXPECT_FALSE(cube.IntersectsSegment(Z_LineSegment({2, 0, 0, 1}, {3, 0, 0, 1}), true));
  EXPECT_TRUE(cube.IntersectsSegment(Z_LineSegment({-2, 0.5f, 0, 1}, {2, 0.5f, 0, 1}), true));

  Z_Point2D h;
  EXPECT_TRUE(cube.IntersectSegment2D({-3, 0}, {3, 0}, h));
  EXPECT_NEAR(h.x, -1, 1e-5f);
  EXPECT_TRUE(cube.IntersectSegment2D({0.5f, 0.5f}, {0.5f, 0.5f}, h));  // zero length: point test
  EXPECT_FALSE(cube.IntersectSegment2D({3, 3}, {3, 3}, h));
  EXPECT_TRUE(cube.IntersectSegment2D({-0.5f, 0}, {0.5f, 0.2f}, h));   // inside
  EXPECT_FALSE(cube.IntersectSegment2D({-3, 2}, {3, 2}, h));
}

// The ground-plane test must agree with the box: an unturned box away from
// the origin, and the same box turned a quarter and half turn, answer inside
// and outside points alike (an unturned box once answered them inverted).
TEST(OrientedBox, GroundPlaneInsideAgreesWithTheBox) {
  const struct {
    float yaw;
    float x, y;
    bool inside;
  } cases[] = {
      {0, 140, 101, true},   {0, 143.9f, 103.9f, true}, {0, 136.1f, 96.1f, true}, {0, 150, 100, false},
      {0, 140, 105, false},  {0, 130, 100, false},      {0, 140, 94, false},      {90, 140, 101, true},
      {90, 141.9f, 100, true}, {90, 140, 103, false},   {90, 143, 100, true},     {180, 139, 99, true},
      {180, 145, 100, false},
  };
  for (const auto& c : cases) {
    // At yaw 90 the half extents (2, 4) come to lie as 4 along X and 2 along Y: x 136 to 144, y 98
    // to 102. Then (143, 100) is inside and (140, 103) outside, the opposite of what the unturned
    // extents would give.
    const Z_OrientedBox box = Box({140, 100, 2, 1}, c.yaw == 90 ? Z_Vector{2, 4, 2, 1} : Z_Vector{4, 4, 2, 1}, c.yaw);
    SCOPED_TRACE(testing::Message() << c.yaw << " " << c.x << " " << c.y);
    EXPECT_EQ(box.ContainsPointXY(c.x, c.y, 0.0f, false), c.inside);
    EXPECT_EQ(box.ContainsPointXY(c.x, c.y, 0.0f, true), c.inside);
    EXPECT_EQ(box.ContainsPoint(Z_Vector{c.x, c.y, 2, 1}, false), c.inside);
  }
}

TEST(OrientedBox, PointTests) {
  const Z_OrientedBox cube = Box({0, 0, 0, 1}, kUnit);
  Z_OrientedBox flat = cube;
  // With no area on the ground the box contains nothing there, not even its own centre within the
  // tolerance.
  flat.halfExtents = Z_Vector{0, 0, 1, 1};
  EXPECT_FALSE(flat.ContainsPointXY(0, 0, 0.002f, false));   // both extents 0
  const Z_OrientedBox unitBox = Box({0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1});
  EXPECT_TRUE(unitBox.ContainsPointXY(0.501f, 0, 0.002f, false));  // cross 0.001 × 1 against 0.002
  // The edge is 1 long, so the cross product equals the distance past it: 0.003 is over the
  // tolerance of 0.002.
  EXPECT_FALSE(unitBox.ContainsPointXY(0.503f, 0, 0.002f, true));
  EXPECT_FALSE(unitBox.ContainsPointXY(0.501f, 0, 0.0f, false));

  const Z_OrientedBox turned = Box({10, 0, 0, 1}, {2, 1, 1, 1}, 90);
  EXPECT_TRUE(turned.ContainsPoint({10, 1.9f, 0.9f, 1}, false));
  EXPECT_FALSE(turned.ContainsPoint({11.5f, 0, 0, 1}, true));
  // The face lies at x = 11, so the sphere's centre is 0.999 away here and 1.1 in the next check,
  // against a radius of 1.
  EXPECT_TRUE(turned.IntersectsSphere({11.999f, 0, 0, 1}, 1.0f, false));  // reaches the face
  EXPECT_FALSE(turned.IntersectsSphere({12.1f, 0, 0, 1}, 1.0f, true));

  Z_Vector out;
  ASSERT_TRUE(cube.PushOut({0, 0, 0, 1}, out, false));  // centre: −X face, ties keep X
  EXPECT_EQ(out.x, -1.0f);
  EXPECT_EQ(out.y, 0.0f);
  // The nearest face wins: 0.8 to go in X, 0.1 in Y, 0.5 in Z, so only y moves.
  ASSERT_TRUE(cube.PushOut({0.2f, 0.9f, -0.5f, 1}, out, false));
  EXPECT_NEAR(out.y, 1.0f, 1e-6f);
  EXPECT_NEAR(out.x, 0.2f, 1e-6f);
  ASSERT_TRUE(turned.PushOut({10.1f, 1.5f, 0.95f, 1}, out, true));
  EXPECT_NEAR(out.z, 1.0f, 1e-5f);
  EXPECT_FALSE(cube.PushOut({1.5f, 0, 0, 1}, out, false));

  Z_Vector corners[4];
  turned.GetFootprintCorners(0, corners);
  EXPECT_NEAR(corners[0].x, 11, 1e-4f);  // (−2, −1) turned 90° = (1, −2)
  EXPECT_NEAR(corners[0].y, -2, 1e-4f);
}

TEST(OrientedBox, SeparatingAxisTests) {
  const struct {
    Z_Vector ca;
    float yawA;
    Z_Vector cb;
    float yawB;
    bool hit3d;
  } cases[] = {
      {{0, 0, 0, 1}, 0, {2.0f, 0, 0, 1}, 0, true},      // touching faces
      {{0, 0, 0, 1}, 0, {2.0001f, 0, 0, 1}, 0, false},
      {{0, 0, 0, 1}, 45, {2.3f, 0, 0, 1}, 0, true},     // corner reaches 1.414
      {{0, 0, 0, 1}, 45, {2.5f, 0, 0, 1}, 0, false},
      {{0, 0, 0, 1}, 45, {2.3f, 2.3f, 0, 1}, 45, false},
      {{0, 0, 0, 1}, 0, {0, 0, 2.5f, 1}, 0, false},     // only the 3-D test sees Z
  };
  // A corner turned 45° reaches 1.414 and the other box's face 1, together 2.414: centres 2.3
  // apart overlap, 2.5 apart do not. With both boxes turned, (2.3, 2.3) is 3.25 along a shared
  // face normal, beyond 1 + 1.
  for (const auto& c : cases) {
    const Z_OrientedBox a = Box(c.ca, kUnit, c.yawA), b = Box(c.cb, kUnit, c.yawB);
    EXPECT_EQ(Z_OrientedBox::Intersects(a, b), c.hit3d) << c.cb.x << " " << c.yawA;
    // The flat test ignores height, so the case raised by 2.5 overlaps there although the 3-D test
    // says no.
    const bool flat = c.cb.z == 0 ? c.hit3d : true;
    EXPECT_EQ(Z_OrientedBox::Intersects2D(a, b, false), flat);
    EXPECT_EQ(Z_OrientedBox::Intersects2D(a, b, true), flat);
  }
  // Edge over edge: a's top edge runs along Z at y = 1.414, b's bottom edge
  // along X at 1.414 below its centre. Only the edge-cross axis (Y) separates.
  Z_OrientedBox a = Box({0, 0, 0, 1}, kUnit, 45), b = Box({0, 2.9f, 0, 1}, kUnit);
  Z_Quaternion::FromAxisAngleDegrees(kAxisX, b.orientation, 45);
  // The two edges reach 1.414 each, 2.828 together: 2.9 apart is clear and 2.7 overlaps.
  EXPECT_FALSE(Z_OrientedBox::Intersects(a, b));
  b.centre.y = 2.7f;
  EXPECT_TRUE(Z_OrientedBox::Intersects(a, b));

  // The axis box takes its half extents first and its centre second, the reverse of Box above.
  const Z_AxisBox axis(kUnit, Z_Vector{2, 0, 0, 1});
  EXPECT_TRUE(Z_OrientedBox::IntersectsAxisBox(axis, Box({0, 0, 0, 1}, kUnit)));
  EXPECT_TRUE(Z_OrientedBox::Intersects2DAxisBox(axis, Box({0, 0, 0, 1}, kUnit, 10), false));
  // The yaw is ignored here: both boxes reach x = 1 and touch. Moved by −0.01 they part, though
  // the turned corner would still reach 1.404.
  EXPECT_TRUE(Z_OrientedBox::OverlapsAxisBoxUnrotated(Box({0, 0, 0, 1}, kUnit, 45), axis));
  EXPECT_FALSE(Z_OrientedBox::OverlapsAxisBoxUnrotated(Box({-0.01f, 0, 0, 1}, kUnit, 45), axis));
}

TEST(OrientedBox, TransformAndSavedForm) {
  Z_OrientedBox b = Box({1, 0, 0, 1}, {1, 2, 3, 1}, 0);
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngleDegrees(kAxisZ, q, 90);
  const Z_Matrix m(Z_Vector{0, 0, 5, 1}, q);
  b.Transform(m);
  // The quarter turn takes (1, 0, 0) to (0, 1, 0), and the translation lifts it by 5.
  EXPECT_NEAR(b.centre.x, 0, 1e-4f);
  EXPECT_NEAR(b.centre.y, 1, 1e-4f);
  EXPECT_NEAR(b.centre.z, 5, 1e-6f);
  EXPECT_NEAR(b.orientation.z, 0.7071068f, 1e-4f);
  EXPECT_EQ(b.halfExtents.z, 3.0f);

  Z_ByteWriter w;
  b.Save(w);
  // Centre, half extents and orientation take four floats each: 3 × 16 = 48 bytes, w included.
  ASSERT_EQ(w.Size(), 48u);
  Z_OrientedBox back;
  Z_ByteReader r(w.Data(), w.Size());
  ASSERT_TRUE(back.Load(r));
  EXPECT_EQ(0, memcmp(&back, &b, sizeof b));
  Z_ByteReader shortReader(w.Data(), 40);
  EXPECT_FALSE(back.Load(shortReader));

  Z_AxisBox ab(Z_Vector{1, 2, 3, 4}, Z_Vector{5, 6, 7, 8});
  Z_ByteWriter aw;
  ab.Save(aw);
  ASSERT_EQ(aw.Size(), 32u);
  Z_AxisBox ab2;
  Z_ByteReader ar(aw.Data(), aw.Size());
  ASSERT_TRUE(ab2.Load(ar));
  EXPECT_EQ(ab2.centre.w, 8.0f);
  EXPECT_EQ(ab2.halfExtents.y, 2.0f);
}

TEST(AxisBox, RaySegmentAndSphere) {
  const Z_AxisBox box(Z_Vector{1, 1, 1, 1}, Z_Vector{5, 0, 0, 1});
  Z_Vector hit;
  float t = -1;
  ASSERT_TRUE(Z_AxisBox::IntersectRay(box, Z_LineSegment({0, 0, 0, 1}, {1, 0, 0, 1}), hit, &t));
  EXPECT_EQ(t, 4.0f);
  EXPECT_EQ(hit.x, 4.0f);
  ASSERT_TRUE(Z_AxisBox::IntersectRay(box, Z_LineSegment({5, 0, 0, 7}, {1, 0, 0, 1}), hit, &t));
  EXPECT_EQ(t, 0.0f);  // inside: the origin itself
  EXPECT_EQ(hit.w, 7.0f);
  // The ray test accepts the face behind the origin.
  ASSERT_TRUE(Z_AxisBox::IntersectRay(box, Z_LineSegment({10, 0, 0, 1}, {1, 0, 0, 1}), hit, &t));
  // The second vector is a direction, and t counts in its lengths: 10 − 4 × 1 = 6, the +X face.
  EXPECT_EQ(t, -4.0f);
  EXPECT_FALSE(Z_AxisBox::IntersectRay(box, Z_LineSegment({0, 3, 0, 1}, {1, 0, 0, 1}), hit, nullptr));

  const struct {
    Z_Vector a, b;
    bool hit;
  } segs[] = {
      {{0, 0, 0, 1}, {10, 0, 0, 1}, true},
      {{0, 0, 0, 1}, {3.9f, 0, 0, 1}, false},
      {{3, 0, 0, 1}, {0, 0, 0, 1}, false},    // starts beside, points away
      {{2, 2, 2, 1}, {2, 2, 2, 1}, false},    // zero length
      {{5, 0, 0, 1}, {5, 0.5f, 0, 1}, true},  // inside
  };
  // A segment, unlike the ray above, does not reach back: going from x = 3 to 0, the face at 4
  // lies behind the start and is no hit.
  for (const auto& s : segs) EXPECT_EQ(Z_AxisBox::IntersectsSegment(box, s.a, s.b), s.hit) << s.a.x << "->" << s.b.x;

  EXPECT_TRUE(box.IntersectsSphere({7, 0, 0, 1}, 1));
  // The nearest box point is (6, 1, 0), and √(1 + 0.0001) is just over the radius. In the check
  // before, the distance is exactly 1, which still touches.
  EXPECT_FALSE(box.IntersectsSphere({7, 1.01f, 0, 1}, 1));
  EXPECT_TRUE(box.ContainsPoint(6, 1, -1));
  EXPECT_FALSE(box.ContainsPoint({6.01f, 0, 0, 1}));
  EXPECT_TRUE(Z_AxisBox::Intersects(box, Z_AxisBox(Z_Vector{1, 1, 1, 1}, Z_Vector{7, 2, 0, 1})));  // touching
  EXPECT_FALSE(Z_AxisBox::Intersects(box, Z_AxisBox(Z_Vector{1, 1, 1, 1}, Z_Vector{7.01f, 0, 0, 1})));
  Z_Vector half{0, 0, 0, 9};
  // The numbers come in pairs, one pair for each axis, in either order: half of |4 − 0|, |−1 − 1|
  // and |2 − 2| gives 2, 1 and 0, and w keeps its 9.
  Z_AxisBox::SetExtentsFromCorners(half, 4, 0, -1, 1, 2, 2);
  EXPECT_EQ(half.x, 2.0f);
  EXPECT_EQ(half.y, 1.0f);
  EXPECT_EQ(half.z, 0.0f);
  EXPECT_EQ(half.w, 9.0f);
}
