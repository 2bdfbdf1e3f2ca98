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

  // Objects that give way to buildings (no resource, not linked) and lie on
  // the new building's footprint are destroyed.
  void (*clearObjectsUnder)(Building& building) = nullptr;
  // A unit leaves the work slot it holds at a building that changes.
  void (*releaseBuildingSlot)(Unit& unit) = nullptr;
  // The computer players count a building on their census ticks.
  void (*censusBuilding)(Building& building) = nullptr;
  // The interface hears of a finished building of the local player.
  void (*buildingFinishedNotice)(const Z_Vector& at) = nullptr;

  // Whether the local player sees the building (fog of war); null sees all.
  bool (*seenByLocalPlayer)(const Building& building) = nullptr;

  // ---- occupants ----
  // The selection lets go of a unit that enters a building.
  void (*forgetUnitSelection)(Unit& unit) = nullptr;
  // The battle gear instances hear that a unit went into a garrison.
  void (*notifyGarrisoned)(Unit& unit, Building& building) = nullptr;
  // A free spot for the unit in circles from minRadius to maxRadius about
  // centre; false when none (or nobody answers).
  bool (*findFreeSpot)(const Unit& unit, const Z_Vector& centre, float minRadius, float maxRadius,
                       Z_Vector& out) = nullptr;
  // Whether the unit can walk to the point; null counts as yes.
  bool (*reachable)(const Unit& unit, const Z_Vector& point) = nullptr;
  // The resource object a gatherer works: its kind (0 ore, 1 food, -1 none),
  // gathering capacity and rate and what it still holds; false when gone.
  struct GatherSource {
    int32_t kind = -1;
    float capacity = 0.0f, rate = 0.0f, contained = 0.0f;
  };
  bool (*gatherSource)(ObjectHandle object, GatherSource& out) = nullptr;
  void (*setContainedResource)(ObjectHandle object, float amount) = nullptr;
  // A computer player's share of a load; null takes it whole.
  float (*scaleResourceDrain)(int32_t player, float amount) = nullptr;
  // A map object of the resource kind at the point that still holds some.
  SceneObject* (*resourceObjectAt)(const Z_Vector& at, int32_t kind) = nullptr;
  // The first live map object of the type standing at the building's spot
  // (within 1e-8), bound to the building; none when there is none.
  ObjectHandle (*linkObjectAt)(Building& building, int32_t objectType) = nullptr;
  // The object no longer belongs to the building (when it still does).
  void (*unlinkObject)(ObjectHandle object, const Building& building) = nullptr;
  void (*playInterfaceSound)(int32_t sound) = nullptr;

  // ---- production ----
  // A computer player's factor on production costs; null counts as 1.
  float (*productionCostFactor)(int32_t player) = nullptr;
  // The interface hears of finished production of the local player.
  void (*productionNotice)(const Z_Vector& at) = nullptr;
  // Interface hints by number: whether one shows, close one, show one.
  bool (*isHintShowing)(int32_t hint) = nullptr;
  void (*closeHint)(int32_t hint) = nullptr;
  void (*showHint)(int32_t hint) = nullptr;
  // A new hero of the local player is announced to the interface.
  void (*announceHero)(int32_t unitType) = nullptr;
  // A unit type's speech event (with speech switched on).
  void (*playSpeechEvent)(int32_t event, int32_t unitType) = nullptr;
  // Every finished entry, after its effects (the game's trace lists them).
  void (*productionFinished)(const Building& building, int32_t kind, int32_t id) = nullptr;

  static BuildingServices& Installed();
  static void Clear();
};
