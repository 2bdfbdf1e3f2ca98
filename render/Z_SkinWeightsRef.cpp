/*
 * Takes one use of cached weights and gives it back exactly once. Both acquire calls release the
 * previous use first, and cache_ and held_ are set only after success, so Release after a failure
 * does nothing.
 */
#include "render/Z_SkinWeightsRef.h"

bool Z_SkinWeightsRef::Acquire(const std::u16string& path, Z_ResourceCache<Z_SkinWeights>* cache) {
  Release();
  if (!cache || !(weights_ = cache->Acquire(path))) return false;
  cache_ = cache;
  held_ = 1;
  return true;
}

bool Z_SkinWeightsRef::AcquireByIndex(Z_Archive* archive, uint32_t n, Z_ResourceCache<Z_SkinWeights>* cache) {
  Release();
  if (!cache || !(weights_ = cache->AcquireByIndex(archive, n))) return false;
  cache_ = cache;
  held_ = 1;
  return true;
}

void Z_SkinWeightsRef::Release() {
  if (held_ && cache_) cache_->Release(weights_);
  held_ = 0;
  cache_ = nullptr;
  weights_ = nullptr;
}
