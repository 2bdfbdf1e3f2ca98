#pragma once
#include <cstdint>

class Unit;
struct Z_Vector;

// What the order controller, knock-backs and flights ask of the layers above
// the units (world heights and objects, path finding, players, battle gear,
// selection, camera, sound, effects, the unit's model and the database roles
// the database does not name yet). The shell installs the real answers;
// until then, and in tests, the defaults noted beside each hold: a flat open
// map at the unit services' terrain height, every point reachable, nothing in
// the way, models whose animations never end.
struct UnitOrderServices {
  // ---- ground and world ----
  // The walkable height (terrain or a walkable object surface) for a pathing
  // category (terrain height).
  float (*walkableHeight)(int32_t category, float x, float y) = nullptr;
  // The lowest terrain height of the map (none: no such bound is used).
  bool (*lowestTerrainHeight)(float& out) = nullptr;
  // Water at a point and the depth of its surface above the terrain (none).
  bool (*waterAt)(float x, float y, float& depth) = nullptr;
  // A point clear of objects for the unit (true); reachable from a start for
  // a pathing category (true).
  bool (*pointClearOfObjects)(const Unit& unit, const Z_Vector& point) = nullptr;
  bool (*reachable)(int32_t category, const Z_Vector& from, const Z_Vector& to) = nullptr;
  // The unit's bounds placed at a point touch an object's box (false).
  bool (*boundsHitObject)(const Unit& unit, const Z_Vector& point) = nullptr;
  // A walkable object surface at a point within the tolerance: its object
  // handle, surface id and height there (none).
  bool (*walkableSurfaceAt)(float x, float y, float z, float tolerance, uint32_t& object, uint32_t& surface,
                            float& height) = nullptr;
  // The kind of ground under a point: 3 a walkable object surface (0).
  int32_t (*surfaceKindAt)(float x, float y) = nullptr;
  // The unit's passability grid lets it stand at a point (true).
  bool (*passableAt)(const Unit& unit, float x, float y) = nullptr;

  // ---- database roles ----
  // Corpse time in seconds (30), the lying-in-wait radius (20), the
  // fall-damage factor (0.01).
  int32_t (*corpseSeconds)() = nullptr;
  float (*lyingInWaitRadius)() = nullptr;
  float (*fallDamageFactor)() = nullptr;
  // Whether the unit type leaves a corpse (true) and its death effect (-1).
  bool (*typeHasCorpse)(int32_t unitType) = nullptr;
  int32_t (*typeDeathEffect)(int32_t unitType) = nullptr;
  // A weapon's volley values; false when the weapon has no record (false).
  bool (*volleyWeapon)(int32_t weapon, int32_t& extraTargets, float& spreadRange, float& hopRange) = nullptr;
  // Whether two players are enemies (neither allied nor the same, player 9
  // never an enemy).
  bool (*enemies)(int32_t a, int32_t b) = nullptr;

  // ---- the unit's other owners ----
  // Death bookkeeping (the health and kill records of the unit's side).
  void (*onDeath)(Unit& unit) = nullptr;
  void (*withdrawFromTargets)(Unit& unit) = nullptr;
  void (*withdrawAsAttacker)(Unit& unit) = nullptr;
  void (*releaseBuildingSlot)(Unit& unit) = nullptr;
  void (*unregisterFootprint)(Unit& unit) = nullptr;
  void (*releasePath)(Unit& unit) = nullptr;
  // Gives up one of the unit's reserved spots (0 destination, 1 attack spot, 2 work spot).
  void (*releaseReservation)(Unit& unit, int32_t kind) = nullptr;
  // Leaves the selection; the game camera stops following it.
  void (*deselect)(Unit& unit) = nullptr;
  // The building the suborder was working at drops the unit from its
  // attacker lists or its builders.
  void (*leaveBuildingAttackers)(Unit& unit, uint32_t building) = nullptr;
  void (*leaveBuilders)(Unit& unit, uint32_t building) = nullptr;
  void (*leaveUnitAttackers)(Unit& unit, uint32_t target) = nullptr;
  // The unit's battle gear learns that its front order changed or that a
  // scripted one-shot animation finished.
  void (*gearFrontOrderChanged)(Unit& unit) = nullptr;
  void (*gearAnimationFinished)(Unit& unit) = nullptr;
  // A building's linked supply object (none).
  bool (*buildingSupplyObject)(uint32_t building, uint32_t& object) = nullptr;
  // An object is dead or removed (false).
  bool (*objectDeadOrRemoved)(uint32_t object) = nullptr;
  void (*playSpeechAtPosition)(int32_t event, int32_t unitType, const Z_Vector& position) = nullptr;
  void (*playEffectAtPosition)(int32_t effect, const Z_Vector& position) = nullptr;

  // ---- the unit's model ----
  // The running animation has played to its end or completed a cycle (false);
  // its rate is 0 (false).
  bool (*animationEnded)(const Unit& unit) = nullptr;
  bool (*animationStopped)(const Unit& unit) = nullptr;
  void (*restartAnimation)(Unit& unit) = nullptr;
  void (*finishAnimation)(Unit& unit) = nullptr;
  void (*setAnimationPosition)(Unit& unit, float position) = nullptr;
  void (*holdModelTimelines)(Unit& unit, bool hold) = nullptr;
  // An animation's length in seconds (none) and the model's duration factor (none).
  bool (*animationSeconds)(const Unit& unit, int32_t animation, float& seconds) = nullptr;
  bool (*modelDurationFactor)(const Unit& unit, float& factor) = nullptr;
  // The root motion of the running animation in the unit's frame (none).
  bool (*animationMotion)(const Unit& unit, Z_Vector& motion) = nullptr;

  // ---- walking to targets ----
  // A player's fog of war shows a unit or a point (true).
  bool (*playerSeesUnit)(int32_t player, const Unit& target) = nullptr;
  bool (*playerSeesPoint)(int32_t player, float x, float y) = nullptr;
  // A building type's site: the x and y of its model's collision point
  // (point 0 of attachment set 6) and the model's scale in x and y; false
  // when the type has no record, no model or no such point (none).
  bool (*buildingSitePoint)(uint32_t buildingType, float& ax, float& ay, float& sx, float& sy) = nullptr;
  // A live building that is destroyed (false).
  bool (*buildingDestroyed)(uint32_t building) = nullptr;
  // Work slots of buildings and objects: occupied by a unit (false); the
  // unit takes one (nothing); the unit leaves its object slot (nothing).
  bool (*buildingWorkSlotOccupied)(uint32_t building, uint32_t slot) = nullptr;
  void (*attachToBuildingSlot)(Unit& unit, uint32_t building, uint32_t slot) = nullptr;
  bool (*objectWorkSlotOccupied)(uint32_t object, uint32_t slot) = nullptr;
  void (*attachToObjectSlot)(Unit& unit, uint32_t object, uint32_t slot) = nullptr;
  void (*releaseObjectSlot)(Unit& unit) = nullptr;

  static UnitOrderServices& Get() { return instance_; }
  static void Reset();

  // The answers, with the defaults when nothing is installed.
  static float WalkableHeight(int32_t category, float x, float y);
  static bool Enemies(int32_t a, int32_t b);
  static bool AnimationEnded(const Unit& unit);
  static bool AnimationStopped(const Unit& unit);
  static float AnimationSeconds(const Unit& unit, int32_t animation);
  static float ModelDurationFactor(const Unit& unit, float fallback);
  // The point under the model: the position moved by the animation's root motion.
  static Z_Vector PointUnderModel(const Unit& unit);

 private:
  static bool DefaultEnemies(int32_t a, int32_t b);
  static UnitOrderServices instance_;
};

// Asked for every unit a target search looks at: kept in line.
inline bool UnitOrderServices::Enemies(int32_t a, int32_t b) {
  return instance_.enemies ? instance_.enemies(a, b) : DefaultEnemies(a, b);
}
