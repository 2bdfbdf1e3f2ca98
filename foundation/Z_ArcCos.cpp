#include "foundation/Z_ArcCos.h"

#include <cmath>

namespace {

constexpr int kTerms = 24;

struct Coefficients {
  double c[kTerms];
  Coefficients() {
    // coefficient n: (2n)! / (4^n (n!)^2 (2n + 1))
    double central = 1.0;  // (2n)! / (4^n (n!)^2)
    for (int n = 0; n < kTerms; ++n) {
      if (n > 0) central *= static_cast<double>(2 * n - 1) / static_cast<double>(2 * n);
      c[n] = central / static_cast<double>(2 * n + 1);
    }
  }
};

// asin(x) for |x| <= 0.5 by its Maclaurin series, summed by Horner in double.
// With x² <= 0.25 the 24 terms leave an error far below one float ulp.
double ArcSinSmall(double x) {
  // The coefficients are worked out once: the turning and steering code asks for arc cosines
  // thousands of times a tick.
  static const Coefficients table;
  const double* coef = table.c;
  const double z = x * x;
  double sum = coef[kTerms - 1];
  for (int n = kTerms - 2; n >= 0; --n) sum = sum * z + coef[n];
  return x * sum;
}

constexpr double kPi = 3.14159265358979323846;

}  // namespace

float ArcCos(float cf) {
  if (!(cf > -1.0f)) cf = (cf == cf) ? -1.0f : cf;
  if (cf > 1.0f) cf = 1.0f;
  if (cf != cf) return cf;  // NaN stays NaN
  const double c = cf;
  double r;
  if (c > 0.5) {
    r = 2.0 * ArcSinSmall(std::sqrt((1.0 - c) * 0.5));
  } else if (c < -0.5) {
    r = kPi - 2.0 * ArcSinSmall(std::sqrt((1.0 + c) * 0.5));
  } else {
    r = kPi * 0.5 - ArcSinSmall(c);
  }
  return static_cast<float>(r);
}

float FastArcCos(float c) { return ArcCos(c); }
