#pragma once
#include <cstdint>

#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class GearInstanceList;

// What a battle gear instance reads of a map object.
struct BattleGearObjectView {
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Quaternion rotation;
  // The object's player, or the owner of the first place of power it carries.
  int32_t player = -1;
  bool destroyed = false;
};

// The parts of the world above this library that the instances read: map
// objects, the fog of war and the trace. The game installs them at start-up;
// a missing hook answers as its comment says, so the pool runs in tests.
struct BattleGearWorld {
  // The live object of a handle; false when gone (none: every object is gone).
  bool (*object)(ObjectHandle handle, BattleGearObjectView& out) = nullptr;
  // The object's instance list; null when gone (none: objects keep no list).
  GearInstanceList* (*objectInstances)(ObjectHandle handle) = nullptr;
  // Whether a player's fog of war shows the point (none: everything is seen).
  bool (*playerSees)(int32_t player, const Z_Vector& point) = nullptr;
  // One line of the game-flow trace (none: no trace).
  void (*trace)(const char* kind, const char* what) = nullptr;

  static void Install(const BattleGearWorld& world);
  static void Uninstall();
  static const BattleGearWorld& Current();
};
