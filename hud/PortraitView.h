#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"
#include "render/Z_CameraSetup.h"

class UIWidget;

// One dialogue portrait: a small 3D view, inside its background control's
// rectangle, of a battle unit seen from the front a little to one side and
// aimed at its head. Only the actor's handle is kept: it is resolved at each
// update, so an actor that died, whose slot was reused or whose battle was
// unloaded simply stops showing.
class PortraitView {
 public:
  static constexpr float kFieldOfView = 0.4363323f;  // 25 degrees
  static constexpr float kNear = 0.01f, kFar = 20.0f;
  static constexpr float kEyeTurn = 0.2617994f;      // 15 degrees off the actor's facing
  static constexpr uint32_t kHeadBoneFlag = 22;

  // What the view reads of the battle's units, installed by the shell; a
  // missing entry means no unit is there.
  struct ActorSource {
    // True when the handle names a live unit now.
    bool (*alive)(int32_t handle) = nullptr;
    // The unit's vertical half extent.
    float (*halfHeight)(int32_t handle) = nullptr;
    // The unit's per-frame visual step at the time.
    void (*updateVisual)(int32_t handle, uint32_t time) = nullptr;
    // World position of the drawn model's bone carrying the attach flag.
    bool (*attachPoint)(int32_t handle, uint32_t flag, Z_Vector& point) = nullptr;
    // The planar facing direction of the drawn orientation.
    void (*forward)(int32_t handle, Z_Vector& direction) = nullptr;
  };
  static ActorSource actors;

  PortraitView() { Clear(); }

  void Clear();
  // Viewport and projection from the control's rectangle on a W x H screen.
  void Layout(const UIWidget& control, int32_t screenWidth, int32_t screenHeight);
  // The live unit of the handle, or none.
  void SetActorByHandle(int32_t handle);
  // Per frame while enabled with an actor: the actor dropped when it is no
  // longer there, else its visual step, the aim and the eye.
  void Update(uint32_t time);
  void AimAtActor();
  void PlaceEye();
  // Clears depth and stencil and makes this view the renderer's camera.
  void Apply() const;
  // The actor shown now (-1 none).
  int32_t Actor() const { return actorHandle; }

  uint8_t enabled = 0;
  Z_CameraSetup cameraSetup;
  float viewDistance = 0.0f;
  int32_t actorHandle = -1;
  float actorAlpha = 0.0f;
};
