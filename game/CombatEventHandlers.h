#pragma once
#include <cstdint>

class Unit;

// The animation events that change the battle: melee strikes, missile
// launches, deaths, knock-backs, landings, placements from orders and the
// world events projectiles carry. They run only from the simulation's
// animation update, in tick order at game time; values that change units or
// buildings come from the synchronised generator, effect choices from a
// local one.
class CombatEventHandlers {
 public:
  static constexpr uint32_t kMeleeStrike = 4;
  static constexpr uint32_t kUnitLands = 5;
  static constexpr uint32_t kFireMissile = 13;
  static constexpr uint32_t kUnitDies = 16;
  static constexpr uint32_t kWalkableSurfaceSwitch = 25;
  static constexpr uint32_t kDropUnitsOffSurface = 32;
  static constexpr uint32_t kFireAlternateMissile = 33;
  static constexpr uint32_t kCatapultRelease = 34;
  static constexpr uint32_t kDelayedWorldEvent = 35;
  static constexpr uint32_t kCatapultMediumImpact = 36;
  static constexpr uint32_t kCatapultLightImpact = 37;
  static constexpr uint32_t kPlacementFromOrder = 40;
  static constexpr uint32_t kKnockBack = 42;
  // The order type whose front order places a building.
  static constexpr int32_t kPlacementOrder = 15;
  static constexpr int32_t kWarpostType = 1;

  static void Register();

  // The damage factor of a melee strike from `heightDifference` above its
  // target (negative: below), with the weapon's height limit and its up and
  // down percentages.
  static float HeightFactor(float heightDifference, float limit, int32_t upPercent, int32_t downPercent);

  static int32_t MeleeStrike(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t UnitLands(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t FireMissile(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t FireAlternateMissile(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t UnitDies(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t DelayedWorldEvent(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t CatapultRelease(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t CatapultMediumImpact(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t CatapultLightImpact(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t PlacementFromOrder(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t KnockBack(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t WalkableSurfaceSwitch(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t DropUnitsOffSurface(const uint8_t* bytes, uint32_t count, uint32_t owner);

 private:
  static int32_t Fire(const uint8_t* bytes, uint32_t count, uint32_t owner, bool alternate);
};
