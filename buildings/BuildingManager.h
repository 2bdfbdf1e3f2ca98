#pragma once
#include <cstdint>

#include "foundation/Z_List.h"

class Building;

// The per-player building lists the world reads (line of sight). The pool,
// its updates and drawing come with the building subsystem.
class BuildingManager {
 public:
  static constexpr int kPlayerCount = 10;
  using Cursor = Z_List<Building>::Node*;

  // Into the list of building->owner (0..9; others are ignored), once.
  static void AddPlayerBuilding(Building* building);
  static void RemovePlayerBuilding(Building* building);
  static void ClearPlayerLists();
  // Null for a player outside 0..9 or at the end of the list.
  static Building* FirstBuildingOfPlayer(int32_t player, Cursor& cursor);
  static Building* NextBuildingOfPlayer(int32_t player, Cursor& cursor);
};
