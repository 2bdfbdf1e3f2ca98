#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

// One moving-sphere test of a particle against the ground: from and to are
// the step's ends; a hit fills the contact point, the surface normal, the
// share of the step taken before the contact and the kind of surface.
struct GroundCollisionQuery {
  Z_Vector from{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector to{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector contact{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector normal{0.0f, 0.0f, 1.0f, 0.0f};
  float radius = 0.0f;
  float stepFraction = 1.0f;
  int32_t surfaceKind = 0;
};
