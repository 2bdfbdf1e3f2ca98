#pragma once
#include <cstdint>

// Sines and cosines from one table of 4501 floats in tenths of a degree (0 to 450
// degrees). Table look-ups give the same bits on every machine, which the lockstep
// simulation relies on; nothing in the simulation calls the math library's sine.
//
// The table is baked into the program (see tools/sinetable), so it is ready before
// any code runs; BuildSineTable only marks it built.

void BuildSineTable();
bool SineTableBuilt();

// The whole table (4501 entries), the sine view (4501 readable entries) and the
// cosine view (starting at entry 900, 3601 readable entries).
const float* SineTableEntries();
const float* SineView();
const float* CosineView();

// By a signed angle in tenths of a degree, without interpolation.
float SinTenths(int32_t tenths);
float CosTenths(int32_t tenths);

// By an angle in radians, truncated to tenths of a degree.
float SinNearest(float radians);
float CosNearest(float radians);

// The baked table (foundation/SineTableData.cpp).
extern const float kSineTable[4501];

namespace sine_table_detail {

inline constexpr float kTenthsPerRadian = 572.9578f;

// Float to integer by truncation, as the processor's conversion does: out-of-range and
// NaN inputs give the "integer indefinite" value instead of undefined behaviour.
// Written as the instruction itself: the compiler would fold the intrinsic of
// a constant NaN to 0, not to the indefinite value.
inline int64_t Truncate64(float v) {
  int64_t out;
  asm("cvttss2si %1, %0" : "=r"(out) : "xm"(v));
  return out;
}

inline __attribute__((always_inline)) float Interpolate(float radians, const float* view, int32_t unwrappedLimit) {
  float t = radians * kTenthsPerRadian;
  int32_t i = static_cast<int32_t>(static_cast<uint64_t>(Truncate64(t)));
  float f = t - static_cast<float>(i);
  if (t < 0.0f) {
    f = f + 1.0f;
    int64_t j = (static_cast<int64_t>(i) - 1) % 3600;
    if (j < 0) j += 3600;
    i = static_cast<int32_t>(j);
  } else if (i >= unwrappedLimit || i < 0) {
    // i < 0 only for a NaN or an angle beyond the integer range (outside the domain):
    // read a valid entry rather than outside the table.
    int64_t j = static_cast<int64_t>(i) % 3600;
    if (j < 0) j += 3600;
    i = static_cast<int32_t>(j);
  }
  float a = view[i];
  return a + f * (view[i + 1] - a);
}

}  // namespace sine_table_detail

// By an angle in radians, interpolated linearly between neighbouring entries.
// Inline: placement searches ask both of the same angle for every spot they
// try, and the compiler then shares the index work between the two.
inline float FastSin(float radians) { return sine_table_detail::Interpolate(radians, kSineTable, 4499); }
inline float FastCos(float radians) { return sine_table_detail::Interpolate(radians, kSineTable + 900, 3600); }
