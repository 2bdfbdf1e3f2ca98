/*
 * Converts text between UTF-8 and UTF-16 in the caller's buffers: malformed input becomes U+FFFD
 * and output ends early when the buffer is full. ToUtf16 steps through the bytes with DecodeOne,
 * which moves the position on by at least one each time, so its loop ends. FromUtf16 joins
 * surrogate pairs and builds the bytes itself. No state is kept between calls.
 */
#include "foundation/Z_Utf8.h"

namespace {
constexpr uint32_t kReplacement = 0xFFFD;

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }
}  // namespace

uint32_t Z_Utf8::DecodeOne(const char* text, uint64_t size, uint64_t& pos) {
  const uint8_t lead = static_cast<uint8_t>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  // min is the smallest value that needs this many bytes; the check after the loop uses it to
  // refuse longer spellings. C0 80 gives 0, below 0x80, and comes out as two U+FFFD, one per byte.
  uint32_t extra, cp, min;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  // With 2 bytes left, a three-byte lead (extra 2) is refused here, before the loop could read
  // past size.
  if (size - pos <= extra) {
    ++pos;
    return kReplacement;
  }
  for (uint32_t i = 1; i <= extra; ++i) {
    const uint8_t b = static_cast<uint8_t>(text[pos + i]);
    if (!IsContinuation(b)) {
      ++pos;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += extra + 1;
  return cp;
}

uint64_t Z_Utf8::ToUtf16(char16_t* out, uint64_t limit, const char* text, uint64_t size) {
  uint64_t n = 0, pos = 0;
  if (!text) return 0;
  while (pos < size && text[pos] != 0) {
    const uint32_t cp = DecodeOne(text, size, pos);
    const uint64_t units = cp >= 0x10000 ? 2 : 1;
    if (out) {
      if (n + units > limit) break;
      if (units == 2) {
        // U+1F600 less 0x10000 is 0xF600: the top bits, 0x3D, give D83D and the low ten, 0x200,
        // give DE00.
        out[n] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        out[n + 1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        out[n] = static_cast<char16_t>(cp);
      }
    }
    n += units;
  }
  return n;
}

uint64_t Z_Utf8::FromUtf16(char* out, uint64_t limit, const char16_t* text, uint64_t count) {
  uint64_t n = 0;
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    uint8_t bytes[4];
    uint64_t len;
    if (cp < 0x80) {
      bytes[0] = static_cast<uint8_t>(cp), len = 1;
    } else if (cp < 0x800) {
      bytes[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
      bytes[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F)), len = 2;
    } else if (cp < 0x10000) {
      bytes[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
      bytes[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      bytes[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F)), len = 3;
    } else {
      bytes[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
      bytes[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
      bytes[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      bytes[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F)), len = 4;
    }
    // A character that does not fit ends the conversion even if a later, shorter one would fit, so
    // the output is an unbroken prefix.
    if (n + len > limit) break;
    for (uint64_t b = 0; b < len; ++b) out[n + b] = static_cast<char>(bytes[b]);
    n += len;
  }
  return n;
}
