#pragma once
#include <bit>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Z_Color::Lerp with its own steps, inline: a blending sprite runs it at
// every update, and a call out of the library costs as much as the blend.
// Each channel becomes byte · (nearest float to 1/255), blended by t clamped
// to 0..1, clamped again and packed as trunc(channel · 255).
namespace effect_colour {

inline float UnitOfByte(uint32_t b) { return float(b & 0xFFu) * std::bit_cast<float>(0x3B808081u); }
inline float Clamped01(float v) {
  if (v < 0.0f) return 0.0f;
  if (v > 1.0f) return 1.0f;
  return v;
}
inline uint32_t ByteOf(float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)); }
inline float Channel(uint32_t from, uint32_t to, int shift, float t) {
  const float f = UnitOfByte(from >> shift), g = UnitOfByte(to >> shift);
  return Clamped01(f + (g - f) * t);
}

inline uint32_t BlendEachChannel(uint32_t from, uint32_t to, float t) {
  t = Clamped01(t);
  const float r = Channel(from, to, 16, t), g = Channel(from, to, 8, t), b = Channel(from, to, 0, t);
  const float a = Channel(from, to, 24, t);
  return (ByteOf(a) << 24) | ((ByteOf(r) & 0xFFu) << 16) | ((ByteOf(g) & 0xFFu) << 8) | (ByteOf(b) & 0xFFu);
}

#if defined(__SSE2__)
// The four channels side by side: each lane makes the same single-precision
// steps as above. The clamp after the blend changes no byte and is left out:
// rounding carries a blend of two values in 0..1 by a weight in 0..1 at most
// a few units in the last place outside 0..1, which truncation after the
// scaling by 255 brings back to 0 or 255; a NaN passes the clamp unchanged
// and truncates to the same 0x80000000, whose low byte (all a channel keeps)
// is 0.
inline uint32_t Blend(uint32_t from, uint32_t to, float t) {
  t = Clamped01(t);
  const __m128i zero = _mm_setzero_si128();
  auto lanes = [&](uint32_t word) {
    const __m128i bytes = _mm_cvtsi32_si128(int(word));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
  };
  const __m128 unit = _mm_set1_ps(std::bit_cast<float>(0x3B808081u));
  const __m128 f = _mm_mul_ps(lanes(from), unit), g = _mm_mul_ps(lanes(to), unit);
  const __m128 v = _mm_add_ps(f, _mm_mul_ps(_mm_sub_ps(g, f), _mm_set1_ps(t)));
  const __m128i bytes = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(v, _mm_set1_ps(255.0f))), _mm_set1_epi32(0xFF));
  const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(bytes, zero), zero);
  return uint32_t(_mm_cvtsi128_si32(packed));
}
#else
inline uint32_t Blend(uint32_t from, uint32_t to, float t) { return BlendEachChannel(from, to, t); }
#endif

}  // namespace effect_colour
