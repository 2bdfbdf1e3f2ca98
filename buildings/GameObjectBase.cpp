#include "buildings/GameObjectBase.h"

namespace {

float (*gCellSizeSource)() = nullptr;

}  // namespace

void GameObjectBase::SetCellSizeSource(float (*source)()) { gCellSizeSource = source; }

float GameObjectBase::CellSize() { return gCellSizeSource ? gCellSizeSource() : 0.0f; }

void GameObjectBase::SetRadius(float r) {
  radius = r;
  const float cell = CellSize();
  // A missing terrain gives no cell size: count the object as one cell rather
  // than divide by zero.
  if (!(cell > 0.0f)) {
    sizeInCells = 1;
    return;
  }
  const float cells = (r + cell * 0.5f) / cell;
  // The comparisons also keep NaN and values beyond 32 bits out of the conversion.
  if (!(cells >= 1.0f)) {
    sizeInCells = 1;
  } else if (cells >= 4294967040.0f) {
    sizeInCells = 0xFFFFFF00u;
  } else {
    sizeInCells = static_cast<uint32_t>(cells);
  }
}
