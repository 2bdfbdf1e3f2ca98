/*
 * Stores points in nested vectors addressed by set and point number, with Get as the shared bounds
 * check for Copy and Remove. Add fills existing sets only; new sets are made through Sets().
 */
#pragma once
#include <cstdint>
#include <vector>

#include "render/Z_ModelRecords.h"

// Sets of attachment points; game code may add and remove points.
class Z_AttachmentPointTable {
 public:
  uint32_t GetSetCount() const { return uint32_t(sets_.size()); }
  uint32_t GetPointCount(uint32_t set) const { return set < sets_.size() ? uint32_t(sets_[set].size()) : 0; }
  // The pointer may dangle once the set is changed by Add or Remove.
  const Z_AttachmentPoint* Get(uint32_t set, uint32_t point) const {
    return set < sets_.size() && point < sets_[set].size() ? &sets_[set][point] : nullptr;
  }
  bool Copy(uint32_t set, uint32_t point, Z_AttachmentPoint& out) const {
    const Z_AttachmentPoint* p = Get(set, point);
    if (p) out = *p;
    return p != nullptr;
  }
  bool Add(uint32_t set, const Z_AttachmentPoint& p) {
    if (set >= sets_.size()) return false;
    sets_[set].push_back(p);
    return true;
  }
  // Later points move down: after removing point 1, former point 2 is number 1.
  bool Remove(uint32_t set, uint32_t point) {
    if (!Get(set, point)) return false;
    sets_[set].erase(sets_[set].begin() + point);
    return true;
  }
  void Clear() { sets_.clear(); }
  std::vector<std::vector<Z_AttachmentPoint>>& Sets() { return sets_; }

 private:
  std::vector<std::vector<Z_AttachmentPoint>> sets_;
};
