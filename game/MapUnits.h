#pragma once
#include <cstdint>

class World;

// The battle's units from the loaded map: the unit manager's level reset,
// then every placement of kind 0 created for its player, and the trace of the
// live units per player.
class MapUnits {
 public:
  // Answers the number of units created.
  static int32_t Create(const World& world);
  // "live units per player" with each player's count, players without units left out.
  static void TraceLivePerPlayer();
};
