/*
 * Shares loaded animations between users by counting uses per slot. Acquire finds or loads an
 * entry, Get looks it up by handle, and Release frees its frames with the last use. Slots are
 * never shifted on release, so other handles stay valid.
 */
#include "effects/UVAnimationCache.h"

UVAnimationCache& UVAnimationCache::Instance() {
  static UVAnimationCache cache;
  return cache;
}

uint32_t UVAnimationCache::Acquire(uint32_t index) {
  for (uint32_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].uses > 0 && entries_[i].index == index) {
      ++entries_[i].uses;
      return i + 1;
    }
  Animation loaded;
  if (!loader_ || !loader_(index, loaded) || loaded.frames.empty()) return 0;
  uint32_t slot = uint32_t(entries_.size());
  // A slot whose uses fell to zero is taken before the vector grows.
  for (uint32_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].uses == 0) {
      slot = i;
      break;
    }
  if (slot == entries_.size()) entries_.emplace_back();
  entries_[slot].index = index;
  entries_[slot].uses = 1;
  entries_[slot].animation = std::move(loaded);
  return slot + 1;
}

void UVAnimationCache::Release(uint32_t handle) {
  if (handle == 0 || handle > entries_.size() || entries_[handle - 1].uses <= 0) return;
  Entry& e = entries_[handle - 1];
  if (--e.uses == 0) e.animation = Animation{};
}

const UVAnimationCache::Animation* UVAnimationCache::Get(uint32_t handle) const {
  // The pointer leads into the vector, so an Acquire that grows it invalidates earlier results.
  if (handle == 0 || handle > entries_.size() || entries_[handle - 1].uses <= 0) return nullptr;
  return &entries_[handle - 1].animation;
}

int32_t UVAnimationCache::GetUseCount(uint32_t handle) const {
  return handle == 0 || handle > entries_.size() ? 0 : entries_[handle - 1].uses;
}

void UVAnimationCache::Clear() { entries_.clear(); }
