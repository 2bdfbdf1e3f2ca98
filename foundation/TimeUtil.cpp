/*
 * Turns tick counts and counter readings into elapsed times, and converts between seconds,
 * milliseconds and clock parts without keeping any state.
 */
#include "foundation/TimeUtil.h"

#include "platform/Clock.h"

uint64_t Difference64(uint64_t from, uint64_t to) {
  if (static_cast<int64_t>(to) >= static_cast<int64_t>(from)) return to - from;
  return to - from + 0x7FFFFFFFFFFFFFFFull;
}

uint32_t ElapsedTicks(uint32_t now, uint32_t start) {
  return now >= start ? now - start : now - start - 1u;
}

uint32_t ElapsedGameTime(uint32_t now, uint32_t start) { return ElapsedTicks(now, start); }

uint64_t ReadPerformanceCounter() { return platform::PerformanceCounter(); }

float SecondsBetween(uint64_t a, uint64_t b) {
  int64_t frequency = platform::PerformanceFrequency();
  if (frequency <= 0) return 0.0f;
  return static_cast<float>(Difference64(a, b)) / static_cast<float>(frequency);
}

float SecondsSince(uint64_t a) { return SecondsBetween(a, ReadPerformanceCounter()); }

void SplitMilliseconds(uint32_t ms, uint32_t& hours, uint32_t& minutes, uint32_t& seconds) {
  hours = minutes = seconds = 0;
  // The order matters: each step replaces ms by the fraction left over from the larger unit, so
  // minutes never include whole hours. The remainder carries the rounding of the float quotient.
  float h = static_cast<float>(ms) * 2.7777778e-7f;
  if (h >= 1.0f) {
    hours = static_cast<uint32_t>(h);
    ms = static_cast<uint32_t>((h - static_cast<float>(hours)) * 3600000.0f);
  }
  float m = static_cast<float>(ms) * 1.6666667e-5f;
  if (m >= 1.0f) {
    minutes = static_cast<uint32_t>(m);
    ms = static_cast<uint32_t>((m - static_cast<float>(minutes)) * 60000.0f);
  }
  float s = static_cast<float>(ms) * 0.001f;
  if (s >= 1.0f) seconds = static_cast<uint32_t>(s);
}

uint32_t SecondsToMilliseconds(float seconds) {
  // Negated so that NaN, which fails every comparison, also returns here and never reaches the
  // integer cast.
  if (!(seconds > 0.0f)) return 0;
  // Double holds every 32-bit count exactly; float would round the limit up to 4294967296.
  const double ms = double(seconds) * 1000.0;
  return ms >= 4294967295.0 ? UINT32_MAX : uint32_t(ms);
}

uint32_t SaturatingAdd(uint32_t a, uint32_t b) { return b > UINT32_MAX - a ? UINT32_MAX : a + b; }
