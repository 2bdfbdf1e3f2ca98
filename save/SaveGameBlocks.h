#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;

// The subsystem blocks of a saved game, in the order the writer emits them and
// the battle loader reads them (block 7 comes after block 13). Each slot holds
// the block's writer, parse and restore, registered by the shell at start-up; a
// slot without them stands for a subsystem that is not kept in saved games
// yet: its block is only the closing marker, and a load builds that subsystem
// fresh. The registry writes and checks every block's closing marker itself.
//
// A load runs in two phases. The parse walk reads every block into scratch no
// manager holds, checking all that the bytes can tell, before the running
// battle is let go; a damaged file is refused there and the battle goes on.
// The restore phase then runs each block's restore at the battle loader's step
// for it, checking what only the built battle can tell.
class SaveGameBlocks {
 public:
  static constexpr uint32_t kCount = 21;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // The records of one block, written into the body of the file.
  using Writer = bool (*)(Z_ByteWriter& out);
  // The records of one block into the entry's scratch; the reader's position
  // is the file position. May name the check that failed (Fail).
  using Parse = bool (*)(Z_ByteReader& in);
  // The scratch into the subsystem, at the battle loader's step.
  using Restore = bool (*)();
  // Lets the scratch go (after the restore, or when the load ends early).
  using Discard = void (*)();

  struct Entry {
    uint32_t block;
    const char* holds;
    Writer writer;
    Parse parse;
    Restore restore;
    Discard discard;
  };

  // False for an unknown block number.
  static bool Register(uint32_t block, Writer writer, Parse parse, Restore restore, Discard discard = nullptr);
  static void ClearAll();
  // The slot at a position of the file order (0..20), null past it.
  static const Entry* At(uint32_t position);
  // The position of a block in the file order; kNone for an unknown number.
  static uint32_t PositionOf(uint32_t block);

  // Every block in file order, each closed by its marker. False at the first
  // writer that fails.
  static bool WriteAll(Z_ByteWriter& out);

  // The parse walk over every block, from the reader's position (just after
  // the game-record block). saveVersion decides the old layouts: versions
  // 2..4 have 128 skipped bytes and a marker before block 20, and below 4
  // block 20 is only a marker. On failure the block and the check are kept
  // (FailedBlock, FailedCheck) and the reader's position is where it stopped.
  static bool ParseAll(Z_ByteReader& in, uint32_t saveVersion);
  // Where the parse walk found a block's records: [start, end) without the
  // marker; false for a block not parsed by the last walk.
  static bool Range(uint32_t block, uint64_t& start, uint64_t& end);

  // The restore phase, from the first block.
  static void StartRestoring();
  // The next block's restore: false when block is not the one that comes
  // next or when its restore fails. restored tells whether a restore ran
  // (else the caller builds that subsystem fresh).
  static bool RestoreNext(uint32_t block, bool& restored);
  // The number of blocks restored so far.
  static uint32_t NextPosition();
  // Every entry's scratch let go.
  static void DiscardAll();

  // A parse or restore names the check that failed; the first name stands
  // until the next walk.
  static void Fail(const char* check);
  static uint32_t FailedBlock();
  static const char* FailedCheck();
  // Forgets the last failure (a walk starts so; a record read on its own,
  // outside a walk, needs it).
  static void ClearFailure();
};
