/*
 * Converts between UTF-16 strings and the UTF-8 text of the platform's clipboard.
 */
#include "ui/UIClipboard.h"

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Z_String.h"
#include "foundation/Z_Utf8.h"
#include "platform/Clipboard.h"

void UIClipboard::CopyText(const Z_String& text) {
  const uint64_t length = uint64_t(text.GetLength());
  // Sized for the worst case, then cut to the bytes really written.
  std::string narrow(length * Z_Utf8::kMaxBytesPerUnit, '\0');
  narrow.resize(Z_Utf8::FromUtf16(narrow.data(), narrow.size(), text.GetWide(), length));
  platform::Clipboard::SetText(narrow);
}

void UIClipboard::PasteText(Z_String& text) {
  std::string narrow;
  if (!platform::Clipboard::GetText(narrow)) return;
  // Up to the first 0, as a terminated text would be read, and no more than
  // a string holds.
  const uint64_t needed = Z_Utf8::ToUtf16(nullptr, UINT64_MAX, narrow.data(), narrow.size());
  const uint64_t units = needed < uint64_t(Z_String::kMaxCapacity) ? needed : uint64_t(Z_String::kMaxCapacity);
  // One unit more than is converted: it stays 0 and ends the text even when every other unit is
  // filled, which the assignment below relies on.
  std::vector<char16_t> wide(units + 1, u'\0');
  Z_Utf8::ToUtf16(wide.data(), units, narrow.data(), narrow.size());
  text = wide.data();
}
