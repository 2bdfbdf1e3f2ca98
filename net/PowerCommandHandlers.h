#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class Building;
struct Z_Vector;

// The handlers of the game commands that spend a player's powers: battle
// gear bought, used, aimed and put away, the objects' gear, global spells
// and catapult shots. They run inside the executor for the executing player,
// on every machine in the same turn, and return true. A record that asks for
// what the sender has no right to (another player's unit, building or
// purchase, a spell the rules do not let it cast now, gear it cannot pay)
// changes nothing and is counted as a refusal; a gear type outside 0..60, a
// spell outside 0..9, a unit,
// target or building that no longer resolves, or a coordinate that is not a
// finite number does nothing. The gear manager, the spells, the catapults and
// the fog of war live above this library: they are reached through the
// services below, whose empty entries stand in as a battle without them.
// Main thread; lockstep code.
class PowerCommandHandlers {
 public:
  static constexpr uint16_t kOpcodes[] = {31, 32, 41, 49, 50, 51, 52, 53, 55, 59, 60, 61};
  static constexpr int32_t kGearTypeCount = 61;
  static constexpr int32_t kSpellCount = 10;
  static constexpr uint16_t kNoInstance = 0x7FFF;
  // A catapult does not fire at a target nearer than 45 world units.
  static constexpr float kCatapultMinDistanceSquared = 2025.0f;

  struct GearRules {
    bool appliesToEach = false;  // clear: only the lead unit acts
    bool hasUseCost = false;
    bool instant = false;
  };

  struct Services {
    // The gear type's rules; false when the type has no record. Empty: the
    // database's record decides presence, and a type acts through its lead
    // unit alone, without a use cost, never instantly.
    bool (*gearRules)(int32_t type, GearRules& out) = nullptr;
    // Empty: every use is affordable.
    bool (*canAffordUse)(int32_t player, int32_t type) = nullptr;
    // Empty: the units' gear operations take the use cost.
    void (*chargeUseCost)(int32_t player, int32_t type) = nullptr;
    // The purchase itself: paid, marked and the passive gear in the slot
    // (0x7FFF none) switched on; false when refused (the player cannot pay,
    // the type has no record). Empty: the type is only marked purchased.
    bool (*purchase)(int32_t player, int32_t type, int32_t slot) = nullptr;
    // The object uses its gear instance of the type at the point.
    void (*objectGearAt)(ObjectHandle object, int32_t type, const Z_Vector& at) = nullptr;
    // The object, when alive and active, starts the gear its type names.
    void (*startObjectGear)(ObjectHandle object) = nullptr;
    // The global spell's cast for the player at the position and target.
    void (*castSpell)(int32_t spell, int32_t player, const Z_Vector& at, ObjectHandle target) = nullptr;
    // The spell rules let the player cast the spell now (empty: they do).
    bool (*canCast)(int32_t spell, int32_t player) = nullptr;
    // The building's catapult is ready (empty: no building carries one).
    bool (*catapultReady)(Building& building) = nullptr;
    // It fires at the target (w 1) with the force-load argument.
    void (*catapultFire)(Building& building, const Z_Vector& target, uint16_t forceLoad) = nullptr;
    // The player sees the point (empty: sees nothing).
    bool (*inLineOfSight)(int32_t player, float x, float y) = nullptr;
  };
  static Services& Get();

  static void Install();
  static void Uninstall();
  static bool Run(const uint8_t* record, uint32_t length, int32_t player);
};
