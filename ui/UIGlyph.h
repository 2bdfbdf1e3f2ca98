#pragma once
#include <cstdint>

#include "ui/UIGlyphQuad.h"

struct Glyph;

// One character of a text run: its quad at the run's scale, the quad cut by
// the clip rectangle (rebuilt when drawn) and the font glyph it shows (none
// for spaces and characters the page lacks).
//
// The fields a layout touches for every character come first, so a run laid
// out every frame reads as few cache lines of each element as it can. The
// quad starts a cache line: what the batch reads of it (its table, vertices
// and texture) then lies in two lines rather than three.
struct UIGlyph {
  bool isSpace = false;
  int32_t advance = 0;
  const Glyph* glyph = nullptr;
  alignas(64) UIGlyphQuad quad;
  UIGlyphQuad clipped;
};
