#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;

// The growing magic radii of a saved game: each band in use under its index,
// with its centre, radii and times, what it has reached and its three type
// filters. A parse reads into scratch, checking counts against the bytes
// left, every index against the pool, each once, and every float; the
// restore clears the manager and takes each band back by its index.
class SavedMagicRadii {
 public:
  static constexpr uint32_t kVersion = 2;
  // The version table's word for the band record.
  static constexpr uint32_t kWord = 115;

  static void Write(Z_ByteWriter& out);
  static bool Parse(Z_ByteReader& in);
  static bool Restore();
  static void Discard();
};
