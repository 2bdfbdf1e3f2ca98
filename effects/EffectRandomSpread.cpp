/*
 * Turns a variation into a random offset on both sides of zero, unless the switch is off.
 */
#include "effects/EffectRandomSpread.h"

#include "foundation/Z_Random.h"

namespace {
bool g_variation = true;
}

Z_Random& EffectRandomGenerator() {
  static Z_Random generator;
  return generator;
}

void SetEffectRandomVariation(bool on) { g_variation = on; }
bool IsEffectRandomVariationOn() { return g_variation; }

float EffectRandomSpread(float v) {
  if (!g_variation || v == 0.0f) return 0.0f;
  return EffectRandomGenerator().RangeFloat(0.0f, v) - v * 0.5f;
}

int32_t EffectRandomSpreadInt(int32_t v) {
  if (!g_variation || v == 0) return 0;
  // A negative variation spreads the other way round; the quarter rounds down either way.
  const int32_t lo = v < 0 ? v : 0, hi = v < 0 ? 0 : v;
  // For v = 5 the quarter is 1, giving -1..4; for v = -5 it is -2, giving -3..2, where plain
  // division would yield -1.
  const int32_t quarter = v >= 0 ? v / 4 : -((-v + 3) / 4);
  return EffectRandomGenerator().Range(lo, hi) - quarter;
}
