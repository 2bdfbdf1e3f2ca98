#include "ui/UIGlyphQuad.h"

#include <cmath>

namespace {

// Toward zero; values too large to carry a fraction stay as they are. Kept
// off the library call: every glyph of every laid-out run comes through here.
float Trunc(float v) { return std::fabs(v) < 8388608.0f ? float(int32_t(v)) : v; }

}  // namespace

void UIGlyphQuad::SetRect(float nx, float ny, float w, float h) {
  x = nx;
  y = ny;
  width = w;
  height = h;
  Place();
}

void UIGlyphQuad::SetPosition(float nx, float ny) {
  x = nx;
  y = ny;
  Place();
}

void UIGlyphQuad::SetColor(const Z_Color& c) {
  color = c;
  SetVertexColor(c);
}

void UIGlyphQuad::Place() {
  SetEdges(Trunc(x) - 0.5f, Trunc(y) - 0.5f, Trunc(x + width) - 0.5f, Trunc(y + height) - 0.5f);
}
