#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class Building;
class SceneObject;
class Unit;
struct Z_Quaternion;
struct Z_Vector;

// What the effect kinds ask of the layers above this library (the fog of
// war's vision lists, map objects, models, sounds and decals) and of the
// local view. The game installs them at start-up; a missing hook does what
// its comment says, so the kinds run in tests. The view hooks (sounds, decals, effect attachments, model
// attachments, deselection) must not change anything the simulation reads.
struct BattleGearEffectHooks {
  // ---- vision (simulation) ----
  // A player shares (stops sharing) a unit's vision; a vision point joins
  // (leaves) a player's list (none: nothing).
  void (*shareUnitVision)(int32_t player, Unit& unit, bool on) = nullptr;
  void (*shareVisionPoint)(int32_t player, const Z_Vector& point, int32_t radius, bool on) = nullptr;

  // ---- map objects (simulation) ----
  // A new object of a type for a player on the walkable ground at a point;
  // none when it cannot be made (none: nothing is made).
  ObjectHandle (*createObject)(int32_t type, int32_t player, const Z_Vector& point) = nullptr;
  void (*setObjectRotation)(ObjectHandle object, const Z_Quaternion& rotation) = nullptr;
  void (*deleteObject)(ObjectHandle object) = nullptr;
  // Damage to an object: an amount a second over ms, from an attacker that
  // may be null, with a weapon that may be -1 (none: nothing).
  void (*damageObject)(ObjectHandle object, SceneObject* attacker, float amount, uint32_t ms, int32_t weapon) = nullptr;

  // ---- model points (simulation reads them: the unit's position without) ----
  bool (*unitBone)(const Unit& unit, int32_t bone, Z_Vector& offset, Z_Quaternion& rotation) = nullptr;
  bool (*buildingAttachPoint)(const Building& building, int32_t point, Z_Vector& out) = nullptr;
  bool (*buildingJoint)(const Building& building, int32_t joint, Z_Vector& position, Z_Quaternion& rotation) = nullptr;

  // ---- the unit's own lists ----
  // Empties the unit's extra list (none: nothing).
  void (*emptyExtraList)(Unit& unit) = nullptr;

  // ---- view only ----
  void (*showEffectAttachments)(Unit& unit, uint32_t mask, bool show) = nullptr;
  // A model attachment on the unit; 0 when none was made.
  uint32_t (*createAttachment)(Unit& unit, int32_t model, int32_t bone, float time) = nullptr;
  void (*releaseAttachment)(Unit& unit, uint32_t attachment) = nullptr;
  void (*playSound)(int32_t sound, const Z_Vector& position) = nullptr;
  void (*placeDecal)(int32_t type, const Z_Vector& position) = nullptr;
  // A unit turned invisible leaves the local selection when it heads it and
  // is not allied with the local player (none: nothing).
  void (*hideFromLocalSelection)(Unit& unit) = nullptr;

  static void Install(const BattleGearEffectHooks& hooks);
  static void Uninstall();
  static const BattleGearEffectHooks& Current();
};
