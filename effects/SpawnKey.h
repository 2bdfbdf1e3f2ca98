#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Z_ByteReader;

// One key of an emitter's spawn track: when and how particles are spawned
// and which particle records they come from.
struct SpawnKey {
  static constexpr uint32_t kSize = 140;
  static constexpr uint32_t kMaxChoices = 8;

  uint8_t spawnOn = 1;  // keys without it spawn nothing
  uint8_t interpolate = 1;
  uint8_t randomChoice = 1;
  float time = 0.0f;
  uint32_t spawnInterval = 100;
  float parameter1 = 5.0f;
  float parameter2 = 0.0f;
  uint32_t parameter3 = 0;  // selectors
  uint32_t parameter4 = 0;
  uint8_t spawnFlags[2] = {0, 0};
  Z_Vector direction{0.0f, 0.0f, 1.0f, 1.0f};
  // parameters[n - 5] is spawn parameter n (5..17); parameter 12 is not in the file.
  float parameters[13] = {1.0f, 1.0f, 0.5f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f};
  int32_t parameter18 = -1;
  uint32_t choiceCount = 0;
  int32_t records[kMaxChoices] = {-1, -1, -1, -1, -1, -1, -1, -1};

  // Spawn parameter n of 1, 2 and 5..17 (3, 4 and 18 are selectors and an index).
  float Parameter(int n) const { return n == 1 ? parameter1 : n == 2 ? parameter2 : parameters[n - 5]; }
  // More than eight choices is refused.
  bool Read(Z_ByteReader& in);
};
