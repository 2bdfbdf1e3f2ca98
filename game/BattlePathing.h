#pragma once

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
};
