/*
 * Fills a glyph's sixteen packed floats and expands them into four vertices and six indices for
 * the batch. The expansion itself is in ui_glyph_vertices, so single-vertex reads, plain writes
 * and mapped writes agree on the corners.
 */
#include "ui/UIGlyphQuad.h"

#include <cstring>

#include "ui/UIGlyphVertices.h"
#include "ui/UIQuadItem.h"

// The batch's header (table, flag, texture) and the four pieces: what a
// flush reads of each glyph.
static_assert(sizeof(UIGlyphQuad) == 80, "a glyph quad is its header and its four pieces");

UIGlyphQuad::UIGlyphQuad() {
  glyphQuad_ = true;
  const UIQuadVertex v;
  // The array has no initialiser, so the constructor must fill all sixteen slots: seven edges
  // here, then three for z and rhw, one colour and five texture values.
  SetEdges(0.0f, 0.0f, 0.0f, 0.0f);
  p_[kZ] = p_[kZ2] = v.z;
  p_[kRhw] = v.rhw;
  SetColor(Z_Color(0xFFFFFFFFu));
  SetTexRect(0.0f, 0.0f, 1.0f, 1.0f);
}

// Copies the colour's bits unchanged into a float slot; a numeric conversion would alter them.
void UIGlyphQuad::SetColor(const Z_Color& c) { std::memcpy(&p_[kColor], &c.argb, sizeof(float)); }

void UIGlyphQuad::GetTexCoords(float bl[2], float br[2], float tl[2], float tr[2]) const {
  bl[0] = tl[0] = ULeft();
  br[0] = tr[0] = URight();
  bl[1] = br[1] = VBottom();
  tl[1] = tr[1] = VTop();
}

UIQuadVertex UIGlyphQuad::Vertex(uint32_t i) const {
  UIQuadVertex v[4];
  ui_glyph_vertices::WriteVertices(*this, v);
  // The mask keeps the index within the four corners: 5 gives vertex 1.
  return v[i & 3];
}

void UIGlyphQuad::WriteVertices(UIQuadVertex* vertices, uint16_t* indices, uint16_t baseIndex) const {
  ui_glyph_vertices::WriteVertices(*this, vertices);
  // Base 4 gives the indices 4 5 6 and 5 7 6.
  ui_glyph_vertices::WriteIndices(indices, baseIndex);
}

void UIGlyphQuad::WriteVerticesMapped(UIQuadVertex* vertices, uint16_t* indices, uint16_t baseIndex,
                                      const int32_t from[4], const int32_t to[4]) const {
  UIQuadVertex v[4];
  ui_glyph_vertices::WriteVertices(*this, v);
  UIQuadItem::WriteQuadMapped(v, vertices, indices, baseIndex, from, to);
}
