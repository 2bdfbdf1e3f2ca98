#include "foundation/Z_BitGrid.h"

#include "foundation/Z_ByteReader.h"

void Z_BitGrid::Allocate(uint32_t width, uint32_t height) {
  width_ = width;
  height_ = height;
  bits_.Allocate(width * height);
}

bool Z_BitGrid::Load(Z_ByteReader& in) {
  width_ = height_ = 0;
  bits_.Release();
  uint32_t width = 0, height = 0;
  if (!in.ReadU32(width) || !in.ReadU32(height)) return false;
  const uint64_t cells = uint64_t{width} * height;
  // The bit array's own count must be this product; a product that no count
  // can hold can never match it.
  if (cells >= Z_BitArray::kAnyBitCount) {
    in.Fail();
    return false;
  }
  if (!bits_.Load(in, static_cast<uint32_t>(cells))) return false;
  width_ = width;
  height_ = height;
  return true;
}
