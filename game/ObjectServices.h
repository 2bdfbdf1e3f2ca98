#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class Object;
class SceneObject;
class Unit;
class VisualObject;
class Z_String;
struct Z_Vector;

// What map objects ask of the subsystems above the world: line of sight, the
// sight-giver lists, sounds, the camera shake, the selection, the computer
// players, script names and visuals. Each owner installs its calls when it
// comes up; an empty entry answers as a battle without that subsystem would
// (everything in sight, no sound, no visual). Tests install recorders.
struct ObjectServices {
  bool (*isInLineOfSight)(int32_t player, float x, float y) = nullptr;
  void (*addSightGiver)(Object& object) = nullptr;
  void (*removeSightGiver)(Object& object) = nullptr;
  // A playing sound's handle, 0 when nothing plays. at null: not positional.
  uint32_t (*playSound)(int32_t sound, const Z_Vector* at) = nullptr;
  bool (*isSoundPlaying)(uint32_t handle) = nullptr;
  void (*stopSound)(uint32_t handle, float fadeTime) = nullptr;
  void (*playEffect)(int32_t effect, const Z_Vector& at) = nullptr;
  void (*shakeCamera)(float strength) = nullptr;
  // The selection manager lets go of an object it selected or hovers.
  void (*forgetSelection)(Object& object) = nullptr;
  // Whether the player holds a key that keeps the current selection while a
  // click picks another object (empty: none held).
  bool (*selectionKeyHeld)() = nullptr;
  // Whether technique effects (the places of power of the object's type)
  // stand at the object (empty: none).
  bool (*carriesTechniqueEffects)(ObjectHandle object) = nullptr;
  void (*onObjectAttacked)(Object& object, SceneObject* attacker) = nullptr;
  void (*onUnitDamaged)(Unit& unit, float amount, Object& object) = nullptr;
  void (*registerName)(const Z_String& name, ObjectHandle handle) = nullptr;
  VisualObject* (*createVisual)(Object& object) = nullptr;
  void (*unlinkVisual)(VisualObject& visual) = nullptr;

  static ObjectServices& Installed();
  // Back to the empty set.
  static void Clear();

  // The calls with their empty answers.
  static bool InLineOfSight(int32_t player, float x, float y);
  static uint32_t PlaySound(int32_t sound, const Z_Vector* at);
  static void PlayEffect(int32_t effect, const Z_Vector& at);
};
