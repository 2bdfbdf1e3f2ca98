/*
 * Converts float colours to and from the packed form, blends and multiplies them, and stores them
 * as a fixed-size record. The arithmetic leaves results unclamped; values are forced into 0..1
 * when GetColor or ToColor packs them through Z_Color::Set. The file versions of Save and Load
 * wrap the byte versions, so the layout is defined once.
 */
#include "foundation/Z_ColorFloat.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_File.h"

Z_ColorFloat::Z_ColorFloat(const Z_Color& c)
    : r(ByteToUnitFloat(c.Red())), g(ByteToUnitFloat(c.Green())), b(ByteToUnitFloat(c.Blue())),
      a(ByteToUnitFloat(c.Alpha())) {}

Z_ColorFloat::Z_ColorFloat(uint32_t argb) : Z_ColorFloat(Z_Color(argb)) {}

void Z_ColorFloat::GetColor(Z_Color& out) const { out.Set(r, g, b, a); }

uint32_t Z_ColorFloat::ToColor() const {
  Z_Color c;
  c.Set(r, g, b, a);
  return c.argb;
}

void Z_ColorFloat::Lerp(const Z_ColorFloat& from, const Z_ColorFloat& to, Z_ColorFloat& out, float t) {
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  // Each channel is read before it is written and no later line needs it again, so out may be the
  // same object as from or to.
  out.r = from.r + (to.r - from.r) * t;
  out.g = from.g + (to.g - from.g) * t;
  out.b = from.b + (to.b - from.b) * t;
  out.a = from.a + (to.a - from.a) * t;
}

Z_ColorFloat Z_ColorFloat::operator*(const Z_Color& c) const {
  return Z_ColorFloat(r * ByteToUnitFloat(c.Red()), g * ByteToUnitFloat(c.Green()), b * ByteToUnitFloat(c.Blue()),
                      a * ByteToUnitFloat(c.Alpha()));
}

Z_ColorFloat& Z_ColorFloat::operator*=(float f) {
  r *= f;
  g *= f;
  b *= f;
  a *= f;
  return *this;
}

Z_ColorFloat& Z_ColorFloat::operator*=(const Z_ColorFloat& o) {
  r *= o.r;
  g *= o.g;
  b *= o.b;
  a *= o.a;
  return *this;
}

void Z_ColorFloat::Save(Z_ByteWriter& out) const {
  out.WriteF32(1.0f);
  out.WriteF32(r);
  out.WriteF32(g);
  out.WriteF32(b);
  out.WriteF32(a);
}

bool Z_ColorFloat::Load(Z_ByteReader& in) {
  // Checking the whole record first means a short reader is failed without having moved; reading
  // field by field could stop midway.
  if (!in.CanRead(kSavedSize)) {
    in.Fail();
    return false;
  }
  float one, nr, ng, nb, na;
  if (!(in.ReadF32(one) && in.ReadF32(nr) && in.ReadF32(ng) && in.ReadF32(nb) && in.ReadF32(na))) return false;
  // The leading float is read just to step over it, and its value is not checked.
  Set(nr, ng, nb, na);
  return true;
}

bool Z_ColorFloat::Save(Z_File& file) const {
  Z_ByteWriter w;
  Save(w);
  return file.Write(w.Data(), static_cast<uint32_t>(w.Size()), 1);
}

bool Z_ColorFloat::Load(Z_File& file) {
  uint8_t bytes[kSavedSize];
  if (!file.Read(bytes, kSavedSize, 1)) return false;
  Z_ByteReader in(bytes, kSavedSize);
  return Load(in);
}
