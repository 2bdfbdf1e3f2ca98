#pragma once
#include <cstdint>

// Wrap-around differences of tick counts and performance-counter readings.

// to - from when to >= from (signed comparison), otherwise to - from + (2^63 - 1),
// modulo 2^64.
uint64_t Difference64(uint64_t from, uint64_t to);

// now - start when now >= start, otherwise now - start - 1, modulo 2^32.
uint32_t ElapsedTicks(uint32_t now, uint32_t start);
uint32_t ElapsedGameTime(uint32_t now, uint32_t start);

// Seconds as whole milliseconds, truncated toward zero: NaN, zero and negative
// seconds give 0, a span past the 32-bit range saturates at its largest value.
uint32_t SecondsToMilliseconds(float seconds);
// a + b, held at the largest value instead of wrapping (fire times, ends).
uint32_t SaturatingAdd(uint32_t a, uint32_t b);

uint64_t ReadPerformanceCounter();
// Seconds from counter reading a to b; 0 when there is no counter.
float SecondsBetween(uint64_t a, uint64_t b);
float SecondsSince(uint64_t a);

// Splits a millisecond count into whole hours, minutes and seconds (float steps
// truncated as the engine's floating-point mode does); the rest is dropped.
void SplitMilliseconds(uint32_t ms, uint32_t& hours, uint32_t& minutes, uint32_t& seconds);
