#include "effects/UVAnimationCache.h"

#include <map>
#include <memory>

#include "effects/UVAnimation.h"

namespace {

struct Entry {
  std::unique_ptr<UVAnimation> animation;
  uint32_t references = 0;
};

std::map<int32_t, Entry>& Entries() {
  static std::map<int32_t, Entry> entries;
  return entries;
}

}  // namespace

const UVAnimation* UVAnimationCache::Acquire(int32_t index) {
  auto it = Entries().find(index);
  if (it == Entries().end()) return nullptr;
  ++it->second.references;
  return it->second.animation.get();
}

void UVAnimationCache::Release(const UVAnimation* animation) {
  if (!animation) return;
  for (auto& [index, entry] : Entries()) {
    if (entry.animation.get() == animation) {
      if (entry.references > 0) --entry.references;
      return;
    }
  }
}

uint32_t UVAnimationCache::References(int32_t index) {
  auto it = Entries().find(index);
  return it == Entries().end() ? 0 : it->second.references;
}

void UVAnimationCache::Register(int32_t index, const UVAnimation& animation) {
  Entry& e = Entries()[index];
  if (e.animation) {
    *e.animation = animation;
  } else {
    e.animation = std::make_unique<UVAnimation>(animation);
  }
}

void UVAnimationCache::Clear() { Entries().clear(); }
