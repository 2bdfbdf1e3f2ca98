#pragma once
#include <cstdint>

#include "foundation/Z_String.h"

// What the single-player screens hand the game to start a local battle: the
// level and script, the options and the first eight player slots. The game
// installs the writer that copies it into its game setup; the screens never
// see that setup themselves.
struct LocalGameSetup {
  static constexpr int kSlots = 8;
  struct Slot {
    bool write = false;  // slots left false keep what they held
    uint8_t occupied = 0;
    uint32_t kind = 2;  // 1 computer, 2 closed, 3 local human
    Z_String name;
    uint32_t profileIndex = 0;  // a computer player's profile in the profile list
    uint32_t handicap = 0;
    uint32_t team = 0;
    uint8_t ready = 0;
    uint32_t side = 1;
    uint8_t randomSide = 0;
    int32_t colour = -1;
  };
  Z_String levelPath;
  Z_String scriptPath;
  uint32_t gameType = 0;
  int16_t timeLimitMinutes = -1;  // -1: none
  uint8_t timeLimitOn = 0;
  uint8_t tournament = 0;
  uint32_t startingResources = 1;
  uint32_t fateAcquisition = 1;
  // Written only when set: the tutorials keep the options they do not name.
  bool writeSkirmishOptions = false;
  uint8_t alliesNearby = 0;
  uint8_t allowHandicap = 0;
  int32_t difficulty = 1;
  Slot slots[kSlots];

  // Copies the setup into the game's own and prepares a local game (game
  // mode 2); the game installs it. False when it is missing.
  static bool (*apply)(const LocalGameSetup& setup);
  // Writes the setup and leaves the front end for the battle: unit damage
  // on, the in-game interface reset, application state 6. False (and
  // nothing changes) without a writer.
  static bool Start(const LocalGameSetup& setup);
};
