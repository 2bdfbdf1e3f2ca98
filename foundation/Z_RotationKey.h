#pragma once
#include <cstdint>

#include "foundation/Z_Quaternion.h"

// One key of a rotation curve: the rotation, its image in 4-space and the
// tangents there.
struct Z_RotationKey {
  uint32_t index = 0;
  Z_Quaternion rotation;
  float point[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float inTangent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float outTangent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float tangent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float tension = 0.0f;
  float continuity = 0.0f;
  float bias = 0.0f;
};
