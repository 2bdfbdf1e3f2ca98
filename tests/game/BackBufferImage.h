#pragma once
// A back buffer read from the device, looked up by the world point a pixel shows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"
#include "render/Z_Rasterizer.h"

struct BackBufferImage {
  std::vector<uint8_t> bgra;
  uint32_t width = 0, height = 0;

  uint32_t Pixel(size_t i) const {
    const uint8_t* p = &bgra[i * 4];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  // The ARGB colour where the world point lands through the current view; 0 off the screen.
  uint32_t At(const Z_Vector& world) const {
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(world, x, y);
    if (x < 0 || y < 0 || uint32_t(x) >= width || uint32_t(y) >= height) return 0;
    return Pixel(size_t(y) * width + size_t(x));
  }
};
