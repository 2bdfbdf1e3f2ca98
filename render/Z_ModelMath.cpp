/*
 * Reads rotations out of matrices, multiplies quaternions and inverts 4 x 4 matrices, all for row
 * vectors. The functions share no state and depend only on their arguments. RotationOf returns a
 * normalized result, while Product leaves the length as it comes.
 */
#include "render/Z_ModelMath.h"

#include <cmath>

namespace model_math {

Z_StoredQuaternion RotationOf(const Z_StoredMatrix& mm) {
  const auto& m = mm.m;
  Z_StoredQuaternion q;
  const float trace = m[0][0] + m[1][1] + m[2][2];
  // The branch picks a component that is large enough to divide by. Identity has trace 3, so s = 4
  // and w = 1. A half turn about x has diagonal 1, -1, -1 and trace -1; the next branch gives s =
  // 4 and x = 1.
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q.w = 0.25f * s;
    q.x = (m[1][2] - m[2][1]) / s;
    q.y = (m[2][0] - m[0][2]) / s;
    q.z = (m[0][1] - m[1][0]) / s;
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
    q.w = (m[1][2] - m[2][1]) / s;
    q.x = 0.25f * s;
    q.y = (m[0][1] + m[1][0]) / s;
    q.z = (m[2][0] + m[0][2]) / s;
  } else if (m[1][1] > m[2][2]) {
    const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
    q.w = (m[2][0] - m[0][2]) / s;
    q.x = (m[0][1] + m[1][0]) / s;
    q.y = 0.25f * s;
    q.z = (m[1][2] + m[2][1]) / s;
  } else {
    const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
    q.w = (m[0][1] - m[1][0]) / s;
    q.x = (m[2][0] + m[0][2]) / s;
    q.y = (m[1][2] + m[2][1]) / s;
    q.z = 0.25f * s;
  }
  const float len = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  if (len > 0.0f) {
    q.w /= len;
    q.x /= len;
    q.y /= len;
    q.z /= len;
  }
  return q;
}

// With row vectors, Product(a, b) turns by b first and then by a.
Z_StoredQuaternion Product(const Z_StoredQuaternion& a, const Z_StoredQuaternion& b) {
  Z_StoredQuaternion r;
  r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
  r.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
  r.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
  r.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
  // Rounding can push w just past 1, outside the domain of acos.
  if (r.w > 1.0f) r.w = 1.0f;
  if (r.w < -1.0f) r.w = -1.0f;
  return r;
}

// The input is copied before out is written, so both may be the same matrix.
bool Invert(const Z_StoredMatrix& mm, Z_StoredMatrix& out) {
  // Gauss-Jordan with partial pivoting on a 4 x 8 block.
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = mm.m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  double det = 1.0;
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int i = c + 1; i < 4; ++i)
      if (std::fabs(a[i][c]) > std::fabs(a[p][c])) p = i;
    if (p != c) {
      for (int j = 0; j < 8; ++j) std::swap(a[p][j], a[c][j]);
      det = -det;
    }
    det *= a[c][c];
    if (std::fabs(a[c][c]) < 1e-12) {
      out = Z_StoredMatrix();
      return false;
    }
    const double inv = 1.0 / a[c][c];
    for (int j = 0; j < 8; ++j) a[c][j] *= inv;
    for (int i = 0; i < 4; ++i) {
      if (i == c) continue;
      const double f = a[i][c];
      for (int j = 0; j < 8; ++j) a[i][j] -= f * a[c][j];
    }
  }
  // Small pivots can each pass the test above and still multiply to almost nothing: a scale of
  // 0.001 on three axes gives 1e-9 and is refused.
  if (std::fabs(det) < 1e-8) {
    out = Z_StoredMatrix();
    return false;
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.m[i][j] = float(a[i][j + 4]);
  return true;
}

}  // namespace model_math
