#include "ui/HealthColor.h"

namespace health_color {

const float kRgb[3][3] = {{0.80f, 0.18f, 0.11f}, {0.85f, 0.82f, 0.08f}, {0.22f, 0.64f, 0.17f}};

int32_t Band(float fraction, int32_t lowPercent, int32_t mediumPercent) {
  // Each threshold lands just below its exact fraction, as the game's own
  // single-precision hundredth makes it.
  const float low = float(lowPercent) * 0.01f, medium = float(mediumPercent) * 0.01f;
  if (!(fraction >= low)) return 0;
  if (fraction < medium) return 1;
  return 2;
}

Z_Color Of(float fraction, int32_t lowPercent, int32_t mediumPercent, float alpha) {
  const float* rgb = kRgb[Band(fraction, lowPercent, mediumPercent)];
  return Z_Color(rgb[0], rgb[1], rgb[2], alpha);
}

}  // namespace health_color
