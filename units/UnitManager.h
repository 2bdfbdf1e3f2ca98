#pragma once
#include <cstdint>

#include "foundation/Z_List.h"

class Unit;

// The per-player unit lists the world reads (line of sight). The pool and the
// unit updates come with the unit subsystem.
class UnitManager {
 public:
  static constexpr int kPlayerCount = 10;
  using Cursor = Z_List<Unit>::Node*;

  // Into the list of unit->owner (0..9; others are ignored), once.
  static void AddPlayerUnit(Unit* unit);
  static void RemovePlayerUnit(Unit* unit);
  static void ClearPlayerLists();
  // Null for a player outside 0..9 or at the end of the list.
  static Unit* GetFirstPlayerUnit(int32_t player, Cursor& cursor);
  static Unit* GetNextPlayerUnit(int32_t player, Cursor& cursor);
};
