/*
 * Sets the member table before the pool at start-up and clears the entries before freeing the
 * table at shutdown, while one lock guards the shared random generator.
 */
#include "render/UVAnimationCache.h"

UVAnimationCache& UVAnimationCache::Instance() {
  static UVAnimationCache cache;
  return cache;
}

void UVAnimationCache::Init(uint32_t count, Z_Archive* archive) {
  SetArchive(count, archive);
  InitPool();
}

void UVAnimationCache::Free() {
  Clear();
  FreeTable();
}

void UVAnimationCache::SeedRandom(uint32_t seed) {
  UVAnimationCache& c = Instance();
  // Drawing changes the generator's state, so seeding and draws from different threads must take
  // turns.
  std::lock_guard<std::mutex> lock(c.randomLock_);
  c.random_.Seed(seed);
}

uint32_t UVAnimationCache::RandomBelow(uint32_t n) {
  UVAnimationCache& c = Instance();
  std::lock_guard<std::mutex> lock(c.randomLock_);
  return c.random_.Below(n);
}

float UVAnimationCache::RandomRangeFloat(float a, float b) {
  UVAnimationCache& c = Instance();
  std::lock_guard<std::mutex> lock(c.randomLock_);
  return c.random_.RangeFloat(a, b);
}
