/*
 * Does arithmetic on the x, y and z of vectors: sums, lengths, normalising, products and angles
 * between directions. Normalising goes through FastInverseSqrt, so the resulting length is very
 * close to 1 rather than exact. Both angle methods share Angle, which settles the degenerate cases
 * first; AngleToFull then reads the side from the sign of Cross, and DirectionToHeadingAndPitch
 * builds on that.
 */
#include "foundation/Z_Vector.h"

#include <cmath>
#include <cstring>

#include "foundation/Z_ArcCos.h"

const Z_Vector kAxisX{1.0f, 0.0f, 0.0f, 1.0f};
const Z_Vector kAxisY{0.0f, 1.0f, 0.0f, 1.0f};
const Z_Vector kAxisZ{0.0f, 0.0f, 1.0f, 1.0f};

float FastInverseSqrt(float s) {
  uint32_t i;
  // memcpy moves the bits because reading a float through an integer pointer is undefined. For s =
  // 4 the estimate is about 0.483; the two steps bring it to about 0.4991 and then 0.499998.
  std::memcpy(&i, &s, 4);
  i = 0x5F3759DFu - (i >> 1);
  float y;
  std::memcpy(&y, &i, 4);
  y = y * (1.5f - 0.5f * s * y * y);
  y = y * (1.5f - 0.5f * s * y * y);
  return y;
}

void Z_Vector::Add(const Z_Vector& a, const Z_Vector& b, Z_Vector& out) {
  out.x = a.x + b.x;
  out.y = a.y + b.y;
  out.z = a.z + b.z;
  out.w = 1.0f;
}

void Z_Vector::SetDifference(const Z_Vector& from, const Z_Vector& to, Z_Vector& out) {
  out.x = to.x - from.x;
  out.y = to.y - from.y;
  out.z = to.z - from.z;
  out.w = 1.0f;
}

void Z_Vector::Scale(float f) {
  x *= f;
  y *= f;
  z *= f;
}

Z_Vector& Z_Vector::operator/=(float f) {
  const float r = 1.0f / f;
  x *= r;
  y *= r;
  z *= r;
  return *this;
}

// The result has w = 1, while operator/= keeps the w it finds.
Z_Vector Z_Vector::operator/(float f) const {
  const float r = 1.0f / f;
  return Z_Vector{x * r, y * r, z * r, 1.0f};
}

float Z_Vector::Length() const { return std::sqrt(x * x + y * y + z * z); }

float Z_Vector::LengthSquared(const Z_Vector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

void Z_Vector::SetLength(float len) {
  const float l = Length();
  if (l != 0.0f) Scale(len / l);
}

void Z_Vector::NormalizeInPlace() {
  const float s = x * x + y * y + z * z;
  if (s == 0.0f) return;
  Scale(FastInverseSqrt(s));
}

void Z_Vector::NormalizeSSE() {
  if (IsZero()) return;
  const float s = x * x + y * y + z * z;
  Scale(FastInverseSqrt(s));
  w = 1.0f;
}

void Z_Vector::Normalize() { NormalizeSSE(); }

bool Z_Vector::NearlyEqual(const Z_Vector& a, const Z_Vector& b, float tol) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

float Z_Vector::Dot(const Z_Vector& a, const Z_Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void Z_Vector::Cross(const Z_Vector& a, const Z_Vector& b, Z_Vector& out) {
  // Worked out in locals first, so out may be a or b. With a = X and b = Y, cz is -1.
  const float cx = a.z * b.y - b.z * a.y;
  const float cy = b.z * a.x - b.x * a.z;
  const float cz = b.x * a.y - a.x * b.y;
  out.x = cx;
  out.y = cy;
  out.z = cz;
}

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Steps shared by AngleTo and AngleToFull; early is set when one of the fixed
// answers was taken.
float Angle(const Z_Vector& a, const Z_Vector& b, bool fast, bool& early) {
  early = true;
  if (b.IsZero() || a.IsZero()) return kHalfPi;
  if (Z_Vector::NearlyEqual(a, b, 0.01f)) return 0.0f;
  const Z_Vector na{-a.x, -a.y, -a.z, a.w};
  if (Z_Vector::NearlyEqual(na, b, 0.01f)) return kPi;
  const float lengths = a.Length() * b.Length();
  // Squares can underflow where components do not: (1e-30, 0, 0) is not IsZero, yet its length is
  // 0.
  if (lengths == 0.0f) return kHalfPi;
  early = false;
  float c = Z_Vector::Dot(a, b) / lengths;
  // Rounding can carry the quotient just past 1 or -1, outside the domain of an arc cosine.
  if (c < -1.0f) c = -1.0f;
  if (c > 1.0f) c = 1.0f;
  return fast ? FastArcCos(c) : ArcCos(c);
}

}  // namespace

float Z_Vector::AngleTo(const Z_Vector& a, const Z_Vector& b, bool fast) {
  bool early;
  return Angle(a, b, fast, early);
}

float Z_Vector::AngleToFull(const Z_Vector& a, const Z_Vector& b, bool fast) {
  bool early;
  const float t = Angle(a, b, fast, early);
  if (early) return t;
  Z_Vector k{0.0f, 0.0f, 0.0f, 1.0f};
  Cross(a, b, k);
  const float tol = 0.0001f;
  bool other;
  // z decides the side; x and then y are asked only when the earlier ones are within tol of 0.
  // From X to Y, k.z is -1, so pi/2 becomes 3pi/2; from Y to X it stays pi/2.
  if (std::fabs(k.z) >= tol) {
    other = k.z < 0.0f;
  } else if (std::fabs(k.x) >= tol) {
    other = k.x > 0.0f;
  } else {
    other = k.y > 0.0f;
  }
  return other ? kTwoPi - t : t;
}

void VectorLerpClamped(const Z_Vector& a, const Z_Vector& b, Z_Vector& out, float t) {
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  out.x = a.x + t * (b.x - a.x);
  out.y = a.y + t * (b.y - a.y);
  out.z = a.z + t * (b.z - a.z);
}

void DirectionToHeadingAndPitch(const Z_Vector& dir, float& heading, float& pitch, bool fast) {
  if (dir.IsZero()) return;
  // A vertical direction flattens to zero, so both angles come out as pi/2, whether it points up
  // or down.
  Z_Vector flat = dir;
  flat.z = 0.0f;
  heading = Z_Vector::AngleToFull(flat, kAxisY, fast);
  pitch = Z_Vector::AngleToFull(flat, dir, fast);
}

Z_Vector Z_Vector::MultiplyComponents(const Z_Vector& a, const Z_Vector& b) {
  return Z_Vector{a.x * b.x, a.y * b.y, a.z * b.z, 1.0f};
}
