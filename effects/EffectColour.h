#pragma once
#include <bit>
#include <cstdint>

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

inline uint32_t Blend(uint32_t from, uint32_t to, float t) {
  t = Clamped01(t);
  const float r = Channel(from, to, 16, t), g = Channel(from, to, 8, t), b = Channel(from, to, 0, t);
  const float a = Channel(from, to, 24, t);
  return (ByteOf(a) << 24) | ((ByteOf(r) & 0xFFu) << 16) | ((ByteOf(g) & 0xFFu) << 8) | (ByteOf(b) & 0xFFu);
}

}  // namespace effect_colour
