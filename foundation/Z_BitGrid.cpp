#include "foundation/Z_BitGrid.h"

void Z_BitGrid::Allocate(uint32_t width, uint32_t height) {
  width_ = width;
  bits_.Allocate(width * height);
}
