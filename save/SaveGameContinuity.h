#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;

// The continuity record after the last block of a saved game: what a loaded
// battle needs, beyond the blocks, to go on tick for tick as the saved one
// would have: the synchronised generators, the registered pools' slot orders
// (active and free slots in list order, each free slot's last handle word) and
// the registered sections' bytes (the clock's tick count among them).
//
// Stored form, after block 20's marker: "KCNT", u32 version 1; the 14
// synchronised generators (the general one, then purposes 0..12) in the
// generator's saved form; u32 pool count, per pool u32 id, u32 active count
// and slots, u32 free count, free slots and their handle words; u32 section
// count, per section u32 id, u32 length and its bytes; a marker. The file then
// ends with "KCNT", u32 1 and the u64 file position where the record starts.
// A file without bytes after block 20's marker has no record and loads with
// the orders and generators the fresh battle has.
class SaveGameContinuity {
 public:
  static constexpr uint32_t kVersion = 1;
  static constexpr uint32_t kGenerators = 14;
  static constexpr uint32_t kMaxPools = 40;
  static constexpr uint32_t kMaxSections = 16;
  static constexpr uint32_t kTrailerBytes = 16;

  struct Pool {
    uint32_t id = 0;  // four letters, unique
    uint32_t capacity = 0;
    // The slots in list order; answers how many.
    uint32_t (*active)(uint32_t* out, uint32_t capacity) = nullptr;
    uint32_t (*free)(uint32_t* out, uint32_t capacity) = nullptr;
    // The handle word a free slot's next occupant builds on.
    uint32_t (*handleWord)(uint32_t slot) = nullptr;
    // Puts the stored orders in place; false when the pool's free set is not
    // the stored one.
    bool (*restore)(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t* words,
                    uint32_t freeCount) = nullptr;
  };
  struct Section {
    uint32_t id = 0;
    void (*write)(Z_ByteWriter& out) = nullptr;
    // Reads exactly the section's bytes into scratch.
    bool (*parse)(Z_ByteReader& in) = nullptr;
    bool (*restore)() = nullptr;
  };

  // False when the table is full or the id is taken.
  static bool RegisterPool(const Pool& pool);
  // The same from its parts.
  static bool RegisterPool(uint32_t id, uint32_t capacity, uint32_t (*active)(uint32_t*, uint32_t),
                           uint32_t (*free)(uint32_t*, uint32_t), uint32_t (*handleWord)(uint32_t),
                           bool (*restore)(const uint32_t*, uint32_t, const uint32_t*, const uint32_t*, uint32_t));
  static bool RegisterSection(const Section& section);
  static void ClearAll();

  // The record and the trailer; base is the file position of out's first byte.
  static void Write(Z_ByteWriter& out, uint64_t base);
  // The rest of the file from the reader's position: nothing (no record), or
  // the record and the trailer exactly. On failure the reader stands where
  // the check failed and FailedCheck names it.
  static bool Parse(Z_ByteReader& in);
  static const char* FailedCheck();
  // The last parse found a record.
  static bool Present();
  // The stored active order of a pool; false without a record or for a pool
  // the record does not hold.
  static bool StoredActiveOrder(uint32_t id, const uint32_t*& slots, uint32_t& count);
  // The generators, the pools' orders and the sections put in place; false
  // (nothing more restored) when a pool's free set differs.
  static bool Restore();
  static void Discard();
};
