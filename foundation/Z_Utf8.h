#pragma once
#include <cstdint>

// UTF-8 is the engine's narrow text encoding (what other systems call the
// "system code page"): narrow copies handed to the operating system, narrow
// stored strings and narrow format literals all use it.
// Malformed bytes decode to U+FFFD one byte at a time; lone surrogates encode
// as U+FFFD. A UTF-16 unit never takes more than 3 UTF-8 bytes.
class Z_Utf8 {
 public:
  static constexpr uint64_t kMaxBytesPerUnit = 3;

  // Decodes one code point at text[pos] (pos < size) and moves pos past it.
  static uint32_t DecodeOne(const char* text, uint64_t size, uint64_t& pos);

  // Converts at most size bytes of text, stopping early at a 0 byte, into at
  // most limit units (a surrogate pair is never split). Writes no terminator.
  // With out null, only counts the units the whole text needs.
  static uint64_t ToUtf16(char16_t* out, uint64_t limit, const char* text, uint64_t size);

  // Converts count units into at most limit bytes (a character's bytes are
  // never split). Writes no terminator. Returns the bytes written.
  static uint64_t FromUtf16(char* out, uint64_t limit, const char16_t* text, uint64_t count);
};
