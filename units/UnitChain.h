#pragma once
#include "units/UnitManager.h"

class Unit;

// The intrusive per-type and per-job unit lists: each unit links to its
// neighbours through chainNext/chainPrev, the head holds both ends and the
// count.
struct UnitChain {
  // Links the unit at the tail.
  static void Append(Unit* unit, UnitManager::ListHead& chain);
  // Unlinks the unit; a unit the chain does not hold leaves it untouched
  // (its links may belong to another chain).
  static void Remove(UnitManager::ListHead& chain, Unit* unit);
};
