#pragma once
#include <cfloat>
#include <cstdint>

#include "foundation/Z_Vector.h"

// One thing a computer player wants done: train a unit, construct a building
// or research a technique. The reason and the two extras travel unchanged from
// whoever filed the request to whoever serves it.
struct AIRequest {
  static constexpr int32_t kUnit = 0;
  static constexpr int32_t kBuilding = 1;
  static constexpr int32_t kTechnique = 2;

  int32_t kind = kUnit;
  int32_t type = -1;
  int32_t baseId = -1;  // -1 the home base (and every technique)
  int32_t reserved = 0;
  Z_Vector position{0.0f, 0.0f, 0.0f, 0.0f};
  int32_t reason = 0;
  int32_t extra1 = -1;
  int32_t extra2 = 0;
  float priority = FLT_MAX;  // a blank record has the largest float
};
