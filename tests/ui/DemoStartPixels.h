#pragma once
// A read-back frame or screenshot (BGRA rows, top down) and where the demo
// start screen's widgets show their pictures, for the GL tests of that screen.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/kit/KitScreen.h"

struct DemoStartPixels {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;
  const uint8_t* At(uint32_t x, uint32_t y) const { return &bgra[(size_t(y) * width + x) * 4]; }
  // Within tolerance of a 0xRRGGBB colour.
  bool Is(uint32_t x, uint32_t y, uint32_t rgb, int tolerance = 16) const {
    const uint8_t* p = At(x, y);
    return std::abs(int(p[2]) - int(rgb >> 16 & 0xFF)) <= tolerance &&
           std::abs(int(p[1]) - int(rgb >> 8 & 0xFF)) <= tolerance && std::abs(int(p[0]) - int(rgb & 0xFF)) <= tolerance;
  }
  // The pixel at fractions of the screen.
  void Pixel(float fx, float fy, uint32_t& x, uint32_t& y) const {
    x = uint32_t(fx * float(width));
    y = uint32_t(fy * float(height));
  }
  bool IsAt(float fx, float fy, uint32_t rgb) const {
    uint32_t x, y;
    Pixel(fx, fy, x, y);
    return Is(x, y, rgb);
  }

  // Where the button shows its face and not its text: its left part, half way down.
  static constexpr float kFaceX = kit::kDemoStartButton.x + 0.1f * kit::kDemoStartButton.width;
  static constexpr float kFaceY = kit::kDemoStartButton.y + 0.5f * kit::kDemoStartButton.height;
  // The middle of the check box's box (its caption is on the right).
  static constexpr float kBoxX = kit::kDemoStartCheckBox.x + 0.5f * kit::kDemoStartBoxWidth;
  static constexpr float kBoxY = kit::kDemoStartCheckBox.y + 0.5f * kit::kDemoStartCheckBox.height;
};
