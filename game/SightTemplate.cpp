/*
 * Lists the vertex offsets around a sight source nearest first, then works out for each radius
 * where its entries stop in that list and how wide each row of its disc is. Free leaves the row
 * tables alone, since they depend on neither map width nor spacing.
 */
#include "game/SightTemplate.h"

#include <algorithm>

void SightTemplate::Build(uint32_t mapVertsX, float spacing) {
  Free();
  struct Keyed {
    int32_t distance2;
    Entry entry;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(kSide * kSide - 1);
  for (int32_t dy = -kRadius; dy <= kRadius; ++dy) {
    for (int32_t dx = -kRadius; dx <= kRadius; ++dx) {
      if (dx == 0 && dy == 0) continue;
      Keyed k;
      k.distance2 = dx * dx + dy * dy;
      k.entry.xOffset = static_cast<float>(dx) * spacing;
      k.entry.yOffset = static_cast<float>(dy) * spacing;
      k.entry.bitOffset = dx + dy * static_cast<int32_t>(mapVertsX);
      k.entry.column = static_cast<int16_t>(dx);
      k.entry.row = static_cast<int16_t>(dy);
      keyed.push_back(k);
    }
  }
  // Integer keys and a stable sort: the same order on every machine.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& a, const Keyed& b) { return a.distance2 < b.distance2; });
  entries_.reserve(keyed.size());
  for (const Keyed& k : keyed) entries_.push_back(k.entry);
  uint32_t i = 0;
  // The index carries on from one radius to the next over squared distances: radius 1 ends after 4
  // entries, radius 2 after 12.
  for (int32_t r = 0; r <= kRadius; ++r) {
    while (i < keyed.size() && keyed[i].distance2 <= r * r) ++i;
    ends_[r] = i;
  }
  for (int32_t r = 0; r <= kRadius; ++r)
    for (int32_t dy = -r; dy <= r; ++dy) {
      int32_t dx = 0;
      while (dx + 1 <= r && (dx + 1) * (dx + 1) + dy * dy <= r * r) ++dx;
      rowHalfWidths_[r][dy + kRadius] = static_cast<int8_t>(dx);
      // For r 2 and dy 1, dx is 1 and the mask is 7 << 1 = 14, bits 1 to 3; the widest row at r 30
      // fills 61 bits.
      rowMasks_[r][dy + kRadius] = ((uint64_t(2) << (2 * dx)) - 1u) << (r - dx);
    }
  mapVertsX_ = mapVertsX;
  spacing_ = spacing;
}

void SightTemplate::Free() {
  entries_.clear();
  entries_.shrink_to_fit();
  for (uint32_t& e : ends_) e = 0;
  mapVertsX_ = 0;
  spacing_ = 0.0f;
}

uint32_t SightTemplate::EndOfRadius(int32_t r) const {
  if (r <= 0) return 0;
  return ends_[r > kRadius ? kRadius : r];
}
