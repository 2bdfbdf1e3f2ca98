// Z_String's path operations.
#include <string>

#include "foundation/Z_String.h"
#include "platform/FileSystem.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

int32_t LastSeparator(const Z_String& s) {
  const char16_t* t = s.GetWide();
  for (int32_t i = s.GetLength() - 1; i >= 0; --i)
    if (IsSeparator(t[i])) return i;
  return -1;
}

// The last '.' that lies after the last separator, or -1.
int32_t ExtensionDot(const Z_String& s) {
  // A missing dot is -1, which is never greater than LastSeparator's lowest answer, -1. In "a.b\c"
  // the dot at 1 precedes the separator at 3, so the result is -1 too.
  const int32_t dot = s.FindCharReverse(u'.');
  return dot > LastSeparator(s) ? dot : -1;
}

// The copy supplies the terminator the range lacks and keeps the text intact when out is the
// string it points into.
void AssignRange(Z_String& out, const char16_t* text, int32_t count) {
  std::u16string copy(text, count > 0 ? size_t(count) : 0);
  out = copy.c_str();
}

}  // namespace

bool Z_String::HasExtension() const {
  const int32_t dot = ExtensionDot(*this);
  return dot >= 0 && dot != length_ - 1;
}

void Z_String::GetExtension(Z_String& out) const {
  if (!HasExtension()) {
    out.Clear();
    return;
  }
  const int32_t dot = ExtensionDot(*this);
  AssignRange(out, buffer_ + dot + 1, length_ - dot - 1);
}

void Z_String::GetFileName(Z_String& out, bool keepExtension) const {
  // Without a separator LastSeparator gives -1, so the name starts at 0.
  const int32_t start = LastSeparator(*this) + 1;
  int32_t count = length_ - start;
  if (!keepExtension) {
    // Stopping at start keeps folder dots out of the search; "a.b\c.d.e" gives "c.d".
    for (int32_t i = length_ - 1; i >= start; --i)
      if (buffer_[i] == u'.') {
        count = i - start;
        break;
      }
  }
  AssignRange(out, buffer_ + start, count);
}

void Z_String::EnsureExtension(const Z_String& ext) {
  if (HasExtension()) return;
  // Only a final dot can be left to strip here, so "name." with "txt" becomes "name.txt" rather
  // than "name..txt".
  StripExtension();
  if (ext.IsEmpty() || ext.GetWide()[0] != u'.') AppendChar(u'.');
  Append(ext);
}

void Z_String::StripExtension() {
  const int32_t dot = ExtensionDot(*this);
  if (dot >= 0) Delete(dot, length_ - dot);
}

void Z_String::AddTrailingBackslash() {
  if (length_ == 0 || !IsSeparator(buffer_[length_ - 1])) AppendChar(u'\\');
}

void Z_String::StripTrailingBackslash() {
  if (length_ > 0 && IsSeparator(buffer_[length_ - 1])) Delete(length_ - 1, 1);
}

void Z_String::SetToCurrentFolder(bool withBackslash) {
  *this = platform::CurrentFolderEngineForm().c_str();
  if (withBackslash) AddTrailingBackslash();
}
