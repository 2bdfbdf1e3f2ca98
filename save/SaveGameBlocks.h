#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;

// The subsystem blocks of a saved game, in the order the writer emits them and
// the battle loader reads them (block 7 comes after block 13). Each slot holds
// the block's writer and loader, registered by the shell at start-up; a slot
// without them stands for a subsystem that is not kept in saved games yet: its
// block is only the closing marker, and a load builds that subsystem fresh.
// The registry writes and checks every block's closing marker itself.
class SaveGameBlocks {
 public:
  static constexpr uint32_t kCount = 21;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // The records of one block, written into the body of the file.
  using Writer = bool (*)(Z_ByteWriter& out);
  // The records of one block; the reader's position is the file position.
  using Loader = bool (*)(Z_ByteReader& in);

  struct Entry {
    uint32_t block;
    const char* holds;
    Writer writer;
    Loader loader;
  };

  // False for an unknown block number.
  static bool Register(uint32_t block, Writer writer, Loader loader);
  static void ClearAll();
  // The slot at a position of the file order (0..20), null past it.
  static const Entry* At(uint32_t position);
  // The position of a block in the file order; kNone for an unknown number.
  static uint32_t PositionOf(uint32_t block);

  // Every block in file order, each closed by its marker. False at the first
  // writer that fails.
  static bool WriteAll(Z_ByteWriter& out);

  // A load's walk: the next block expected, from the first.
  static void StartReading();
  // The next block of the file: false when block is not the one that comes
  // next, when its loader fails or when its marker does not match. restored
  // tells whether a loader read it (else the caller builds it fresh).
  // saveVersion decides the old layouts: versions 2..4 have 128 skipped bytes
  // and a marker before block 20, and below 4 block 20 is only a marker.
  static bool ReadNext(Z_ByteReader& in, uint32_t block, uint32_t saveVersion, bool& restored);
  // The number of blocks read so far.
  static uint32_t NextPosition();
};
