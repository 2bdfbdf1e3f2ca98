#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;

// The mission log's dialogue and hint lines in saved games (the lists are the
// mission log screen's): u32 count and that many strings of each list.
class MissionLog {
 public:
  static void SaveState(Z_ByteWriter& out);
  // Both lists into scratch; every count is checked against the bytes left.
  static bool ParseState(Z_ByteReader& in);
  // The parsed lines wait for the battle's screens: kept past the load's end.
  static bool KeepParsedState();
  // Appends the kept lines after the lines each list holds; false when
  // nothing was kept.
  static bool RestoreKeptState();
  static void DiscardParsedState();
  static void DropKeptState();
};
