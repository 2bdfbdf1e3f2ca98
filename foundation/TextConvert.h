#pragma once
#include <cstddef>

// UTF-16 to UTF-8 without the heap (fatal and crash paths use it). Writes at most
// capacity - 1 bytes and a terminator, never splitting a character; unpaired
// surrogates become U+FFFD. Answers the bytes written.
size_t Utf16ToUtf8(const char16_t* text, size_t length, char* out, size_t capacity);

// Units before the terminator.
size_t Utf16Length(const char16_t* text);
