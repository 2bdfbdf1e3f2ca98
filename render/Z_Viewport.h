#pragma once
#include <cstdint>

// A viewport in pixels of the render target, from its top-left corner, with a depth range.
class Z_Viewport {
 public:
  uint32_t x = 0, y = 0, width = 800, height = 600;
  float minZ = 0.0f, maxZ = 1.0f;

  // Position and size; both depth values become 0.
  void Set(uint32_t newX, uint32_t newY, uint32_t newWidth, uint32_t newHeight) {
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
    minZ = maxZ = 0.0f;
  }
};
