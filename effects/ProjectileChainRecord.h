#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

// A chained shot waiting for the end of the manager's tick: the next target
// of a shot that struck a unit or a building, with the damage already reduced
// for this step.
struct ProjectileChainRecord {
  int32_t weapon = -1;
  ObjectHandle nextTarget = object_handle::kNone;
  Z_Vector launchPosition{0.0f, 0.0f, 0.0f, 1.0f};
  int32_t player = -1;
  ObjectHandle source = object_handle::kNone;
  float damage = 0.0f;
  float splashDamage = 0.0f;
  uint32_t elapsed = 0;
  uint32_t chainStep = 0;
  ObjectHandle struck = object_handle::kNone;
  std::vector<uint32_t> candidates;
  uint8_t alternate = 0;
};
