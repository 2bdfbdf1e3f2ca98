#pragma once
#include <cstdint>

struct Glyph;

// One character of a text run as laid out: where its quad stands in pixels
// before rounding, its advance and the font glyph it shows (none for spaces
// and characters the page lacks).
//
// The quad itself (UIGlyphQuad) lives apart, in the run's array of quads at
// the same index: drawing a screen of text reads those every frame and these
// only when the run is laid out, placed or cut by its clip rectangle.
struct UIGlyph {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  int32_t advance = 0;
  bool isSpace = false;
  const Glyph* glyph = nullptr;
};
