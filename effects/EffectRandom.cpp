/*
 * Draws random offsets from one generator built on first use; a zero range returns 0 without
 * advancing its sequence.
 */
#include "effects/EffectRandom.h"

#include "foundation/Z_Random.h"

Z_Random& EffectRandomGenerator() {
  static Z_Random generator;
  return generator;
}

uint32_t EffectRandomInt(uint32_t n) {
  if (n == 0) return 0;
  // Below(n + 1) would wrap for the largest n; then any word is in range.
  return n == UINT32_MAX ? EffectRandomGenerator().Next() : EffectRandomGenerator().Below(n + 1);
}

float EffectRandomFloat(float x) {
  if (x == 0.0f) return 0.0f;
  return EffectRandomGenerator().RangeFloat(0.0f, x);
}

float EffectRandomFloatCentered(float x) {
  if (x == 0.0f) return 0.0f;
  return EffectRandomFloat(x) - x * 0.5f;
}

int32_t EffectRandomIntOffset(uint32_t n) {
  if (n == 0) return 0;
  // For n = 8 the draw is 0..8 and the quarter 2, giving -2..6.
  return int32_t(int64_t(EffectRandomInt(n)) - int64_t(n / 4));
}
