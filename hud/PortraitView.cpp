/*
 * Keeps a camera on a battle unit's head and hands it to the renderer. Layout has to run before
 * SetActorByHandle, because the viewing distance is worked out from the projection at that moment
 * and a later Layout leaves it as it was. Update then moves the target and the eye, and Apply
 * passes on the result.
 */
#include "hud/PortraitView.h"

#include <cmath>

#include "render/Z_Rasterizer.h"
#include "ui/UIWidget.h"

PortraitView::ActorSource PortraitView::actors;

void PortraitView::Clear() {
  enabled = 0;
  cameraSetup.Reset();
  actorHandle = -1;
  viewDistance = 0.0f;
  actorAlpha = 0.0f;
}

void PortraitView::Layout(const UIWidget& control, int32_t screenWidth, int32_t screenHeight) {
  const float w = float(screenWidth), h = float(screenHeight);
  const float x = control.position.x * w, y = control.position.y * h;
  const float width = control.width * w, height = control.height * h;
  Z_Viewport& v = cameraSetup.viewport;
  // A negative float has no defined unsigned value, so it becomes 0; the size is not reduced to
  // match.
  v.x = x > 0.0f ? uint32_t(x) : 0u;
  v.y = y > 0.0f ? uint32_t(y) : 0u;
  v.width = width > 0.0f ? uint32_t(width) : 0u;
  v.height = height > 0.0f ? uint32_t(height) : 0u;
  v.minZ = 0.0f;
  v.maxZ = 1.0f;
  Z_ProjectionParameters& p = cameraSetup.projection;
  p.fieldOfView = kFieldOfView;
  // A control of no height keeps the last aspect rather than dividing by 0.
  if (height > 0.0f) p.aspect = width / height;
  p.nearPlane = kNear;
  p.farPlane = kFar;
}

void PortraitView::SetActorByHandle(int32_t handle) {
  if (handle < 0 || !actors.alive || !actors.alive(handle)) {
    actorHandle = -1;
    return;
  }
  actorHandle = handle;
  const float half = actors.halfHeight ? actors.halfHeight(handle) : 0.0f;
  const Z_ProjectionParameters& p = cameraSetup.projection;
  // With an aspect of 1 and a half extent of 1 the distance is 0.33 / tan(12.5 degrees), about
  // 1.49.
  const float aspect = p.aspect != 0.0f ? p.aspect : 1.0f;
  // Far enough back that the head fills the view's height.
  viewDistance = 1.1f * (0.3f * half) / std::tan((p.fieldOfView / aspect) * 0.5f);
}

void PortraitView::Update(uint32_t time) {
  if (!enabled || actorHandle < 0) return;
  if (!actors.alive || !actors.alive(actorHandle)) {
    actorHandle = -1;
    return;
  }
  // The visual step comes first, since the aim reads a bone of the drawn model.
  if (actors.updateVisual) actors.updateVisual(actorHandle, time);
  AimAtActor();
  PlaceEye();
}

void PortraitView::AimAtActor() {
  Z_Vector point{0.0f, 0.0f, 0.0f, 1.0f};
  // When the bone is not found the last target stays.
  if (actors.attachPoint && actors.attachPoint(actorHandle, kHeadBoneFlag, point)) {
    cameraSetup.target = point;
    cameraSetup.target.w = 1.0f;
  }
}

void PortraitView::PlaceEye() {
  Z_Vector f{0.0f, 1.0f, 0.0f, 0.0f};
  if (actors.forward) actors.forward(actorHandle, f);
  // The facing turned about the up axis, so the eye sees the face from a little aside.
  const float c = std::cos(kEyeTurn), s = std::sin(kEyeTurn);
  // The default facing (0, 1) turns to about (-0.26, 0.97).
  const float fx = f.x * c - f.y * s, fy = f.x * s + f.y * c;
  const float d = viewDistance;
  const Z_Vector& t = cameraSetup.target;
  cameraSetup.eye = Z_Vector{t.x + fx * d, t.y + fy * d, t.z + f.z * d + 0.35f * d, 1.0f};
  cameraSetup.up = Z_Vector{0.0f, 0.0f, 1.0f, 0.0f};
}

void PortraitView::Apply() const {
  Z_Rasterizer::ClearBuffers(6);
  cameraSetup.Apply();
}
