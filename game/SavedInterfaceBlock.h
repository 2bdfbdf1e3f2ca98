#pragma once

class Z_ByteReader;
class Z_ByteWriter;

// Block 20 of a saved game, the last: the in-game interface's record (from
// save version 4) and the mission log's lines (from save version 8). The
// battle loader reaches the block on its worker, before the battle's HUD
// and screens are built on the main thread: the restore keeps the parsed
// records, and the hand-over to the battle puts them in place.
class SavedInterfaceBlock {
 public:
  static bool Write(Z_ByteWriter& out);
  static bool Parse(Z_ByteReader& in);
  static bool Restore();
  static void Discard();
  // On the main thread once the HUD and the mission log exist: the kept
  // records into them (restored) or let go (a fresh battle).
  static void Resume(bool restored);
};
