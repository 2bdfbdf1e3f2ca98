#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;

// The save stream a script's Save or Load callback reads or writes, known to
// the script only by its handle. One stream is open at a time, for the length
// of one callback; the handle of a closed stream finds nothing.
class ScriptSaveStream {
 public:
  // Opens the stream and answers its handle (never 0).
  static uint32_t OpenForWrite(Z_ByteWriter& writer);
  static uint32_t OpenForRead(Z_ByteReader& reader);
  static void Close();

  // The open stream's writer or reader when the handle names it; null otherwise.
  static Z_ByteWriter* Writer(uint32_t handle);
  static Z_ByteReader* Reader(uint32_t handle);
};
