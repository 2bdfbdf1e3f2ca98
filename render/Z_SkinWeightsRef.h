/*
 * Pairs a cache acquire with its release through the object's lifetime. The cache must outlive a
 * held reference, because the destructor calls into it; Get returns null while nothing is held.
 */
#pragma once
#include <cstdint>
#include <string>

#include "render/Z_ResourceCache.h"
#include "render/Z_SkinWeights.h"

class Z_Archive;

// One held use of cached skin weights.
class Z_SkinWeightsRef {
 public:
  ~Z_SkinWeightsRef() { Release(); }
  bool Acquire(const std::u16string& path, Z_ResourceCache<Z_SkinWeights>* cache);
  bool AcquireByIndex(Z_Archive* archive, uint32_t n, Z_ResourceCache<Z_SkinWeights>* cache);
  void Release();

  bool IsHeld() const { return held_ != 0; }
  const Z_SkinWeights* Get() const { return weights_; }

 private:
  uint8_t held_ = 0;
  Z_ResourceCache<Z_SkinWeights>* cache_ = nullptr;
  Z_SkinWeights* weights_ = nullptr;
};
