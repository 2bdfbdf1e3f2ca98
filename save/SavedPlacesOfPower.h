#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;

// The places of power and the technique grants of a saved game, each record
// under its pool index. A parse reads into scratch, checking counts against
// the bytes left, every index against its pool, each once and equal to the
// record's own, and every owner; the restore resets both managers and takes
// each record back by its index, its type looked up again.
class SavedPlacesOfPower {
 public:
  static constexpr uint32_t kPlaceVersion = 2;
  static constexpr uint32_t kPlaceWord = 117;
  static constexpr uint32_t kTechniqueVersion = 2;
  static constexpr uint32_t kTechniqueWord = 121;

  static void Write(Z_ByteWriter& out);
  static bool Parse(Z_ByteReader& in);
  static bool Restore();
  static void Discard();
};
