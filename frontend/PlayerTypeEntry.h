#pragma once
#include <cstdint>

#include "foundation/Z_String.h"

// One choice of a skirmish row's player type: a named computer-player profile
// (its index in the profile list) or any profile of one difficulty.
struct PlayerTypeEntry {
  int32_t profileIndex = -1;  // -1 for an any-of-difficulty entry
  uint8_t anyOfDifficulty = 0;
  int32_t difficulty = 0;  // 0..3
  Z_String label;

  // The list order: difficulty ascending; at equal difficulty the named
  // profiles before the any-of-difficulty entry; then the labels, letter
  // case ignored. Negative, 0 or positive, as the engine's list sort wants.
  static int Less(const PlayerTypeEntry* a, const PlayerTypeEntry* b);
};
