#pragma once
// What the pooled building visuals and ghosts do alike: slots taken from a
// free list by index, the free list refilled with fresh handles, draw lists
// sorted nearest first, and the additive flash pass's render states.
#include <cstdint>
#include <vector>

#include "foundation/Z_List.h"
#include "render/Z_Rasterizer.h"
#include "scene/ObjectHandle.h"

namespace building_view {

// Every slot of the pool back on the free list with a fresh handle of kind.
template <class T>
void RefillFree(T* pool, uint32_t count, uint32_t kind, Z_List<T>& free) {
  for (uint32_t i = 0; i < count; ++i) {
    pool[i].InitHandle(i, kind);
    free.Add(&pool[i]);
  }
}

// Moves slot index from the free list to the active one and activates its
// handle (a saved game's objects return to their slots); null when there is
// no pool, the index is outside it or the slot is not free.
template <class T>
T* TakeFreeSlot(T* pool, uint32_t count, Z_List<T>& free, Z_List<T>& active, uint32_t index) {
  if (!pool || index >= count) return nullptr;
  T* item = &pool[index];
  if (!free.FindNode(item)) return nullptr;
  free.RemoveValue(item);
  active.Add(item);
  item->ActivateHandle();
  return item;
}

// The pool slots of a list's items in the list's order (at most capacity);
// a pool not set up lists none active and every slot free in slot order.
template <class T>
uint32_t ListSlots(const T* pool, uint32_t count, const Z_List<T>& list, bool freeList, uint32_t* out,
                   uint32_t capacity) {
  uint32_t n = 0;
  if (!pool) {
    for (; freeList && n < count && n < capacity; ++n) out[n] = n;
    return n;
  }
  for (auto* node = list.Head(); node && n < capacity; node = node->next) out[n++] = uint32_t(node->value - pool);
  return n;
}

// A slot's handle word: the handle its next occupant builds on (before the
// pool is set up, the inactive handle of the slot's first generation).
template <class T>
uint32_t SlotHandle(const T* pool, uint32_t count, uint32_t kind, uint32_t slot) {
  if (slot >= count) return object_handle::kNone;
  if (!pool) return (slot | kind << object_handle::kKindShift) | object_handle::kInactiveBit;
  return pool[slot].GetHandle();
}

// A saved game's orders put back: the active list in the stored order, the
// free list in the stored order with each free slot's stored handle (an
// inactive one of this kind for that slot). False, nothing changed, unless
// the stored slots are the lists' members exactly; a pool not set up must
// have been stored as it starts.
template <class T>
bool RestoreOrders(T* pool, uint32_t count, uint32_t kind, Z_List<T>& active, Z_List<T>& free,
                   const uint32_t* activeSlots, uint32_t activeCount, const uint32_t* freeSlots,
                   const uint32_t* words, uint32_t freeCount) {
  using namespace object_handle;
  if (!pool) {
    if (activeCount != 0 || freeCount != count) return false;
    for (uint32_t i = 0; i < count; ++i)
      if (freeSlots[i] != i || words[i] != SlotHandle<T>(nullptr, count, kind, i)) return false;
    return true;
  }
  if (activeCount != active.Count() || freeCount != free.Count()) return false;
  // 1 active now, 2 free now; each stored slot must be found once, in its list.
  std::vector<uint8_t> now(count, 0);
  for (auto* node = active.Head(); node; node = node->next) now[uint32_t(node->value - pool)] = 1;
  for (auto* node = free.Head(); node; node = node->next) now[uint32_t(node->value - pool)] = 2;
  for (uint32_t i = 0; i < activeCount; ++i) {
    if (activeSlots[i] >= count || now[activeSlots[i]] != 1) return false;
    now[activeSlots[i]] = 0;
  }
  for (uint32_t i = 0; i < freeCount; ++i) {
    const uint32_t slot = freeSlots[i];
    if (slot >= count || now[slot] != 2) return false;
    now[slot] = 0;
    if (KindOf(words[i]) != kind || SlotOf(words[i]) != slot || !IsInactive(words[i]) ||
        GenerationOf(words[i]) >= kGenerationCount)
      return false;
  }
  active.RemoveAll();
  for (uint32_t i = 0; i < activeCount; ++i) active.Add(&pool[activeSlots[i]]);
  free.RemoveAll();
  for (uint32_t i = 0; i < freeCount; ++i) {
    pool[freeSlots[i]].handle = words[i];
    free.Add(&pool[freeSlots[i]]);
  }
  return true;
}

// Shell sort with gaps n/2, n/4 ... 1 by distance(item), nearest first.
template <class T, class Distance>
void SortNearestFirst(T** items, uint32_t n, Distance distance) {
  for (uint32_t gap = n / 2; gap > 0; gap /= 2)
    for (uint32_t i = gap; i < n; ++i) {
      T* item = items[i];
      const float d = distance(item);
      uint32_t j = i;
      while (j >= gap && distance(items[j - gap]) > d) {
        items[j] = items[j - gap];
        j -= gap;
      }
      items[j] = item;
    }
}

// The flash pass adds the flash colour over what the other passes drew:
// alpha blending on, depth writes off, source alpha plus one. Restore puts
// back what was set before (nothing is touched without a rasterizer).
class FlashPassStates {
 public:
  FlashPassStates() {
    blend_ = ready_ && Z_Rasterizer::EnableAlphaBlend(true);
    writes_ = ready_ && Z_Rasterizer::EnableZWrites(false);
    if (ready_) {
      source_ = Z_Rasterizer::SetSourceBlend(5);            // source alpha
      destination_ = Z_Rasterizer::SetDestinationBlend(2);  // one
    }
  }
  void Restore() const {
    if (!ready_) return;
    Z_Rasterizer::SetSourceBlend(source_);
    Z_Rasterizer::SetDestinationBlend(destination_);
    Z_Rasterizer::EnableZWrites(writes_);
    Z_Rasterizer::EnableAlphaBlend(blend_);
  }

 private:
  const bool ready_ = Z_Rasterizer::IsInitialized();
  bool blend_ = false, writes_ = false;
  uint32_t source_ = 0, destination_ = 0;
};

}  // namespace building_view
