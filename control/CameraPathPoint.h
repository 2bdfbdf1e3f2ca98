#pragma once
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_String.h"
#include "foundation/Z_Vector.h"

// One control point of a camera path: where the eye passes and how it is
// turned there. The three key parameters (tension, continuity and bias) shape
// both curves at the point.
struct CameraPathPoint {
  Z_String name;
  float keyParameters[3] = {0.0f, 0.0f, 0.0f};
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  // Kept with the point for the level's tools; the camera does not read it.
  Z_Vector secondary{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Quaternion orientation;

  void Clear() { *this = CameraPathPoint{}; }
};
