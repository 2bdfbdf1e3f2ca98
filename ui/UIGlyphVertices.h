#pragma once
// The writer of a glyph quad's vertices and indices, inline for the batch's
// loop over runs of glyphs (and only there: it pulls in the SSE intrinsics).
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "ui/UIGlyphQuad.h"

namespace ui_glyph_vertices {

// The four vertices from the quad's four pieces: seven 16-byte stores, three
// of them shuffled from values the pieces already hold.
inline void WriteVertices(const UIGlyphQuad& q, UIQuadVertex* out) {
  const float* p = q.Pieces();
  const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8), d = _mm_loadu_ps(p + 12);
  // {z, rhw, colour, u left}, {bottom, z, rhw, colour}, {rhw, colour, u right, v top}.
  const __m128 zwcu = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 3, 2));
  const __m128 bzwc = _mm_shuffle_ps(a, zwcu, _MM_SHUFFLE(2, 1, 2, 1));
  const __m128 wcuv = _mm_shuffle_ps(zwcu, _mm_unpacklo_ps(c, d), _MM_SHUFFLE(1, 0, 2, 1));
  float* o = reinterpret_cast<float*>(out);
  static_assert(sizeof(UIQuadVertex) == 7 * sizeof(float), "seven words a vertex");
  _mm_storeu_ps(o, a);
  _mm_storeu_ps(o + 4, b);
  _mm_storeu_ps(o + 8, bzwc);
  _mm_storeu_ps(o + 12, c);
  _mm_storeu_ps(o + 16, zwcu);
  _mm_storeu_ps(o + 20, d);
  _mm_storeu_ps(o + 24, wcuv);
}

// The triangles 0 1 2 and 1 3 2 from base b (b + 3 must fit 16 bits), as
// one 8-byte and one 4-byte little-endian store.
inline void WriteIndices(uint16_t* indices, uint16_t b) {
  const uint64_t first = 0x0001000200010000ull + uint64_t(b) * 0x0001000100010001ull;
  const uint32_t rest = 0x00020003u + uint32_t(b) * 0x00010001u;
  std::memcpy(indices, &first, sizeof first);
  std::memcpy(indices + 4, &rest, sizeof rest);
}

}  // namespace ui_glyph_vertices
