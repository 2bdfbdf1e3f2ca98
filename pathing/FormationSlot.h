#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

// A member's place at the goal of a group move while the places are handed
// out: the point, the member and its squared distance from the goal.
struct FormationSlot {
  Z_Vector position{0, 0, 0, 1};
  ObjectHandle unit = object_handle::kNone;
  float distanceSquared = 0.0f;
};
