#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"

// The one health colour of bars and panels: with the game's low and medium
// thresholds in whole percent (each times the single-precision 0.01), a
// fraction below low is red, below medium yellow, otherwise green. Band 0
// red, 1 yellow, 2 green; a NaN fraction is red.
namespace health_color {
int32_t Band(float fraction, int32_t lowPercent, int32_t mediumPercent);
Z_Color Of(float fraction, int32_t lowPercent, int32_t mediumPercent, float alpha = 1.0f);
// The three colours' red, green and blue by band.
extern const float kRgb[3][3];
}  // namespace health_color
