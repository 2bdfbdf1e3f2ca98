#pragma once
#include <cstdint>

// The vertex of the effect buffers: position, diffuse, specular, one pair of
// texture coordinates (flexible format XYZ | DIFFUSE | SPECULAR | TEX1). The
// specular alpha carries the fog factor.
struct EffectVertex {
  static constexpr uint32_t kFormat = 0x002 | 0x040 | 0x080 | 0x100;

  float x, y, z;
  uint32_t diffuse;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(EffectVertex) == 28, "the effect buffers hold 28-byte vertices");
