#pragma once
#include <cstdint>
#include <vector>

#include "scene/ObjectHandle.h"

// The battle gear instances attached to one owner (a unit, a building or a
// map object), as pool indices in the order they were attached, with a
// counter that moves on every change so that a walk can tell the list
// changed under it.
class GearInstanceList {
 public:
  // Appended unless already held.
  void Add(int32_t index);
  bool Remove(int32_t index);
  bool Contains(int32_t index) const;
  uint32_t Count() const { return uint32_t(indices_.size()); }
  int32_t At(uint32_t i) const { return i < indices_.size() ? indices_[i] : -1; }
  uint32_t ChangeCount() const { return changes_; }
  // The owner leaves the battle: every instance it holds goes back to the
  // pool (through GearInstanceLink), then the list is empty.
  void ReleaseAll(ObjectHandle owner);
  void Clear();

 private:
  std::vector<int32_t> indices_;
  uint32_t changes_ = 0;
};
