#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class Unit;

// How the gear a unit carries becomes a slot of the battle gear manager, which
// sits above this library. The game installs both hooks; without them a unit
// only lists its gear types (no slot, no instance), as unit tests use it.
struct UnitBattleGearSlots {
  // The slot's index, or -1 when the manager refuses the gear (a disabled
  // type, a type without definition, full pools): the unit then carries nothing.
  int32_t (*give)(Unit& unit, int32_t type, bool startRecharge) = nullptr;
  // Switches the slot's gear off and gives slot and instance back.
  void (*release)(int32_t slot, ObjectHandle carrier) = nullptr;
  // The pool index of the instance the slot runs; -1 when it runs none.
  int32_t (*instanceOf)(int32_t slot) = nullptr;

  static UnitBattleGearSlots& Get();
  static void Reset();
};
