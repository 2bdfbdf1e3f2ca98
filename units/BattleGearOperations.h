#pragma once
#include <cstdint>

class Unit;
struct Z_Vector;

// The unit's side of battle gear as the orders use it: the entry a unit
// carries for a gear type, the use of it on a target, its range band and
// its use cost. The battle gear manager above this library installs the
// answers of its slots (SetUseAnswer, SetRangeAnswer, SetUseCharger); until
// it does, they come from the database's gear types (a type has an instance
// when its record names a definition) and the installed spender.
struct BattleGearEntry {
  Unit* unit = nullptr;
  int32_t type = -1;
  bool hasInstance = false;
  int32_t slot = -1;  // the manager's slot; -1 without one
};

class BattleGearOperations {
 public:
  enum class Use { kActivate, kDeactivate, kUnit, kBuilding, kObject, kLocation };
  // Whether the gear did what was asked (the target is a handle, the point
  // set for kLocation). Installed by the gear subsystem or by tests; without
  // one every entry with an instance answers true.
  using UseAnswer = bool (*)(const BattleGearEntry& entry, Use use, uint32_t target, const Z_Vector* point);
  // Takes a use cost from a player (the players' stocks live above units).
  using Spender = void (*)(int32_t player, int32_t food, int32_t ore, int32_t power);
  // The entry's band (minimum, maximum).
  using RangeAnswer = void (*)(const BattleGearEntry& entry, float& minR, float& maxR);
  // Pays a type's use cost for a player.
  using UseCharger = void (*)(int32_t type, int32_t player);
  static void SetUseAnswer(UseAnswer answer);
  static void SetSpender(Spender spender);
  static void SetRangeAnswer(RangeAnswer answer);
  static void SetUseCharger(UseCharger charger);
  // Whether the gear manager's answers are installed (the entry then needs its slot).
  static bool HasSlots();

  // The unit's entry for the type; false when it carries no such gear, the
  // type is -1 or the database has no record of it.
  static bool FindBattleGear(Unit& unit, int32_t type, BattleGearEntry& out);

  static bool ActivateForObject(const BattleGearEntry& entry);
  static bool DeactivateForObject(const BattleGearEntry& entry);
  static bool TargetUnitForObject(const BattleGearEntry& entry, uint32_t unit);
  static bool TargetBuildingForObject(const BattleGearEntry& entry, uint32_t building);
  static bool TargetObjectForObject(const BattleGearEntry& entry, uint32_t object);
  static bool TargetLocationForObject(const BattleGearEntry& entry, const Z_Vector& point);

  // The band, in world units, within which the gear may be used on a target,
  // by the range kind of its definition's target filter: 0 up to the unit's
  // sight, 1 the missile weapon's band, 2 and 3 unlimited, 4 the filter's own
  // band, 5 the named weapon's band. Without an instance (or a filter) the
  // band is 0 to 0; an unknown kind, or a record that does not resolve, gives
  // an empty band (minimum above maximum), so no unit is ever in range.
  static float GetMinTargetRange(const BattleGearEntry& entry);
  static float GetMaxTargetRange(const BattleGearEntry& entry);

  // Takes the type's food, ore and power use cost from the player when the
  // type's use costs apply.
  static void ChargeUseCost(int32_t type, int32_t player);
  // The type's food, ore and power use cost; false (all 0) when the type
  // has no record or its use costs do not apply.
  static bool GetUseCost(int32_t type, int32_t& food, int32_t& ore, int32_t& power);
};
