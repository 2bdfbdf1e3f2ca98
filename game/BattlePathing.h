#pragma once
#include <cstdint>

class World;

// The battle's runtime pathing data made from the loaded world: the region
// maps of both categories and category 0's roadblocks.
class BattlePathing {
 public:
  // Builds the region map of every enabled category with a region set (the
  // others are built empty) and category 0's roadblocks. False, with
  // everything freed again, when the roadblocks do not fit their pool.
  static bool Build(World& world);
  // Frees the region maps and the roadblocks and clears the world's region sets.
  static void Free(World& world);

  // The path searches' scratch space of each category: two bit grids and one
  // grid of 12-byte cells, n x n with n the larger side of the walkers'
  // passability grid, so a map that is not square fits too. 0 when not sized.
  static uint32_t ScratchSide(int32_t category);
  static uint64_t ScratchBytes(int32_t category);
};
