#pragma once

struct Z_Vector;
struct Z_Quaternion;

// 4x4 row-major matrix for row vectors: p' = p × M, rows 0..2 the images of
// the axes, row 3 the translation. A × B applies A first, then B.
// The default constructor leaves the elements unset; call Identity.
struct alignas(16) Z_Matrix {
  float m[4][4];

  Z_Matrix() = default;
  explicit Z_Matrix(const Z_Vector& position);
  explicit Z_Matrix(const Z_Quaternion& q);
  Z_Matrix(const Z_Vector& position, const Z_Quaternion& q);

  void Identity();
  // 3x3 from q and the translation row from position; column 3 kept.
  void SetPositionRotation(const Z_Vector& position, const Z_Quaternion& q);
  void Transpose();
  // 3x3 from another matrix, translation 0, column 3 = (0, 0, 0, 1).
  void SetRotationPart(const Z_Matrix& from);
  static void Copy3x3(const Z_Matrix& src, Z_Matrix& dst);
  void ResetRotation();
  void GetRows(Z_Vector& rowX, Z_Vector& rowY, Z_Vector& rowZ) const;
  void SetRotationRows(const Z_Vector& rowX, const Z_Vector& rowY, const Z_Vector& rowZ);

  // Only the nine 3x3 elements are written; sines from the sine table.
  void SetRotationAxisAngle(const Z_Vector& axis, float angle);
  void SetRotationAxisAngle(float ax, float ay, float az, float angle);
  void SetRotationAxisAngleDegrees(const Z_Vector& axis, float degrees);
  void SetRotationAxisAngleDegrees(float ax, float ay, float az, float degrees);
  // Write only the four elements of their plane.
  void SetRotationX(float angle);
  void SetRotationY(float angle);

  // M := R × M (R applied in M's local frame).
  void RotateByQuaternion(const Z_Quaternion& q);
  void RotateByAxisAngle(const Z_Vector& axis, float angle);
  void RotateByAxisAngleDegrees(const Z_Vector& axis, float degrees);
  // Rows 0, 1, 2 scaled by sx, sy, sz.
  void ScaleBy(float sx, float sy, float sz);
  void ScaleBy(const Z_Vector& s);
  void ScaleTranslation(const Z_Vector& s);

  // out = a × b; out may be a or b.
  static void Multiply(Z_Matrix& out, const Z_Matrix& a, const Z_Matrix& b);
  // The SIMD entry point; the same exact product.
  static void MultiplySSE(Z_Matrix& out, const Z_Matrix& a, const Z_Matrix& b);
  // General inverse by cofactors; false and unchanged when |det| < 1e-8.
  bool Invert();
  // The SIMD entry point: rejects det² < (1e-8)²; otherwise the same exact inverse.
  bool InvertSSE();

  // p's x, y, z := p × M; p.w untouched.
  static void TransformPoint(const Z_Matrix& m, Z_Vector& p);
  // All four: w' = x·m03 + y·m13 + z·m23 + m33 (1 for affine matrices).
  static void TransformPointFast(const Z_Matrix& m, Z_Vector& p);

  static void GetRotation(const Z_Matrix& m, Z_Quaternion& out);
  static void GetAxisAngle(const Z_Matrix& m, float& angle, Z_Vector& axis);
  // Slerp of the rotations, clamped lerp of the translations; out's column 3 kept.
  static void Interpolate(const Z_Matrix& from, const Z_Matrix& to, Z_Matrix& out, float t);
};
