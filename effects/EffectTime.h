#pragma once
#include <cstdint>

#include "foundation/TimeUtil.h"

// Millisecond arithmetic of the effect runtime. Times are u32 and wrap;
// values computed in floating point may be NaN or out of range.
namespace EffectTime {

// A computed float as a tick count: NaN and negatives are 0, the rest
// truncates and saturates.
inline uint32_t ToTicks(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967040.0f) return UINT32_MAX;
  return uint32_t(v);
}

// ElapsedTicks' own rule, inline for the per-particle paths: now - start,
// one less when now is below start.
inline uint32_t Elapsed(uint32_t now, uint32_t start) { return now >= start ? now - start : now - start - 1u; }

// time strictly after from, taken across the wrap (within half the range).
inline bool After(uint32_t time, uint32_t from) { return time != from && Elapsed(time, from) < 0x80000000u; }

// (time - start) / span as a float, with a span of 0 counted as 1 ms and a
// time before the start giving a negative fraction.
inline float Fraction(uint32_t time, uint32_t start, uint32_t span) {
  return float(int32_t(time - start)) / float(span ? span : 1u);
}

}  // namespace EffectTime
