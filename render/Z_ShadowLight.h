#pragma once
// A light that casts stencil shadows, with the casters it sees.
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"

class Z_ShadowCaster;
using HZLIGHT = uint32_t;

struct Z_ShadowLight {
  HZLIGHT light = 0;
  uint32_t casterCapacity = 0;
  // A caster's handle is the caster itself.
  std::vector<Z_ShadowCaster*> casters;
  uint8_t clearVisibleAfterDrawing = 0;
  Z_Vector lastPosition{0, 0, 0, 1};
  Z_Vector lastDirection{0, 0, 0, 1};
  bool inUse = false;
};
