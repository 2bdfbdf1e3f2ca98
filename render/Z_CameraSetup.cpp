/*
 * Holds a view, projection and viewport that can be captured from the rasterizer, edited, and
 * applied again. Edits through SetView and PlaceEye reach the rasterizer only when Apply is
 * called.
 */
#include "render/Z_CameraSetup.h"

#include "render/Z_Rasterizer.h"

Z_CameraSetup::Z_CameraSetup() { Reset(); }

void Z_CameraSetup::Reset() {
  eye = {0.0f, 0.0f, 0.0f, 1.0f};
  target = {0.0f, 1.0f, 0.0f, 1.0f};
  up = {0.0f, 0.0f, 1.0f, 1.0f};
  projection = Z_ProjectionParameters{};
  projection.aspect = 1.33f;
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  viewport.x = viewport.y = 0;
  // A negative size becomes 0 before the unsigned conversion, which would turn -1 into 4294967295.
  viewport.width = uint32_t(w > 0 ? w : 0);
  viewport.height = uint32_t(h > 0 ? h : 0);
  viewport.minZ = 0.0f;
  viewport.maxZ = 1.0f;
}

void Z_CameraSetup::Apply() const {
  Z_Rasterizer::SetProjectionMatrix(projection);
  Z_Rasterizer::SetViewMatrix(eye, target, up);
  Z_Rasterizer::SetViewport(viewport);
}

void Z_CameraSetup::Capture() {
  Z_Rasterizer::GetViewParameters(eye, target, up);
  projection = Z_Rasterizer::GetProjectionParameters();
  viewport = Z_Rasterizer::GetViewport();
}

void Z_CameraSetup::SetView(const Z_Vector& newEye, const Z_Vector& newTarget, const Z_Vector& newUp) {
  eye = newEye;
  target = newTarget;
  up = newUp;
}

// Uses the current target, so set the target first; later target changes do not move the eye.
void Z_CameraSetup::PlaceEye(const Z_Vector& offset) {
  eye = {target.x + offset.x, target.y + offset.y, target.z + offset.z, 1.0f};
}
