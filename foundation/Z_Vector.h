#pragma once
#include <cstdint>

// Four floats {x, y, z, w}; operations work on x, y, z and w marks a point (1)
// or a direction. Kept an aggregate with no constructor of its own: a fresh
// vector holds whatever the caller writes ({x, y, z, w} initialisation).
struct alignas(16) Z_Vector {
  float x, y, z, w;

  void SetZ(float v) { z = v; }

  static void Add(const Z_Vector& a, const Z_Vector& b, Z_Vector& out);
  static void SetDifference(const Z_Vector& from, const Z_Vector& to, Z_Vector& out);
  // (a.x·b.x, a.y·b.y, a.z·b.z, 1): a point scaled axis by axis.
  static Z_Vector MultiplyComponents(const Z_Vector& a, const Z_Vector& b);
  void Scale(float f);
  Z_Vector& operator/=(float f);
  Z_Vector operator/(float f) const;

  float Length() const;
  static float LengthSquared(const Z_Vector& v);
  // Inline: the placement and target searches ask it for every spot and candidate.
  static float DistanceSquared(const Z_Vector& a, const Z_Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
  }
  void SetLength(float len);

  // Unit length by the fast inverse square root (bit estimate and two Newton
  // steps); an all-zero vector is left alone; w unchanged.
  void NormalizeInPlace();
  // The SIMD-style normalisation: exact-zero components leave it unchanged,
  // otherwise unit length and w = 1. Computed with the same exact steps as
  // NormalizeInPlace so every processor gives the same bits.
  void NormalizeSSE();
  // Dispatcher: every x86-64 processor has SSE, so this is NormalizeSSE.
  void Normalize();

  bool IsZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
  bool operator==(const Z_Vector& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Z_Vector& o) const { return !(*this == o); }
  // Equal within tol on each of x, y and z.
  static bool NearlyEqual(const Z_Vector& a, const Z_Vector& b, float tol);
  static float Dot(const Z_Vector& a, const Z_Vector& b);

  // out = b × a: out.x = a.z·b.y − b.z·a.y, out.y = b.z·a.x − b.x·a.z,
  // out.z = b.x·a.y − a.x·b.y. out.w is not written. Callers wanting u × v
  // pass Cross(v, u, out).
  static void Cross(const Z_Vector& a, const Z_Vector& b, Z_Vector& out);

  // Angle between a and b in 0..pi; the early answers and tolerances below are
  // part of what callers rely on (zero vector pi/2, nearly equal 0, nearly
  // opposite pi). fast selects FastArcCos.
  static float AngleTo(const Z_Vector& a, const Z_Vector& b, bool fast);
  // The same angle extended to 0..2pi by the side of Cross(a, b).
  static float AngleToFull(const Z_Vector& a, const Z_Vector& b, bool fast);
};

// The unit axes (1,0,0,1), (0,1,0,1), (0,0,1,1).
extern const Z_Vector kAxisX;
extern const Z_Vector kAxisY;
extern const Z_Vector kAxisZ;

// 1/sqrt(s) by the bit estimate 0x5F3759DF and two Newton steps.
float FastInverseSqrt(float s);

// out = a + t·(b − a) for x, y, z with t clamped to 0..1; out.w untouched.
void VectorLerpClamped(const Z_Vector& a, const Z_Vector& b, Z_Vector& out, float t);

// Heading (angle of the flattened direction from the Y axis) and pitch (angle
// between the flattened direction and the direction); a zero direction writes
// neither output.
void DirectionToHeadingAndPitch(const Z_Vector& dir, float& heading, float& pitch, bool fast);
