#pragma once
#include <cstdint>

#include "foundation/Z_KeySet.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

// One key of a transform track: where an emitter sits and how it is turned
// at a time of its owner's life. The flags' low byte set means the key blends
// toward the next one.
struct Z_TransformKey {
  uint32_t flags = 1;
  float time = 0.0f;
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Quaternion orientation;

  bool Interpolates() const { return (flags & 0xFFu) != 0; }
};

// The position at time: linear between the current key and the next with the
// fraction clamped to 0..1 when the current key interpolates, else the
// current key's; out is left alone before the first key.
void EvaluateTransformPosition(Z_KeySet<Z_TransformKey>& set, float time, Z_Vector& out);
// The orientation the same way, spherical along the shorter arc.
void EvaluateTransformOrientation(Z_KeySet<Z_TransformKey>& set, float time, Z_Quaternion& out);
