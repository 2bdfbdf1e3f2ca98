#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Z_ByteReader;
class Z_ByteWriter;

// The stored form of a timed motion, shared by the game camera's glide and
// the units' records: two vectors, six words and, from motion version 2 on, a
// flag. The values are opaque here; their owner gives them meaning.
struct CameraMotion {
  // The motion version's word in the version table, and this program's version.
  static constexpr uint32_t kVersionWord = 27;
  static constexpr uint32_t kVersion = 2;
  // Bytes of a version 2 record; version 1 lacks the flag's byte.
  static constexpr uint32_t kSize = 57;

  Z_Vector vectors[2] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  uint32_t words[6] = {};
  uint8_t flag = 0;

  // Always the newest version.
  void Save(Z_ByteWriter& out) const;
  // The record of the given motion version (1 ends after its six words; the
  // flag is then 0). False on a short read or a version outside 1..2.
  bool Load(Z_ByteReader& in, uint32_t version);
  // Every vector component is a finite number.
  bool Finite() const;
};
