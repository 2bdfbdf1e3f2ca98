#pragma once
#include <cstdint>

#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

// A place on a burnable object's model where fire shows: a flagged bone, the
// effect type it shows and the span of the fire fraction over which that effect
// grows. The running effect is kept by handle: the effects manager may remove it
// at any time, and a handle that no longer finds it is forgotten.
struct FirePoint {
  Z_Vector worldPosition{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Quaternion worldOrientation;
  int32_t boneIndex = -1;
  ObjectHandle effect = object_handle::kNone;
  int32_t effectType = -1;  // 6, 7 or 8
  float startFraction = 0.0f;
  float endFraction = 0.0f;
};
