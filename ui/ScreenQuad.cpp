/*
 * Places a rectangle's four vertices, gives them texture coordinates and a colour, and emits them
 * as two triangles. SetRect positions through SetRectKeepUVs, which leaves u and v alone, so a
 * rectangle can move without having them set again.
 */
#include "ui/ScreenQuad.h"

#include <emmintrin.h>

#include <cstring>

#include "ui/ScreenQuadBatch.h"

void ScreenQuad::Queue(const ScreenPrimitive* primitive) { ScreenQuadBatch::Instance().Queue(primitive); }

void ScreenQuad::SetRectKeepUVs(float x, float y, float width, float height) {
  // The four edges at once, each float(TruncPixel(edge)) - 0.5: NaN is 0, the
  // clamp to +-2^31 is TruncPixel's range seen as floats, and values of 2^23
  // or more are whole already (and would not survive the 32-bit conversion).
  __m128 edge = _mm_setr_ps(x, x + width, y, y + height);
  // An ordered compare of a value with itself yields all ones for a number and zeros for NaN, so
  // the mask turns NaN into 0.
  edge = _mm_and_ps(edge, _mm_cmpord_ps(edge, edge));
  edge = _mm_min_ps(_mm_max_ps(edge, _mm_set1_ps(-2147483648.0f)), _mm_set1_ps(2147483648.0f));
  const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(edge));
  const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), edge);
  const __m128 small = _mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f));
  edge = _mm_or_ps(_mm_and_ps(small, whole), _mm_andnot_ps(small, edge));
  alignas(16) float e[4];
  // Edges are cut separately, not the width: x 10.7 and width 20 give 10.7 and 30.7, cut to 10 and
  // 30 and stored as 9.5 and 29.5.
  _mm_store_ps(e, _mm_sub_ps(edge, _mm_set1_ps(0.5f)));
  const float left = e[0], right = e[1], top = e[2], bottom = e[3];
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
  // Only the colour's alpha decides this; the texture's own alpha is not looked at.
  translucent = color.Alpha() < 255;
}

void ScreenQuad::EmitQuad(const ScreenVertex (&quad)[4], ScreenVertex* out, uint16_t* indices, uint16_t baseIndex) {
  std::memcpy(out, quad, sizeof(quad));
  // The triangles 0 1 2 and 1 3 2.
  indices[0] = baseIndex;
  // Vertices 1 and 2 are the shared diagonal: baseIndex 4 gives 4 5 6 5 7 6.
  indices[1] = indices[3] = uint16_t(baseIndex + 1);
  indices[2] = indices[5] = uint16_t(baseIndex + 2);
  indices[4] = uint16_t(baseIndex + 3);
}

void ScreenQuad::Emit(ScreenVertex* out, uint16_t* indices, uint16_t baseIndex) const {
  EmitQuad(vertices, out, indices, baseIndex);
}
