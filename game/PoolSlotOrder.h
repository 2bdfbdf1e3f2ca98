#pragma once
// The continuity record's view of a pool kept as an array of objects with an
// active and a free list: the slots each list holds in its order, the handle
// word of a slot, and the free order read back from a file. Shared by the
// managers whose objects carry their handle and are found by slot.
#include <cstdint>
#include <vector>

#include "foundation/Z_List.h"
#include "scene/ObjectHandle.h"

namespace pool_slot_order {

// The slots of a list's objects in the list's order (at most capacity).
template <typename T, typename SlotOf>
uint32_t ListSlots(const Z_List<T>& list, SlotOf slotOf, uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (auto* node = list.Head(); node && n < capacity; node = node->next) out[n++] = slotOf(*node->value);
  return n;
}

// The free list's slots; a pool not set up hands its slots out in slot order
// once it is.
template <typename T, typename SlotOf>
uint32_t FreeSlots(const T* pool, uint32_t poolSize, const Z_List<T>& free, SlotOf slotOf, uint32_t* out,
                   uint32_t capacity) {
  if (pool) return ListSlots(free, slotOf, out, capacity);
  uint32_t n = 0;
  for (; n < poolSize && n < capacity; ++n) out[n] = n;
  return n;
}

// A slot's handle word; before the pool is set up, the inactive handle of
// the slot's first generation.
template <typename T>
uint32_t SlotHandle(const T* pool, uint32_t poolSize, uint32_t kind, uint32_t slot) {
  if (slot >= poolSize) return object_handle::kNone;
  if (!pool) return (slot | kind << object_handle::kKindShift) | object_handle::kInactiveBit;
  return pool[slot].GetHandle();
}

// Puts the free list in the stored order with the stored handle words: each
// stored slot must be free now, stored once, and its word a handle of this
// kind for that slot; a pool not set up must have been stored as it starts.
template <typename T, typename SlotOf>
bool RestoreFreeOrder(T* pool, uint32_t poolSize, Z_List<T>& free, uint32_t kind, SlotOf slotOf,
                      const uint32_t* slots, const uint32_t* words, uint32_t count) {
  if (!pool) {
    if (count != poolSize) return false;
    for (uint32_t i = 0; i < count; ++i)
      if (slots[i] != i || words[i] != SlotHandle<T>(nullptr, poolSize, kind, i)) return false;
    return true;
  }
  if (count != free.Count()) return false;
  std::vector<uint8_t> isFree(poolSize, 0);
  for (auto* node = free.Head(); node; node = node->next) isFree[slotOf(*node->value)] = 1;
  for (uint32_t i = 0; i < count; ++i) {
    if (slots[i] >= poolSize || isFree[slots[i]] != 1) return false;
    isFree[slots[i]] = 2;
    if (object_handle::SlotOf(words[i]) != slots[i] || object_handle::KindOf(words[i]) != kind) return false;
  }
  free.RemoveAll();
  for (uint32_t i = 0; i < count; ++i) {
    pool[slots[i]].handle = words[i];
    free.Add(&pool[slots[i]]);
  }
  return true;
}

}  // namespace pool_slot_order
