/*
 * Turns a list of control points into a position curve and a rotation curve, and reads an eye
 * position and orientation back for a time fraction. Build must run again after the points or
 * settings change, because with two or more points Evaluate works from the built curves. With the
 * timing curve in use, a time goes through the timing table to a path fraction and then to one
 * curve parameter that both curves share. Otherwise both are read at the normalized time itself.
 */
#include "control/CameraPath.h"

#include <cmath>
#include <new>

namespace {

// Into 0..1; NaN goes to 0.
float Unit01(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v < 1.0f ? v : 1.0f;
}

}  // namespace

CameraPath::CameraPath() { Clear(); }

CameraPath::~CameraPath() { Clear(); }

CameraPath::CameraPath(const CameraPath& source) : CameraPath() { *this = source; }

CameraPath& CameraPath::operator=(const CameraPath& source) {
  // SetTimingTable frees the old table before it copies, so a self-assignment would read freed
  // samples.
  if (this == &source) return *this;
  positionCurve = source.positionCurve;
  rotationCurve = source.rotationCurve;
  timingCurve = source.timingCurve;
  source.controlPoints.CopyTo(controlPoints);
  name = source.name;
  useTimingCurve = source.useTimingCurve;
  lookAlongPath = source.lookAlongPath;
  curveMode = source.curveMode;
  duration = source.duration;
  SetTimingTable(source.timingTable_.get(), source.timingSamples_);
  return *this;
}

void CameraPath::Clear() {
  positionCurve.Reset();
  rotationCurve.Reset();
  timingCurve.Reset();
  controlPoints.Reset(4, 4);
  name.Clear();
  useTimingCurve = 0;
  lookAlongPath = 1;
  curveMode = kDefaultCurveMode;
  duration = kDefaultDuration;
  FreeTimingTable();
}

void CameraPath::FreeTimingTable() {
  timingTable_.reset();
  timingSamples_ = 0;
}

// The samples must not lie in this path's own table, which is freed first. False means the
// allocation failed, and the path is then left with no table.
bool CameraPath::SetTimingTable(const Z_Vector* samples, uint64_t count) {
  FreeTimingTable();
  if (!samples || count == 0) return true;
  timingTable_.reset(new (std::nothrow) Z_Vector[count]);
  if (!timingTable_) return false;
  for (uint64_t i = 0; i < count; ++i) timingTable_[i] = samples[i];
  timingSamples_ = count;
  return true;
}

void CameraPath::Build() {
  positionCurve.Reset();
  rotationCurve.Reset();
  // Evaluate reads useTimingCurve at every call, but the position curve takes it here, so changing
  // the flag needs a new Build.
  positionCurve.SetArcLength(useTimingCurve != 0);
  positionCurve.SetMode(uint32_t(curveMode));
  positionCurve.SetDuration(uint32_t(duration));
  rotationCurve.SetMode(uint32_t(curveMode));
  rotationCurve.SetDuration(uint32_t(duration));
  for (auto* n = controlPoints.Head(); n; n = n->next) {
    const CameraPathPoint& point = n->value;
    Z_PositionKey* position = positionCurve.KeyByIndex(positionCurve.AddKey(point.position));
    Z_RotationKey* rotation = rotationCurve.KeyByIndex(rotationCurve.AddKey(point.orientation));
    if (position) {
      position->tension = point.keyParameters[0];
      position->continuity = point.keyParameters[1];
      position->bias = point.keyParameters[2];
    }
    if (rotation) {
      rotation->tension = point.keyParameters[0];
      rotation->continuity = point.keyParameters[1];
      rotation->bias = point.keyParameters[2];
    }
  }
  // Tangents depend on neighbouring keys and their parameters, so they wait until every key is in.
  positionCurve.ComputeTangents(true);
  rotationCurve.ComputeTangents();
  BuildTimingTable();
}

void CameraPath::BuildTimingTable() {
  FreeTimingTable();
  // Three keys bound two segments and so give 200 samples.
  const uint32_t keys = timingCurve.KeyCount();
  if (keys < 2) return;
  // Counted in 64 bits: a damaged level's key count must not wrap the size.
  const uint64_t count = uint64_t(keys - 1) * kSamplesPerSegment;
  timingTable_.reset(new (std::nothrow) Z_Vector[count]);
  if (!timingTable_) return;
  timingSamples_ = count;
  for (uint64_t i = 0; i < count; ++i) timingTable_[i] = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  // A hundred steps of 0.01 through each segment, from its first key.
  timingCurve.SampleSegments(kSamplesPerSegment, timingTable_.get());
}

float CameraPath::TimeToPathFraction(float t) const {
  // Two samples are the least that bracket a time; this also keeps the count minus one from
  // wrapping.
  if (timingCurve.KeyCount() < 2 || timingSamples_ < 2) return 0.0f;
  t = Unit01(t);
  const Z_Vector* table = timingTable_.get();
  uint64_t lo = 0, hi = timingSamples_ - 1;
  while (hi - lo > 1) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (t > table[mid].x) lo = mid;
    else hi = mid;
  }
  float width = table[hi].x - table[lo].x;
  // Keys sharing a time would otherwise divide by zero.
  if (!(width >= 1e-12f)) width = 1e-12f;
  // Sampling stops one step short of the last key, so the end is extrapolated: on a straight 0 to
  // 1 curve, t = 1 uses the samples 0.98 and 0.99 and gives 0.98 + 0.02 / 0.01 * 0.01 = 1.
  return Unit01(table[lo].y + (t - table[lo].x) / width * (table[hi].y - table[lo].y));
}

bool CameraPath::Evaluate(float t, Z_Vector& position, Z_Quaternion& orientation) const {
  const auto* first = controlPoints.Head();
  if (!first) return false;
  if (!first->next) {
    position = first->value.position;
    orientation = first->value.orientation;
    return true;
  }
  t = Unit01(t);
  // Works on copies so that a failure halfway leaves the caller's values alone.
  Z_Vector p = position;
  p.w = 1.0f;
  Z_Quaternion q = orientation;
  bool ok;
  // A timing table that could not be had leaves the path on uniform timing.
  if (useTimingCurve && (timingCurve.KeyCount() < 2 || timingTable_)) {
    const float along = positionCurve.ParameterAtFraction(TimeToPathFraction(t));
    // Lengths past what a float holds give no place along the path.
    ok = std::isfinite(along) && positionCurve.Evaluate(p, along) && rotationCurve.Evaluate(along, q);
  } else {
    ok = positionCurve.EvaluateNormalized(t, p) && rotationCurve.EvaluateNormalized(t, q);
  }
  if (!ok) return false;
  position = p;
  orientation = q;
  return true;
}
