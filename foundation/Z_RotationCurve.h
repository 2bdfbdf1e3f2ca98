#pragma once
#include <cstdint>

#include "foundation/Z_RotationKey.h"
#include "foundation/Z_ValueList.h"

class Z_ByteReader;
class Z_File;

// A spline through orientation keys. Consecutive keys are put on the short
// arc, each key is mapped to a point on the unit sphere of 4-space, the
// points are interpolated with the Hermite machinery of the position curve and
// the result is mapped back to a unit quaternion.
class Z_RotationCurve {
 public:
  static constexpr uint32_t kDataVersion = 101;

  Z_RotationCurve();
  ~Z_RotationCurve();
  Z_RotationCurve(const Z_RotationCurve&) = delete;
  Z_RotationCurve& operator=(const Z_RotationCurve& source);

  void Reset();
  uint32_t AddKey(const Z_Quaternion& rotation);
  Z_RotationKey* KeyByIndex(uint32_t index) const;
  uint32_t KeyCount() const { return keys_.Count(); }
  void SetMode(uint32_t mode) { mode_ = mode; }
  uint32_t Mode() const { return mode_; }
  void SetDuration(uint32_t duration) { duration_ = duration; }
  uint32_t Duration() const { return duration_; }

  // Short-arc pass, mapping and tangents; nothing with fewer than two keys.
  void ComputeTangents();
  // False, out untouched, with fewer than two keys or a segment key missing.
  bool Evaluate(float t, Z_Quaternion& out) const;
  bool EvaluateNormalized(float f, Z_Quaternion& out) const;

  // Reads the file form; any version but 101 fails without a message. A short
  // read fails where it happens, keeping the keys read so far.
  bool Load(Z_ByteReader& in);
  bool Load(Z_File& file);

  // The rotation's point in 4-space: (x, y, z, 1 − w) / √(2(1 − w)). The
  // identity has no single image; it takes (axis, 0) with the given fallback
  // axis (x, y, z), or the Z axis when that has no length.
  static void MapToPoint(const Z_Quaternion& q, const float fallbackAxis[3], float out[4]);

 private:
  uint32_t mode_ = 0;
  uint32_t duration_ = 1000;
  Z_ValueList<Z_RotationKey> keys_;
};
