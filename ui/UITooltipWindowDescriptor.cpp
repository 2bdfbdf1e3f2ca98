/*
 * Loads a tooltip window record by treating its fixed fields as a numbered table of addresses.
 * Read takes the text first, then walks that table through Word, so the table alone sets the file
 * order.
 */
#include "ui/UITooltipWindowDescriptor.h"

#include <cstring>

#include "foundation/Z_ByteReader.h"

void* UITooltipWindowDescriptor::Word(uint32_t i) {
  void* const words[kWordCount] = {&key,      &placement, &x,        &y,         &offsetX,         &offsetY,
                                   &sizing,   &width,     &height,   &maxWidth,  &hAlign,          &vAlign,
                                   &paddingX, &paddingY,  &fadeInMs, &fadeOutMs, &delayMs,         &backgroundColor,
                                   &backgroundAnimation, &textColor, &fontIndex, &textHeight};
  return i < kWordCount ? words[i] : nullptr;
}

bool UITooltipWindowDescriptor::Read(Z_ByteReader& in) {
  if (!text.Load(in)) return false;
  for (uint32_t i = 0; i < kWordCount; ++i) {
    uint32_t w = 0;
    if (!in.ReadU32(w)) return false;
    // Copying the raw bits lets one loop fill integers, floats and colours alike.
    std::memcpy(Word(i), &w, 4);
  }
  return true;
}
