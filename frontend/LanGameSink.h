#pragma once
#include <cstdint>
#include <string>

#include "net/Z_NetAddress.h"

// One game of the local-network game list, as its host's listing gave it.
struct LanGameRecord {
  std::u16string gameName;
  std::u16string levelPath;
  uint32_t players = 0;
  uint32_t maxPlayers = 0;
  uint32_t reserved = 0;  // always 0
  Z_NetAddress host;      // the sender of the listing
  uint32_t alliesNearby = 0;
  uint32_t allowHandicap = 0;
  uint32_t tournament = 0;
  uint32_t gameType = 0;
  uint32_t startingResources = 0;
  uint32_t fateAcquisition = 0;
  uint32_t passwordRequired = 0;  // the listing's twelfth field
  uint32_t timeLimit = 0;         // minutes, 65535 none
};

// Where listed local-network games go: the network game screen adds each one,
// or updates the game of the same host address.
class LanGameSink {
 public:
  virtual ~LanGameSink() = default;
  virtual void OnLanGame(const LanGameRecord& game) = 0;
};
