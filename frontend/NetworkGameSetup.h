#pragma once
#include <cstdint>

#include "foundation/Z_String.h"
#include "net/Z_NetAddress.h"

// What the local-network screens read and write of the game's setup: the
// hosted game's name, password and options, its level and player count, and
// the address of the game to join. The game installs the reader and writer
// over its own setup; without them the screens work on a copy held here.
// The password is never traced, logged or shown.
struct NetworkGameSetup {
  static constexpr int32_t kNameLength = 31;
  static constexpr int16_t kNoTimeLimit = -1;  // 0xFFFF

  Z_String gameName;
  Z_String password;
  uint8_t passwordOn = 0;
  Z_String levelPath;
  uint32_t maxPlayers = 8;
  uint32_t gameType = 1;
  int16_t timeLimitMinutes = kNoTimeLimit;
  uint8_t timeLimitOn = 0;
  uint8_t alliesNearby = 0;
  uint8_t allowHandicap = 0;
  uint8_t tournament = 0;
  uint32_t fateAcquisition = 1;
  uint32_t startingResources = 1;
  int32_t difficulty = 1;
  Z_NetAddress joinAddress;

  // The setup as it stands, and the setup written back whole.
  static NetworkGameSetup Get();
  static void Set(const NetworkGameSetup& setup);
  // The setup's player slots back to their defaults.
  static void ResetSlots();
  // The local player takes the host's slot (slot 0) of the game about to be
  // hosted: without a taken slot the session lists no game.
  static void TakeHostSlot();
  // Text cut to the fields' 31 characters.
  static Z_String Cut(const Z_String& text);

  // Installed by the game (each may be missing).
  static void (*read)(NetworkGameSetup& out);
  static void (*write)(const NetworkGameSetup& in);
  static void (*resetSlots)();
  static void (*takeHostSlot)();
  // The copy the screens use while no reader and writer are installed.
  static NetworkGameSetup& Held();
};
