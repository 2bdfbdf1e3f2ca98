#pragma once
#include <cstdint>

#include "foundation/Z_BitArray.h"

class Z_ByteReader;

// A two-dimensional grid of bits, row after row: cell (x, y) is bit x + y × width.
class Z_BitGrid {
 public:
  // width × height cells, all clear.
  void Allocate(uint32_t width, uint32_t height);
  // Stored form: u32 width, u32 height, then the bit array. A product of the
  // two (taken in 64 bits) other than the array's bit count, or a short read,
  // fails with the grid empty.
  bool Load(Z_ByteReader& in);
  bool IsSet(uint32_t x, uint32_t y) const { return bits_.Test(x + y * width_); }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  Z_BitArray& Bits() { return bits_; }
  const Z_BitArray& Bits() const { return bits_; }

 private:
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  Z_BitArray bits_;
};
