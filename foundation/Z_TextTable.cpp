/*
 * Loads text tables and shares them through two linked structures: use-counted slots indexed by
 * archive entry, and a fixed pool whose idle tables form a free list. Acquire raises the count of
 * a filled slot, or loads the table at the head of the free list into an empty one. Release undoes
 * this, and the last release empties the table and returns it to the list. InitCache must have set
 * slots and a non-zero archive before Acquire can succeed.
 */
#include "foundation/Z_TextTable.h"

#include <cstring>
#include <memory>
#include <new>

#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_File.h"

namespace {

constexpr uint32_t kDefaultGrowth = 32;
constexpr uint32_t kHeaderSize = 12;
// The smallest record: an id and an empty stored string.
constexpr uint32_t kMinRecordSize = 4 + 5;

struct Slot {
  uint32_t useCount = 0;
  Z_TextTable* table = nullptr;
};

struct Cache {
  uint32_t archive = 0;
  uint32_t slotCount = 0;
  std::unique_ptr<Slot[]> slots;
};

Cache g_cache;
Z_TextTable g_pool[Z_TextTable::kPoolSize];
Z_TextTable* g_freeList = nullptr;
bool g_poolPrepared = false;

}  // namespace

Z_TextTable::Z_TextTable() { entries_.Init(kDefaultGrowth, kDefaultGrowth); }

void Z_TextTable::InitCache(uint32_t slotCount, uint32_t archive) {
  FreeCache();
  g_cache.archive = archive;
  if (slotCount > 0) {
    g_cache.slots.reset(new Slot[slotCount]);
    g_cache.slotCount = slotCount;
  }
}

void Z_TextTable::FreeCache() {
  // Only the slots go; a table still held keeps its texts until Release.
  g_cache.slots.reset();
  g_cache.slotCount = 0;
}

void Z_TextTable::PreparePool() {
  g_freeList = nullptr;
  // Pushing from the last table down leaves table 0 at the head, so it is the first handed out.
  for (uint32_t i = kPoolSize; i-- > 0;) {
    g_pool[i].Unload();
    g_pool[i].inUse_ = false;
    g_pool[i].nextFree_ = g_freeList;
    g_freeList = &g_pool[i];
  }
  g_poolPrepared = true;
}

Z_TextTable* Z_TextTable::Acquire(uint32_t index) {
  if (index >= g_cache.slotCount || g_cache.archive == 0) return nullptr;
  Slot& slot = g_cache.slots[index];
  if (slot.table) {
    ++slot.useCount;
    return slot.table;
  }
  if (!g_poolPrepared) PreparePool();
  Z_TextTable* table = g_freeList;
  if (!table) return nullptr;
  // The table stays at the head of the free list until its load succeeds, so a failure only has to
  // empty it.
  if (!table->Load(index, g_cache.archive)) {
    table->Unload();
    return nullptr;
  }
  g_freeList = table->nextFree_;
  table->nextFree_ = nullptr;
  table->inUse_ = true;
  table->index_ = static_cast<int32_t>(index);
  slot.useCount = 1;
  slot.table = table;
  return table;
}

void Z_TextTable::Release(Z_TextTable* table) {
  if (!table || !table->inUse_) return;
  if (table->index_ >= 0 && static_cast<uint32_t>(table->index_) < g_cache.slotCount) {
    Slot& slot = g_cache.slots[table->index_];
    // InitCache may have replaced the slots while this table was held, so a count changes only in
    // a slot that still points to it.
    if (slot.table == table && slot.useCount > 1) {
      --slot.useCount;
      return;
    }
    if (slot.table == table) {
      slot.useCount = 0;
      slot.table = nullptr;
    }
  }
  table->Unload();
  table->inUse_ = false;
  table->nextFree_ = g_freeList;
  g_freeList = table;
}

bool Z_TextTable::GetText(const Z_TextTable* table, uint32_t id, Z_String& out) {
  if (!table) return false;
  // The probe needs just the id, which is the list's key; the search relies on the sort that ends
  // LoadFromBytes.
  Z_TextTableText probe;
  probe.id = id;
  Z_ValueList<Z_TextTableText>::Node* node = nullptr;
  if (!table->entries_.FindSorted(probe, node, true) || !node) return false;
  out = node->value.text;
  return true;
}

uint32_t Z_TextTable::UseCount(uint32_t index) {
  if (index >= g_cache.slotCount) return 0;
  return g_cache.slots[index].useCount;
}

void Z_TextTable::Unload() {
  entries_.Clear();
  index_ = -1;
}

bool Z_TextTable::Load(uint32_t index, uint32_t archiveHandle) {
  Z_Archive* archive = Z_Archive::FromHandle(archiveHandle);
  if (!archive) return false;
  Z_File file;
  if (!file.OpenArchiveEntry(static_cast<int32_t>(index), archive)) return false;
  uint32_t size = 0;
  // The 12 header bytes and the 4-byte count make 16 the smallest size accepted.
  if (!file.GetSize32(size) || size < kHeaderSize + 4) return false;
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
  if (!bytes || !file.Read(bytes.get(), size, 1)) return false;
  file.Close();
  return LoadFromBytes(bytes.get(), size);
}

bool Z_TextTable::LoadFromBytes(const uint8_t* data, uint64_t size) {
  if (!data || size < kHeaderSize + 4) return false;
  Z_ByteReader in(data, size);
  uint8_t magic[4], tag[4];
  float version = 0.0f;
  in.ReadBytes(magic, 4);
  in.ReadBytes(tag, 4);
  in.ReadF32(version);
  if (!in.Ok() || std::memcmp(magic, "ZRVK", 4) != 0 || std::memcmp(tag, "TEXT", 4) != 0 ||
      version != 1.0f) {
    return false;
  }
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  // The count sizes the list's blocks: it must fit in what the entry holds.
  if (uint64_t(count) * kMinRecordSize > in.Remaining()) return false;
  const uint32_t growth = count ? count : 1;
  entries_.Reset(growth, growth);
  Z_TextTableText record;
  for (uint32_t i = 0; i < count; ++i) {
    if (!in.ReadU32(record.id) || !record.text.Load(in)) return false;
    // Records added before a failure stay in the list; Acquire then clears them through Unload.
    if (!entries_.AddTail(record)) return false;
  }
  // Records are accepted in whatever id order the entry holds them, so GetText's sorted search
  // depends on this step.
  entries_.Sort(true);
  return true;
}
