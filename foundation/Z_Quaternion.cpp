/*
 * Builds rotations from axis and angle, matrices or axes, converts them back, combines them and
 * interpolates between them. The axis forms end in FromAxisAngle4, both matrix forms in
 * FromRotation, products in Hamilton and both slerps in SlerpWith. A product applies its right
 * operand first, so multiplying on the right turns about q's own axes and on the left about the
 * world's. Matrices hold the rotated x, y and z axes in their rows. Products only clamp w, so
 * length error from chained products stays until Normalize is called.
 */
#include "foundation/Z_Quaternion.h"

#include <cmath>

#include "foundation/Z_ArcCos.h"
#include "foundation/Z_Matrix.h"
#include "foundation/SineTable.h"
#include "foundation/Z_Vector.h"

namespace {

Z_Quaternion Hamilton(const Z_Quaternion& a, const Z_Quaternion& b) {
  Z_Quaternion r;
  r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
  r.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
  r.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
  r.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
  return r;
}

// The shared 3x3-to-quaternion steps; the caller normalises or clamps.
Z_Quaternion FromRotation(const float m[4][4]) {
  Z_Quaternion q;
  const float trace = m[1][1] + m[0][0] + m[2][2];
  // A positive trace means 4w² = trace + 1 is above 1, so w is a well-sized divisor for the
  // differences of opposite elements, each 4w times a component.
  if (trace > 0.0f) {
    const float r = std::sqrt(trace + 1.0f);
    const float s = 0.5f / r;
    q.w = 0.5f * r;
    q.x = (m[1][2] - m[2][1]) * s;
    q.y = (m[2][0] - m[0][2]) * s;
    q.z = (m[0][1] - m[1][0]) * s;
    return q;
  }
  // With w possibly near zero, the largest diagonal element picks the largest of x, y and z as
  // divisor instead. A half turn about x has diagonal (1, -1, -1): i = 0, r = sqrt(1 + 2 + 1) = 2,
  // v[0] = 1 and w = 0.
  int i = m[1][1] > m[0][0] ? 1 : 0;
  if (m[2][2] > m[i][i]) i = 2;
  static const int kNext[3] = {1, 2, 0};
  const int j = kNext[i], k = kNext[j];
  const float r = std::sqrt(m[i][i] - (m[k][k] + m[j][j]) + 1.0f);
  float v[3];
  v[i] = 0.5f * r;
  const float s = r != 0.0f ? 0.5f / r : 0.0f;
  q.w = (m[k][j] - m[j][k]) * s;
  v[j] = (m[i][j] + m[j][i]) * s;
  v[k] = (m[i][k] + m[k][i]) * s;
  // The w above has the opposite sign to v, because its difference is taken as [k][j] - [j][k];
  // negating v yields -q, the same rotation as q.
  q.x = -v[0];
  q.y = -v[1];
  q.z = -v[2];
  return q;
}

void SlerpWith(const Z_Quaternion& start, const Z_Quaternion& end, Z_Quaternion& out, float t,
               float (*arcCos)(float)) {
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  float c = Z_Quaternion::Dot(start, end);
  float sign = 1.0f;
  if (c < 0.0f) {
    sign = -1.0f;
    c = -c;
  }
  float a, b;
  // The sine weights divide by sin(omega), which vanishes as c nears 1, so that case takes linear
  // weights. A dot product rounded above 1 fails this test too, so arcCos receives only values
  // below 1. With c = 0 and t = 0.5, a and b are both about 0.7071.
  if (1.0f - c > kDegenerate) {
    const float omega = arcCos(c);
    const float k = 1.0f / FastSin(omega);
    a = FastSin((1.0f - t) * omega) * k;
    b = FastSin(t * omega) * k * sign;
  } else {
    a = 1.0f - t;
    b = t;
  }
  Z_Quaternion r;
  r.w = a * start.w + b * end.w;
  r.x = a * start.x + b * end.x;
  r.y = a * start.y + b * end.y;
  r.z = a * start.z + b * end.z;
  r.Normalize();
  out = r;
}

}  // namespace

float Z_Quaternion::Dot(const Z_Quaternion& a, const Z_Quaternion& b) {
  return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

void Z_Quaternion::ClampW() {
  if (w < -1.0f) w = -1.0f;
  if (w > 1.0f) w = 1.0f;
}

void Z_Quaternion::Normalize() {
  const float s = w * w + x * x + y * y + z * z;
  if (s == 0.0f) {
    *this = Z_Quaternion();
    return;
  }
  const float r = FastInverseSqrt(s);
  w *= r;
  x *= r;
  y *= r;
  z *= r;
  ClampW();
}

// The formulas presume a unit q. A quarter turn about z has w = z = 0.7071, so m[0][1] = 2·w·z = 1
// and row 0 becomes (0, 1, 0): x turns into y.
void Z_Quaternion::ToMatrix(const Z_Quaternion& q, Z_Matrix& mat) {
  float(&m)[4][4] = mat.m;
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  m[0][0] = 1.0f - 2.0f * (y * y + z * z);
  m[0][1] = 2.0f * (x * y + w * z);
  m[0][2] = 2.0f * (x * z - w * y);
  m[1][0] = 2.0f * (x * y - w * z);
  m[1][1] = 1.0f - 2.0f * (x * x + z * z);
  m[1][2] = 2.0f * (y * z + w * x);
  m[2][0] = 2.0f * (x * z + w * y);
  m[2][1] = 2.0f * (y * z - w * x);
  m[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

void Z_Quaternion::ToMatrix4(const Z_Quaternion& q, Z_Matrix& m) {
  ToMatrix(q, m);
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
  m.m[3][3] = 1.0f;
}

void Z_Quaternion::FromAxisAngle4(const Z_Vector& aa, Z_Quaternion& out) {
  float x = aa.x, y = aa.y, z = aa.z;
  const float s = x * x + y * y + z * z;
  if (s < kDegenerate) {
    out = Z_Quaternion();
    return;
  }
  const float r = FastInverseSqrt(s);
  x *= r;
  y *= r;
  z *= r;
  // q v q* applies the quaternion twice, hence the half angle: pi about (0, 0, 2) gives h = pi/2
  // and the result (0, 0, 0, 1).
  const float h = aa.w * 0.5f;
  const float sn = FastSin(h);
  out.w = FastCos(h);
  out.x = sn * x;
  out.y = sn * y;
  out.z = sn * z;
  out.ClampW();
}

void Z_Quaternion::FromAxisAngle(const Z_Vector& axis, Z_Quaternion& out, float angle) {
  FromAxisAngle4(Z_Vector{axis.x, axis.y, axis.z, angle}, out);
}

void Z_Quaternion::FromAxisAngleDegrees(const Z_Vector& axis, Z_Quaternion& out, float degrees) {
  FromAxisAngle4(Z_Vector{axis.x, axis.y, axis.z, degrees * kDegreesToRadians}, out);
}

void Z_Quaternion::FromAxisAngleDegrees(float ax, float ay, float az, Z_Quaternion& out, float degrees) {
  FromAxisAngle4(Z_Vector{ax, ay, az, degrees * kDegreesToRadians}, out);
}

void Z_Quaternion::SetFromAxisAngle(Z_Quaternion& out, float ax, float ay, float az, float radians) {
  FromAxisAngle4(Z_Vector{ax, ay, az, radians}, out);
}

void Z_Quaternion::FromMatrix(const Z_Matrix& m, Z_Quaternion& out) {
  out = FromRotation(m.m);
  out.Normalize();
}

void Z_Quaternion::FromAxes(const Z_Vector& rx, const Z_Vector& ry, const Z_Vector& rz, Z_Quaternion& out) {
  const float m[4][4] = {{rx.x, rx.y, rx.z, 0.0f}, {ry.x, ry.y, ry.z, 0.0f}, {rz.x, rz.y, rz.z, 0.0f}, {0, 0, 0, 1}};
  out = FromRotation(m);
  out.ClampW();
}

void Z_Quaternion::ToAxisAngle(const Z_Quaternion& q, Z_Vector& axis, float& angle) {
  // For a unit q the squared vector part is sin²(angle/2), so turns below about 0.0002 radians
  // count as none. Otherwise the angle lies between 0 and 2 pi, since the arc cosine covers 0 to
  // pi.
  if (q.x * q.x + q.y * q.y + q.z * q.z > kDegenerate) {
    axis.x = q.x;
    axis.y = q.y;
    axis.z = q.z;
    axis.NormalizeInPlace();
    angle = 2.0f * ArcCos(q.w);
  } else {
    axis.x = 0.0f;
    axis.y = 0.0f;
    axis.z = 1.0f;
    angle = 0.0f;
  }
}

void Z_Quaternion::GetAxes(const Z_Quaternion& q, Z_Vector& rx, Z_Vector& ry, Z_Vector& rz) {
  Z_Matrix m;
  m.Identity();
  ToMatrix(q, m);
  m.GetRows(rx, ry, rz);
}

// A q that is not of unit length also scales v, by q's squared length.
void Z_Quaternion::RotateVector(const Z_Quaternion& q, Z_Vector& v) {
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  const float vx = v.x, vy = v.y, vz = v.z;
  v.x = (w * w + x * x - y * y - z * z) * vx + 2.0f * (x * y - w * z) * vy + 2.0f * (w * y + x * z) * vz;
  v.y = 2.0f * (x * y + w * z) * vx + (w * w - x * x + y * y - z * z) * vy + 2.0f * (y * z - w * x) * vz;
  v.z = 2.0f * (x * z - w * y) * vx + 2.0f * (y * z + w * x) * vy + (w * w - x * x - y * y + z * z) * vz;
}

void Z_Quaternion::PreMultiply(const Z_Quaternion& a, Z_Quaternion& b) {
  b = Hamilton(a, b);
  b.ClampW();
}

void Z_Quaternion::MultiplyInto(const Z_Quaternion& r, Z_Quaternion& q) {
  q = Hamilton(q, r);
  q.ClampW();
}

void Z_Quaternion::Concatenate(const Z_Quaternion& a, Z_Quaternion& b, Z_Quaternion& out) {
  MultiplyInto(a, b);
  out = b;
}

void Z_Quaternion::RotateByMatrix(const Z_Matrix& m, Z_Quaternion& q) {
  Z_Quaternion r;
  FromMatrix(m, r);
  PreMultiply(r, q);
}

void Z_Quaternion::RotateAboutLocalAxis(const Z_Vector& axis, Z_Quaternion& q, float angle) {
  Z_Quaternion r;
  FromAxisAngle(axis, r, angle);
  MultiplyInto(r, q);
}

// Turns the world axis into q's own frame by the inverse of q, then multiplies on the right: q ×
// (q* r q) equals r × q, a turn on the world side. The inverse is a turn by 2 pi - theta about the
// same axis, which comes out as -q*, the same rotation as q*.
void Z_Quaternion::RotateAboutWorldAxis(Z_Quaternion& q, const Z_Vector& axis, float angle) {
  Z_Vector a{0.0f, 0.0f, 1.0f, 1.0f};
  float theta = 0.0f;
  ToAxisAngle(q, a, theta);
  Z_Quaternion inverse;
  FromAxisAngle(a, inverse, kFullTurn - theta);
  Z_Vector local = axis;
  RotateVector(inverse, local);
  RotateAboutLocalAxis(local, q, angle);
}

void Z_Quaternion::RotateAboutWorldAxis(Z_Quaternion& q, float ax, float ay, float az, float angle) {
  RotateAboutWorldAxis(q, Z_Vector{ax, ay, az, 1.0f}, angle);
}

void Z_Quaternion::RotateByAxisAngleDegrees(Z_Quaternion& q, float ax, float ay, float az, float degrees) {
  Z_Quaternion r;
  SetFromAxisAngle(r, ax, ay, az, degrees * kDegreesToRadians);
  MultiplyInto(r, q);
}

// Pitch is multiplied on the right, so it turns about the x axis that yaw has already moved;
// swapping the two would tilt the yaw axis instead.
void Z_Quaternion::FromYawPitch(Z_Quaternion& q, float yaw, float pitch) {
  FromAxisAngle(kAxisZ, q, yaw);
  RotateAboutLocalAxis(kAxisX, q, pitch);
}

void Z_Quaternion::Slerp(const Z_Quaternion& start, const Z_Quaternion& end, Z_Quaternion& out, float t) {
  SlerpWith(start, end, out, t, &ArcCos);
}

void Z_Quaternion::SlerpFast(const Z_Quaternion& start, const Z_Quaternion& end, Z_Quaternion& out, float t) {
  SlerpWith(start, end, out, t, &FastArcCos);
}
