#include "ui/UIGlyphQuad.h"

void UIGlyphQuad::SetRect(float nx, float ny, float w, float h) {
  x = nx;
  y = ny;
  width = w;
  height = h;
  Place();
}
