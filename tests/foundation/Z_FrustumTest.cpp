/*
 * Checks the view frustum: building it from a view matrix or a screen rectangle, testing points,
 * spheres and boxes against its six planes, and assigning it. The fixture builds a new one for
 * each test with numbers that can be worked out by hand: at depth d it reaches d to each side, and
 * depth is y + 2. Plane normals point outwards, so a positive distance means outside.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/Z_Frustum.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"

namespace {

// Right-handed look-at for row vectors: columns hold right, up and −forward.
Z_Matrix LookAt(const Z_Vector& eye, const Z_Vector& right, const Z_Vector& up, const Z_Vector& back) {
  Z_Matrix m;
  m.Identity();
  const Z_Vector* cols[3] = {&right, &up, &back};
  for (int c = 0; c < 3; ++c) {
    m.m[0][c] = cols[c]->x;
    m.m[1][c] = cols[c]->y;
    m.m[2][c] = cols[c]->z;
    // With row vectors the translation sits in the last row. The negated dot product moves the eye
    // to the origin.
    m.m[3][c] = -Z_Vector::Dot(*cols[c], eye);
  }
  return m;
}

// Eye at (0, −2, 0) looking along +Y with Z up; 90° wide and high.
struct FrustumFixture : ::testing::Test {
  Z_Vector eye{0, -2, 0, 1};
  Z_Matrix view = LookAt(eye, Z_Vector{1, 0, 0, 1}, Z_Vector{0, 0, 1, 1}, Z_Vector{0, -1, 0, 1});
  Z_Frustum f;
  // Near is 1 and far is 10, so the planes lie at y = -1 and y = 8. Half extents of 1 at near
  // distance 1 give 45° to each side.
  void SetUp() override { f.BuildFromView(view, eye, 1, 10, 1, 1); }
};

// Compares exactly, without a tolerance, so it suits builds that are expected to give identical
// numbers.
bool SamePlanes(const Z_Frustum& a, const Z_Frustum& b) {
  for (int i = 0; i < 6; ++i) {
    const Z_Plane &p = a.planes[i], &q = b.planes[i];
    if (!(p.normal == q.normal) || p.d != q.d) return false;
  }
  return true;
}

TEST_F(FrustumFixture, PlanesAxesAndCorners) {
  EXPECT_NEAR(f.forward.y, 1, 1e-6f);
  EXPECT_NEAR(f.planes[Z_Frustum::kNear].normal.y, -1, 1e-5f);
  EXPECT_NEAR(Z_Plane::Distance(f.planes[Z_Frustum::kFar], Z_Vector{0, 8, 0, 1}), 0, 1e-4f);
  EXPECT_NEAR(f.planes[Z_Frustum::kLeft].normal.x, -0.7071f, 1e-4f);
  EXPECT_NEAR(f.planes[Z_Frustum::kTop].normal.z, 0.7071f, 1e-4f);
  // Corner 1 = far point of the left-bottom ray.
  EXPECT_NEAR(f.corners[1].x, -10, 1e-3f);
  // At far depth 10 the side reach is 10 as well, so x and z are -10 and y is -2 + 10 = 8.
  EXPECT_NEAR(f.corners[1].y, 8, 1e-3f);
  EXPECT_NEAR(f.corners[1].z, -10, 1e-3f);
  // The centre lies halfway between near and far: (1 + 10) / 2 = 5.5 from the eye.
  EXPECT_NEAR(f.centre.y, -2 + 5.5f, 1e-3f);

  Z_Frustum swapped;
  // Distances given in the wrong order are exchanged, not turned into an inverted frustum.
  swapped.BuildFromView(view, eye, 10, 1, 1, 1);
  EXPECT_TRUE(SamePlanes(f, swapped));
  EXPECT_EQ(swapped.nearDistance, 1.0f);
}

TEST_F(FrustumFixture, PointAndSphereTests) {
  // At y = 3 the depth is 5, so 5.1 to the side is out and 4.9 is in. The depths 0.5 and 10.5 miss
  // the near and far planes.
  const struct {
    Z_Vector p;
    bool inside;
  } points[] = {
      {{0, 3, 0, 1}, true},   {{0, -1.5f, 0, 1}, false}, {{0, 8.5f, 0, 1}, false},
      {{5.1f, 3, 0, 1}, false}, {{0, 3, -4.9f, 1}, true}, {{0, -2, 0, 1}, false},  // the eye
  };
  for (const auto& c : points) EXPECT_EQ(f.ContainsPoint(c.p), c.inside) << c.p.y << " " << c.p.z;

  const Z_Vector onLeft{-5, 3, 0, 1};  // x = −(y + 2)
  EXPECT_TRUE(f.IntersectsSphere(onLeft, 0));
  EXPECT_FALSE(f.IntersectsSphere(Z_Vector{-5.01f, 3, 0, 1}, 0));
  // The centre is 1/√2, about 0.71, outside the left plane, which a radius of 1 reaches.
  EXPECT_TRUE(f.IntersectsSphere(Z_Vector{-6, 3, 0, 1}, 1));  // touching from outside
  EXPECT_FALSE(f.IntersectsSphere(Z_Vector{0, 3, 0, 1}, -1));

  // Starts as true to show that a refused sphere clears the flag.
  bool inside = true;
  EXPECT_FALSE(f.TestSphere(Z_Vector{0, 3, 0, 1}, -1, inside));
  EXPECT_FALSE(inside);
  EXPECT_TRUE(f.TestSphere(Z_Vector{0, 3, 0, 1}, 1, inside));
  EXPECT_TRUE(inside);
  // The result says that the sphere meets the frustum, the flag that it lies wholly within; here
  // only the first holds.
  EXPECT_TRUE(f.TestSphere(Z_Vector{0, 8, 0, 1}, 1, inside));  // crosses the far plane
  EXPECT_FALSE(inside);
  EXPECT_FALSE(f.TestSphere(Z_Vector{0, 20, 0, 1}, 1, inside));

  Z_OrientedBox box;
  box.centre = Z_Vector{0, 9, 0, 1};
  box.halfExtents = Z_Vector{1, 1, 1, 1};  // radius √3 reaches the far plane
  EXPECT_TRUE(f.IntersectsBox(box));
  // Now 2.8 beyond the far plane, more than the radius of about 1.73.
  box.centre.y = 10.8f;
  EXPECT_FALSE(f.IntersectsBox(box));

  // Before any build the two tests disagree: this point is not contained, yet this sphere of
  // radius 0 is let through.
  const Z_Frustum never;
  EXPECT_FALSE(never.ContainsPoint(Z_Vector{0, 0, 0, 1}));
  EXPECT_TRUE(never.IntersectsSphere(Z_Vector{100, 0, 0, 1}, 0));
}

TEST_F(FrustumFixture, ScreenRectangles) {
  Z_Frustum full;
  full.BuildFromScreenRect(0, 0, 800, 600, 800, 600, view, eye, 1, 10, 1, 1);
  EXPECT_TRUE(SamePlanes(full, f));
  // A rectangle covering the whole window must give the same corners byte for byte, not just
  // nearly.
  EXPECT_EQ(0, memcmp(full.corners, f.corners, sizeof f.corners));
  EXPECT_EQ(full.halfWidth, 1.0f);
  EXPECT_NEAR(full.right.x, 1, 1e-5f);
  EXPECT_NEAR(full.up.z, 1, 1e-5f);

  // Right half of the screen: the left plane passes through the view axis.
  Z_Frustum half;
  half.BuildFromScreenRect(400, 0, 800, 600, 800, 600, view, eye, 1, 10, 1, 1);
  EXPECT_TRUE(half.ContainsPoint(Z_Vector{0.5f, 3, 0, 1}));
  EXPECT_FALSE(half.ContainsPoint(Z_Vector{-0.5f, 3, 0, 1}));
  // The window runs from -1 to 1, so the right half spans 0 to 1 and half its width is 0.5.
  EXPECT_EQ(half.halfWidth, 0.5f);

  // Given right to left: the same planes as its mirror, with a negative half width.
  Z_Frustum mirrored;
  mirrored.BuildFromScreenRect(800, 0, 400, 600, 800, 600, view, eye, 1, 10, 1, 1);
  EXPECT_TRUE(SamePlanes(mirrored, half));
  EXPECT_EQ(mirrored.halfWidth, -0.5f);

  // Zero width still makes a frustum 0.01 wide in window units.
  Z_Frustum thin;
  thin.BuildFromScreenRect(400, 0, 400, 600, 800, 600, view, eye, 1, 10, 1, 1);
  EXPECT_TRUE(thin.ContainsPoint(Z_Vector{0.04f, 3, 0, 1}));  // 0..0.01 × depth 5 = 0..0.05
  EXPECT_FALSE(thin.ContainsPoint(Z_Vector{0.06f, 3, 0, 1}));
  EXPECT_FALSE(thin.ContainsPoint(Z_Vector{-0.01f, 3, 0, 1}));
}

// Assignment copies the planes and distances only. Code that needs the eye, axes or window half
// width of the source has to copy them itself.
TEST_F(FrustumFixture, AssignmentKeepsEyeAxesAndWindow) {
  Z_Frustum other;
  other.eye = Z_Vector{7, 7, 7, 1};
  other.halfWidth = 3;
  other = f;
  EXPECT_TRUE(SamePlanes(other, f));
  EXPECT_EQ(other.farDistance, 10.0f);
  EXPECT_EQ(other.eye.x, 7.0f);
  EXPECT_EQ(other.halfWidth, 3.0f);
  // Still the value other was built with; the source has 1 here.
  EXPECT_EQ(other.forward.y, 0.0f);
}

}  // namespace
