#pragma once
#include <cstdint>

// A pre-transformed screen vertex (device format 0x144): pixel position,
// depth, reciprocal W, packed ARGB colour and one texture coordinate pair.
struct ScreenVertex {
  float x = 0.0f, y = 0.0f;
  float z = 0.0001f;
  float rhw = 1.0000009f;  // the float with bits 0x3F800008
  uint32_t color = 0xFFFFFFFFu;
  float u = 0.0f, v = 0.0f;
};
static_assert(sizeof(ScreenVertex) == 28, "the screen vertex stride");
