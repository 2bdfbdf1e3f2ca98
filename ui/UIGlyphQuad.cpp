#include "ui/UIGlyphQuad.h"

#include <cmath>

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
  SetEdges(std::trunc(x) - 0.5f, std::trunc(y) - 0.5f, std::trunc(x + width) - 0.5f, std::trunc(y + height) - 0.5f);
}
