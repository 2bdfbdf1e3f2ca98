#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/Z_Vector.h"

// Little-endian field readers of game-command records, shared by the handler
// files (qualified, so that unity batches never meet two helpers of one name).
namespace command_record {

inline uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline float F32(const uint8_t* p) {
  const uint32_t bits = U32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// n coordinates from the record into a point (w 1); false when one is not a
// finite number, which would reach grids and distances as garbage.
inline bool Point(const uint8_t* p, int n, Z_Vector& out) {
  float v[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < n; ++i) {
    v[i] = F32(p + 4 * i);
    if (!std::isfinite(v[i])) return false;
  }
  out = Z_Vector{v[0], v[1], v[2], 1.0f};
  return true;
}

// The modifier word: each two-bit field counts as set when any bit is.
struct Modifier {
  uint8_t flagA = 0, flagB = 0;
  bool queue = false;
  // Queued behind the unit's orders (0) or replacing them (1).
  uint32_t Mode() const { return queue ? 0u : 1u; }
};
inline Modifier ReadModifier(const uint8_t* p) {
  const uint16_t m = U16(p);
  Modifier mod;
  mod.flagA = (m & 0x03) ? 1 : 0;
  mod.queue = (m & 0x0C) != 0;
  mod.flagB = (m & 0x30) ? 1 : 0;
  return mod;
}

}  // namespace command_record
