#pragma once
#include <cstdint>

#include "foundation/Z_String.h"
#include "foundation/Z_ValueList.h"

// One localized text of a table.
struct Z_TextTableText {
  uint32_t id = 0;
  Z_String text;
};
inline uint32_t Z_ValueListKey(const Z_TextTableText& t) { return t.id; }

// A table of interface texts addressed by numeric id: one entry of the Text
// archive ("ZRVK", "TEXT", version 1.0, u32 count, count {u32 id, stored
// string}). Tables come from a fixed pool of 32 and are shared through a
// cache of use-counted slots, one per entry index of the archive; a table is
// loaded on first use and unloaded when its last user releases it.
class Z_TextTable {
 public:
  static constexpr uint32_t kPoolSize = 32;

  // Frees any previous cache, remembers the archive (a registry handle) and
  // makes slotCount empty slots.
  static void InitCache(uint32_t slotCount, uint32_t archive);
  static void FreeCache();
  // Puts the pool's tables on the free list (once at start-up).
  static void PreparePool();
  // The table of an entry index, loaded when no one holds it yet; null when
  // the index has no slot, no archive is set, the pool is used up or the
  // entry is not a sound text table.
  static Z_TextTable* Acquire(uint32_t index);
  static void Release(Z_TextTable* table);
  // Assigns the text of id to out (cut at its capacity); out is left alone
  // when the table has no such id.
  static bool GetText(const Z_TextTable* table, uint32_t id, Z_String& out);

  // Current uses of the table in a slot (0 when empty or past the slots).
  static uint32_t UseCount(uint32_t index);
  int32_t GetIndex() const { return index_; }
  uint32_t GetTextCount() const { return entries_.Count(); }
  // Every text of the table, for readers that take the whole table.
  const Z_ValueList<Z_TextTableText>& Entries() const { return entries_; }

  Z_TextTable();
  // Reads a whole table file already in memory (what loading from the archive
  // does once the entry is read); false for anything but a sound table.
  bool LoadFromBytes(const uint8_t* data, uint64_t size);

 private:
  bool Load(uint32_t index, uint32_t archive);
  void Unload();

  int32_t index_ = -1;
  Z_ValueList<Z_TextTableText> entries_;
  Z_TextTable* nextFree_ = nullptr;
  bool inUse_ = false;
};
