#pragma once
#include "foundation/Z_Vector.h"

// One mass point of a cloth.
struct ClothParticle {
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector velocity{0.0f, 0.0f, 0.0f, 0.0f};
  Z_Vector force{0.0f, 0.0f, 0.0f, 0.0f};
  float weight = 0.0f;
};
