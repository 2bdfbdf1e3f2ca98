#pragma once
#include <cstdint>

// A unit type's fighting figures as a player would field it: its weapons,
// damage, armour, health and range with the player's researched techniques
// that apply to it (those not replaced by a researched next level, in index
// order), the battle gear it carries (its innate gear, with what the
// techniques add and take away) and the player's places of power.
//
// A unit type outside 0..84 or without a record, or a player outside 0..9,
// gives 0, false or no weapon (-1); a weapon without a record gives 0 damage,
// value and range. Techniques, gear types and effects without records, and
// gear types outside 0..60, are passed over; the gear's effects are walked as
// the battle gear definitions prepared their chains.
class AIUnitEvaluation {
 public:
  // The last weapon effect of the gear (kind 1 melee, 0 missile), else the
  // last technique override, else the type's own weapon.
  static int32_t GetMeleeWeapon(int32_t unitType, int32_t player);
  static int32_t GetMissileWeapon(int32_t unitType, int32_t player);
  // The melee weapon for a melee type, else the missile weapon.
  static int32_t GetWeapon(int32_t unitType, int32_t player);
  // The weapon's damage x the gear's damage factor (kind 33) x the
  // techniques' damage multipliers x the places of power's damage factors.
  static float GetDamage(int32_t unitType, int32_t player);
  // The gear's armour (kind 27) when not 0; else the places of power's armour
  // bonus + the techniques' armour bonuses + the type's armour.
  static float GetArmour(int32_t unitType, int32_t player);
  // The type's maximum health x the techniques' health multipliers x the
  // gear's health factors (kind 24) x the places of power's health factor.
  static float GetHealth(int32_t unitType, int32_t player);
  static float GetWeaponValue1(int32_t unitType, int32_t player);
  static bool HasWeaponFlag1(int32_t unitType, int32_t player);
  static bool HasWeaponFlag2(int32_t unitType, int32_t player);
  // 0 without a missile weapon; else its maximum range x the techniques'
  // range multipliers x the places of power's range factor.
  static float GetMissileRange(int32_t unitType, int32_t player);
  // The type's unit flag 1, or a counted technique whose word A is 0, or the
  // gear's last switch (kind 18) when on.
  static bool TestUnitFlag(int32_t unitType, int32_t player);
  // A counted technique whose word B is set.
  static bool TestTechniqueFlag(int32_t unitType, int32_t player);
  static bool HasUnitTypeFlag2(int32_t unitType);
};
