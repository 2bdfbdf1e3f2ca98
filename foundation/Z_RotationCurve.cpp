/*
 * Orientation keys become points on the unit sphere of 4-space, get tangents there, and are read
 * back as unit quaternions. Keys come from AddKey or Load. After adding or editing keys,
 * ComputeTangents must run before Evaluate, since a new key's point and tangents are zero; loaded
 * keys bring theirs from the file. MapToPoint and the closing formulas of Evaluate are inverses,
 * so a change to one needs the matching change in the other.
 */
#include "foundation/Z_RotationCurve.h"

#include <cmath>
#include <vector>

#include "foundation/SineTable.h"
#include "foundation/Z_ArcCos.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_CurveHermite.h"
#include "foundation/Z_File.h"
#include "foundation/Z_PositionCurve.h"

namespace {

// q and -q are the same rotation, but MapToPoint sends them to different points, so the sign
// decides which path the curve takes.
Z_Quaternion Negated(const Z_Quaternion& q) { return Z_Quaternion{-q.w, -q.x, -q.y, -q.z}; }

// The phantom rotations beyond the ends: not normalised.
Z_Quaternion CurveSlerp(const Z_Quaternion& a, Z_Quaternion b, float f) {
  // The callers pass f = -1 and f = 2 to step one key spacing past an end.
  float d = Z_Quaternion::Dot(a, b);
  if (d < 0.0f) {
    b = Negated(b);
    d = -d;
  }
  float ka, kb;
  // Nearly equal rotations make sin(theta) vanish, so the division gives way to linear weights; f
  // = 2 then yields 2b - a.
  if (1.0f - d > kDegenerate) {
    const float theta = ArcCos(d);
    const float s = FastSin(theta);
    ka = FastSin((1.0f - f) * theta) / s;
    kb = FastSin(f * theta) / s;
  } else {
    ka = 1.0f - f;
    kb = f;
  }
  return Z_Quaternion{ka * a.w + kb * b.w, ka * a.x + kb * b.x, ka * a.y + kb * b.y, ka * a.z + kb * b.z};
}

bool ReadFloats(Z_ByteReader& in, float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!in.ReadF32(v[i])) return false;
  return true;
}

}  // namespace

void Z_RotationCurve::MapToPoint(const Z_Quaternion& q, const float fallbackAxis[3], float out[4]) {
  const float oneMinusW = 1.0f - q.w;
  // For a unit quaternion s is the squared length of (x, y, z, 1 - w), so r puts the point on the
  // unit sphere. A 90° turn about Z has w = z = 0.7071: s = 0.5858, r = 1.3066, point (0, 0,
  // 0.9239, 0.3827). A w rounded above 1 makes s negative and takes the identity path, so the root
  // never sees it.
  const float s = 2.0f * oneMinusW;
  if (s > 0.0f) {
    const float r = 1.0f / std::sqrt(s);
    out[0] = q.x * r;
    out[1] = q.y * r;
    out[2] = q.z * r;
    out[3] = oneMinusW * r;
    return;
  }
  // The identity: every (unit axis, 0) maps back to it. The neighbour's axis
  // keeps the path toward that neighbour a plain turn about it.
  float ax = fallbackAxis[0], ay = fallbackAxis[1], az = fallbackAxis[2];
  const float len2 = ax * ax + ay * ay + az * az;
  if (!(len2 > kDegenerate)) {
    ax = 0.0f;
    ay = 0.0f;
    az = 1.0f;
  } else {
    const float r = 1.0f / std::sqrt(len2);
    ax *= r;
    ay *= r;
    az *= r;
  }
  out[0] = ax;
  out[1] = ay;
  out[2] = az;
  out[3] = 0.0f;
}

Z_RotationCurve::Z_RotationCurve() {
  keys_.Init(16, 16);
  Reset();
}

Z_RotationCurve::~Z_RotationCurve() {
  Reset();
  keys_.FreeAll();
}

void Z_RotationCurve::Reset() {
  keys_.Reset(16, 16);
  mode_ = 0;
  duration_ = 1000;
}

Z_RotationCurve& Z_RotationCurve::operator=(const Z_RotationCurve& source) {
  if (this == &source) return *this;
  mode_ = source.mode_;
  duration_ = source.duration_;
  source.keys_.CopyTo(keys_);
  return *this;
}

uint32_t Z_RotationCurve::AddKey(const Z_Quaternion& rotation) {
  Z_RotationKey key;
  key.rotation = rotation;
  // Keys are numbered from 0 in the order added; ComputeTangents looks up neighbours by these
  // numbers.
  key.index = keys_.Count();
  keys_.AddTail(key);
  return key.index;
}

Z_RotationKey* Z_RotationCurve::KeyByIndex(uint32_t index) const { return curve::KeyByIndex(keys_, index); }

void Z_RotationCurve::ComputeTangents() {
  const uint32_t count = keys_.Count();
  if (count < 2) return;
  // Short arc.
  for (uint32_t i = 1; i < count; ++i) {
    // Each key is compared with its predecessor after that one's own flip, so one pass settles the
    // whole chain.
    const Z_RotationKey* before = KeyByIndex(i - 1);
    Z_RotationKey* key = KeyByIndex(i);
    if (before && key && Z_Quaternion::Dot(before->rotation, key->rotation) < 0.0f)
      key->rotation = Negated(key->rotation);
  }
  // Mapping; an identity key borrows the axis of its nearest turned neighbour.
  auto axisNear = [&](uint32_t i, float axis[3]) {
    // Searches outward, the later key first at each distance: for i = 2 the order is 3, 1, 4, 0.
    // If no key turns, the axis stays zero and MapToPoint picks Z.
    axis[0] = axis[1] = axis[2] = 0.0f;
    for (uint32_t d = 1; d < count; ++d) {
      for (int64_t j : {int64_t(i) + d, int64_t(i) - d}) {
        if (j < 0 || j >= int64_t(count)) continue;
        const Z_RotationKey* k = KeyByIndex(static_cast<uint32_t>(j));
        if (k && (k->rotation.x != 0.0f || k->rotation.y != 0.0f || k->rotation.z != 0.0f)) {
          axis[0] = k->rotation.x;
          axis[1] = k->rotation.y;
          axis[2] = k->rotation.z;
          return;
        }
      }
    }
  };
  for (uint32_t i = 0; i < count; ++i) {
    Z_RotationKey* key = KeyByIndex(i);
    if (!key) continue;
    float axis[3] = {key->rotation.x, key->rotation.y, key->rotation.z};
    if (axis[0] == 0.0f && axis[1] == 0.0f && axis[2] == 0.0f) axisNear(i, axis);
    MapToPoint(key->rotation, axis, key->point);
  }
  // Tangents.
  for (uint32_t i = 0; i < count; ++i) {
    Z_RotationKey* key = KeyByIndex(i);
    if (!key) continue;
    const Z_Quaternion q = key->rotation;
    const float axis[3] = {q.x, q.y, q.z};
    const Z_RotationKey* before = i > 0 ? KeyByIndex(i - 1) : nullptr;
    const Z_RotationKey* after = i + 1 < count ? KeyByIndex(i + 1) : nullptr;
    float prev[4], next[4];
    auto phantom = [&](const Z_Quaternion& from, const Z_Quaternion& to, float f, float out[4]) {
      // The missing neighbour of an end key is extrapolated from the existing one, then given the
      // sign on q's side, as the first pass does for real keys. Keys at 0° and 30° about one axis
      // get phantoms at -30° and 60°.
      Z_Quaternion p = CurveSlerp(from, to, f);
      if (Z_Quaternion::Dot(p, q) < 0.0f) p = Negated(p);
      MapToPoint(p, axis, out);
    };
    if (before) {
      for (int c = 0; c < 4; ++c) prev[c] = before->point[c];
    } else if (after) {
      phantom(q, after->rotation, -1.0f, prev);
    } else {
      for (int c = 0; c < 4; ++c) prev[c] = key->point[c];
    }
    if (after) {
      for (int c = 0; c < 4; ++c) next[c] = after->point[c];
    } else if (before) {
      phantom(before->rotation, q, 2.0f, next);
    } else {
      for (int c = 0; c < 4; ++c) next[c] = key->point[c];
    }
    // The plain tangent is half the chord from prev to next at tension 0 and vanishes at tension
    // 1.
    const float k = (1.0f - key->tension) * 0.5f;
    const curve::TcbWeights w(key->tension, key->continuity, key->bias);
    for (int c = 0; c < 4; ++c) {
      const float back = key->point[c] - prev[c], ahead = next[c] - key->point[c];
      key->tangent[c] = (next[c] - prev[c]) * k;
      key->inTangent[c] = w.inPrev * back + w.inNext * ahead;
      key->outTangent[c] = w.outPrev * back + w.outNext * ahead;
    }
  }
}

bool Z_RotationCurve::Evaluate(float t, Z_Quaternion& out) const {
  const Z_RotationKey* a;
  const Z_RotationKey* b;
  float u;
  if (!curve::FindSegment(keys_, t, a, b, u)) return false;
  const curve::HermiteBasis h(u);
  // Mode 2 leaves a key on its outgoing tangent and arrives on the incoming one, so direction or
  // speed may break at a key; other modes use one tangent for both sides.
  const float* ta = mode_ == 2 ? a->outTangent : a->tangent;
  const float* tb = mode_ == 2 ? b->inTangent : b->tangent;
  float x[4];
  for (int c = 0; c < 4; ++c) x[c] = h.Blend(a->point[c], b->point[c], ta[c], tb[c]);
  // The blended point can lie off the unit sphere; dividing by n still gives a unit quaternion, so
  // Normalize only removes rounding. The point (0, 0, 0.9239, 0.3827) gives w = 0.8536 - 0.1464 =
  // 0.7071, the 90° turn again.
  const float n = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3];
  Z_Quaternion q;  // a point at the origin has no rotation: the identity
  if (n != 0.0f) {
    q.w = (x[0] * x[0] + x[1] * x[1] + x[2] * x[2] - x[3] * x[3]) / n;
    q.x = 2.0f * x[0] * x[3] / n;
    q.y = 2.0f * x[1] * x[3] / n;
    q.z = 2.0f * x[2] * x[3] / n;
  }
  q.Normalize();
  out = q;
  return true;
}

bool Z_RotationCurve::EvaluateNormalized(float f, Z_Quaternion& out) const {
  const uint32_t count = keys_.Count();
  if (count < 2) return false;
  return Evaluate(curve::UniformParameter(f, count), out);
}

bool Z_RotationCurve::Load(Z_ByteReader& in) {
  // Resetting first means that even a wrong version leaves the curve empty, its earlier keys gone.
  Reset();
  uint32_t version, keyCount;
  if (!in.ReadU32(version) || version != kDataVersion) return false;
  if (!(in.ReadU32(mode_) && in.ReadU32(duration_) && in.ReadU32(keyCount))) return false;
  for (uint32_t n = 0; n < keyCount; ++n) {
    Z_RotationKey key;
    float rotation[4];
    // A key joins the list only once all its values are read, so a short read drops the partial
    // key and ends the loop, whatever keyCount says.
    if (!(in.ReadU32(key.index) && ReadFloats(in, rotation, 4) && ReadFloats(in, key.tangent, 4) &&
          ReadFloats(in, key.inTangent, 4) && ReadFloats(in, key.outTangent, 4) && ReadFloats(in, key.point, 4) &&
          in.ReadF32(key.tension) && in.ReadF32(key.continuity) && in.ReadF32(key.bias)))
      return false;
    key.rotation = Z_Quaternion{rotation[0], rotation[1], rotation[2], rotation[3]};
    keys_.AddTail(key);
  }
  return true;
}

bool Z_RotationCurve::Load(Z_File& file) { return curve::LoadFromFile(*this, file); }
