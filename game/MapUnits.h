#pragma once
#include <cstdint>

class PlayerProfile;
class World;

// The battle's units from the loaded map: the unit manager's level reset,
// the hero records a campaign mission's profile carries in for player 0,
// then every placement of kind 0 created for its player, and the trace of the
// live units per player.
class MapUnits {
 public:
  // Answers the number of units created. campaignProfile: the current
  // profile when a fresh campaign mission starts, else null.
  static int32_t Create(const World& world, const PlayerProfile* campaignProfile = nullptr);
  // "live units per player" with each player's count, players without units left out.
  static void TraceLivePerPlayer();
};
