#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Unit;
struct Z_OrientedBox;

// A building or map object as the combat searches see it: who owns it,
// whether it still stands, where it is aimed at and the work slots a unit
// attacks it from. Filled by the shell from the real object; a view never
// holds more than kMaxSlots slots, whatever the object's data says.
struct CombatSiteView {
  static constexpr uint32_t kMaxSlots = 16;
  uint32_t handle = 0xFFFFFFFFu;
  int32_t owner = -1;
  bool destroyed = false;
  // Buildings: the type's attackable flag and an active timer.
  bool attackable = true;
  bool timed = false;
  // Objects: a type hidden until its owner's enemies have seen it, and
  // whether the asking unit's owner knows it.
  bool hiddenUntilKnown = false;
  uint32_t knownByMask = 0;
  Z_Vector position{0, 0, 0, 1};
  float aimHeight = 0.0f;
  // Buildings: the map object the building stands over and works (a farm's
  // field, a mine's vein). It is part of the target: its box, round the aim
  // point, stands in no shot at the building.
  uint32_t linkedObject = 0xFFFFFFFFu;
  uint32_t slotCount = 0;
  Z_Vector slots[kMaxSlots];
  uint32_t occupants[kMaxSlots] = {};  // unit handles, kFreeSlot when free
  static constexpr uint32_t kFreeSlot = 0xFFFFFFFFu;
};

// What target acquisition, attack spots and line of fire ask of the layers
// above the units: the unit-type and game-parameter values the records do
// not name yet, players and fog of war, buildings and objects, placement
// searches, reachability, the terrain and the collision boxes of buildings
// and objects, and the cargo piles. The shell installs the answers; until
// then, and in tests, the defaults noted beside each hold.
//
// Lockstep: every answer feeds the simulation and must be the same on every
// machine; the shell answers from simulation state only.
struct UnitCombatServices {
  struct TypeValues {
    bool meleeType = false;            // uses its melee weapon; others shoot
    int32_t side = 0;                  // 1 good, 2 evil
    uint32_t meleeAttackerLimit = 4;
    float callForHelpRadius = 0.0f;
    float healSearchRadius = 0.0f;
    float healRange = 0.0f;
    // The healer's pause between heals (seconds) and the hit points one heal gives.
    float healInterval = 0.0f;
    float healAmount = 0.0f;
    bool innateAutoTarget = false;
    float innateRadius = 0.0f;
    bool immuneToGearEffect = false;
  };
  struct SearchValues {
    uint32_t callForHelpDepth = 2;
    uint32_t callForHelpIntervalMs = 1000;
    float guardRadius = 0.0f;
    float idleDistance = 40.0f;
    float firstDistance = 40.0f;
    float secondDistance = 40.0f;
  };

  // ---- database roles (defaults above) ----
  bool (*typeValues)(const Unit& unit, TypeValues& out) = nullptr;
  bool (*searchValues)(SearchValues& out) = nullptr;
  bool (*weaponIsPlanar)(int32_t weapon) = nullptr;  // false: 3-D ranges

  // ---- players and fog of war ----
  bool (*isComputerPlayer)(int32_t player) = nullptr;  // false
  // The player's fog of war shows the unit or building (true).
  bool (*unitInSight)(int32_t player, const Unit& unit) = nullptr;
  bool (*buildingInSight)(int32_t player, uint32_t building) = nullptr;

  // ---- buildings and objects (by handle; false: none) ----
  bool (*buildingView)(uint32_t building, CombatSiteView& out) = nullptr;
  bool (*objectView)(uint32_t object, CombatSiteView& out) = nullptr;
  // The live buildings in the building manager's order; answers the count
  // written (at most max).
  uint32_t (*liveBuildings)(uint32_t* out, uint32_t max) = nullptr;
  // The two attacker lists of a building (unit handles, melee first).
  uint32_t (*buildingAttackers)(uint32_t building, uint32_t* out, uint32_t max) = nullptr;

  // ---- placement and paths ----
  bool (*isPlacementFree)(const Z_Vector& point, float radius, int32_t mask, uint32_t flags,
                          const Unit* mover) = nullptr;  // true
  // Circles about the centre between the radii, inward from the maximum or
  // outward from the minimum; `other` is ignored like the mover; accept
  // (may be null) filters candidates; with `near`, only spots within
  // maxDistance of it. False (out untouched) when none.
  bool (*findInCircles)(const Z_Vector& centre, float radius, float minRadius, float maxRadius, bool inward,
                        const Unit& mover, uint32_t other, uint32_t flags, bool planar,
                        bool (*accept)(const Z_Vector& candidate), const Z_Vector* near, float maxDistance,
                        Z_Vector& out) = nullptr;  // none
  // The nearest free spot within maxRadius, and the walkable surface under it.
  bool (*findFreeNear)(const Z_Vector& centre, float radius, float maxRadius, int32_t mask, uint32_t flags,
                       const Unit* mover, Z_Vector& out, const void*& surfaceSet,
                       int32_t& surfaceId) = nullptr;  // the centre itself
  bool (*isReachable)(const Unit& unit, const Z_Vector& to) = nullptr;  // true

  // ---- line of fire ----
  bool (*terrainCutsSegment)(const Z_Vector& from, const Z_Vector& to) = nullptr;  // false
  // Every collision box of a building or active object whose footprint
  // touches the rectangle, with the handle of its owner; the callback
  // answers whether to go on.
  void (*forEachCollisionBox)(float minX, float minY, float maxX, float maxY,
                              bool (*visit)(const Z_OrientedBox& box, uint32_t owner, void* user),
                              void* user) = nullptr;  // none

  // ---- cargo and the computer players ----
  // A food or ore pile object of a type at a point, turned by the heading,
  // holding the amount; false when none could be made.
  bool (*createPile)(int32_t objectType, int32_t owner, const Z_Vector& at, float heading, float amount) = nullptr;
  void (*reportAttackSeen)(const Unit& witness, uint32_t attacker) = nullptr;

  // ---- attacks on buildings and what the computer players learn of attacks ----
  // The unit joins a building's melee or missile attacker list (nothing).
  void (*joinBuildingAttackers)(Unit& unit, uint32_t building, bool melee) = nullptr;
  // The unit began striking a unit, building or object in melee or with
  // missiles; the unit's owner's computer player is told of an attack it
  // started (nothing).
  void (*attackBegun)(const Unit& unit, uint32_t target, bool melee) = nullptr;
  void (*notifyComputerPlayerOfAttack)(const Unit& unit, uint32_t target) = nullptr;

  static UnitCombatServices& Get();
  static void Reset();

  // The answers, with the defaults when nothing is installed.
  static TypeValues Type(const Unit& unit);
  static SearchValues Search();
};
