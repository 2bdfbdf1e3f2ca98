#pragma once

struct Z_Vector;
struct Z_Matrix;

// A rotation {w, x, y, z}; a unit quaternion q turns a vector v into q v q*.
// Default-initialised to the identity (1, 0, 0, 0).
struct alignas(16) Z_Quaternion {
  float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;

  bool operator==(const Z_Quaternion& o) const { return w == o.w && x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Z_Quaternion& o) const { return !(*this == o); }

  // Unit length by the fast inverse square root, then w clamped to -1..1; a
  // zero quaternion becomes the identity.
  void Normalize();
  void ClampW();

  // Writes only the 3x3 part of M.
  static void ToMatrix(const Z_Quaternion& q, Z_Matrix& m);
  // 3x3 from q, translation row 0, column 3 = (0, 0, 0, 1).
  static void ToMatrix4(const Z_Quaternion& q, Z_Matrix& m);

  // axisAngle = {axis x, y, z, angle in radians}; identity for an axis whose
  // squared length is below 1e-8.
  static void FromAxisAngle4(const Z_Vector& axisAngle, Z_Quaternion& out);
  static void FromAxisAngle(const Z_Vector& axis, Z_Quaternion& out, float angle);
  static void FromAxisAngleDegrees(const Z_Vector& axis, Z_Quaternion& out, float degrees);
  static void FromAxisAngleDegrees(float ax, float ay, float az, Z_Quaternion& out, float degrees);
  static void SetFromAxisAngle(Z_Quaternion& out, float ax, float ay, float az, float radians);
  static void FromMatrix(const Z_Matrix& m, Z_Quaternion& out);
  // The matrix algorithm on the rows; ends with the w clamp, not normalising.
  static void FromAxes(const Z_Vector& rowX, const Z_Vector& rowY, const Z_Vector& rowZ, Z_Quaternion& out);
  // Axis (0, 0, 1) and angle 0 when the vector part is shorter than 1e-8.
  static void ToAxisAngle(const Z_Quaternion& q, Z_Vector& axis, float& angle);
  static void GetAxes(const Z_Quaternion& q, Z_Vector& rowX, Z_Vector& rowY, Z_Vector& rowZ);
  // v's x, y, z := q v q*; w untouched.
  static void RotateVector(const Z_Quaternion& q, Z_Vector& v);

  // b := a × b (Hamilton product), w clamped.
  static void PreMultiply(const Z_Quaternion& a, Z_Quaternion& b);
  // q := q × r, w clamped; r unchanged.
  static void MultiplyInto(const Z_Quaternion& r, Z_Quaternion& q);
  // b := b × a, then out = b.
  static void Concatenate(const Z_Quaternion& a, Z_Quaternion& b, Z_Quaternion& out);
  // q := FromMatrix(M) × q.
  static void RotateByMatrix(const Z_Matrix& m, Z_Quaternion& q);
  // q := q × FromAxisAngle(axis, angle).
  static void RotateAboutLocalAxis(const Z_Vector& axis, Z_Quaternion& q, float angle);
  static void RotateAboutWorldAxis(Z_Quaternion& q, const Z_Vector& axis, float angle);
  static void RotateAboutWorldAxis(Z_Quaternion& q, float ax, float ay, float az, float angle);
  // q := q × SetFromAxisAngle(axis, degrees · 0.017453292).
  static void RotateByAxisAngleDegrees(Z_Quaternion& q, float ax, float ay, float az, float degrees);
  static void FromYawPitch(Z_Quaternion& q, float yaw, float pitch);

  // Spherical interpolation along the shorter arc, t clamped to 0..1, result
  // normalised. SlerpFast differs only in which arc cosine it names; both
  // compute the same bits here.
  static void Slerp(const Z_Quaternion& start, const Z_Quaternion& end, Z_Quaternion& out, float t);
  static void SlerpFast(const Z_Quaternion& start, const Z_Quaternion& end, Z_Quaternion& out, float t);

  static float Dot(const Z_Quaternion& a, const Z_Quaternion& b);
};

// Degrees to radians, single precision.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kFullTurn = 6.2831855f;
constexpr float kDegenerate = 1e-8f;
