#pragma once
// The camera set-up record the game's cameras hand to the rasterizer.
#include "foundation/Z_Vector.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Viewport.h"

class Z_CameraSetup {
 public:
  Z_CameraSetup();

  // Eye at the origin looking along +Y with +Z up, field of view pi/4, aspect
  // 1.33, near 1, far 1000, a viewport of the screen's size.
  void Reset();
  // Makes this the rasterizer's view, projection and viewport.
  void Apply() const;
  // Takes the rasterizer's current view, projection and viewport.
  void Capture();
  void SetView(const Z_Vector& newEye, const Z_Vector& newTarget, const Z_Vector& newUp);
  // eye = target + offset
  void PlaceEye(const Z_Vector& offset);

  Z_Vector eye{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector target{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector up{0.0f, 0.0f, 0.0f, 1.0f};
  Z_ProjectionParameters projection;
  Z_Viewport viewport;
  float cameraLimitA = 3.4028235e38f;  // used by the game's cameras
  float cameraLimitB = 3.4028235e38f;
};
