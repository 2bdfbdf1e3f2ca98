/*
 * Implements overlap, containment and ray tests for boxes held as centre and half extents, along
 * with their saved form. Tests that need corners derive them through GetMinMax, while the sphere
 * and box-box tests work on centre distances. The segment test normalises its direction, runs the
 * ray test and then limits the distance. Saving goes through the four-float vector helpers, whose
 * file versions wrap the byte reader and writer so both routes share one layout.
 */
#include "foundation/Z_AxisBox.h"

#include <cmath>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "foundation/Z_LineSegment.h"

void HalfExtentsBetween(const Z_Vector& a, const Z_Vector& b, Z_Vector& out) {
  out.x = std::fabs(a.x - b.x) * 0.5f;
  out.y = std::fabs(a.y - b.y) * 0.5f;
  out.z = std::fabs(a.z - b.z) * 0.5f;
}

void WriteVector4(Z_ByteWriter& out, const Z_Vector& v) {
  out.WriteF32(v.x);
  out.WriteF32(v.y);
  out.WriteF32(v.z);
  out.WriteF32(v.w);
}

bool ReadVector4(Z_ByteReader& in, Z_Vector& v) {
  // Checking all 16 bytes up front means a short input consumes nothing and leaves v as it was,
  // while Fail marks the reader for later calls.
  if (!in.CanRead(16)) {
    in.Fail();
    return false;
  }
  float x, y, z, w;
  if (!(in.ReadF32(x) && in.ReadF32(y) && in.ReadF32(z) && in.ReadF32(w))) return false;
  v = Z_Vector{x, y, z, w};
  return true;
}

void Z_AxisBox::SetEmpty() {
  halfExtents.x = halfExtents.y = halfExtents.z = 0.0f;
  centre.x = centre.y = centre.z = 0.0f;
}

// The absolute difference makes corner order irrelevant: x1 = 5 and x2 = 1 give a half extent of
// 2, as does the reverse.
void Z_AxisBox::SetExtentsFromCorners(Z_Vector& out, float x1, float x2, float y1, float y2, float z1, float z2) {
  HalfExtentsBetween(Z_Vector{x1, y1, z1, 1.0f}, Z_Vector{x2, y2, z2, 1.0f}, out);
}

// Only x, y and z are written; w of both outputs is left alone.
void Z_AxisBox::GetMinMax(const Z_AxisBox& b, Z_Vector& mn, Z_Vector& mx) {
  mn.x = b.centre.x - b.halfExtents.x;
  mn.y = b.centre.y - b.halfExtents.y;
  mn.z = b.centre.z - b.halfExtents.z;
  mx.x = b.centre.x + b.halfExtents.x;
  mx.y = b.centre.y + b.halfExtents.y;
  mx.z = b.centre.z + b.halfExtents.z;
}

bool Z_AxisBox::ContainsPoint(float x, float y, float z) const {
  Z_Vector mn, mx;
  GetMinMax(*this, mn, mx);
  return mn.x <= x && x <= mx.x && mn.y <= y && y <= mx.y && mn.z <= z && z <= mx.z;
}

bool Z_AxisBox::ContainsPoint(const Z_Vector& p) const { return ContainsPoint(p.x, p.y, p.z); }

namespace {

// Squared distance along one axis from offset p to the span -e to e, zero inside it. With e = 3,
// an offset of 5 gives 4, so a sphere of radius 2 just touches.
float AxisDistance2(float p, float e) {
  if (p < -e) return (p + e) * (p + e);
  if (p > e) return (p - e) * (p - e);
  return 0.0f;
}

}  // namespace

bool Z_AxisBox::IntersectsSphere(const Z_Vector& p, float radius) const {
  const float d = AxisDistance2(p.x - centre.x, halfExtents.x) + AxisDistance2(p.y - centre.y, halfExtents.y) +
                  AxisDistance2(p.z - centre.z, halfExtents.z);
  return d <= radius * radius;
}

bool Z_AxisBox::Intersects(const Z_AxisBox& a, const Z_AxisBox& b) {
  return std::fabs(a.centre.x - b.centre.x) <= a.halfExtents.x + b.halfExtents.x &&
         std::fabs(a.centre.y - b.centre.y) <= a.halfExtents.y + b.halfExtents.y &&
         std::fabs(a.centre.z - b.centre.z) <= a.halfExtents.z + b.halfExtents.z;
}

bool Z_AxisBox::IntersectRay(const Z_AxisBox& box, const Z_LineSegment& ray, Z_Vector& hit, float* tOut) {
  Z_Vector mn, mx;
  GetMinMax(box, mn, mx);
  const float o[3] = {ray.start.x, ray.start.y, ray.start.z};
  const float d[3] = {ray.end.x, ray.end.y, ray.end.z};
  const float lo[3] = {mn.x, mn.y, mn.z}, hi[3] = {mx.x, mx.y, mx.z};
  float t[3];
  int inside = 0;
  // For each axis, t is the distance to the face plane on the origin's side, or 0 when the origin
  // lies within that span. A zero direction component outside the span gives an infinite t.
  for (int i = 0; i < 3; ++i) {
    if (o[i] < lo[i]) {
      t[i] = (lo[i] - o[i]) / d[i];
    } else if (o[i] > hi[i]) {
      t[i] = (hi[i] - o[i]) / d[i];
    } else {
      t[i] = 0.0f;
      ++inside;
    }
  }
  if (inside == 3) {
    hit = ray.start;
    if (tOut) *tOut = 0.0f;
    return true;
  }
  bool found = false;
  float bestT = 0.0f;
  float best[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    // Keeps the smallest t whose point lies on the box. For a box from (1,-1,-1) to (3,1,1) and a
    // ray from the origin along +x, t is 1, 0, 0: the first candidate lands on the face, and the
    // zeros yield the origin, which fails on x.
    if (found && !(t[i] < bestT)) continue;
    float p[3];
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      p[k] = o[k] + t[i] * d[k];
      // The 0.005 margin absorbs rounding in the computed point. The negated form also rejects
      // NaN, which infinity times a zero direction component produces.
      if (!(lo[k] - 0.005f <= p[k] && p[k] <= hi[k] + 0.005f)) ok = false;
    }
    if (ok) {
      found = true;
      bestT = t[i];
      best[0] = p[0];
      best[1] = p[1];
      best[2] = p[2];
    }
  }
  if (!found) return false;
  hit = Z_Vector{best[0], best[1], best[2], 1.0f};
  if (tOut) *tOut = bestT;
  return true;
}

bool Z_AxisBox::IntersectsSegment(const Z_AxisBox& box, const Z_Vector& start, const Z_Vector& end, Z_Vector& hit) {
  Z_Vector d;
  Z_Vector::SetDifference(start, end, d);
  const float len = d.Length();
  // Avoids dividing by zero; a segment of no length therefore reports no hit, even inside the box.
  if (len == 0.0f) return false;
  d /= len;
  float t = 0.0f;
  if (!IntersectRay(box, Z_LineSegment(start, d), hit, &t)) return false;
  // The ray test accepts hits behind the start or past the end, so they are dropped here. By then
  // hit has been written, so use it only when the result is true.
  return t >= 0.0f && t <= len;
}

bool Z_AxisBox::IntersectsSegment(const Z_AxisBox& box, const Z_Vector& start, const Z_Vector& end) {
  Z_Vector hit;
  return IntersectsSegment(box, start, end, hit);
}

void Z_AxisBox::Save(Z_ByteWriter& out) const {
  WriteVector4(out, halfExtents);
  WriteVector4(out, centre);
}

bool Z_AxisBox::Load(Z_ByteReader& in) { return ReadVector4(in, halfExtents) && ReadVector4(in, centre); }

bool WriteVector4(Z_File& file, const Z_Vector& v) {
  Z_ByteWriter w;
  WriteVector4(w, v);
  return file.Write(w.Data(), 16, 1);
}

bool ReadVector4(Z_File& file, Z_Vector& v) {
  uint8_t bytes[16];
  if (!file.Read(bytes, 16, 1)) return false;
  Z_ByteReader in(bytes, 16);
  return ReadVector4(in, v);
}

bool Z_AxisBox::Save(Z_File& file) const { return WriteVector4(file, halfExtents) && WriteVector4(file, centre); }

bool Z_AxisBox::Load(Z_File& file) { return ReadVector4(file, halfExtents) && ReadVector4(file, centre); }

bool ReadFiniteF32(Z_ByteReader& in, float& f) { return in.ReadF32(f) && std::isfinite(f); }

// Reads into a local so that v changes only when all four values are finite. After a non-finite
// value the reader has still moved past the 16 bytes.
bool ReadFiniteVector4(Z_ByteReader& in, Z_Vector& v) {
  Z_Vector r;
  if (!ReadVector4(in, r) || !std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z) || !std::isfinite(r.w))
    return false;
  v = r;
  return true;
}
