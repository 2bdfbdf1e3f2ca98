#pragma once
#include <cstdint>

struct UVAnimation;

// Reference-counted UV animations by index. Acquire hands out the animation
// of an index with one more reference (null when none is known); Release
// drops one.
class UVAnimationCache {
 public:
  static const UVAnimation* Acquire(int32_t index);
  static void Release(const UVAnimation* animation);
  static uint32_t References(int32_t index);

  // The animations known by index; replaces an earlier one of that index.
  static void Register(int32_t index, const UVAnimation& animation);
  static void Clear();
};
