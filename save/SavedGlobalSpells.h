#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;

// The global spells of a saved game: each running spell under its index (its
// type, caster, point, times, gear instance, target, what it made and the
// rock circle's rocks), then every player's free-to-cast byte and allowed
// types, the enabled byte and every player's castable types. A parse reads
// into scratch, checking counts against the bytes left, every index against
// the 64 records, each once and equal to the record's own, the gear instance
// against the block's parsed instances, every caster and every float; the
// restore resets the manager and takes each spell back by its index.
class SavedGlobalSpells {
 public:
  static constexpr uint32_t kRecordVersion = 3;
  static constexpr uint32_t kRecordWord = 113;
  static constexpr uint32_t kManagerVersion = 3;
  static constexpr uint32_t kManagerWord = 114;

  static void Write(Z_ByteWriter& out);
  // Needs the block's gear instances parsed (SavedBattleGear::ParseInstances).
  static bool Parse(Z_ByteReader& in);
  // After the gear instances are restored: a type without its record fails.
  static bool Restore();
  static void Discard();
};
