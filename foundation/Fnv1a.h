#pragma once
#include <cstdint>

// FNV-1a steps over a value's bytes, lowest first: the mixing step of the state
// digests that two machines compare tick by tick, so every digest mixes alike.

constexpr uint64_t kFnv1aOffset = 1469598103934665603ull;

inline void Fnv1aMix64(uint64_t& h, uint64_t v) {
  for (int i = 0; i < 8; ++i) {
    h ^= (v >> (8 * i)) & 0xFFu;
    h *= 1099511628211ull;
  }
}

inline void Fnv1aMix32(uint64_t& h, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    h ^= (v >> (8 * i)) & 0xFFu;
    h *= 1099511628211ull;
  }
}
