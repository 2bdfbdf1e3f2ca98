#pragma once

class Z_ByteReader;
class Z_ByteWriter;

// Block 19 of a saved game: which map sound emitters are switched off and
// whether speech effects are enabled. The speech byte is in files whose
// version table's audio word is 2 or more; older files keep the current flag.
class SavedAudioBlock {
 public:
  static bool Write(Z_ByteWriter& out);
  static bool Parse(Z_ByteReader& in);
  static bool Restore();
  static void Discard();
};
