#pragma once
#include <cstdint>

// Texts shared by the listed servers' keys and values: each text is kept once
// per thread with a reference count, so thousands of servers with the same
// key names and common values cost one copy of each. The table is created on
// first use and freed when its last text is released.
class SharedText {
 public:
  static constexpr uint32_t kBuckets = 500;
  // The text's shared copy with one more reference (none for no text or no memory).
  static const char* Add(const char* text);
  // One more reference of a text Add answered (no look-up).
  static const char* AddReference(const char* shared);
  // Drops a reference of a text Add answered; the last one frees it.
  static void Release(const char* shared);
  // Texts held by this thread's table (0: no table).
  static uint32_t Count();

  // h = lowercase(c) - h * 1664117991 over the text, 32-bit wrap-around.
  static uint32_t Hash(const char* text);
};
