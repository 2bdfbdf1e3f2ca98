#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

// What a growing magic radius reads of a map object.
struct MagicRadiusObjectView {
  ObjectHandle handle = object_handle::kNone;
  int32_t type = -1;
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  bool destructible = false;  // its type may be destroyed by anyone
  bool destroyed = false;
  float typeHitPoints = 0.0f;  // the type's maximum health
};

// The parts of the world above this library that the bands reach: map
// objects and the trace. The game installs them at start-up; without them
// the bands find no objects and trace nothing, so the manager runs in tests.
struct GrowingMagicRadiusWorld {
  // The live object in a pool slot; false when the slot holds none.
  bool (*objectAt)(uint32_t slot, MagicRadiusObjectView& out) = nullptr;
  // Destroys the object of the handle (nothing when it is gone).
  void (*destroyObject)(ObjectHandle handle) = nullptr;
  // Damage without an attacker: amount a second for ms, with the weapon (-1 none).
  void (*damageObject)(ObjectHandle handle, float amount, uint32_t ms, int32_t weapon) = nullptr;
  // One line of the game-flow trace.
  void (*trace)(const char* kind, const char* what) = nullptr;

  static void Install(const GrowingMagicRadiusWorld& world);
  static void Uninstall();
  static const GrowingMagicRadiusWorld& Current();
};
