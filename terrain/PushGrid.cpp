#include "terrain/PushGrid.h"

#include <cmath>

PushGrid& PushGrid::Instance() {
  static PushGrid grid;
  return grid;
}

void PushGrid::SetSource(Source source, void* context) {
  source_ = source;
  context_ = context;
}

void PushGrid::Clear() {
  for (auto& cell : cells_) cell[0].used = 0;
}

void PushGrid::Build(float focusX, float focusY) {
  Clear();
  focusX_ = focusX;
  focusY_ = focusY;
  if (source_) source_(*this, context_);
}

bool PushGrid::CellOf(float x, float y, int32_t& i, int32_t& j) const {
  const float gx = 0.5f * (20.0f - focusX_ + x) - 0.5f;
  const float gy = 0.5f * (20.0f - focusY_ + y) - 0.5f;
  // Far points would not fit an integer; they are outside anyway.
  if (!(std::fabs(gx) < 1.0e6f && std::fabs(gy) < 1.0e6f)) return false;
  i = int32_t(gx);
  j = int32_t(gy);
  return i >= 0 && i < int32_t(kSide) && j >= 0 && j < int32_t(kSide);
}

void PushGrid::Enter(uint32_t i, uint32_t j, const PushEntry& e) {
  PushEntry* cell = cells_[i * kSide + j];
  for (uint32_t k = 0; k < kEntries; ++k) {
    if (cell[k].used) continue;
    cell[k] = e;
    cell[k].used = 1;
    if (k + 1 < kEntries) cell[k + 1].used = 0;
    return;
  }
}

void PushGrid::AddUnit(float x, float y, float z, float radius, float strength) {
  int32_t w, h;
  if (!CellOf(x, y, w, h)) return;
  const int32_t g = int32_t(radius) + 1;
  PushEntry e;
  e.x = x;
  e.y = y;
  e.z = z;
  e.radius = 2.0f * radius;
  e.strength = strength;
  e.kind = kKindUnit;
  for (int32_t i = w - g; i <= w + g; ++i)
    for (int32_t j = h - g; j <= h + g; ++j)
      if (i >= 0 && i < int32_t(kSide) && j >= 0 && j < int32_t(kSide)) Enter(uint32_t(i), uint32_t(j), e);
}

void PushGrid::AddBuilding(float x, float y, float radius, const float centre[3], const float halfExtents[3]) {
  PushEntry e;
  e.x = x;
  e.y = y;
  e.radius = radius;
  e.kind = kKindBuilding;
  for (uint32_t i = 0; i < kSide; ++i)
    for (uint32_t j = 0; j < kSide; ++j) {
      const float c[3] = {(float(i) + 0.5f) * 2.0f, (float(j) + 0.5f) * 2.0f, 0.0f};
      bool overlaps = true;
      for (int a = 0; a < 3 && overlaps; ++a) overlaps = std::fabs(c[a] - centre[a]) <= 1.0f + halfExtents[a];
      if (overlaps) Enter(i, j, e);
    }
}
