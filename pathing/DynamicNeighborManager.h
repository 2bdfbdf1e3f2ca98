#pragma once
#include <cstdint>

// Hangs the pieces of connection sets into the item lists of the regions
// they cross, from a pool of 200 region items, so that the region and grid
// searches can step from one piece of a set to another. Kind 1 (connection
// sets) is the only kind.
class DynamicNeighborManager {
 public:
  static constexpr uint32_t kMaxItems = 200;
  static constexpr uint32_t kConnectionSet = 1;

  static void Init();
  // Every item back to the pool; the region lists are the region maps' and
  // are rebuilt with them.
  static void Reset();

  // For each piece, for each region it crosses, one item at the end of that
  // region's list. False (nothing attached) when the pool cannot take all.
  static bool AddNeighbors(uint32_t kind, uint32_t setId);
  // Every item of that kind and set id leaves the lists of the regions the
  // set's pieces cross.
  static void RemoveNeighbors(uint32_t kind, uint32_t setId);
  // Items the set's pieces would take.
  static uint32_t ItemsNeeded(uint32_t setId);
  static uint32_t FreeItemCount();
};
