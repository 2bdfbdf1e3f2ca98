#pragma once
// What the pooled building visuals and ghosts do alike: slots taken from a
// free list by index, the free list refilled with fresh handles, draw lists
// sorted nearest first, and the additive flash pass's render states.
#include <cstdint>

#include "foundation/Z_List.h"
#include "render/Z_Rasterizer.h"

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
