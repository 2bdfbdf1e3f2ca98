/*
 * Builds, combines, inverts and applies 4x4 transforms for row vectors: a point is multiplied from
 * the left, the upper 3x3 block holds rotation and scale, and row 3 holds the translation. Many
 * setters write only their own part of the matrix, so the caller must have the rest in a valid
 * state, usually through Identity. The RotateBy methods build a separate rotation and put it on
 * the left in Multiply, so it acts before the transform already held. Extraction and interpolation
 * of rotations go through Z_Quaternion.
 */
#include "foundation/Z_Matrix.h"

#include <cstring>
#include <utility>

#include "foundation/Z_Quaternion.h"
#include "foundation/SineTable.h"
#include "foundation/Z_Vector.h"

Z_Matrix::Z_Matrix(const Z_Vector& p) {
  Identity();
  m[3][0] = p.x;
  m[3][1] = p.y;
  m[3][2] = p.z;
}

Z_Matrix::Z_Matrix(const Z_Quaternion& q) {
  Identity();
  Z_Quaternion::ToMatrix(q, *this);
}

Z_Matrix::Z_Matrix(const Z_Vector& p, const Z_Quaternion& q) {
  Identity();
  Z_Quaternion::ToMatrix(q, *this);
  m[3][0] = p.x;
  m[3][1] = p.y;
  m[3][2] = p.z;
}

void Z_Matrix::Identity() {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
}

// Unlike the matching constructor, this does not call Identity first, so any element that ToMatrix
// leaves alone keeps its earlier value.
void Z_Matrix::SetPositionRotation(const Z_Vector& p, const Z_Quaternion& q) {
  Z_Quaternion::ToMatrix(q, *this);
  m[3][0] = p.x;
  m[3][1] = p.y;
  m[3][2] = p.z;
}

void Z_Matrix::Transpose() {
  // Starting at c = r + 1 visits each pair once; a full loop would swap every pair back.
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) std::swap(m[r][c], m[c][r]);
}

void Z_Matrix::SetRotationPart(const Z_Matrix& from) {
  // The copy covers only the 3x3 block, so the translation and last column are reset below to
  // leave a plain affine matrix.
  Copy3x3(from, *this);
  m[0][3] = m[1][3] = m[2][3] = 0.0f;
  m[3][0] = m[3][1] = m[3][2] = 0.0f;
  m[3][3] = 1.0f;
}

void Z_Matrix::Copy3x3(const Z_Matrix& src, Z_Matrix& dst) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) dst.m[r][c] = src.m[r][c];
}

// Scale held in the 3x3 block is lost too, while the translation and column 3 stay.
void Z_Matrix::ResetRotation() {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
}

// Each row is the image of one unit axis under the 3x3 block. The w of the outputs is left as it
// was.
void Z_Matrix::GetRows(Z_Vector& rx, Z_Vector& ry, Z_Vector& rz) const {
  Z_Vector* rows[3] = {&rx, &ry, &rz};
  for (int r = 0; r < 3; ++r) {
    rows[r]->x = m[r][0];
    rows[r]->y = m[r][1];
    rows[r]->z = m[r][2];
  }
}

void Z_Matrix::SetRotationRows(const Z_Vector& rx, const Z_Vector& ry, const Z_Vector& rz) {
  const Z_Vector* rows[3] = {&rx, &ry, &rz};
  for (int r = 0; r < 3; ++r) {
    m[r][0] = rows[r]->x;
    m[r][1] = rows[r]->y;
    m[r][2] = rows[r]->z;
  }
}

void Z_Matrix::SetRotationAxisAngle(const Z_Vector& axis, float angle) {
  Z_Vector a = axis;
  a.NormalizeInPlace();
  const float c = FastCos(angle), s = FastSin(angle), t = 1.0f - c;
  const float x = a.x, y = a.y, z = a.z;
  // The sine signs suit row vectors: about z with c = 0 and s = 1, m[0][1] is 1 and m[1][0] is -1,
  // so (1, 0, 0) turns to (0, 1, 0). Row 3 and column 3 are not written.
  m[0][0] = t * x * x + c;
  m[0][1] = t * x * y + z * s;
  m[0][2] = t * x * z - y * s;
  m[1][0] = t * x * y - z * s;
  m[1][1] = t * y * y + c;
  m[1][2] = t * y * z + x * s;
  m[2][0] = t * x * z + y * s;
  m[2][1] = t * y * z - x * s;
  m[2][2] = t * z * z + c;
}

void Z_Matrix::SetRotationAxisAngle(float ax, float ay, float az, float angle) {
  SetRotationAxisAngle(Z_Vector{ax, ay, az, 1.0f}, angle);
}

void Z_Matrix::SetRotationAxisAngleDegrees(const Z_Vector& axis, float degrees) {
  SetRotationAxisAngle(axis, degrees * kDegreesToRadians);
}

void Z_Matrix::SetRotationAxisAngleDegrees(float ax, float ay, float az, float degrees) {
  SetRotationAxisAngle(Z_Vector{ax, ay, az, 1.0f}, degrees * kDegreesToRadians);
}

// Only four elements change, so the 3x3 block is a pure x rotation only if row 0 and column 0
// already match the identity. SetRotationY has the same need for row 1 and column 1.
void Z_Matrix::SetRotationX(float angle) {
  const float c = FastCos(angle), s = FastSin(angle);
  m[1][1] = m[2][2] = c;
  m[1][2] = s;
  m[2][1] = -s;
}

void Z_Matrix::SetRotationY(float angle) {
  const float c = FastCos(angle), s = FastSin(angle);
  m[0][0] = m[2][2] = c;
  m[2][0] = s;
  m[0][2] = -s;
}

void Z_Matrix::RotateByQuaternion(const Z_Quaternion& q) {
  const Z_Matrix r(q);
  Multiply(*this, r, *this);
}

void Z_Matrix::RotateByAxisAngle(const Z_Vector& axis, float angle) {
  Z_Matrix r;
  // SetRotationAxisAngle fills just the 3x3 block, so the identity supplies the rest. With r's
  // last row at (0, 0, 0, 1), the product keeps this matrix's translation.
  r.Identity();
  r.SetRotationAxisAngle(axis, angle);
  Multiply(*this, r, *this);
}

void Z_Matrix::RotateByAxisAngleDegrees(const Z_Vector& axis, float degrees) {
  RotateByAxisAngle(axis, degrees * kDegreesToRadians);
}

// Scaling rows 0 to 2 equals multiplying by a scale matrix on the left: points are scaled before
// the existing transform, and the translation in row 3 does not change.
void Z_Matrix::ScaleBy(float sx, float sy, float sz) {
  const float s[3] = {sx, sy, sz};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] *= s[r];
}

void Z_Matrix::ScaleBy(const Z_Vector& s) { ScaleBy(s.x, s.y, s.z); }

void Z_Matrix::ScaleTranslation(const Z_Vector& s) {
  m[3][0] *= s.x;
  m[3][1] *= s.y;
  m[3][2] *= s.z;
}

// For row vectors the result applies a first, then b. The product is collected in t, so out may be
// the same object as a or b.
void Z_Matrix::Multiply(Z_Matrix& out, const Z_Matrix& a, const Z_Matrix& b) {
  Z_Matrix t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      t.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
  out = t;
}

void Z_Matrix::MultiplySSE(Z_Matrix& out, const Z_Matrix& a, const Z_Matrix& b) { Multiply(out, a, b); }

namespace {

// Cofactor inverse; the determinant comes from row 0 against the first column
// of the adjugate. rejectBySquare selects the SIMD form's threshold test.
bool InvertMatrix(float (&mm)[4][4], bool rejectBySquare) {
  // The elements are indexed flat as row * 4 + column, so m[12] to m[14] are the translation. This
  // pointer aliases the matrix being inverted, which is why the cofactors go to inv first.
  const float* m = &mm[0][0];
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // For a diagonal of 2, 4, 5, 1, inv[0] is 4 * 5 * 1 = 20 and det is 2 * 20 = 40, so the first
  // output element is 20 / 40 = 0.5.
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (rejectBySquare) {
    // Both tests turn down a determinant of magnitude below kDegenerate, but squaring rounds, so
    // they can differ close to the threshold. On false the matrix is unchanged, since nothing has
    // been written back yet.
    if (det * det < kDegenerate * kDegenerate) return false;
  } else if (det > -kDegenerate && det < kDegenerate) {
    return false;
  }
  const float r = 1.0f / det;
  float* out = &mm[0][0];
  for (int i = 0; i < 16; ++i) out[i] = inv[i] * r;
  return true;
}

}  // namespace

bool Z_Matrix::Invert() { return InvertMatrix(m, false); }

bool Z_Matrix::InvertSSE() { return InvertMatrix(m, true); }

void Z_Matrix::TransformPoint(const Z_Matrix& mat, Z_Vector& p) {
  const auto& m = mat.m;
  // The inputs are saved because p.x is overwritten before p.y and p.z are computed. The point
  // counts as having w = 1, and its stored w is neither read nor changed.
  const float x = p.x, y = p.y, z = p.z;
  p.x = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
  p.y = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
  p.z = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
}

void Z_Matrix::TransformPointFast(const Z_Matrix& mat, Z_Vector& p) {
  // Saved before TransformPoint overwrites p, as the w sum below needs the original coordinates.
  // With a last column of (0, 0, 0, 1), w comes out as 1.
  const float x = p.x, y = p.y, z = p.z;
  TransformPoint(mat, p);
  const auto& m = mat.m;
  p.w = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
}

void Z_Matrix::GetRotation(const Z_Matrix& m, Z_Quaternion& out) { Z_Quaternion::FromMatrix(m, out); }

void Z_Matrix::GetAxisAngle(const Z_Matrix& m, float& angle, Z_Vector& axis) {
  Z_Quaternion q;
  GetRotation(m, q);
  Z_Quaternion::ToAxisAngle(q, axis, angle);
}

// Rotation and translation are blended apart, because mixing the matrix elements directly would
// not in general give a rotation.
void Z_Matrix::Interpolate(const Z_Matrix& from, const Z_Matrix& to, Z_Matrix& out, float t) {
  Z_Quaternion qf, qt, q;
  GetRotation(from, qf);
  GetRotation(to, qt);
  Z_Quaternion::Slerp(qf, qt, q, t);
  const Z_Vector pf{from.m[3][0], from.m[3][1], from.m[3][2], 1.0f};
  const Z_Vector pt{to.m[3][0], to.m[3][1], to.m[3][2], 1.0f};
  Z_Vector p = pf;
  VectorLerpClamped(pf, pt, p, t);
  // This is the first write to out, after both inputs have been read, so out may be the same
  // object as from or to.
  Z_Quaternion::ToMatrix(q, out);
  out.m[3][0] = p.x;
  out.m[3][1] = p.y;
  out.m[3][2] = p.z;
}
