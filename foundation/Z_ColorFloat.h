#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;
class Z_File;
struct Z_Color;

// A colour of four floats {r, g, b, a}, normally within 0..1 (not enforced).
struct Z_ColorFloat {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

  Z_ColorFloat() = default;
  Z_ColorFloat(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
  explicit Z_ColorFloat(const Z_Color& c);
  explicit Z_ColorFloat(uint32_t argb);

  void Set(float r_, float g_, float b_, float a_) { r = r_; g = g_; b = b_; a = a_; }
  void GetColor(Z_Color& out) const;
  uint32_t ToColor() const;
  static void Lerp(const Z_ColorFloat& from, const Z_ColorFloat& to, Z_ColorFloat& out, float t);

  bool operator==(const Z_ColorFloat& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  Z_ColorFloat operator*(float f) const { return Z_ColorFloat(r * f, g * f, b * f, a * f); }
  Z_ColorFloat operator*(const Z_Color& c) const;
  Z_ColorFloat& operator*=(float f);
  Z_ColorFloat& operator*=(const Z_ColorFloat& o);

  // Saved form, 20 bytes: f32 1.0 (ignored when loading), then r, g, b, a.
  static constexpr uint32_t kSavedSize = 20;
  void Save(Z_ByteWriter& out) const;
  // False and the colour unchanged when fewer than 20 bytes remain.
  bool Load(Z_ByteReader& in);
  // The same through an open file, in one write or read.
  bool Save(Z_File& file) const;
  bool Load(Z_File& file);
};
