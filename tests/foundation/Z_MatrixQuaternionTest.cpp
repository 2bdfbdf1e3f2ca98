/*
 * Checks rotations, matrices and their products by what they do to points, by round trips between
 * forms, and against hand-worked values. Vectors are rows: matrix product A × B applies A first,
 * while rotating by quaternion product q × r applies r first. Inputs mostly come from
 * FromAxisAngle, pass through one conversion or product, and are compared within a tolerance by
 * the helpers. Exact comparisons mark results that must agree to the bit, such as the plain and
 * SSE products. The tests share no state, but many calls write their argument in place, so copies
 * are taken before them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "foundation/Rotation2D.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/SineTable.h"
#include "foundation/Z_Vector.h"

namespace {

constexpr float kPi = 3.14159265f;

// Gives an identity usable inside an expression, since the member of the same name fills an
// existing matrix.
Z_Matrix Identity() {
  Z_Matrix m;
  m.Identity();
  return m;
}

// Compares all sixteen elements, the translation row and column 3 included. A tolerance of 0 asks
// for equal values.
void ExpectMatrixNear(const Z_Matrix& a, const Z_Matrix& b, float tol) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << r << "," << c;
}

// The same rotation: q and −q are equal up to sign.
void ExpectSameRotation(const Z_Quaternion& a, const Z_Quaternion& b, float tol) {
  // A negative dot product means the two lie on opposite signs, so b is flipped before comparing:
  // (0,1,0,0) against (0,−1,0,0) has dot −1 and passes.
  const float s = Z_Quaternion::Dot(a, b) < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(a.w, s * b.w, tol);
  EXPECT_NEAR(a.x, s * b.x, tol);
  EXPECT_NEAR(a.y, s * b.y, tol);
  EXPECT_NEAR(a.z, s * b.z, tol);
}

// Rotation, translation and unequal scales together, so that neither a transpose nor a negated
// offset could pass as the inverse. Its determinant is 2 · 3 · 0.5 = 3.
Z_Matrix SomeAffine() {
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngle(Z_Vector{1, 2, 3, 1}, q, 0.7f);
  Z_Matrix m(Z_Vector{4, -5, 6, 1}, q);
  m.ScaleBy(2, 3, 0.5f);
  return m;
}

}  // namespace

TEST(Quaternion, ToMatrixOfQuarterTurnMapsXToY) {
  Z_Matrix m = Identity();
  // A default quaternion is the identity rotation and must give the identity matrix exactly, hence
  // tolerance 0.
  Z_Quaternion::ToMatrix(Z_Quaternion{}, m);
  ExpectMatrixNear(m, Identity(), 0);
  // Components run w, x, y, z. The cosine and sine of 45° in w and z make a 90° turn about Z.
  const Z_Quaternion quarter{0.7071068f, 0, 0, 0.7071068f};
  Z_Quaternion::ToMatrix(quarter, m);
  Z_Vector p{1, 0, 0, 1};
  Z_Matrix::TransformPoint(m, p);
  EXPECT_NEAR(p.x, 0, 1e-6f);
  EXPECT_NEAR(p.y, 1, 1e-6f);
  // RotateVector agrees with the matrix for row vectors.
  Z_Vector v{0.3f, -2, 5, 1};
  // Both routes work in place, so the second needs its own copy of the starting vector.
  Z_Vector viaMatrix = v;
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngle(Z_Vector{-1, 0.5f, 2, 1}, q, 2.1f);
  Z_Quaternion::ToMatrix(q, m);
  Z_Matrix::TransformPoint(m, viaMatrix);
  Z_Quaternion::RotateVector(q, v);
  EXPECT_NEAR(v.x, viaMatrix.x, 1e-5f);
  EXPECT_NEAR(v.y, viaMatrix.y, 1e-5f);
  EXPECT_NEAR(v.z, viaMatrix.z, 1e-5f);
}

TEST(Quaternion, MatrixRoundTripsThroughBothBranches) {
  // A rotation's trace is 1 + 2·cos(angle), so small angles take the positive-trace branch and
  // those near 180° the other: 0.3 gives about 2.91, 2.9 about −0.94. Angle 0 covers the identity.
  const struct {
    Z_Vector axis;
    float angle;
  } cases[] = {
      {{1, 0, 0, 1}, 0.3f}, {{0, 1, 0, 1}, 2.9f}, {{0, 0, 1, 1}, 3.1f}, {{1, 1, 0, 1}, 3.0f},
      {{-2, 1, 3, 1}, 1.0f}, {{0, 0, 1, 1}, 0.0f}, {{1, -1, 1, 1}, 6.0f},
  };
  for (const auto& c : cases) {
    Z_Quaternion q, back;
    Z_Quaternion::FromAxisAngle(c.axis, q, c.angle);
    const Z_Matrix m(q);
    Z_Quaternion::FromMatrix(m, back);
    ExpectSameRotation(back, q, 1e-5f);
    Z_Vector rx, ry, rz;
    Z_Quaternion::GetAxes(q, rx, ry, rz);
    // The second route goes through the three axes without building a matrix, and overwrites the
    // first result in back.
    Z_Quaternion::FromAxes(rx, ry, rz, back);
    ExpectSameRotation(back, q, 1e-5f);
  }
  // 180° about X: trace −1, second branch, whole quaternion negated.
  Z_Matrix flip = Identity();
  flip.m[1][1] = flip.m[2][2] = -1;
  Z_Quaternion q;
  Z_Quaternion::FromMatrix(flip, q);
  ExpectSameRotation(q, Z_Quaternion{0, -1, 0, 0}, 1e-5f);
  // The comparison above ignores sign, so this line is what pins the negation.
  EXPECT_LT(q.x, 0.0f);
}

// Each branch of the matrix-to-quaternion step, its sign, and the strict
// comparisons that pick the branch on a tie. Lockstep needs these exact: the
// rows below are not all rotations, so a different branch or sign shows.
TEST(Quaternion, FromAxesBranchesSignsAndTies) {
  // h is √½ and e is √2 / 8, the values the tie rows below work out to.
  const float h = 0.70710678f, e = 0.35355339f * 0.5f;
  // In the x-y tie both diagonals are 0 and the third is −1. Choosing x gives a root of √(0 − 0 +
  // 1 + 1) = √2, so x = √2 / 2 = h, y = (1 + 1) / (2√2) = h and z = 0.5 / (2√2) = e, all then
  // negated. Choosing y would put the 0.5 into w instead of z, so the wrong choice cannot pass.
  const struct {
    const char* what;
    Z_Vector rx, ry, rz;
    Z_Quaternion expected;
  } cases[] = {
      {"trace > 0", {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {h, 0, 0, h}},
      {"x largest", {1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, -1, 0, 0}},
      {"y largest", {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, -1, 0}},
      {"z largest", {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, -1}},
      // m11 = m00: x stays chosen (y only on a strictly larger diagonal).
      {"x-y tie", {0, 1, 0.5f, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}, {0, -h, -h, -e}},
      // m22 = m00: x stays chosen as well.
      {"x-z tie", {0, 0, 1, 0}, {0, -1, 0.5f, 0}, {1, 0, 0, 0}, {-e, -h, 0, -h}},
  };
  for (const auto& c : cases) {
    Z_Quaternion q;
    Z_Quaternion::FromAxes(c.rx, c.ry, c.rz, q);
    EXPECT_NEAR(q.w, c.expected.w, 1e-6f) << c.what;
    EXPECT_NEAR(q.x, c.expected.x, 1e-6f) << c.what;
    EXPECT_NEAR(q.y, c.expected.y, 1e-6f) << c.what;
    EXPECT_NEAR(q.z, c.expected.z, 1e-6f) << c.what;
  }
}

TEST(Quaternion, AxisAngleEdgeCases) {
  // Axes shorter than the 1e-8 squared-length threshold give the identity; longer ones are normalised.
  Z_Quaternion below{0.5f, 0.5f, 0.5f, 0.5f}, above;
  // The fourth component carries the angle in radians. 0.9e-4 squared is 0.81e-8, under the
  // threshold, while 1.1e-4 squared is 1.21e-8, over it. The target starts as another rotation to
  // show that the identity is really written.
  Z_Quaternion::FromAxisAngle4(Z_Vector{0.9e-4f, 0, 0, 2.0f}, below);
  EXPECT_EQ(below, Z_Quaternion{});
  Z_Quaternion::FromAxisAngle4(Z_Vector{1.1e-4f, 0, 0, 2.0f}, above);
  // A quaternion holds the half angle, so 2 radians appear as the cosine and sine of 1.
  EXPECT_NEAR(above.w, std::cos(1.0f), 1e-4f);
  EXPECT_NEAR(above.x, std::sin(1.0f), 1e-4f);
  EXPECT_EQ(above.y, 0.0f);

  Z_Quaternion q{0.5f, 0.5f, 0.5f, 0.5f};
  Z_Quaternion::FromAxisAngle4(Z_Vector{0, 0, 0, 2.0f}, q);
  EXPECT_EQ(q, Z_Quaternion{});
  Z_Vector axis{9, 9, 9, 7};
  float angle = -1;
  // The identity has no axis of its own: Z with angle 0 is the answer. The 7 shows that the axis's
  // w is not written.
  Z_Quaternion::ToAxisAngle(Z_Quaternion{}, axis, angle);
  EXPECT_EQ(axis.x, 0.0f);
  EXPECT_EQ(axis.z, 1.0f);
  EXPECT_EQ(axis.w, 7.0f);
  EXPECT_EQ(angle, 0.0f);

  // The axis has length 2 and must be normalised, or the angle read back would not be 90°.
  Z_Quaternion::FromAxisAngleDegrees(0, 0, 2, q, 90);
  Z_Quaternion::ToAxisAngle(q, axis, angle);
  EXPECT_NEAR(angle, kPi / 2, 2e-4f);
  EXPECT_NEAR(axis.z, 1, 1e-6f);
  float mAngle;
  // The angle comes before the axis here, the reverse of ToAxisAngle.
  Z_Matrix::GetAxisAngle(Z_Matrix(q), mAngle, axis);
  EXPECT_NEAR(mAngle, angle, 1e-5f);
}

TEST(Quaternion, NormalizeAndClamp) {
  // A zero quaternion has no direction to scale, so it becomes the identity instead of dividing by
  // zero.
  Z_Quaternion q{0, 0, 0, 0};
  q.Normalize();
  EXPECT_EQ(q, Z_Quaternion{});
  q = Z_Quaternion{2, 0, 0, 0};
  q.Normalize();
  EXPECT_NEAR(q.w, 1.0f, 1e-5f);  // the fast inverse square root's accuracy
  // The approximation may fall short of 1 but must not pass it, as a w above 1 has no arc cosine.
  EXPECT_LE(q.w, 1.0f);
  // MultiplyInto never leaves w outside −1..1 even for non-unit input.
  Z_Quaternion big{3, 0, 0, 0};
  // The raw w is 3 · 2 = 6, clamped to 1; the negative case gives −6, clamped to −1.
  Z_Quaternion::MultiplyInto(Z_Quaternion{2, 0, 0, 0}, big);
  EXPECT_EQ(big.w, 1.0f);
  Z_Quaternion neg{-3, 0, 0, 0};
  Z_Quaternion::MultiplyInto(Z_Quaternion{2, 0, 0, 0}, neg);
  EXPECT_EQ(neg.w, -1.0f);
}

TEST(Quaternion, ProductOrders) {
  Z_Quaternion a, b;
  // Turns about different axes do not commute, so a swapped product order shows in the results.
  Z_Quaternion::FromAxisAngle(kAxisZ, a, 0.5f);
  Z_Quaternion::FromAxisAngle(kAxisX, b, 1.2f);
  // MultiplyInto(r, q): q := q × r, so rotating by the result applies r first.
  Z_Quaternion q = b;
  Z_Quaternion::MultiplyInto(a, q);
  Z_Vector v{0.2f, 1, -0.4f, 1}, expect = v;
  Z_Quaternion::RotateVector(a, expect);
  Z_Quaternion::RotateVector(b, expect);
  Z_Quaternion::RotateVector(q, v);
  EXPECT_NEAR(v.x, expect.x, 1e-5f);
  EXPECT_NEAR(v.y, expect.y, 1e-5f);
  EXPECT_NEAR(v.z, expect.z, 1e-5f);
  // PreMultiply(a, b): b := a × b; Concatenate(a, b, out): b := b × a.
  Z_Quaternion p = b;
  Z_Quaternion::PreMultiply(a, p);
  Z_Quaternion c = a, out;
  // c starts as a, so it becomes a × b, the product PreMultiply left in p. The exact comparisons
  // require the same sign and rounding, not just the same rotation.
  Z_Quaternion::Concatenate(b, c, out);
  EXPECT_EQ(out, c);
  EXPECT_EQ(p, c);
  // RotateByAxisAngleDegrees turns about the local axis.
  Z_Quaternion r;
  Z_Quaternion::RotateByAxisAngleDegrees(r, 0, 0, 1, 90);
  Z_Vector x = kAxisX;
  Z_Quaternion::RotateVector(r, x);
  EXPECT_NEAR(x.y, 1, 2e-4f);
}

TEST(Quaternion, WorldAndLocalAxisTurns) {
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngle(kAxisZ, q, kPi / 2);  // X maps to Y
  Z_Quaternion local = q, world = q;
  // A local turn acts before q and a world turn after it. X stays X under the local turn and q
  // then takes it to Y; in the other order q takes X to Y and the world turn takes Y to Z.
  Z_Quaternion::RotateAboutLocalAxis(kAxisX, local, kPi / 2);
  Z_Quaternion::RotateAboutWorldAxis(world, 1, 0, 0, kPi / 2);
  // Local X turn keeps the object's X (world Y) fixed; a world X turn moves it to Z.
  Z_Vector a = kAxisX, b = kAxisX;
  Z_Quaternion::RotateVector(local, a);
  Z_Quaternion::RotateVector(world, b);
  EXPECT_NEAR(a.y, 1, 1e-3f);
  EXPECT_NEAR(b.z, 1, 1e-3f);
  Z_Quaternion yp;
  // Yaw turns about Z and pitch then about the local X, which is why the same two steps done by
  // hand must match exactly.
  Z_Quaternion::FromYawPitch(yp, kPi / 2, 0.4f);
  Z_Quaternion expect = q;
  Z_Quaternion::RotateAboutLocalAxis(kAxisX, expect, 0.4f);
  EXPECT_EQ(yp, expect);
}

TEST(Quaternion, SlerpEndsClampsAndOppositeSign) {
  Z_Quaternion a, b, out;
  Z_Quaternion::FromAxisAngle(Z_Vector{1, 2, 0, 1}, a, 0.4f);
  Z_Quaternion::FromAxisAngle(Z_Vector{0, 1, 1, 1}, b, 2.0f);
  // The last two entries lie outside 0..1 and must clamp to the nearer end rather than
  // extrapolate.
  const struct {
    float t;
    const Z_Quaternion* expect;
  } ends[] = {{0, &a}, {1, &b}, {-2, &a}, {7, &b}};
  for (auto e : ends) {
    Z_Quaternion::Slerp(a, b, out, e.t);
    ExpectSameRotation(out, *e.expect, 1e-5f);
    Z_Quaternion::SlerpFast(a, b, out, e.t);
    ExpectSameRotation(out, *e.expect, 1e-5f);
  }
  // Halfway between two turns about Z: the half angle.
  Z_Quaternion z1, z2, mid;
  Z_Quaternion::FromAxisAngle(kAxisZ, z1, 0.2f);
  Z_Quaternion::FromAxisAngle(kAxisZ, z2, 1.4f);
  // The midpoint of 0.2 and 1.4 is 0.8.
  Z_Quaternion::Slerp(z1, z2, out, 0.5f);
  Z_Quaternion::FromAxisAngle(kAxisZ, mid, 0.8f);
  ExpectSameRotation(out, mid, 1e-4f);
  // The shorter arc: negated end gives the same rotation.
  Z_Quaternion negated{-z2.w, -z2.x, -z2.y, -z2.z};
  // The dot product with the negated end is negative. Unless one end is flipped, the blend would
  // go the long way round and miss 0.8.
  Z_Quaternion::Slerp(z1, negated, out, 0.5f);
  ExpectSameRotation(out, mid, 1e-4f);
  // q and −q: the nearly-parallel branch sums to zero, which normalises to identity.
  const Z_Quaternion unit{0, 0, 1, 0};
  Z_Quaternion::Slerp(unit, Z_Quaternion{0, 0, -1, 0}, out, 0.5f);
  EXPECT_EQ(out, Z_Quaternion{});
}

TEST(Matrix, InvertRoundTripAndFailure) {
  const Z_Matrix m = SomeAffine();
  // The plain and SSE inverses must meet the same rules, so both run on the same input.
  for (bool sse : {false, true}) {
    Z_Matrix inv = m;
    ASSERT_TRUE(sse ? inv.InvertSSE() : inv.Invert());
    Z_Matrix prod;
    Z_Matrix::Multiply(prod, m, inv);
    ExpectMatrixNear(prod, Identity(), 1e-5f);
  }
  Z_Matrix t(Z_Vector{3, -4, 5, 1});
  ASSERT_TRUE(t.Invert());
  EXPECT_EQ(t.m[3][0], -3.0f);
  EXPECT_EQ(t.m[3][1], 4.0f);
  EXPECT_EQ(t.m[3][2], -5.0f);

  Z_Matrix singular = m;
  // A zero row makes the determinant 0.
  singular.m[1][0] = singular.m[1][1] = singular.m[1][2] = singular.m[1][3] = 0;
  Z_Matrix before = singular;
  EXPECT_FALSE(singular.Invert());
  EXPECT_FALSE(singular.InvertSSE());
  // A refused inversion must leave the matrix unchanged to the byte; one comparison after both
  // calls covers both versions.
  EXPECT_EQ(0, memcmp(&before, &singular, sizeof before));
  Z_Matrix tiny = Identity();
  // The determinant is not zero here, so a test for exact zero would not be enough: very small
  // ones are refused too.
  tiny.m[0][0] = 1e-9f;  // det 1e-9
  EXPECT_FALSE(tiny.Invert());
  EXPECT_FALSE(tiny.InvertSSE());
}

TEST(Matrix, MultiplyMayAliasAndTransformFastWritesW) {
  const Z_Matrix a = SomeAffine();
  Z_Matrix b = Identity();
  b.SetRotationAxisAngle(Z_Vector{0, 1, 1, 1}, 1.3f);
  b.m[3][0] = 7;
  Z_Matrix separate, left = a, right = b, sse = a;
  Z_Matrix::Multiply(separate, a, b);
  // The output is also an operand, here the left and next the right. Writing elements before all
  // the inputs are read would spoil the later terms.
  Z_Matrix::Multiply(left, left, b);
  Z_Matrix::Multiply(right, a, right);
  Z_Matrix::MultiplySSE(sse, sse, b);
  // Bytes are compared, so the SSE product must round just as the plain one does.
  EXPECT_EQ(0, memcmp(&separate, &left, sizeof left));
  EXPECT_EQ(0, memcmp(&separate, &right, sizeof right));
  EXPECT_EQ(0, memcmp(&separate, &sse, sizeof sse));
  // A × B applies A first.
  Z_Vector p{1, 2, 3, 5}, q = p;
  Z_Matrix::TransformPoint(a, p);
  Z_Matrix::TransformPoint(b, p);
  Z_Matrix::TransformPoint(separate, q);
  EXPECT_NEAR(p.x, q.x, 1e-4f);
  EXPECT_NEAR(p.y, q.y, 1e-4f);
  EXPECT_NEAR(p.z, q.z, 1e-4f);
  // TransformPoint leaves w alone. TransformPointFast below writes it, giving 1 because the affine
  // product's last column is 0, 0, 0, 1.
  EXPECT_EQ(q.w, 5.0f);
  Z_Vector f{1, 2, 3, 5};
  Z_Matrix::TransformPointFast(separate, f);
  EXPECT_EQ(f.x, q.x);
  EXPECT_EQ(f.w, 1.0f);
}

TEST(Matrix, PartialWritersLeaveTheRest) {
  Z_Matrix m;
  // Element [r][c] holds 100 + 4r + c, so no two are alike and a stray write or a wrong source
  // shows.
  for (int i = 0; i < 16; ++i) (&m.m[0][0])[i] = static_cast<float>(i + 100);
  const Z_Matrix before = m;
  m.SetRotationX(0.5f);
  // A turn about X may touch neither row 0, row 3 nor column 0.
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(m.m[0][c], before.m[0][c]);
    EXPECT_EQ(m.m[3][c], before.m[3][c]);
    EXPECT_EQ(m.m[c][0], before.m[c][0]);
  }
  // With row vectors the positive sine sits in row 1, column 2. Equality is exact because the
  // matrix must use FastSin itself.
  EXPECT_EQ(m.m[1][2], FastSin(0.5f));
  EXPECT_EQ(m.m[2][1], -FastSin(0.5f));
  m = before;
  m.ResetRotation();
  EXPECT_EQ(m.m[0][0], 1.0f);
  EXPECT_EQ(m.m[0][1], 0.0f);
  EXPECT_EQ(m.m[0][3], before.m[0][3]);
  EXPECT_EQ(m.m[3][1], before.m[3][1]);
  m = before;
  // Unlike ResetRotation, which keeps the translation and column 3, this copies the 3×3 part and
  // resets the rest to identity values.
  m.SetRotationPart(before);
  EXPECT_EQ(m.m[3][0], 0.0f);
  EXPECT_EQ(m.m[2][3], 0.0f);
  EXPECT_EQ(m.m[3][3], 1.0f);
  EXPECT_EQ(m.m[2][2], before.m[2][2]);
  m = before;
  m.Transpose();
  EXPECT_EQ(m.m[3][0], before.m[0][3]);
  m = before;
  m.ScaleBy(2, 3, 4);
  // Scaling multiplies whole rows, column 3 included: 111 becomes 444. The translation row stays
  // as it was.
  EXPECT_EQ(m.m[2][3], before.m[2][3] * 4);
  EXPECT_EQ(m.m[3][3], before.m[3][3]);
}

TEST(Matrix, RotateIsAppliedInTheLocalFrame) {
  Z_Matrix m(Z_Vector{10, 0, 0, 1});
  // The turn goes in ahead of the existing translation: (1,0) turns to (0,1), then moves to
  // (10,1). Turning after the move would give (0,11).
  m.RotateByAxisAngleDegrees(kAxisZ, 90);
  Z_Vector p{1, 0, 0, 1};
  Z_Matrix::TransformPoint(m, p);  // rotated first, then moved
  EXPECT_NEAR(p.x, 10, 2e-4f);
  EXPECT_NEAR(p.y, 1, 2e-4f);
  Z_Matrix viaQuat(Z_Vector{10, 0, 0, 1});
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngleDegrees(kAxisZ, q, 90);
  viaQuat.RotateByQuaternion(q);
  ExpectMatrixNear(viaQuat, m, 1e-5f);
}

TEST(Matrix, InterpolateBlendsRotationAndTranslation) {
  Z_Quaternion qa, qb;
  Z_Quaternion::FromAxisAngle(kAxisY, qa, 0.2f);
  Z_Quaternion::FromAxisAngle(kAxisY, qb, 1.0f);
  const Z_Matrix from(Z_Vector{0, 0, 0, 1}, qa), to(Z_Vector{10, 20, 30, 1}, qb);
  Z_Matrix out = Identity();
  // A marker in column 3, which the blend must not write.
  out.m[0][3] = 9;
  Z_Matrix::Interpolate(from, to, out, 0.25f);
  Z_Quaternion mid;
  // A quarter of the way from 0.2 to 1.0 is 0.2 + 0.25 · 0.8 = 0.4, and the translation is
  // likewise a quarter of (10,20,30).
  Z_Quaternion::FromAxisAngle(kAxisY, mid, 0.4f);
  Z_Matrix expect(Z_Vector{2.5f, 5, 7.5f, 1}, mid);
  expect.m[0][3] = 9;  // column 3 kept
  ExpectMatrixNear(out, expect, 1e-4f);
}

TEST(Rotation2D, CounterClockwise) {
  Rotation2D r;
  // The angle is in radians; a quarter turn takes (1,0) to (0,1).
  r.Set(kPi / 2);
  float x = 1, y = 0;
  r.Apply(x, y);
  EXPECT_NEAR(x, 0, 1e-6f);
  EXPECT_NEAR(y, 1, 1e-6f);
}
