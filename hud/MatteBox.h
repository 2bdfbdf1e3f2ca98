#pragma once
#include <cstdint>

using HZTEXTURE = uint32_t;

// One textured wall standing outside the world's edges: a closed band
// around the world rectangle, inset units beyond it, from bottomHeight to
// topHeight, the texture repeating every textureLength units along it. The
// list that holds it owns one use of its texture.
struct MatteBox {
  uint8_t visible = 0;
  float inset = 0.0f;
  float bottomHeight = 0.0f;
  float topHeight = 0.0f;
  float textureLength = 0.0f;
  int32_t textureIndex = -1;
  HZTEXTURE texture = 0;
};
