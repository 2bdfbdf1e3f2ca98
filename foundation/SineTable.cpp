/*
 * Sines and cosines come from one lookup in the constant table, without interpolation: radians are
 * scaled to tenths of a degree, truncated, wrapped and used as an index. The cosine view is the
 * same table begun 90 degrees further on, so both share the wrapping. The built flag is only a
 * marker; no lookup tests it.
 */
#include "foundation/SineTable.h"

#include <atomic>

namespace {

std::atomic<bool> g_built{false};

constexpr float kDegreesPerRadian = 57.29578f;

const float* const kSineView = kSineTable;
const float* const kCosineView = kSineTable + 900;

using sine_table_detail::Truncate64;

// Wraps any angle in tenths of a degree into 0..3599.
int32_t WrapTenths(int32_t a) {
  int64_t v = a;
  if (v < 0) {
    // Subtracting from -1 puts exact multiples in the right turn: -3600 gives q 0 and wraps to 0,
    // -3601 gives q 1 and wraps to 3599.
    uint32_t q = static_cast<uint32_t>(-1 - v) / 3600u;
    v += 3600 * (static_cast<int64_t>(q) + 1);
  }
  if (v >= 3600) v %= 3600;
  return static_cast<int32_t>(v);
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

