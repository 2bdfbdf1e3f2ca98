#pragma once
#include "foundation/Z_String.h"

// Holds the inline buffer; a base placed before Z_String so the array exists
// before the string is built over it.
template <int N>
struct Z_FixedStringStorage {
  char16_t fixedBuffer_[N + 1];
};

// A Z_String over an inline array of N + 1 units: it never allocates for its
// text and cuts at N characters.
template <int N>
class Z_FixedString : private Z_FixedStringStorage<N>, public Z_String {
  static_assert(N >= 1 && N <= Z_String::kMaxCapacity);

 public:
  Z_FixedString() : Z_String(N, this->fixedBuffer_, false) {}
  Z_FixedString(const Z_FixedString& other) : Z_String(N, this->fixedBuffer_, false, other) {}
  Z_FixedString(const Z_String& other) : Z_String(N, this->fixedBuffer_, false, other) {}
  explicit Z_FixedString(char16_t ch) : Z_String(N, this->fixedBuffer_, false, ch) {}
  // A narrow character is sign-extended to 16 bits.
  explicit Z_FixedString(char ch) : Z_String(N, this->fixedBuffer_, false, ch) {}
  // Plain text, never a format.
  Z_FixedString(const char* text) : Z_String(N, this->fixedBuffer_, false) { Z_String::operator=(text); }
  Z_FixedString(const char16_t* text) : Z_String(N, this->fixedBuffer_, false) { Z_String::operator=(text); }
  // Printf-style from a compile-time format.
  template <typename A, typename... Args>
  Z_FixedString(Z_FormatText<char> format, const A& first, const Args&... rest)
      : Z_String(N, this->fixedBuffer_, false) {
    Format(format, first, rest...);
  }
  template <typename A, typename... Args>
  Z_FixedString(Z_FormatText<char16_t> format, const A& first, const Args&... rest)
      : Z_String(N, this->fixedBuffer_, false) {
    Format(format, first, rest...);
  }

  Z_FixedString& operator=(const Z_FixedString& other) {
    Z_String::operator=(other);
    return *this;
  }
  using Z_String::operator=;
};
