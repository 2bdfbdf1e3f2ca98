#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Unit;
struct Z_Quaternion;

// What the construction, garrison and work orders ask of the buildings and
// players above the units: building types and their sites, placement, the
// costs, creating a building, the state of one and the work on it, the
// garrison, the game-wide instant-build switch and the bone a worker drops
// its load from. The shell installs the answers; until then, and in tests,
// the defaults noted beside each hold: no building type, no building, no
// placement, nothing paid, no garrison.
//
// Lockstep: every answer feeds the simulation and comes from simulation
// state only.
struct UnitConstructionServices {
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // A building type's site: whether workers may build it, and the half
  // extents of its footprint box (point 0 of attachment set 6 of its model,
  // scaled by the model's scale).
  struct TypeSite {
    bool constructible = false;
    bool hasFootprint = false;
    Z_Vector halfExtents{0.0f, 0.0f, 0.0f, 0.0f};
  };
  // False when the type has no record (none).
  bool (*typeSite)(uint32_t buildingType, TypeSite& out) = nullptr;
  // The owner's placement validator passes the type's footprint (half
  // extents e, e and z) at the site turned by the heading (false).
  bool (*placementValid)(uint32_t buildingType, int32_t owner, const Z_Vector& site, float heading,
                         const Z_Vector& halfExtents) = nullptr;
  // The building standing at a point and its type (kNone: none).
  uint32_t (*buildingAt)(float x, float y, int32_t& type) = nullptr;
  // With the costs switch on, the type's costs (scaled for a computer
  // player) are tested against the owner's stocks and spent; false, with
  // nothing spent, when one is above its stock. With the switch off: true,
  // nothing tested (false: nothing installed).
  bool (*payForBuilding)(int32_t owner, uint32_t buildingType) = nullptr;
  // A new building under construction in any free slot, the owner's ghost
  // of it removed, the builder's group tag copied in; its handle, kNone when
  // it could not be made.
  uint32_t (*createBuilding)(uint32_t buildingType, int32_t owner, const Z_Vector& site,
                             const Z_Quaternion& rotation, int32_t groupTag) = nullptr;
  // Other buildings' rally points inside the new building move out of it.
  void (*moveRallyPointsOut)(uint32_t building) = nullptr;

  // A building as the work and garrison steps read it.
  struct BuildingState {
    int32_t type = -1;
    int32_t owner = -1;
    int32_t state = 0;  // 0 under construction, 1 standing
    bool destroyed = false;
    bool constructible = false;
    bool workable = false;  // the type's work flag
    bool farm = false;
    bool mine = false;
    float hitPointFraction = 0.0f;
    float maxHitPoints = 0.0f;
    float timedValue = 0.0f;
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  };
  // False for a handle that resolves to no building (none).
  bool (*buildingState)(uint32_t building, BuildingState& out) = nullptr;
  // The free work slot nearest a point (false: none).
  bool (*nearestFreeWorkSlot)(uint32_t building, const Z_Vector& from, int32_t& slot, Z_Vector& at) = nullptr;
  // The builder list the construction step counts (nothing, false).
  void (*addBuilder)(uint32_t building, Unit& unit) = nullptr;
  bool (*isBuilder)(uint32_t building, const Unit& unit) = nullptr;
  void (*changeHitPoints)(uint32_t building, float amount) = nullptr;
  // The building's timed value grows by rate per second over ms.
  void (*addToTimedValue)(uint32_t building, float ratePerSecond, uint32_t ms) = nullptr;
  // The nearest building of the unit's owner still under construction
  // within range (kNone: none).
  uint32_t (*nearestOwnUnfinished)(const Unit& unit, float range) = nullptr;
  // Garrison: the building would take the unit (false); takes it in (false).
  bool (*canGarrison)(uint32_t building, const Unit& unit) = nullptr;
  bool (*garrison)(uint32_t building, Unit& unit) = nullptr;
  // The game-wide instant-build switch (off).
  bool (*instantBuild)() = nullptr;
  // A bone of the unit's model in the world and its heading (false: none).
  bool (*bone)(const Unit& unit, int32_t index, Z_Vector& at, float& heading) = nullptr;

  static UnitConstructionServices& Get();
  static void Reset();

  static bool State(uint32_t building, BuildingState& out);
  static bool InstantBuild();
};
