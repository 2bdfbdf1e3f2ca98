// Cross-check of the matrix and quaternion conventions against GLM (test-only).
// GLM works with column vectors; our row-vector matrix M stored row by row has
// the same sixteen floats as GLM's column-major Mᵀ, so the arrays compare
// directly, and our A × B (A first) is GLM's B * A.
#include <gtest/gtest.h>

#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

namespace {

glm::mat4 ToGlm(const Z_Matrix& m) {
  glm::mat4 g;
  std::memcpy(&g[0][0], &m.m[0][0], sizeof(float) * 16);
  return g;
}

void ExpectSame(const Z_Matrix& m, const glm::mat4& g, float tol) {
  const float* a = &m.m[0][0];
  const float* b = &g[0][0];
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tol) << i;
}

Z_Matrix Pose(float ax, float ay, float az, float angle, float tx, float ty, float tz) {
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngle(Z_Vector{ax, ay, az, 1}, q, angle);
  return Z_Matrix(Z_Vector{tx, ty, tz, 1}, q);
}

}  // namespace

TEST(MatrixAgainstGlm, ProductsAndInverses) {
  Z_Matrix a = Pose(1, 2, 3, 0.7f, 4, -5, 6);
  a.ScaleBy(2, 0.5f, 3);
  Z_Matrix b = Pose(-1, 0, 2, 2.5f, 0.5f, 1, -2);
  b.m[0][3] = 0.25f;  // a non-affine column exercises all sixteen terms
  Z_Matrix ab;
  Z_Matrix::Multiply(ab, a, b);
  ExpectSame(ab, ToGlm(b) * ToGlm(a), 1e-5f);

  for (const Z_Matrix& m : {a, b, ab}) {
    Z_Matrix inv = m;
    ASSERT_TRUE(inv.Invert());
    ExpectSame(inv, glm::inverse(ToGlm(m)), 1e-4f);
  }
  Z_Vector p{1.5f, -2, 0.25f, 1};
  Z_Matrix::TransformPointFast(b, p);
  const glm::vec4 g = ToGlm(b) * glm::vec4(1.5f, -2, 0.25f, 1);
  EXPECT_NEAR(p.x, g.x, 1e-5f);
  EXPECT_NEAR(p.y, g.y, 1e-5f);
  EXPECT_NEAR(p.z, g.z, 1e-5f);
  EXPECT_NEAR(p.w, g.w, 1e-5f);
}

TEST(MatrixAgainstGlm, QuaternionConversions) {
  const float cases[][4] = {{1, 0, 0, 0.3f}, {0, 1, 0, 3.0f}, {1, -2, 0.5f, 1.9f}, {0, 0, 1, 3.14f}, {2, 2, -1, 5.0f}};
  for (const auto& c : cases) {
    Z_Quaternion q;
    Z_Quaternion::FromAxisAngle(Z_Vector{c[0], c[1], c[2], 1}, q, c[3]);
    const glm::quat gq(q.w, q.x, q.y, q.z);
    Z_Matrix m;
    Z_Quaternion::ToMatrix4(q, m);
    ExpectSame(m, glm::mat4_cast(gq), 1e-5f);

    const glm::quat back = glm::quat_cast(ToGlm(m));
    Z_Quaternion ours;
    Z_Quaternion::FromMatrix(m, ours);
    const float s = (ours.w * back.w + ours.x * back.x + ours.y * back.y + ours.z * back.z) < 0 ? -1.f : 1.f;
    EXPECT_NEAR(ours.w, s * back.w, 1e-5f);
    EXPECT_NEAR(ours.x, s * back.x, 1e-5f);
    EXPECT_NEAR(ours.y, s * back.y, 1e-5f);
    EXPECT_NEAR(ours.z, s * back.z, 1e-5f);

    // Hamilton products and rotation of vectors agree.
    Z_Quaternion r;
    Z_Quaternion::FromAxisAngle(kAxisY, r, 0.9f);
    Z_Quaternion prod = q;
    Z_Quaternion::MultiplyInto(r, prod);  // q × r
    const glm::quat gp = gq * glm::quat(r.w, r.x, r.y, r.z);
    EXPECT_NEAR(prod.w, gp.w, 1e-5f);
    EXPECT_NEAR(prod.x, gp.x, 1e-5f);
    EXPECT_NEAR(prod.y, gp.y, 1e-5f);
    EXPECT_NEAR(prod.z, gp.z, 1e-5f);
    Z_Vector v{0.3f, -1, 2, 1};
    Z_Quaternion::RotateVector(q, v);
    const glm::vec3 gv = gq * glm::vec3(0.3f, -1, 2);
    EXPECT_NEAR(v.x, gv.x, 5e-5f);  // q is unit only to the fast inverse square root
    EXPECT_NEAR(v.y, gv.y, 5e-5f);  // q is unit only to the fast inverse square root
    EXPECT_NEAR(v.z, gv.z, 5e-5f);  // q is unit only to the fast inverse square root
  }
}
