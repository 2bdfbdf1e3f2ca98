#pragma once
#include <cstdint>

class Z_ByteReader;

// A record the surfaces carry from the map file and keep; nothing reads it.
struct WaterAuxRecord {
  static constexpr uint32_t kStoredSize = 4 + 4 + 6 * 4 + 3 + 4 + 1 + 4;

  // Reads a record of version 100; false on a short read or another version.
  bool Read(Z_ByteReader& in);

  int32_t index = -1;
  uint32_t word = 0;  // cleared when the index changes
  float values[6] = {0.5f, 0.5f, 0.0f, 3.402823466e+38f, 0.0f, 180.0f};
  uint8_t flags[3] = {0, 0, 0};
  int32_t second = -1;
  uint8_t lastFlag = 0;
  float lastValue = 30.0f;
};
