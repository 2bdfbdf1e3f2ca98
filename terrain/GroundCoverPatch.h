#pragma once
// The grass state of one terrain patch while it stays near the camera: each
// tuft's bend (its tip's displacement from rest), its bend velocity and its
// height value (how tall it may stand; buildings lower it). A patch uses the
// first 16 n² tufts.
#include <cstdint>

#include "foundation/Z_Vector.h"

class Z_TerrainPatch;

struct GroundCoverPatch {
  static constexpr uint32_t kTufts = 1024;
  enum class List : uint8_t { kFree, kLastFrame, kThisFrame };

  Z_TerrainPatch* owner = nullptr;
  List list = List::kFree;
  Z_Vector bend[kTufts];
  Z_Vector velocity[kTufts];
  float height[kTufts];
};
