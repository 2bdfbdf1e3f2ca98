#pragma once
#include <cstdint>
#include <vector>

namespace kit {

// Font files ("FONT") from descriptions: pages of glyph textures (A8R8G8B8
// texels, bytes blue, green, red, alpha, rows top down) and glyph records in
// the order given. The file's glyph count is the first page's; every page is
// written with its own records, so a test can make them disagree.

struct GlyphDesc {
  uint16_t code = 0;
  uint16_t textureIndex = 0;
  uint32_t width = 0;
  float uLeft = 0.0f, vTop = 0.0f, uRight = 0.0f, vBottom = 0.0f;
};

struct FontPageDesc {
  uint32_t size = 16, spacing = 1, spaceAdvance = 4, lineGap = 2;
  uint32_t textureWidth = 4, textureHeight = 4;
  // Each textureWidth x textureHeight x 4 bytes; shorter ones are padded with 0.
  std::vector<std::vector<uint8_t>> textures;
  std::vector<GlyphDesc> glyphs;
};

struct FontDesc {
  float version = 1.0f;
  std::vector<FontPageDesc> pages;
};

std::vector<uint8_t> BuildFont(const FontDesc& font);

// A page of solid white glyphs for the codes first..last, each advanceWidth
// pixels wide, laid out left to right over one texture of one row of cells.
FontPageDesc SolidGlyphPage(uint32_t size, uint16_t first, uint16_t last, uint32_t advanceWidth);

}  // namespace kit
