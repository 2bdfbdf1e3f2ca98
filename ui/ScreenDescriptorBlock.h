#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Z_List.h"

// The slots of one kind of descriptor in a screen definition: an owned array
// of `capacity` descriptors, each either on the used list (in file order) or
// on the free list.
template <typename T>
struct ScreenDescriptorBlock {
  Z_List<T> used;
  Z_List<T> free;
  uint32_t capacity = 0;
  std::vector<std::unique_ptr<T>> slots;

  // Both lists emptied and every slot put back on the free list in array order.
  void FreeAllSlots() {
    used.Clear();
    free.Clear();
    for (std::unique_ptr<T>& s : slots) free.Add(s.get());
  }
  // Destroys every slot; the block has none afterwards.
  void Release() {
    used.Clear();
    free.Clear();
    slots.clear();
    capacity = 0;
  }
};
