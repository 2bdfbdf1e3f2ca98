#pragma once
#include <cstdint>

// A packed colour word 0xAARRGGBB (alpha in byte 3, blue in byte 0).
struct Z_Color {
  uint32_t argb = 0;

  Z_Color() = default;
  explicit Z_Color(uint32_t word) : argb(word) {}
  Z_Color(float r, float g, float b) { Set(r, g, b, 1.0f); }
  Z_Color(float r, float g, float b, float a) { Set(r, g, b, a); }

  // Clamps each channel to 0..1, then packs.
  void Set(float r, float g, float b, float a);
  // Packs trunc(channel · 255) with no clamping of its own.
  void Pack(float r, float g, float b, float a);
  void SetARGB(uint8_t a, uint8_t r, uint8_t g, uint8_t b);
  void SetRGB(uint8_t r, uint8_t g, uint8_t b) { SetARGB(255, r, g, b); }
  // From 0xRRGGBBAA to 0xAARRGGBB.
  void FromRGBA(uint32_t rgba);
  void SetAlpha(float a);
  static void Lerp(const Z_Color& from, const Z_Color& to, Z_Color& out, float t);
  // Every byte c (alpha too) becomes (c·k + 255) >> 8 with k = trunc(clamp(f)·255).
  void Scale(float f);
  // Every byte a becomes (a·b + 255) >> 8 with b the other colour's byte.
  void Modulate(const Z_Color& other);
  Z_Color operator*(const Z_Color& other) const;

  uint8_t Alpha() const { return static_cast<uint8_t>(argb >> 24); }
  uint8_t Red() const { return static_cast<uint8_t>(argb >> 16); }
  uint8_t Green() const { return static_cast<uint8_t>(argb >> 8); }
  uint8_t Blue() const { return static_cast<uint8_t>(argb); }
};

// b × the single-precision constant nearest 1/255 (bits 0x3B808081).
float ByteToUnitFloat(uint8_t b);

// r5 << 27 | g6 << 18 | b5 << 11 | 1: each channel in the top bits of its byte.
uint32_t RGB565ToRGBA(uint16_t v);
