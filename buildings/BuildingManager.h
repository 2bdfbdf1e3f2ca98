#pragma once
#include <cstdint>

#include "foundation/Z_List.h"

class Building;
struct Z_Quaternion;
struct Z_Vector;

// The battle's buildings: a fixed pool of 500 (handle kind 1), their per-tick
// and per-frame steps, removal 4000 ms after destruction, the hit-point sync
// values, and the per-player lists the world reads (line of sight, areas).
// Until the full manager lands a creation takes any free slot and the
// per-type buckets are walks over the pool.
class BuildingManager {
 public:
  static constexpr int kPlayerCount = 10;
  static constexpr uint32_t kPoolSize = 500;
  static constexpr uint32_t kSyncTickPhase = 20;
  static constexpr uint32_t kSyncTickPeriod = 40;
  using Cursor = Z_List<Building>::Node*;

  // Sets the pool up (once) and registers its handles; Shutdown frees it.
  static bool Init();
  static void Shutdown();
  static bool IsSetUp();
  // Every building removed, the pool ready for the next battle.
  static void Reset();

  // Null when the type is outside 0..40 or has no record, or the pool is full.
  // A building created complete gives its owner its housing here.
  static Building* CreateBuilding(int32_t type, int32_t owner, const Z_Vector& position,
                                  const Z_Quaternion& orientation, bool startComplete);
  // Takes the building out of the pool now, skipping the destroyed states.
  static void DeleteBuilding(Building* building);
  static void UpdateAll(uint32_t now, uint32_t tickCount);
  static void FrameUpdateAll(uint32_t now, uint32_t elapsedMs);
  static uint32_t LiveCount();
  // The slot's building, live or free; null past the pool.
  static Building* Slot(uint32_t i);

  // Into the list of building->owner (0..9; others are ignored), once.
  static void AddPlayerBuilding(Building* building);
  static void RemovePlayerBuilding(Building* building);
  static void ClearPlayerLists();
  // Null for a player outside 0..9 or at the end of the list.
  static Building* FirstBuildingOfPlayer(int32_t player, Cursor& cursor);
  static Building* NextBuildingOfPlayer(int32_t player, Cursor& cursor);
};
