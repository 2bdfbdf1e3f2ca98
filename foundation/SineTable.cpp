#include "foundation/SineTable.h"

#include <atomic>
#include <xmmintrin.h>

extern const float kSineTable[4501];

namespace {

std::atomic<bool> g_built{false};

const float* const kSineView = kSineTable;
const float* const kCosineView = kSineTable + 900;

constexpr float kTenthsPerRadian = 572.9578f;
constexpr float kDegreesPerRadian = 57.29578f;

// Float to integer by truncation, as the processor's conversion does: out-of-range and
// NaN inputs give the "integer indefinite" value instead of undefined behaviour.
int64_t Truncate64(float v) { return _mm_cvttss_si64(_mm_set_ss(v)); }

// Wraps any angle in tenths of a degree into 0..3599.
int32_t WrapTenths(int32_t a) {
  int64_t v = a;
  if (v < 0) {
    uint32_t q = static_cast<uint32_t>(-1 - v) / 3600u;
    v += 3600 * (static_cast<int64_t>(q) + 1);
  }
  if (v >= 3600) v %= 3600;
  return static_cast<int32_t>(v);
}

float Interpolate(float radians, const float* view, int32_t unwrappedLimit) {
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

}  // namespace

void BuildSineTable() { g_built.store(true); }
bool SineTableBuilt() { return g_built.load(); }

const float* SineTableEntries() { return kSineTable; }
const float* SineView() { return kSineView; }
const float* CosineView() { return kCosineView; }

float SinTenths(int32_t tenths) { return kSineView[WrapTenths(tenths)]; }
float CosTenths(int32_t tenths) { return kCosineView[WrapTenths(tenths)]; }

float SinNearest(float radians) {
  float tenths = radians * kDegreesPerRadian * 10.0f;
  return SinTenths(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Truncate64(tenths)))));
}

float CosNearest(float radians) {
  float tenths = radians * kDegreesPerRadian * 10.0f;
  return CosTenths(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Truncate64(tenths)))));
}

float FastSin(float radians) { return Interpolate(radians, kSineView, 4499); }
float FastCos(float radians) { return Interpolate(radians, kCosineView, 3600); }
