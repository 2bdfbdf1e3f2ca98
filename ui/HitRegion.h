#pragma once
#include <cstdint>

#include "foundation/Z_Rect.h"

class Z_ByteReader;

// A rectangle of the screen (fractions of its size) that accepts the mouse
// while enabled.
struct HitRegion {
  static constexpr uint64_t kStoredSize = 24;

  uint32_t key = 0;
  Z_Rect rect;
  uint8_t disabled = 0;

  bool Read(Z_ByteReader& in);
};
