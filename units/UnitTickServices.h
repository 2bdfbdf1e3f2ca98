#pragma once
#include <cstdint>

class Unit;
class UnitOrder;
class UnitSuborder;
struct Z_Quaternion;
struct Z_Vector;

// What the per-tick unit passes and the order dispatch ask of the layers
// above the units (effects, sounds, fog of war, players, buildings and
// objects, the computer players, the unit's model) and of the database roles
// that the record tables do not name yet. The shell installs the answers; until
// then, and in tests, the defaults noted beside each hold: no effects, no
// sounds, flat ground of kind 0, every unit in the local player's sight, no
// detectors, no targets, no regeneration, no hit streak, and suborder pushes
// that do nothing.
//
// Lockstep: every answer that feeds the simulation (targets, rates, ground
// kinds, the streak values, detection) must be the same on every machine.
// The answers for the local player (sight, effects, sounds) are used only for
// drawing and feedback.
struct UnitTickServices {
  // The hit-streak values of the game parameters (seconds unless noted).
  struct StreakValues {
    float firstWindow = 0.0f, lastWindow = 0.0f;
    int32_t minCount = 0, maxCount = 0;
    float firstBoost = 1.0f, lastBoost = 1.0f;
    float boostDuration = 0.0f, coolDown = 0.0f;
    float effectParameterAtMax = 1.0f;
    float revealAtZero = 0.0f, revealAtMax = 0.0f;
  };
  // The innate battle-gear values the automatic use reads.
  struct InnateGear {
    bool automaticUse = false;
    float radius = 0.0f;
    bool dieWhenHurt = false;
    bool keepsMoving = false;
  };
  // The effect ids of a ground-type effect record.
  struct GroundEffect {
    int32_t first = -1, walking = -1, running = -1;
  };
  // The automatic target searches, by the front order's type.
  enum class Search : int32_t { kAutoAttack, kStandGround, kGuardLocation, kGuardObject };
  // The suborders the automatic behaviours push in front (their handlers and
  // push operations come with the suborder types).
  enum class Push : int32_t { kEngageUnit, kEngageBuilding, kMoveTo, kTendUnit };

  // ---- database roles ----
  bool (*streakValues)(StreakValues& out) = nullptr;                         // none: no streak
  bool (*innateGear)(int32_t index, InnateGear& out) = nullptr;              // none
  float (*typeRegeneration)(const Unit& unit) = nullptr;                     // 0 hit points a second
  float (*animationRegenerationFactor)(int32_t animation, bool hero) = nullptr;  // 1
  bool (*animationReturnsToStand)(int32_t animation) = nullptr;              // false
  bool (*animationUsesFirstGroundEffect)(int32_t animation) = nullptr;       // false
  bool (*groundEffectIds)(int32_t record, GroundEffect& out) = nullptr;      // none
  int32_t (*loopedSoundId)(const Unit& unit) = nullptr;                      // -1
  float (*guardRadius)() = nullptr;                                          // 0

  // ---- world ----
  int32_t (*groundKindAt)(float x, float y) = nullptr;  // 0
  // The normal of the ground (or walkable surface) under the unit; (0, 0, 1).
  bool (*groundNormal)(const Unit& unit, Z_Vector& normal) = nullptr;
  // Whether the local player's fog of war shows the unit (true).
  bool (*localPlayerSees)(const Unit& unit) = nullptr;
  // The fog of war's reveal list (the streak reveals its unit to everyone).
  void (*addToRevealList)(Unit& unit) = nullptr;
  void (*removeFromRevealList)(Unit& unit) = nullptr;
  // A walk over one player's reveal list (null: at its end; none listed).
  Unit* (*firstRevealed)(int32_t player) = nullptr;
  Unit* (*nextRevealed)(int32_t player) = nullptr;
  // Whether a player slot is in the player list (0..9: true).
  bool (*playerInList)(int32_t player) = nullptr;
  // Detection: the hidden classes a unit detects (0: not a detector) and its
  // own hidden-class bits (all).
  uint32_t (*detectionMask)(const Unit& unit) = nullptr;
  uint32_t (*detectionClass)(const Unit& unit) = nullptr;
  // The buildings and objects: they take part in the detection pass (clear
  // their bits first, then reveal with their ranges and mark the revealed).
  void (*clearObjectDetection)() = nullptr;
  void (*detectByBuildingsAndObjects)(int32_t player) = nullptr;
  void (*detectByObjects)() = nullptr;
  void (*stampObjectDetection)(uint32_t gameTime, int32_t localPlayer) = nullptr;

  // ---- players and computer players ----
  void (*setHasLiveUnits)(int32_t player, bool has) = nullptr;
  void (*beginCensus)() = nullptr;
  void (*countUnit)(const Unit& unit) = nullptr;

  // ---- damage ----
  // In place of the unit's own damage-over-time list and step (tests watch
  // the pass through them).
  bool (*hasDamageOverTime)(const Unit& unit) = nullptr;
  void (*damageOverTimeStep)(Unit& unit) = nullptr;

  // ---- the unit's model ----
  // Advances the model's animation to a game time (the simulation's copy);
  // rootMotion receives the animation's displacement since the last tick in
  // the unit's frame.
  void (*advanceModel)(Unit& unit, uint32_t time, Z_Vector& rootMotion) = nullptr;
  void (*refreshDecal)(Unit& unit) = nullptr;
  void (*tiltToGround)(Unit& unit, uint32_t stepMs) = nullptr;
  void (*refreshAnimationSpeed)(Unit& unit) = nullptr;

  // ---- effects (handles, 0 none) ----
  uint32_t (*createEffect)(int32_t id) = nullptr;
  void (*stopEffect)(uint32_t effect) = nullptr;
  void (*placeEffect)(uint32_t effect, const Unit& unit, const Z_Vector& position, const Z_Quaternion& orientation) =
      nullptr;
  void (*setEffectParameter)(uint32_t effect, float value) = nullptr;
  void (*fadeEffect)(uint32_t effect) = nullptr;

  // ---- sounds (handles, -1 none) ----
  int32_t (*playSoundAt)(int32_t id, const Z_Vector& position, float volume) = nullptr;
  void (*stopSound)(int32_t sound) = nullptr;
  bool (*soundPlaying)(int32_t sound) = nullptr;  // false
  void (*moveSound)(int32_t sound, const Z_Vector& position) = nullptr;
  int32_t (*groundSoundId)(const Unit& unit) = nullptr;  // -1
  bool (*soundPlayable)(int32_t id) = nullptr;           // false

  // ---- automatic behaviours ----
  // A target of a search: a unit or a building (handle); false for none.
  bool (*findTarget)(Unit& unit, Search search, const Z_Vector& centre, float radius, uint32_t& target,
                     bool& building) = nullptr;
  bool (*findHealTarget)(Unit& unit, uint32_t& patient) = nullptr;
  // A guarded building that still stands (not destroyed, of an attackable
  // type) and its position; false otherwise.
  bool (*standingBuilding)(uint32_t building, Z_Vector& position) = nullptr;
  bool (*findInnateTarget)(Unit& unit, float radius, Z_Vector& enemyPosition) = nullptr;
  // A unit following a path keeps to it unless a spot to attack the target
  // from is nearer along the ground than the rest of the path (true: keep).
  // A guard's spot lies within guardRadius of guardCentre.
  bool (*keepsToPath)(Unit& unit, const Unit& target, bool guarding, const Z_Vector& guardCentre,
                      float guardRadius) = nullptr;  // false
  void (*startle)(Unit& unit, const Z_Vector& from) = nullptr;
  void (*pushSuborder)(Unit& unit, Push kind, uint32_t target, const Z_Vector& point) = nullptr;

  // ---- test seams ----
  // When installed, run as the process step of every order type and as the
  // handler of every suborder type, in place of the type's own (tests of the
  // dispatch drive the queues with them).
  void (*orderStepStandIn)(UnitOrder& order) = nullptr;
  void (*suborderHandlerStandIn)(UnitSuborder& suborder) = nullptr;

  static UnitTickServices& Get();
  static void Reset();
};
