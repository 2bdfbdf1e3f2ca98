#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class Building;
class SceneObject;
class Unit;
class Z_RenderContext;
struct Z_Quaternion;
struct Z_Vector;

// What buildings ask of the subsystems above them: the game clock and its
// switches, the terrain, the fog of war, sounds, effects, narrations, alerts,
// the selection, the computer players and the pathing obstacles. The shell
// installs each call when its owner comes up; an empty entry answers as a
// battle without that subsystem would (time 0, damage on, no sound, nothing
// seen or told). Tests install recorders.
struct BuildingServices {
  uint32_t (*now)() = nullptr;
  // The global damage switch; null counts as on.
  bool (*damageEnabled)() = nullptr;
  bool (*instantConstruction)() = nullptr;
  float (*terrainHeight)(float x, float y) = nullptr;
  void (*mapSize)(float& width, float& height) = nullptr;
  // Without a render context (tools, headless tests) buildings are simulated
  // without models: nothing simulated may depend on having one.
  Z_RenderContext* (*renderContext)() = nullptr;
  void (*invalidateBuildingSight)(int32_t player) = nullptr;
  // The fog of war forgets the building for every player.
  void (*buildingGone)(Building& building) = nullptr;
  // A playing sound's handle, 0 when nothing plays.
  uint32_t (*playSoundAt)(int32_t sound, const Z_Vector& at, float volume) = nullptr;
  bool (*isSoundPlaying)(uint32_t handle) = nullptr;
  void (*setSoundVolume)(uint32_t handle, float volume) = nullptr;
  void (*playEffect)(int32_t effect, const Z_Vector& at, const Z_Quaternion& orientation) = nullptr;
  void (*playNarration)(int32_t narration) = nullptr;
  // kind 1 under attack, 4 an ally under attack, 5 the catapult under attack.
  void (*alert)(int32_t kind, const Z_Vector& at, ObjectHandle building) = nullptr;
  // The selection manager lets go of a building it selected or hovers.
  void (*forgetSelection)(Building& building) = nullptr;
  // The difficulty, player-slot level and place-of-power factors of a unit
  // that hits a building; null counts as 1.
  float (*unitDamageFactor)(const Unit& unit) = nullptr;
  // A hero's gain from damage it dealt; null gains nothing.
  void (*heroDamageGain)(Unit& unit, float damage) = nullptr;
  // The computer players' hooks.
  void (*onAttacked)(Building& building, SceneObject* attacker) = nullptr;
  void (*onDamageDealt)(Unit& attacker, float damage, Building& building) = nullptr;
  // The remaining supply of the map object linked to a resource site; false
  // when the object no longer exists.
  bool (*linkedSupply)(ObjectHandle object, float& supply) = nullptr;
  // The dynamic footprint the pathing avoids.
  void (*registerObstacle)(Building& building) = nullptr;
  void (*releaseObstacle)(Building& building) = nullptr;

  static BuildingServices& Installed();
  static void Clear();
};
