/*
 * Converts colours between unit floats, separate bytes and one packed word, and multiplies packed
 * colours byte by byte in integers. Float input passes through Clamp01 and ToByte on its way into
 * argb, while Scale, Modulate and operator* share MulBytes and use no float per channel.
 */
#include "foundation/Z_Color.h"

#include <bit>

namespace {

float Clamp01(float v) {
  if (v < 0.0f) return 0.0f;
  if (v > 1.0f) return 1.0f;
  return v;
}

// The step through int32_t keeps a small negative product defined; converting it straight to
// unsigned would not be.
uint32_t ToByte(float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)); }

uint32_t MulBytes(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // Adding 255 makes 255 a true identity: 255 with 128 gives (32640 + 255) >> 8 = 128, where a
    // plain shift would give 127. Zero still gives 0.
    const uint32_t p = (((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu) + 255u) >> 8;
    out |= (p & 0xFFu) << shift;
  }
  return out;
}

}  // namespace

float ByteToUnitFloat(uint8_t b) { return static_cast<float>(b) * std::bit_cast<float>(0x3B808081u); }

uint32_t RGB565ToRGBA(uint16_t v) {
  const uint32_t r5 = (v >> 11) & 0x1Fu, g6 = (v >> 5) & 0x3Fu, b5 = v & 0x1Fu;
  // The low bits stay zero, so 0xFFFF becomes 0xF8FCF801, not full white.
  return (r5 << 27) | (g6 << 18) | (b5 << 11) | 1u;
}

void Z_Color::Set(float r, float g, float b, float a) { Pack(Clamp01(r), Clamp01(g), Clamp01(b), Clamp01(a)); }

void Z_Color::Pack(float r, float g, float b, float a) {
  // Alpha needs no mask because the shift by 24 pushes its higher bits out of the word.
  argb = (ToByte(a) << 24) | ((ToByte(r) & 0xFFu) << 16) | ((ToByte(g) & 0xFFu) << 8) | (ToByte(b) & 0xFFu);
}

void Z_Color::SetARGB(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  argb = (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

void Z_Color::FromRGBA(uint32_t rgba) { argb = (rgba >> 8) | (rgba << 24); }

void Z_Color::SetAlpha(float a) { argb = (argb & 0x00FFFFFFu) | (ToByte(Clamp01(a)) << 24); }

void Z_Color::Lerp(const Z_Color& from, const Z_Color& to, Z_Color& out, float t) {
  t = Clamp01(t);
  const float fr = ByteToUnitFloat(from.Red()), fg = ByteToUnitFloat(from.Green());
  const float fb = ByteToUnitFloat(from.Blue()), fa = ByteToUnitFloat(from.Alpha());
  const float tr = ByteToUnitFloat(to.Red()), tg = ByteToUnitFloat(to.Green());
  const float tb = ByteToUnitFloat(to.Blue()), ta = ByteToUnitFloat(to.Alpha());
  out.Set(fr + (tr - fr) * t, fg + (tg - fg) * t, fb + (tb - fb) * t, fa + (ta - fa) * t);
}

void Z_Color::Scale(float f) {
  const uint32_t k = ToByte(Clamp01(f));
  // The multiplication copies k into all four bytes: f = 0.5 gives k = 127 and the word
  // 0x7F7F7F7F.
  argb = MulBytes(argb, k * 0x01010101u);
}

void Z_Color::Modulate(const Z_Color& other) { argb = MulBytes(argb, other.argb); }

Z_Color Z_Color::operator*(const Z_Color& other) const { return Z_Color(MulBytes(argb, other.argb)); }
