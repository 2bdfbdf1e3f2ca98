/*
 * Builds a particle's drawing axes from a direction or an axis, turns them and writes them out as
 * a matrix. A frame is built first and turned afterwards, since building sets all three axes;
 * vectors too short to normalise are replaced by fallbacks.
 */
#include "effects/EffectDrawFrame.h"

#include <cmath>

#include "foundation/Z_Matrix.h"

namespace {

Z_Vector Scaled(const Z_Vector& v, float f) { return Z_Vector{v.x * f, v.y * f, v.z * f, 0.0f}; }
Z_Vector Sum(const Z_Vector& a, const Z_Vector& b) { return Z_Vector{a.x + b.x, a.y + b.y, a.z + b.z, 0.0f}; }

}  // namespace

Z_Vector EffectDrawFrame::CrossOf(const Z_Vector& a, const Z_Vector& b) {
  return Z_Vector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

Z_Vector EffectDrawFrame::UnitOr(const Z_Vector& v, const Z_Vector& fallback) {
  const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
  // The limit is on the squared length, so lengths up to about 1e-6 take the fallback; the negated
  // test sends NaN there too.
  if (!(l2 > 1e-12f)) return fallback;
  return Scaled(v, 1.0f / std::sqrt(l2));
}

EffectDrawFrame EffectDrawFrame::Facing(const Z_Vector& direction) {
  EffectDrawFrame f;
  f.normal = UnitOr(direction, Z_Vector{0.0f, 1.0f, 0.0f, 0.0f});
  // Keep up near world Z unless the normal is (nearly) vertical.
  const Z_Vector reference = std::fabs(f.normal.z) < 0.99f ? Z_Vector{0.0f, 0.0f, 1.0f, 0.0f}
                                                            : Z_Vector{1.0f, 0.0f, 0.0f, 0.0f};
  f.right = UnitOr(CrossOf(f.normal, reference), Z_Vector{1.0f, 0.0f, 0.0f, 0.0f});
  // Needs no normalising, as right and normal are perpendicular unit vectors. Direction (0, 1, 0)
  // gives right (1, 0, 0) and up (0, 0, 1).
  f.up = CrossOf(f.right, f.normal);
  return f;
}

EffectDrawFrame EffectDrawFrame::AlongAxis(const Z_Vector& axis, const Z_Vector& toEye, const Z_Vector& cameraRight) {
  EffectDrawFrame f;
  f.up = UnitOr(axis, Z_Vector{0.0f, 0.0f, 1.0f, 0.0f});
  // The cross product vanishes when toEye runs along the axis; the camera's right then stands in.
  f.right = UnitOr(CrossOf(f.up, toEye), UnitOr(cameraRight, Z_Vector{1.0f, 0.0f, 0.0f, 0.0f}));
  f.normal = CrossOf(f.up, f.right);
  return f;
}

void EffectDrawFrame::TurnInPlaneBy(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  // Copied first, because up is computed from right as it was before the turn.
  const Z_Vector r = right, u = up;
  right = Sum(Scaled(r, c), Scaled(u, s));
  up = Sum(Scaled(u, c), Scaled(r, -s));
}

void EffectDrawFrame::TurnAboutUpBy(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const Z_Vector r = right, n = normal;
  right = Sum(Scaled(r, c), Scaled(n, s));
  normal = Sum(Scaled(n, c), Scaled(r, -s));
}

void EffectDrawFrame::ToMatrix(const Z_Vector& position, float scale, Z_Matrix& out) const {
  out.Identity();
  out.SetRotationRows(Scaled(right, scale), Scaled(normal, scale), Scaled(up, scale));
  out.m[3][0] = position.x;
  out.m[3][1] = position.y;
  out.m[3][2] = position.z;
}
