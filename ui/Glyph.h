#pragma once
#include <cstdint>

#include "foundation/Z_ValueList.h"

using HZTEXTURE = uint32_t;

// One character of a font page: its advance width in pixels at the page's
// size and its rectangle in one of the page's textures.
struct Glyph {
  static constexpr uint64_t kStoredSize = 24;

  uint16_t code = 0;  // the UTF-16 code unit it draws
  uint16_t textureIndex = 0;
  uint32_t width = 0;
  float uLeft = 0.0f, vTop = 0.0f, uRight = 0.0f, vBottom = 0.0f;
  HZTEXTURE texture = 0;  // from textureIndex; none past the page's textures
};

// Pages sort their glyphs by code alone.
inline uint32_t Z_ValueListKey(const Glyph& g) { return g.code; }
