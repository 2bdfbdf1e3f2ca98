/*
 * Turns position and rotation curves into plain descriptions and writes such descriptions as
 * bytes. The two steps are separate, so a description can be changed or filled by hand before it
 * is written. The writers check nothing: they put out the fields in a fixed order and take the key
 * count from the list itself.
 */
#include "tools/kit/KitCurve.h"

#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_PositionCurve.h"
#include "foundation/Z_RotationCurve.h"

namespace kit {

namespace {

void Copy4(float dst[4], const Z_Vector& v) {
  dst[0] = v.x;
  dst[1] = v.y;
  dst[2] = v.z;
  dst[3] = v.w;
}

// The second overload serves key fields that are plain arrays, so the Describe functions can copy
// either kind alike.
void Copy4(float dst[4], const float src[4]) {
  for (int i = 0; i < 4; ++i) dst[i] = src[i];
}

void Write4(Z_ByteWriter& out, const float v[4]) {
  for (int i = 0; i < 4; ++i) out.WriteF32(v[i]);
}

}  // namespace

PositionCurveDesc DescribePositionCurve(const Z_PositionCurve& curve) {
  PositionCurveDesc d;
  d.mode = curve.Mode();
  d.duration = curve.Duration();
  d.totalLength = curve.TotalLength();
  d.arcLength = curve.ArcLength();
  // The tables go end to end into one flat list, so table i starts at i * kTableEntries. Without
  // tables the description keeps its defaults here.
  if (curve.ArcTableCount() > 0) {
    d.tablesPresent = true;
    d.tableCount = curve.ArcTableCount();
    d.entriesPerTable = Z_PositionCurve::kTableEntries;
    for (uint32_t i = 0; i < d.tableCount; ++i) {
      const float* t = curve.ArcTable(i);
      d.tables.insert(d.tables.end(), t, t + Z_PositionCurve::kTableEntries);
    }
  }
  for (uint32_t i = 0; i < curve.KeyCount(); ++i) {
    const Z_PositionKey* k = curve.KeyByIndex(i);
    // Missing keys are skipped, so the list can be shorter than KeyCount. Each key carries its own
    // index, which still tells its place.
    if (!k) continue;
    PositionCurveKeyDesc kd;
    kd.index = k->index;
    kd.length = k->length;
    Copy4(kd.position, k->position);
    Copy4(kd.tangent, k->tangent);
    Copy4(kd.inTangent, k->inTangent);
    Copy4(kd.outTangent, k->outTangent);
    kd.tension = k->tension;
    kd.continuity = k->continuity;
    kd.bias = k->bias;
    d.keys.push_back(kd);
  }
  return d;
}

RotationCurveDesc DescribeRotationCurve(const Z_RotationCurve& curve) {
  RotationCurveDesc d;
  d.mode = curve.Mode();
  d.duration = curve.Duration();
  for (uint32_t i = 0; i < curve.KeyCount(); ++i) {
    const Z_RotationKey* k = curve.KeyByIndex(i);
    if (!k) continue;
    RotationCurveKeyDesc kd;
    kd.index = k->index;
    // The rotation is stored with w first, unlike the vectors that Copy4 lays out as x, y, z, w.
    const float r[4] = {k->rotation.w, k->rotation.x, k->rotation.y, k->rotation.z};
    Copy4(kd.rotation, r);
    Copy4(kd.tangent, k->tangent);
    Copy4(kd.inTangent, k->inTangent);
    Copy4(kd.outTangent, k->outTangent);
    Copy4(kd.point, k->point);
    kd.tension = k->tension;
    kd.continuity = k->continuity;
    kd.bias = k->bias;
    d.keys.push_back(kd);
  }
  return d;
}

void WritePositionCurve(Z_ByteWriter& out, const PositionCurveDesc& d) {
  out.WriteU32(d.version);
  out.WriteU32(d.mode);
  out.WriteU32(d.duration);
  out.WriteF32(d.totalLength);
  out.WriteU8(d.arcLength ? 1 : 0);
  out.WriteU8(d.tablesPresent ? 1 : 0);
  // The two counts are present only when the flag before them is 1. They are written as given
  // while the whole list follows, so a description filled by hand must hold exactly tableCount *
  // entriesPerTable floats.
  if (d.tablesPresent) {
    out.WriteU32(d.tableCount);
    out.WriteU32(d.entriesPerTable);
    for (float v : d.tables) out.WriteF32(v);
  }
  out.WriteU32(static_cast<uint32_t>(d.keys.size()));
  // A key takes 84 bytes: index and length (8), four vectors of 16 and three floats (12).
  for (const auto& k : d.keys) {
    out.WriteU32(k.index);
    out.WriteF32(k.length);
    Write4(out, k.position);
    Write4(out, k.tangent);
    Write4(out, k.inTangent);
    Write4(out, k.outTangent);
    out.WriteF32(k.tension);
    out.WriteF32(k.continuity);
    out.WriteF32(k.bias);
  }
}

void WriteRotationCurve(Z_ByteWriter& out, const RotationCurveDesc& d) {
  out.WriteU32(d.version);
  out.WriteU32(d.mode);
  out.WriteU32(d.duration);
  out.WriteU32(static_cast<uint32_t>(d.keys.size()));
  // A key takes 96 bytes here: it has no length but a fifth vector, so 4 + 5 * 16 + 12.
  for (const auto& k : d.keys) {
    out.WriteU32(k.index);
    Write4(out, k.rotation);
    Write4(out, k.tangent);
    Write4(out, k.inTangent);
    Write4(out, k.outTangent);
    Write4(out, k.point);
    out.WriteF32(k.tension);
    out.WriteF32(k.continuity);
    out.WriteF32(k.bias);
  }
}

}  // namespace kit
