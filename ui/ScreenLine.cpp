/*
 * Stores a line's two end points and colour and emits them for the batch; with baseIndex 6 the
 * indices are 6 and 7.
 */
#include "ui/ScreenLine.h"

void ScreenLine::SetPoints(float x1, float y1, float x2, float y2) {
  vertices[0].x = x1;
  vertices[0].y = y1;
  vertices[1].x = x2;
  vertices[1].y = y2;
}

void ScreenLine::SetColor(const Z_Color& color) {
  vertices[0].color = vertices[1].color = color.argb;
  translucent = color.Alpha() < 255;
}

void ScreenLine::Emit(ScreenVertex* out, uint16_t* indices, uint16_t baseIndex) const {
  out[0] = vertices[0];
  out[1] = vertices[1];
  indices[0] = baseIndex;
  indices[1] = uint16_t(baseIndex + 1);
}
