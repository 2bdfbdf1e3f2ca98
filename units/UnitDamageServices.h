#pragma once
#include <cstdint>

class SceneObject;
class Unit;
struct Z_Vector;

// What damage, death and experience ask of the layers above the units: the
// computer players, battle gear, techniques, buildings and map objects, the
// players' books and power, the camera, the interface, effects and sounds.
// The shell installs the answers; until then, and in tests, every call does
// nothing and every question answers the default noted beside it.
//
// Lockstep: the answers that feed the simulation (technique values, players
// of objects, the armed-building test, the game parameters) must be the same
// on every machine; the local player's feedback (alerts, effects, sounds, the
// interface) never feeds back into it.
struct UnitDamageServices {
  // The books a hit or a kill moves: one unit of the player lost to another
  // player (other), a kill, a hero kill, a unit lost, a hero lost.
  enum class Count : int32_t { kLossToPlayer, kKill, kHeroKill, kUnitLost, kHeroLost };

  // ---- computer players ----
  void (*objectAttacked)(Unit& target, SceneObject* attacker) = nullptr;
  void (*damageReport)(Unit& target, float amount, SceneObject* attacker) = nullptr;
  void (*unitDamaged)(Unit& attacker, float amount, Unit& target) = nullptr;

  // ---- battle gear ----
  void (*attackBegin)(Unit& attacker, Unit& target) = nullptr;
  void (*attackEnd)(Unit& attacker, Unit& target) = nullptr;
  void (*shieldBroken)(Unit& unit) = nullptr;

  // ---- techniques of a player against a unit ----
  float (*techniqueDamageMultiplier)(int32_t player, const Unit& target) = nullptr;  // 1
  int32_t (*techniqueDamageBonus)(int32_t player, const Unit& target) = nullptr;     // 0
  float (*techniqueExperienceFactor)(int32_t player, const Unit& unit) = nullptr;    // 1

  // ---- buildings and map objects ----
  // The player of a building or object (-1); whether it is an armed building
  // (false); destroyed (false); its hit points change by a signed amount.
  int32_t (*objectPlayer)(const SceneObject& object) = nullptr;
  bool (*isArmedBuilding)(const SceneObject& object) = nullptr;
  bool (*isDestroyed)(const SceneObject& object) = nullptr;
  void (*changeHitPoints)(SceneObject& object, float amount) = nullptr;

  // ---- players ----
  void (*count)(int32_t player, Count what, int32_t other) = nullptr;
  void (*addPowerFromDamage)(int32_t player, float amount, const Z_Vector& position) = nullptr;
  // The game parameters' badly-hurt percentage (0).
  float (*badlyHurtPercentage)() = nullptr;
  // The owner keeps the time a hero of the type died (its retraining waits on it).
  void (*recordHeroDeath)(int32_t player, int32_t unitType, uint32_t time) = nullptr;
  // The building of the owner that holds a garrisoned unit lets it out.
  void (*ejectFromGarrison)(Unit& unit) = nullptr;
  // A unit leaving the world stops lending its sight to any player.
  void (*forgetSightShares)(Unit& unit) = nullptr;
  // The local player and whether the two players are allied (the same player only).
  int32_t (*localPlayer)() = nullptr;  // 0
  bool (*allied)(int32_t a, int32_t b) = nullptr;
  int32_t (*playerTeam)(int32_t player) = nullptr;  // 10

  // ---- feedback ----
  // The game camera stops following the unit.
  void (*releaseCamera)(Unit& unit) = nullptr;
  void (*playEffectAtPosition)(int32_t effect, const Z_Vector& position) = nullptr;
  // An effect at one of the unit's attachment points.
  void (*playEffectAttached)(int32_t effect, Unit& unit, int32_t attachment) = nullptr;
  void (*playSpeechAtPosition)(int32_t event, int32_t unitType, const Z_Vector& position) = nullptr;
  void (*playSoundAtPosition)(int32_t sound, const Z_Vector& position) = nullptr;
  void (*underAttackAlert)(const Z_Vector& position, int32_t kind) = nullptr;
  void (*unitTypeHurt)(int32_t unitType) = nullptr;
  // The side's level-up effect on the unit and its level-up sound.
  void (*levelUpFeedback)(Unit& unit) = nullptr;

  // ---- creatures ----
  // The innate gear's flags a startled creature reads (unset: the
  // creature's own innate record).
  bool (*creatureDiesWhenHurt)(const Unit& unit) = nullptr;
  bool (*creatureAirborne)(const Unit& unit) = nullptr;
  // The flight (unset: a roam suborder for an airborne creature, else a move
  // suborder, at the front of the queue; tests install an observer).
  void (*fleeTo)(Unit& unit, const Z_Vector& destination, bool airborne) = nullptr;

  static UnitDamageServices& Get();
  static void Reset();
};
