#include "ui/ScreenPrimitive.h"

#include "ui/ScreenQuadBatch.h"

ScreenPrimitive::~ScreenPrimitive() { ScreenQuadBatch::Instance().Forget(this); }

int32_t ScreenPrimitive::TruncPixel(float value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return int32_t(value);
}
