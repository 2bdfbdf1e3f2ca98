#include "foundation/Z_SineLookup.h"

#include <cstdint>

// The table of sines: 4501 entries, entry i the sine of i tenths of a degree
// (0° to 450°), the cosine view starting 90° in. The look-up interpolates
// linearly between neighbouring entries.
namespace {

constexpr int kEntries = 4501;
constexpr double kTwoPi = 6.28318530717958647692;
constexpr double kPi = 3.14159265358979323846;

// Sine by its Taylor series after reduction to -pi..pi, in double precision:
// deterministic and accurate well beyond single precision.
double SeriesSin(double x) {
  while (x > kPi) x -= kTwoPi;
  while (x < -kPi) x += kTwoPi;
  const double z = x * x;
  double term = x;
  double sum = x;
  for (int n = 1; n < 30; ++n) {
    term *= -z / static_cast<double>((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

struct SineTable {
  float entries[kEntries];
  SineTable() {
    for (int i = 0; i < kEntries; ++i) {
      const float angle = static_cast<float>(i) * 0.017453292f * 0.1f;
      entries[i] = static_cast<float>(SeriesSin(angle));
    }
  }
};

const float* Table() {
  static const SineTable table;
  return table.entries;
}

float Lookup(float x, bool cosine) {
  const float* view = cosine ? Table() + 900 : Table();
  const float t = x * 572.9578f;
  int32_t i = static_cast<int32_t>(static_cast<int64_t>(t));
  float f = t - static_cast<float>(i);
  if (t < 0.0f) {
    f = f + 1.0f;
    i = i - 1;
    i %= 3600;
    if (i < 0) i += 3600;
  } else if (cosine ? i >= 3600 : i >= 4499) {
    i %= 3600;
  }
  return view[i] + f * (view[i + 1] - view[i]);
}

}  // namespace

float SineLookup(float radians) { return Lookup(radians, false); }
float CosineLookup(float radians) { return Lookup(radians, true); }
