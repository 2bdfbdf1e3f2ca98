#pragma once
#include <cstdint>
#include <memory>

#include "control/CameraPathPoint.h"
#include "foundation/Z_PositionCurve.h"
#include "foundation/Z_RotationCurve.h"
#include "foundation/Z_String.h"
#include "foundation/Z_ValueList.h"

// A named flight for the script camera: a spline of eye positions through the
// control points, a curve of orientations, and an optional timing curve whose
// keys map a time fraction (x) to a fraction of the path's length (y). The
// timing curve is sampled once into a table so that each frame's evaluation
// costs one bisection.
class CameraPath {
 public:
  static constexpr uint32_t kSamplesPerSegment = 100;
  static constexpr int32_t kDefaultCurveMode = 1;
  static constexpr int32_t kDefaultDuration = 10000;

  CameraPath();
  ~CameraPath();
  CameraPath(const CameraPath& source);
  // Copies the curves, the points, the name, the settings and the timing
  // table element by element (none when the source has none).
  CameraPath& operator=(const CameraPath& source);

  // Empties the curves, the points and the name; the default settings; no table.
  void Clear();
  // Rebuilds the position and rotation curves from the control points with
  // the path's settings, prepares them and samples the timing table.
  void Build();
  // (k − 1) × 100 samples of the timing curve, 100 per segment from its first
  // key; none with fewer than two keys, or when the table cannot be had (the
  // path then runs on uniform timing).
  void BuildTimingTable();
  // The path fraction for a time fraction t (clamped to 0..1) through the
  // table; 0 with fewer than two timing keys or no table.
  float TimeToPathFraction(float t) const;
  // The eye position and orientation at time fraction t (clamped to 0..1).
  // One control point answers itself at every t. False, outputs untouched,
  // when the path has no point or its curves cannot be evaluated.
  bool Evaluate(float t, Z_Vector& position, Z_Quaternion& orientation) const;

  bool HasTimingTable() const { return timingTable_ != nullptr; }
  uint64_t TimingSampleCount() const { return timingSamples_; }
  const Z_Vector* TimingTable() const { return timingTable_.get(); }
  // Replaces the table with count samples (null or 0: none); for saved
  // forms and checks that hold a table of their own.
  bool SetTimingTable(const Z_Vector* samples, uint64_t count);

  Z_PositionCurve positionCurve;
  Z_RotationCurve rotationCurve;
  Z_PositionCurve timingCurve;
  Z_ValueList<CameraPathPoint> controlPoints;
  Z_String name;
  uint8_t useTimingCurve = 0;
  uint8_t lookAlongPath = 1;
  int32_t curveMode = kDefaultCurveMode;
  int32_t duration = kDefaultDuration;

 private:
  void FreeTimingTable();

  std::unique_ptr<Z_Vector[]> timingTable_;
  uint64_t timingSamples_ = 0;
};
