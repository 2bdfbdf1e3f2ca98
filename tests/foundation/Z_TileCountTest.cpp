/*
 * Compares the tile count with single-precision arithmetic done with rounding toward zero, over
 * many sizes and for a few fixed answers.
 */
#include "foundation/Z_TileCount.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

namespace {

// The rule as the processor computes it in the game's mode (round toward zero).
uint32_t FloatRule(uint32_t cells, uint32_t tile) {
  const unsigned saved = _mm_getcsr();
  // Setting both rounding bits selects truncation; the old mode is restored before returning.
  _mm_setcsr((saved & ~0x6000u) | 0x6000u);
  // Volatile keeps the arithmetic at run time, under the mode just set.
  volatile float t = static_cast<float>(tile), c = static_cast<float>(cells);
  volatile float inv = 1.0f / t;
  volatile float product = c * inv;
  const uint32_t whole = static_cast<uint32_t>(product);
  _mm_setcsr(saved);
  return whole + (cells % tile != 0 ? 1u : 0u);
}

TEST(TileCountTest, MatchesSinglePrecisionUnderRoundingTowardZero) {
  for (uint32_t tile = 1; tile <= 70; ++tile)
    for (uint32_t cells = 1; cells <= 4096; cells += (cells < 300 ? 1 : 37))
      ASSERT_EQ(TileCount(cells, tile), FloatRule(cells, tile)) << cells << " cells, tile " << tile;
}

TEST(TileCountTest, ExactMultiplesOfSomeSizesCountOneShort) {
  struct Case {
    uint32_t cells, tile, count;
  } const cases[] = {{12, 3, 3}, {3, 3, 0}, {64, 16, 4}, {65, 16, 5}, {4, 8, 1}, {4096, 4096, 1}, {10, 0, 0}};
  // For 12 and 3, a third is rounded down, so the product falls just below 4 and truncates to 3. A
  // sixteenth is exact, so 64 gives 4.
  for (const Case& c : cases) EXPECT_EQ(TileCount(c.cells, c.tile), c.count) << c.cells << " / " << c.tile;
}

}  // namespace
