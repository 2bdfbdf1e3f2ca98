#include "ui/ScreenQuad.h"

#include "ui/ScreenQuadBatch.h"

void ScreenQuad::Queue(const ScreenPrimitive* primitive) { ScreenQuadBatch::Instance().Queue(primitive); }

void ScreenQuad::SetRectKeepUVs(float x, float y, float width, float height) {
  const float left = float(TruncPixel(x)) - 0.5f, right = float(TruncPixel(x + width)) - 0.5f;
  const float top = float(TruncPixel(y)) - 0.5f, bottom = float(TruncPixel(y + height)) - 0.5f;
  const float corners[4][2] = {{left, bottom}, {right, bottom}, {left, top}, {right, top}};
  for (int i = 0; i < 4; ++i) {
    vertices[i].x = corners[i][0];
    vertices[i].y = corners[i][1];
  }
}

void ScreenQuad::SetRect(float x, float y, float width, float height, const float (*uvCorners)[2]) {
  static const float kWhole[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
  SetRectKeepUVs(x, y, width, height);
  const float(*uv)[2] = uvCorners ? uvCorners : kWhole;
  for (int i = 0; i < 4; ++i) {
    vertices[i].u = uv[i][0];
    vertices[i].v = uv[i][1];
  }
}

void ScreenQuad::SetColor(const Z_Color& color) {
  for (ScreenVertex& v : vertices) v.color = color.argb;
  translucent = color.Alpha() < 255;
}

void ScreenQuad::EmitQuad(const ScreenVertex (&quad)[4], ScreenVertex* out, uint16_t* indices, uint16_t baseIndex) {
  for (int i = 0; i < 4; ++i) out[i] = quad[i];
  const uint16_t order[6] = {0, 1, 2, 1, 3, 2};
  for (int i = 0; i < 6; ++i) indices[i] = uint16_t(baseIndex + order[i]);
}

void ScreenQuad::Emit(ScreenVertex* out, uint16_t* indices, uint16_t baseIndex) const {
  EmitQuad(vertices, out, indices, baseIndex);
}
