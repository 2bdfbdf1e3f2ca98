#pragma once
#include <cstdint>

#include "ui/UIGlyphQuad.h"

struct Glyph;

// One character of a text run: its quad at the run's scale, the quad cut by
// the clip rectangle (rebuilt when drawn) and the font glyph it shows (none
// for spaces and characters the page lacks).
//
// The fields a layout touches for every character come first, so a run laid
// out every frame reads as few cache lines of each element as it can.
struct UIGlyph {
  bool isSpace = false;
  int32_t advance = 0;
  const Glyph* glyph = nullptr;
  UIGlyphQuad quad;
  UIGlyphQuad clipped;
};
