#include "scene/GearInstanceList.h"

#include <algorithm>

#include "scene/GearInstanceLink.h"

void GearInstanceList::Add(int32_t index) {
  if (index < 0 || Contains(index)) return;
  indices_.push_back(index);
  ++changes_;
}

bool GearInstanceList::Remove(int32_t index) {
  auto it = std::find(indices_.begin(), indices_.end(), index);
  if (it == indices_.end()) return false;
  indices_.erase(it);
  ++changes_;
  return true;
}

bool GearInstanceList::Contains(int32_t index) const {
  return std::find(indices_.begin(), indices_.end(), index) != indices_.end();
}

void GearInstanceList::ReleaseAll(ObjectHandle owner) {
  // Each release detaches the instance, which removes it from this list (and
  // may release others held here): walk a copy.
  const std::vector<int32_t> held = indices_;
  for (int32_t index : held)
    if (Contains(index)) GearInstanceLink::Release(index, owner);
  Clear();
}

void GearInstanceList::Clear() {
  if (indices_.empty()) return;
  indices_.clear();
  ++changes_;
}
