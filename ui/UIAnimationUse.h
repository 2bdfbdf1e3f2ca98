#pragma once
#include <cstdint>

#include "render/UVAnimationCache.h"

// A widget's use of one UV animation of the interface's cache, by index:
// gives back the use held in handle (0 for none) and takes one of index
// (-1 for none). handle is 0 when the index is -1 or cannot be loaded.
inline void RetakeAnimationUse(uint32_t& handle, int32_t index) {
  if (handle) UVAnimationCache::Instance().Release(handle);
  handle = index >= 0 ? UVAnimationCache::Instance().Acquire(uint32_t(index)) : 0;
}
