#pragma once
// What the grass asks of the subsystems above the terrain layer: the game
// camera, the fog of war and the game clock. The game installs its own at
// start-up; the defaults answer "no camera", so nothing is drawn.
#include <cstdint>

#include "foundation/Z_Vector.h"

class GroundCoverHooks {
 public:
  virtual ~GroundCoverHooks() = default;
  // The camera's eye, its right axis and its focus point (the point the push
  // grid is built around); false without a camera.
  virtual bool Camera(Z_Vector&, Z_Vector&, float&, float&) { return false; }
  // The fog's brightness 0..1 at a point; false while the fog of war is off.
  virtual bool FogBrightnessAt(float, float, float&) { return false; }
  // The game time in milliseconds.
  virtual uint32_t GameTime() { return 0; }
};
