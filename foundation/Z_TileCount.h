#pragma once
#include <cstdint>

// trunc(a × (1 / b)) as single precision computes it when every step rounds
// toward zero (the game's floating-point mode): 1 / b, a as a float and the
// product are each cut to 24 significant bits. Done in integers, so the
// answer is the same in any floating-point mode and on every machine. b must
// not be 0.
inline uint32_t TruncTimesReciprocal(uint32_t a, uint32_t b) {
  // 1 / b cut to m / 2^k with 2^23 <= m < 2^24.
  uint32_t k = 23;
  while (((uint64_t(1) << k) / b) < (uint64_t(1) << 23)) ++k;
  const uint64_t m = (uint64_t(1) << k) / b;
  // A whole number as a float cut toward zero: its 24 leading bits.
  auto keep24 = [](uint64_t v) {
    uint32_t drop = 0;
    while ((v >> drop) >= (uint64_t(1) << 24)) ++drop;
    return (v >> drop) << drop;
  };
  // a < 2^32 and m < 2^24: the product fits in 64 bits. Truncating the exact
  // product and then cutting it is what truncating the cut product gives.
  const uint64_t q = (keep24(a) * m) >> k;
  return static_cast<uint32_t>(keep24(q));
}

// How many tiles of `tile` cells cover `cells` cells, by the rule the map files
// were written with: trunc(cells × (1 / tile)) in single precision under
// rounding toward zero, plus one when tile does not divide cells. The
// reciprocal's rounding makes some exact multiples count one tile short
// (12 cells in tiles of 3 give 3): the files hold that many entries. 0 for a
// tile of 0.
inline uint32_t TileCount(uint32_t cells, uint32_t tile) {
  if (tile == 0) return 0;
  return TruncTimesReciprocal(cells, tile) + (cells % tile != 0 ? 1u : 0u);
}
