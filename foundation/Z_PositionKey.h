#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

// One key of a position curve; tangents come from ComputeTangents or a file.
struct alignas(16) Z_PositionKey {
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector inTangent{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector outTangent{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector tangent{0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t index = 0;
  float length = 0.0f;  // curve length from the first key to this key
  float tension = 0.0f;
  float continuity = 0.0f;
  float bias = 0.0f;
};
