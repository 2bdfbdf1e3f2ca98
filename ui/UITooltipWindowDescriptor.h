#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"

class Z_ByteReader;

// One tooltip window of a screen: widgets name it by its key. A plain record;
// a cleared one holds the defaults below.
struct UITooltipWindowDescriptor {
  // The fields after the text, 4 bytes each in the file.
  static constexpr uint32_t kWordCount = 22;
  // An empty text (flag and count) and the 88 bytes.
  static constexpr uint64_t kSmallestStoredSize = 5 + 4 * kWordCount;

  Z_String text;
  int32_t key = -1;
  uint32_t placement = 1;  // 0 at x, y; 1 at the owner widget; 2 at the mouse point
  float x = 0.0f, y = 0.0f;
  float offsetX = 0.0f, offsetY = 0.0f;
  uint32_t sizing = 1;  // 0 fixed width and height; 1 fitted to the text
  float width = 0.0f, height = 0.0f;
  float maxWidth = 1.0f;
  uint32_t hAlign = 0;
  uint32_t vAlign = 0;
  float paddingX = 0.0f, paddingY = 0.0f;
  uint32_t fadeInMs = 0;
  uint32_t fadeOutMs = 0;
  uint32_t delayMs = 0;
  Z_Color backgroundColor{0xFFFFFFFFu};
  int32_t backgroundAnimation = -1;
  Z_Color textColor{0xFF000000u};
  int32_t fontIndex = -1;
  float textHeight = 0.03f;

  void Reset() { *this = UITooltipWindowDescriptor(); }
  // The address of stored word i (0..21) in file order; every word is 4 bytes.
  void* Word(uint32_t i);
  const void* Word(uint32_t i) const { return const_cast<UITooltipWindowDescriptor*>(this)->Word(i); }
  // The text, then the 22 words.
  bool Read(Z_ByteReader& in);
};
