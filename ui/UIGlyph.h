#pragma once
#include <cstdint>

#include "ui/UIGlyphQuad.h"

struct Glyph;

// One character of a text run: its quad at the run's scale, the quad cut by
// the clip rectangle (rebuilt when drawn) and the font glyph it shows (none
// for spaces and characters the page lacks).
struct UIGlyph {
  bool isSpace = false;
  int32_t advance = 0;
  UIGlyphQuad quad;
  UIGlyphQuad clipped;
  const Glyph* glyph = nullptr;
};
