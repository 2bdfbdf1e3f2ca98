#pragma once
#include <cstdint>

#include "foundation/Z_Matrix.h"
#include "foundation/Z_Vector.h"

class Z_ModelInstance;

// What the animation-event handlers read of a unit.
struct AnimationEventUnitView {
  int32_t type = -1;
  int32_t pathMask = 0;
  Z_Matrix renderTransform;  // where the unit is drawn (blood decals sit under the drawn bone)
  // The impact-table row its footsteps play while it carries the battle gear
  // that makes them heard (-1: none).
  int32_t gearStepImpact = -1;
  // Its type's three blood decal types (-1: none).
  int32_t bloodDecals[3] = {-1, -1, -1};
  // The effect its battle gear plays instead of an event's own (-1: none).
  int32_t effectOverride = -1;
};

// The world as the animation-event handlers reach it: models of the objects,
// sounds, decals, the weather, the camera and the battle gear live above this
// library, so the game installs these at start-up. A missing hook does
// nothing, or answers as its comment says; owners are object handles.
struct AnimationEventHooks {
  // The model an object's events switch: a unit's, building's, object's or
  // visual building's own; for a visual object, its underlying object's.
  Z_ModelInstance* (*modelOf)(uint32_t handle) = nullptr;
  // A live unit; false for none.
  bool (*unitOf)(uint32_t handle, AnimationEventUnitView& out) = nullptr;
  // Position and rotation of a live unit, building or object as a matrix;
  // false for none.
  bool (*objectTransform)(uint32_t handle, Z_Matrix& out) = nullptr;

  // Sounds (ids 0..416), speech events of a unit type.
  void (*playSoundAt)(int32_t sound, const Z_Vector& position, float minimumDistance, float maximumDistance) = nullptr;
  void (*playSound)(int32_t sound) = nullptr;
  // None: nothing is playing.
  bool (*isSoundIdPlaying)(int32_t sound) = nullptr;
  void (*playSpeechAt)(int32_t event, int32_t unitType, const Z_Vector& position) = nullptr;
  // A unit's looped sound on or off.
  void (*setLoopSound)(uint32_t unit, bool on) = nullptr;

  // Ground under a point: water, the ground type 0..6 of the terrain (none: 0),
  // the ground-type effect row of a unit type on a ground type (-1 none).
  bool (*isWaterAt)(float x, float y) = nullptr;
  int32_t (*groundTypeAt)(float x, float y) = nullptr;
  int32_t (*groundEffectRow)(int32_t unitType, int32_t groundType) = nullptr;
  // A ground decal of a type at a point. A footprint takes the type's alpha
  // and end scales at once; a blood decal plays the type as it stands.
  void (*placeGroundDecal)(int32_t type, uint32_t time, const Z_Vector& position, float rotation,
                           bool footprint) = nullptr;

  // The local player's sight (none: everything is seen).
  bool (*inLocalSight)(const Z_Vector& position) = nullptr;
  bool (*unitInLocalSight)(uint32_t unit) = nullptr;
  // The camera: whether a point projects onto the screen (none: it does),
  // the active camera's target, and its shake (duration s, mode, intensity).
  bool (*onScreen)(const Z_Vector& position) = nullptr;
  bool (*cameraTarget)(Z_Vector& out) = nullptr;
  void (*shakeCamera)(float duration, int32_t mode, float intensity) = nullptr;

  // A strike of the weather at a point with its three values.
  void (*queueWeatherStrike)(const Z_Vector& position, uint32_t a, uint32_t b, uint32_t c) = nullptr;
  // Raises a battle-gear trigger for an owner (an object handle or a
  // projectile tag). Game state: only the simulation's animation update may
  // reach it.
  void (*raiseGearTrigger)(uint32_t owner, int32_t trigger) = nullptr;

  static void Install(const AnimationEventHooks& hooks);
  static void Uninstall();
  static const AnimationEventHooks& Current();
};
