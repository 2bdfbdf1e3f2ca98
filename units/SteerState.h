#pragma once
#include "foundation/Z_Vector.h"

// What one steering step reads and writes of a moving unit: its planar
// position (refreshed at the start of the step), its velocity in world units
// per tick, the length of that velocity and the limit the gait choice set.
struct SteerState {
  SteerState() { Reset(); }
  void Reset() {
    steeringPosition = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
    velocity = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
    speed = 0.0f;
    maxSpeed = 0.5f;
  }

  Z_Vector steeringPosition{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector velocity{0.0f, 0.0f, 0.0f, 1.0f};
  float speed = 0.0f;
  float maxSpeed = 0.5f;
};
