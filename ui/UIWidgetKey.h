#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"
#include "foundation/Z_Vector.h"

// Keyframe records of the widget descriptors: where a widget stands, how
// large it is and which colours it has at one point of its screen's
// timeline. Every record starts with these fields; the derived records append
// colours (colours[n] is appended keyframe colour n + 1).
struct UIWidgetKey {
  static constexpr uint32_t kColorCount = 0;

  float time = 0.0f;
  Z_Vector position{0.0f, 0.0f, 0.0001f, 1.0f};
  float width = 0.0f;
  float height = 0.0f;
  Z_Color color{0xFFFFFFFFu};
  Z_Color disabledColor{0xFF808080u};

  Z_Color* Colors() { return nullptr; }
  const Z_Color* Colors() const { return nullptr; }
};

// Text colour and disabled text colour.
struct UITextColorKey : UIWidgetKey {
  static constexpr uint32_t kColorCount = 2;
  Z_Color colors[2] = {Z_Color(0xFF000000u), Z_Color(0xFF808080u)};
  Z_Color* Colors() { return colors; }
  const Z_Color* Colors() const { return colors; }
};

// Text, disabled text, selected text and selection colours.
struct UITextListKey : UIWidgetKey {
  static constexpr uint32_t kColorCount = 4;
  Z_Color colors[4] = {Z_Color(0xFF000000u), Z_Color(0xFF808080u), Z_Color(0xFFFFFFFFu), Z_Color(0xFF0000FFu)};
  Z_Color* Colors() { return colors; }
  const Z_Color* Colors() const { return colors; }
};

// The text list's four colours, then the box text and box disabled text colours.
struct UIDropDownListKey : UIWidgetKey {
  static constexpr uint32_t kColorCount = 6;
  Z_Color colors[6] = {Z_Color(0xFF000000u), Z_Color(0xFF808080u), Z_Color(0xFFFFFFFFu),
                       Z_Color(0xFF0000FFu), Z_Color(0x00000000u), Z_Color(0x00000000u)};
  Z_Color* Colors() { return colors; }
  const Z_Color* Colors() const { return colors; }
};

// The six colours of a list box's header, rows and selection.
struct UIListBoxKey : UIWidgetKey {
  static constexpr uint32_t kColorCount = 6;
  Z_Color colors[6] = {Z_Color(0xFF000000u), Z_Color(0xFFFFFFFFu), Z_Color(0xFF0000FFu),
                       Z_Color(0xFFC0C0C0u), Z_Color(0xFF000000u), Z_Color(0xFFFFFFFFu)};
  Z_Color* Colors() { return colors; }
  const Z_Color* Colors() const { return colors; }
};

// The track colour.
struct UIProgressBarKey : UIWidgetKey {
  static constexpr uint32_t kColorCount = 1;
  Z_Color colors[1] = {Z_Color(0xFFC0C0C0u)};
  Z_Color* Colors() { return colors; }
  const Z_Color* Colors() const { return colors; }
};
