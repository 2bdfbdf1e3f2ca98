/*
 * Keeps archive files whole in memory and shares each loaded copy among its users by counting
 * uses. Register turns a file into a key; Acquire hands out its memory, loading it when needed,
 * and has to be matched by one Release. Loads go into a fixed arena divided into blocks, where
 * unused files stay until their space is wanted, or onto the heap when the arena load fails. The
 * entries and blocks are shared state changed without a lock here, so calls must not overlap.
 */
#include "audio/SampleCache.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "foundation/Z_File.h"
#include "foundation/Z_String.h"

namespace {

constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

struct Entry {
  Z_String name;
  Z_Archive* archive = nullptr;
  uint32_t size = 0;
  uint8_t inUse = 0;
  uint32_t block = kNoBlock;  // offset of its block in the arena
  std::unique_ptr<uint8_t[]> heap;
  uint32_t heapUses = 0;
};

// Entries are never removed before Shutdown, so a key (index + 1) stays valid.
std::vector<Entry> gEntries;
// In arena order, covering the whole arena without gaps; no block is empty, so
// offsets name blocks.
std::vector<SampleCache::Block> gBlocks;
std::unique_ptr<uint8_t[]> gArena;
uint32_t gArenaSize = 0;
uint32_t gCounter = 0;
SampleCache::Statistics gStats;
bool gFailLoads = false;

// Key 0 and keys past the end give null. The pointer holds only until Register adds an entry,
// which may move the vector.
Entry* EntryOf(uint32_t key) { return key >= 1 && key <= gEntries.size() ? &gEntries[key - 1] : nullptr; }

// Entries store offsets and not indices, because merging and splitting blocks shifts the indices
// behind them.
uint32_t BlockIndexAt(uint32_t offset) {
  auto it = std::lower_bound(gBlocks.begin(), gBlocks.end(), offset,
                             [](const SampleCache::Block& b, uint32_t o) { return b.offset < o; });
  return it != gBlocks.end() && it->offset == offset ? static_cast<uint32_t>(it - gBlocks.begin()) : kNoBlock;
}

// Reads the named file of the archive whole into buffer when it fits; its size,
// 0 on any failure.
uint32_t LoadArchiveFileInto(const Z_String& name, uint8_t* buffer, uint32_t capacity, Z_Archive* archive) {
  if (gFailLoads || !archive) return 0;
  Z_File file;
  uint64_t size = 0;
  if (!file.OpenInArchive(name, archive) || !file.GetSize(size) || size == 0 || size > capacity) return 0;
  if (!file.Read(buffer, static_cast<uint32_t>(size), 1)) return 0;
  return static_cast<uint32_t>(size);
}

}  // namespace

uint32_t SampleCache::CountUses() {
  uint32_t uses = 0;
  for (const Entry& e : gEntries) {
    if (!e.inUse) continue;
    if (e.block != kNoBlock) {
      const uint32_t b = BlockIndexAt(e.block);
      if (b != kNoBlock) uses += gBlocks[b].uses;
    } else {
      uses += e.heapUses;
    }
  }
  return uses;
}

// Refused while memory is handed out. The registered entries and their keys survive, but loaded
// data is dropped. With size 0, or when the allocation fails, there are no blocks and Acquire goes
// to the heap.
bool SampleCache::Init(uint32_t arenaBytes) {
  if (CountUses() > 0) return false;
  gArena.reset();
  gArenaSize = 0;
  gCounter = 0;
  gBlocks.clear();
  for (Entry& e : gEntries) {
    e.block = kNoBlock;
    e.heap.reset();
    e.heapUses = 0;
    e.inUse = 0;
  }
  gStats = Statistics();
  if (arenaBytes > 0) {
    gArena.reset(new (std::nothrow) uint8_t[arenaBytes]);
    if (!gArena) return false;
    gArenaSize = arenaBytes;
    gBlocks.push_back(Block{0, arenaBytes, 0, 0, 0});
  }
  return true;
}

// The entries go too, so keys from before mean nothing afterwards.
bool SampleCache::Shutdown() {
  if (CountUses() > 0) return false;
  gEntries.clear();
  gBlocks.clear();
  gArena.reset();
  gArenaSize = 0;
  return true;
}

// Opens the file only for its name and size; the data is read on the first Acquire. A file already
// known by archive and name gets its old key back, so its users share one copy.
uint32_t SampleCache::Register(Z_Archive* archive, int32_t index) {
  if (!archive) return 0;
  Z_File file;
  uint64_t size = 0;
  if (!file.OpenArchiveEntry(index, archive) || !file.GetSize(size)) return 0;
  const Z_String name = file.Name();
  file.Close();
  // Nothing to play, or more than a 32-bit size can hold: no voice can use it.
  if (size == 0 || size > 0xFFFFFFFFu) return 0;
  for (size_t i = 0; i < gEntries.size(); ++i) {
    if (gEntries[i].archive == archive && gEntries[i].name.Compare(name, true) == 0) {
      return static_cast<uint32_t>(i + 1);
    }
  }
  Entry e;
  e.name = name;
  e.archive = archive;
  e.size = static_cast<uint32_t>(size);
  gEntries.push_back(std::move(e));
  return static_cast<uint32_t>(gEntries.size());
}

// Only for a block without uses. A free block has entry 0, for which EntryOf gives null.
void SampleCache::Evict(uint32_t blockIndex) {
  Block& b = gBlocks[blockIndex];
  if (Entry* e = EntryOf(b.entry)) e->block = kNoBlock;
  b.entry = 0;
}

// Looks for the run of neighbouring unused blocks that is big enough and whose newest stamp is the
// oldest; on a tie the first wins. For 100 bytes among unused blocks of 100 (stamp 5), 50 (stamp
// 2) and 60 (stamp 3), the last two win with stamp 3. They merge to 110 and split into 100 and a
// free 10.
int64_t SampleCache::FindSpace(uint32_t size) {
  uint32_t best = kNoBlock;
  // 64 bits wide, so that even a run with the highest 32-bit stamp can be chosen.
  uint64_t bestStamp = uint64_t{1} << 32;  // above every stamp
  for (uint32_t i = 0; i < gBlocks.size(); ++i) {
    if (gBlocks[i].uses != 0) continue;
    uint64_t sum = gBlocks[i].size;
    uint32_t stamp = gBlocks[i].stamp;
    for (uint32_t j = i + 1; sum < size && j < gBlocks.size() && gBlocks[j].uses == 0; ++j) {
      sum += gBlocks[j].size;
      stamp = std::max(stamp, gBlocks[j].stamp);
    }
    if (sum >= size && stamp < bestStamp) {
      best = i;
      bestStamp = stamp;
    }
  }
  if (best == kNoBlock) return -1;
  // Every file in the run loses its block; the run becomes one block.
  Evict(best);
  while (gBlocks[best].size < size) {
    Evict(best + 1);
    gBlocks[best].size += gBlocks[best + 1].size;
    gBlocks.erase(gBlocks.begin() + best + 1);
  }
  if (gBlocks[best].size > size) {
    const Block rest{gBlocks[best].offset + size, gBlocks[best].size - size, 0, 0, 0};
    gBlocks[best].size = size;
    gBlocks.insert(gBlocks.begin() + best + 1, rest);
  }
  return best;
}

bool SampleCache::LoadIntoArena(uint32_t key, const uint8_t*& memory, uint32_t& size) {
  Entry& e = gEntries[key - 1];
  const int64_t found = FindSpace(e.size);
  if (found < 0) return false;
  // Taken only after FindSpace, which inserts and erases blocks and so invalidates earlier
  // references.
  Block& b = gBlocks[static_cast<size_t>(found)];
  // The size must still be the registered one; a shorter or failed read must not pass for the
  // whole file.
  if (LoadArchiveFileInto(e.name, gArena.get() + b.offset, b.size, e.archive) != e.size) {
    // Nothing is in the block now: it is free space again, never loaded.
    b.stamp = 0;
    b.entry = 0;
    return false;
  }
  ++b.uses;
  // From 1: stamp 0 stays the mark of space never loaded, which goes first.
  b.stamp = ++gCounter;
  b.entry = key;
  e.inUse = 1;
  // Together with b.entry this links both ways: Evict follows the one to clear the other.
  e.block = b.offset;
  memory = gArena.get() + b.offset;
  size = b.size;
  return true;
}

bool SampleCache::Acquire(uint32_t key, const uint8_t*& memory, uint32_t& size) {
  Entry* e = EntryOf(key);
  if (!e) return false;
  if (e->block != kNoBlock) {
    const uint32_t i = BlockIndexAt(e->block);
    if (i == kNoBlock) return false;
    // A hit leaves the stamp alone, so space is reused in order of loading, not of last use.
    ++gStats.hits;
    e->inUse = 1;
    ++gBlocks[i].uses;
    memory = gArena.get() + gBlocks[i].offset;
    size = gBlocks[i].size;
    return true;
  }
  if (e->heap) {
    ++gStats.hits;
    ++e->heapUses;
    e->inUse = 1;
    memory = e->heap.get();
    size = e->size;
    return true;
  }
  ++gStats.misses;
  // Fails when no unused run is big enough or the read fails; the file is then read into heap
  // memory of its own. memory and size are set only on success.
  if (LoadIntoArena(key, memory, size)) return true;
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[e->size]);
  if (!copy || LoadArchiveFileInto(e->name, copy.get(), e->size, e->archive) != e->size) return false;
  e->heap = std::move(copy);
  e->heapUses = 1;
  e->inUse = 1;
  ++gStats.heapLoads;
  gStats.heapBytesLoaded += e->size;
  gStats.heapBytesNow += e->size;
  gStats.heapBytesMost = std::max(gStats.heapBytesMost, gStats.heapBytesNow);
  memory = e->heap.get();
  size = e->size;
  return true;
}

bool SampleCache::Release(uint32_t key) {
  Entry* e = EntryOf(key);
  if (!e) return false;
  if (e->block != kNoBlock) {
    const uint32_t i = BlockIndexAt(e->block);
    if (i == kNoBlock || gBlocks[i].uses == 0) return false;
    // The block keeps its data and its entry at zero uses, so the next Acquire is a hit unless
    // FindSpace has taken the space.
    if (--gBlocks[i].uses == 0) e->inUse = 0;
    return true;
  }
  if (!e->heap || e->heapUses == 0) return false;
  if (--e->heapUses == 0) {
    // Heap copies are freed with their last use, and the next Acquire tries the arena again.
    e->heap.reset();
    e->inUse = 0;
    gStats.heapBytesNow -= e->size;
  }
  return true;
}

const SampleCache::Statistics& SampleCache::Stats() { return gStats; }
uint32_t SampleCache::ArenaSize() { return gArenaSize; }
const uint8_t* SampleCache::Arena() { return gArena.get(); }
uint32_t SampleCache::BlockCount() { return static_cast<uint32_t>(gBlocks.size()); }
SampleCache::Block SampleCache::BlockAt(uint32_t i) { return i < gBlocks.size() ? gBlocks[i] : Block(); }
uint32_t SampleCache::EntryCount() { return static_cast<uint32_t>(gEntries.size()); }

int64_t SampleCache::EntryBlock(uint32_t key) {
  const Entry* e = EntryOf(key);
  // The wider signed type keeps -1 apart from each possible 32-bit offset.
  return e && e->block != kNoBlock ? int64_t{e->block} : -1;
}

bool SampleCache::EntryOnHeap(uint32_t key) {
  const Entry* e = EntryOf(key);
  return e && e->heap;
}

// Makes reads for both the arena and the heap fail; files already loaded are still handed out, and
// Register still works.
void SampleCache::FailLoadsForTests(bool fail) { gFailLoads = fail; }
