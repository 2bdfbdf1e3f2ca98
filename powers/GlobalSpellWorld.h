#pragma once
#include <cstdint>

#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

// The parts of the world above this library that the global spells reach:
// map objects, the ground, the fog of war, the cursor, sounds, effects, the
// interface's hero portraits and the trace. The game installs them at
// start-up. A missing hook answers as its comment says, so the manager runs
// in tests; units, players, buildings and gear instances are reached directly.
struct GlobalSpellWorld {
  // ---- map objects (simulation) ----
  // Creates an object of the type for the player (none: no object).
  ObjectHandle (*createObject)(int32_t type, int32_t player, const Z_Vector& at, const Z_Quaternion& rotation) = nullptr;
  // Deletes the object at once (nothing when it is gone).
  void (*deleteObject)(ObjectHandle object) = nullptr;
  // Whether the handle names a live object (none: never).
  bool (*objectExists)(ObjectHandle object) = nullptr;
  // The object's position; false when gone.
  bool (*objectPosition)(ObjectHandle object, Z_Vector& out) = nullptr;
  // The vertical half extent of the object's bounds (none: 0).
  float (*objectHalfHeight)(ObjectHandle object) = nullptr;
  // Scales the object and its second model.
  void (*scaleObject)(ObjectHandle object, float scale) = nullptr;
  // Moves and turns the object in the simulation.
  void (*placeObject)(ObjectHandle object, const Z_Vector& at, const Z_Quaternion& rotation) = nullptr;
  // Starts an animation set (a weighted variant when the set asks for one);
  // false when the model has no animations.
  bool (*playObjectAnimation)(ObjectHandle object, int32_t set) = nullptr;
  // The set playing and whether it reached its end; false when none plays.
  bool (*objectAnimation)(ObjectHandle object, int32_t& set, bool& ended) = nullptr;
  // Hit points and their maximum; false when gone.
  bool (*objectHealth)(ObjectHandle object, float& health, float& maximum) = nullptr;
  void (*setObjectHealth)(ObjectHandle object, float health) = nullptr;
  // Deselects the object when it is selected (local selection).
  void (*deselectObject)(ObjectHandle object) = nullptr;
  // The object as a sight source of the player, and its removal.
  void (*addVisionSource)(int32_t player, ObjectHandle object) = nullptr;
  void (*removeVisionSource)(int32_t player, ObjectHandle object) = nullptr;

  // ---- ground and sight ----
  // The walkable height at a point (none: the terrain height of the units' services).
  float (*walkableHeight)(float x, float y) = nullptr;
  // The ground's unit normal at a point (none: straight up).
  Z_Vector (*groundNormal)(float x, float y) = nullptr;
  // Whether the player sees the point (none: everything is seen).
  bool (*playerSees)(int32_t player, const Z_Vector& point) = nullptr;

  // ---- the cursor (the interface's aiming test only) ----
  // The unit under the cursor (none: no unit).
  ObjectHandle (*unitUnderCursor)() = nullptr;
  // Whether the cursor's ray hits the ground (none: it does).
  bool (*cursorOnGround)() = nullptr;

  // ---- presentation (view state, never in the digest) ----
  int32_t (*localPlayer)() = nullptr;  // none: no local player (-1)
  // A positional sound; looping ones give a handle (0 none).
  uint32_t (*playSound)(int32_t id, const Z_Vector& at, bool loop) = nullptr;
  void (*stopSound)(uint32_t sound, float fade) = nullptr;
  // A fire-and-forget effect at the point with the identity orientation.
  void (*playEffect)(int32_t type, const Z_Vector& at) = nullptr;
  // A persistent effect placed at the point (0 none), and its release.
  uint32_t (*createEffect)(int32_t type, const Z_Vector& at) = nullptr;
  void (*releaseEffect)(uint32_t effect) = nullptr;
  // The interface's global hero portrait of a unit type.
  void (*addHeroPortrait)(int32_t unitType) = nullptr;
  void (*removeHeroPortrait)(int32_t unitType) = nullptr;
  // A spell cast by a player, announced on the interface.
  void (*announceCast)(int32_t player, int32_t type) = nullptr;
  // Puts an object's visual where the frame shows it, hidden or not.
  void (*placeObjectVisual)(ObjectHandle object, const Z_Vector& at, const Z_Quaternion& rotation, bool hidden) = nullptr;
  // One line of the game-flow trace.
  void (*trace)(const char* kind, const char* what) = nullptr;

  static void Install(const GlobalSpellWorld& world);
  static void Uninstall();
  static const GlobalSpellWorld& Current();
};
