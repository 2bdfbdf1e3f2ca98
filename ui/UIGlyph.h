#pragma once
#include <cstdint>

#include "ui/UIGlyphQuad.h"

struct Glyph;

// One character of a text run: its quad at the run's scale and the font
// glyph it shows (none for spaces and characters the page lacks).
//
// A run keeps its characters side by side in one array, and each holds only
// what every frame's layout and drawing read (a glyph cut by the clip
// rectangle is drawn from a quad the run keeps apart): the batch then reads
// a full screen of text through memory in order, the quad (its table,
// vertices and texture) first in each element, rather than hopping between
// scattered nodes.
struct UIGlyph {
  UIGlyphQuad quad;
  bool isSpace = false;
  int32_t advance = 0;
  const Glyph* glyph = nullptr;
};
