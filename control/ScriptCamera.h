#pragma once
#include "foundation/Z_Vector.h"

// The scripted camera of cinematics. Until mission scripts drive it, it is
// never active, and the game camera's view is the one drawn.
class ScriptCamera {
 public:
  static bool IsActive() { return active != 0; }
  static void GetEye(Z_Vector& out) { out = eye; }
  // The vertical axis and the unit direction from the eye towards the target
  // (zero when the two meet).
  static void GetViewDirection(Z_Vector& up, Z_Vector& direction);

  static uint8_t active;
  static Z_Vector eye;
  static Z_Vector target;
};
