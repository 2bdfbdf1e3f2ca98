#pragma once
#include <cstdint>

class Z_Archive;

// Whole sound files in memory for the voices, each loaded once and shared. Files
// live in one fixed arena cut into blocks; a file no longer in use keeps its
// block until the space is needed, and then the run of unused blocks loaded
// longest ago is reused. A file the arena cannot hold gets a heap copy of its
// own, freed at its last release. Main thread only.
//
// Keys name registered files: 1 and up, 0 for none.
class SampleCache {
 public:
  struct Block {
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t uses = 0;
    uint32_t stamp = 0;  // the count of loads when a file was loaded into it; 0 never
    uint32_t entry = 0;  // the key of the file it holds, 0 none
  };
  struct Statistics {
    uint32_t hits = 0;
    uint32_t misses = 0;
    uint32_t heapLoads = 0;
    uint32_t heapBytesLoaded = 0;
    uint32_t heapBytesNow = 0;
    uint32_t heapBytesMost = 0;
  };

  // False while any file is in use (nothing changes). Otherwise forgets every
  // loaded file and makes the arena anew: one never-loaded block of the size.
  static bool Init(uint32_t arenaBytes);
  // False while any file is in use; otherwise drops every entry and the arena.
  static bool Shutdown();

  // The key of the archive entry's file (the same key for the same name in the
  // same archive); 0 when it cannot be opened or is empty.
  static uint32_t Register(Z_Archive* archive, int32_t entry);
  // The file's bytes, loading them when needed; one use more. False for an unknown
  // key or a file that cannot be loaded.
  static bool Acquire(uint32_t key, const uint8_t*& memory, uint32_t& size);
  // One use less; false for an unknown key or a file not in use.
  static bool Release(uint32_t key);
  // The uses of every file in use together.
  static uint32_t CountUses();

  static const Statistics& Stats();
  static uint32_t ArenaSize();
  static const uint8_t* Arena();
  static uint32_t BlockCount();
  static Block BlockAt(uint32_t i);
  static uint32_t EntryCount();
  // The offset of the block that holds the file, or -1.
  static int64_t EntryBlock(uint32_t key);
  static bool EntryOnHeap(uint32_t key);
  // Tests: every load from the archive fails while set.
  static void FailLoadsForTests(bool fail);

 private:
  static int64_t FindSpace(uint32_t size);
  static bool LoadIntoArena(uint32_t key, const uint8_t*& memory, uint32_t& size);
  static void Evict(uint32_t blockIndex);
};
