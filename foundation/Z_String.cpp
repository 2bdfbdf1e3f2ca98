/*
 * Holds UTF-16 text in one zero-terminated buffer, either owned and growable or supplied from
 * outside and fixed. Assignments and edits ask Room for space, cut the text at the capacity they
 * get, then write the terminator and call Changed. GetNarrow builds a UTF-8 copy on demand and
 * reuses it while narrowValid_ stays set, so code that edits the buffer must not leave that flag
 * set. The stored form is stricter than assignment: text that doesn't fit is refused, not cut.
 */
#include "foundation/Z_String.h"

#include <cstring>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Utf8.h"

namespace {

// Per-thread: the worker thread formats strings while the main thread does.
thread_local char16_t t_formatScratch[Z_String::kMaxCapacity + 1];

// Folds A to Z only; every other unit, accented letters included, compares as it is.
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

bool SameUnit(char16_t a, char16_t b, bool caseSensitive) {
  return caseSensitive ? a == b : Fold(a) == Fold(b);
}

uint64_t WideLength(const char16_t* text) {
  uint64_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

bool InSet(char16_t c, const char16_t* set) {
  if (!set) return false;
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

}  // namespace

// ---- construction ----------------------------------------------------------

void Z_String::Init(int32_t capacity, char16_t* buffer, bool owns) {
  // The buffer must hold capacity + 1 units, because the terminator may sit at buffer_[capacity_].
  // A null buffer is replaced by an allocated one, owned whatever owns says. Nothing old is freed
  // here, so this is for constructors only.
  capacity_ = capacity < 0 ? 0 : capacity;
  buffer_ = buffer;
  ownsBuffer_ = owns;
  length_ = 0;
  narrowValid_ = false;
  if (!buffer_) {  // an owned string always has its buffer
    buffer_ = new char16_t[static_cast<size_t>(capacity_) + 1];
    ownsBuffer_ = true;
  }
  buffer_[0] = 0;
}

Z_String::Z_String() { Init(kInitialCapacity, nullptr, true); }

// A copy starts with its own buffer, even when other wraps an outside one.
Z_String::Z_String(const Z_String& other) : Z_String() { *this = other; }

Z_String::Z_String(char16_t ch) : Z_String() { *this = ch; }

Z_String::Z_String(int32_t value) : Z_String() { SetInt(value); }

Z_String::Z_String(uint32_t value) : Z_String() { SetUnsigned(value); }

Z_String::Z_String(const char* text) : Z_String() { *this = text; }

Z_String::Z_String(const char16_t* text) : Z_String() { *this = text; }

Z_String::Z_String(int32_t capacity, char16_t* buffer, bool owns) { Init(capacity, buffer, owns); }

Z_String::Z_String(int32_t capacity, char16_t* buffer, bool owns, const Z_String& value) {
  Init(capacity, buffer, owns);
  *this = value;
}

Z_String::Z_String(int32_t capacity, char16_t* buffer, bool owns, char16_t ch) {
  Init(capacity, buffer, owns);
  *this = ch;
}

Z_String::Z_String(int32_t capacity, char16_t* buffer, bool owns, char ch) {
  Init(capacity, buffer, owns);
  *this = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(ch)));
}

Z_String::Z_String(int32_t capacity, char16_t* buffer, bool owns, uint32_t value) {
  Init(capacity, buffer, owns);
  SetUnsigned(value);
}

Z_String::~Z_String() {
  // A buffer handed over with owns set must come from new char16_t[], to match this delete[].
  if (ownsBuffer_) delete[] buffer_;
  delete[] narrow_;
}

void Z_String::DeleteArray(Z_String* items) { delete[] items; }

// ---- growth ----------------------------------------------------------------

bool Z_String::Reserve(int32_t n) {
  if (n <= capacity_) return true;
  // An outside buffer can't be exchanged for a larger one, since its owner still holds the old
  // address.
  if (n > kMaxCapacity || !ownsBuffer_) return false;
  // Growth is to exactly n units, and it moves the text, so buffer pointers taken earlier become
  // invalid.
  char16_t* grown = new char16_t[static_cast<size_t>(n) + 1];
  std::memcpy(grown, buffer_, static_cast<size_t>(length_) * sizeof(char16_t));
  grown[length_] = 0;
  delete[] buffer_;
  buffer_ = grown;
  capacity_ = n;
  Changed();
  return true;
}

int32_t Z_String::Room(int64_t needed) {
  // A request past 4096 (or any growth of an outside buffer) is refused and
  // the caller cuts its text at the capacity there is.
  if (needed > capacity_) Reserve(needed > kMaxCapacity ? kMaxCapacity + 1 : static_cast<int32_t>(needed));
  return capacity_;
}

// ---- assignment ------------------------------------------------------------

void Z_String::AssignUnits(const char16_t* text, int64_t count) {
  const int32_t room = Room(count);
  const int64_t n = count < room ? count : room;
  // memmove lets text lie inside this buffer, as when a string is assigned its own tail.
  if (n > 0) std::memmove(buffer_, text, static_cast<size_t>(n) * sizeof(char16_t));
  length_ = static_cast<int32_t>(n);
  buffer_[length_] = 0;
  Changed();
}

void Z_String::AssignNarrow(const char* text, uint64_t bytes) {
  // The first pass has no destination and only measures the UTF-16 length, so that room can be
  // made before the second pass converts.
  const uint64_t needed = Z_Utf8::ToUtf16(nullptr, 0, text, bytes);
  const int32_t room = Room(static_cast<int64_t>(needed));
  length_ = static_cast<int32_t>(Z_Utf8::ToUtf16(buffer_, static_cast<uint64_t>(room), text, bytes));
  buffer_[length_] = 0;
  Changed();
}

void Z_String::AssignPrinted(const char16_t* text, uint64_t printed) {
  // Clamping to the maximum, not one past it, lets an owned string grow to full size for over-long
  // output instead of being refused the growth.
  AssignUnits(text, static_cast<int64_t>(printed > kMaxCapacity ? kMaxCapacity : printed));
}

Z_String& Z_String::operator=(const Z_String& other) {
  if (this != &other) AssignUnits(other.buffer_, other.length_);
  return *this;
}

Z_String& Z_String::operator=(const char* text) {
  AssignNarrow(text, text ? std::strlen(text) : 0);
  return *this;
}

Z_String& Z_String::operator=(const char16_t* text) {
  const uint64_t n = WideLength(text);
  // One past the maximum is enough to make Room refuse: a 5000-unit text assigned to a string of
  // capacity 64 keeps its first 64 units, without growing.
  AssignUnits(text, static_cast<int64_t>(n > kMaxCapacity + 1 ? kMaxCapacity + 1 : n));
  return *this;
}

Z_String& Z_String::operator=(char16_t ch) {
  // Every capacity in use holds at least one character.
  if (ch == 0 || capacity_ < 1) {
    Clear();
  } else {
    buffer_[0] = ch;
    buffer_[1] = 0;
    length_ = 1;
    Changed();
  }
  return *this;
}

void Z_String::SetInt(int32_t value) {
  // Numbers need a capacity of at least 33; a smaller outside buffer ends up empty, never with a
  // partly written number.
  if (capacity_ <= 32) Reserve(33);
  if (capacity_ <= 32) {
    Clear();
    return;
  }
  // Negating as unsigned avoids signed overflow: -2147483648 gives the magnitude 2147483648.
  const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  SetUnsigned(magnitude);
  if (value < 0) {
    // The extra unit moves the terminator along with the digits to make way for the sign.
    std::memmove(buffer_ + 1, buffer_, static_cast<size_t>(length_ + 1) * sizeof(char16_t));
    buffer_[0] = u'-';
    ++length_;
  }
}

void Z_String::SetUnsigned(uint32_t value) {
  if (capacity_ <= 32) Reserve(33);
  if (capacity_ <= 32) {
    Clear();
    return;
  }
  // The largest value, 4294967295, has 10 digits. They come out lowest first and are reversed on
  // the way into the buffer; the do loop makes 0 print as one digit.
  char16_t digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int k = 0; k < n; ++k) buffer_[k] = digits[n - 1 - k];
  length_ = n;
  buffer_[length_] = 0;
  Changed();
}

int32_t Z_String::FormatNarrowV(Z_FormatText<char> format, const Z_FormatArg* args, uint32_t count) {
  // Printing goes to the scratch buffer first, so an argument may point at this string's own text,
  // which stays unchanged until printing is done. The result is the stored length, not the printed
  // count.
  const uint64_t printed = Z_Formatter::Print(t_formatScratch, kMaxCapacity, format.Get(), args, count);
  AssignPrinted(t_formatScratch, printed);
  return length_;
}

int32_t Z_String::FormatWideV(Z_FormatText<char16_t> format, const Z_FormatArg* args, uint32_t count) {
  const uint64_t printed = Z_Formatter::Print(t_formatScratch, kMaxCapacity, format.Get(), args, count);
  AssignPrinted(t_formatScratch, printed);
  return length_;
}

void Z_String::Clear() {
  length_ = 0;
  if (buffer_) buffer_[0] = 0;
  Changed();
}

void Z_String::UpdateLength() {
  // Recovers the length after the buffer was written directly. The scan stops at the capacity, so
  // text without a terminator is still closed there.
  int32_t n = 0;
  while (n < capacity_ && buffer_[n]) ++n;
  length_ = n;
  buffer_[length_] = 0;
  Changed();
}

// ---- queries ---------------------------------------------------------------

const char* Z_String::GetNarrow() const {
  if (narrowValid_) return narrow_;
  // Sized by capacity rather than length, so later edits within the same capacity reuse the
  // allocation. The string owns the result, and a later call may overwrite or free it.
  const uint64_t needed = static_cast<uint64_t>(capacity_) * Z_Utf8::kMaxBytesPerUnit + 1;
  if (!narrow_ || narrowSize_ < needed) {
    delete[] narrow_;
    narrow_ = new char[needed];
    narrowSize_ = needed;
  }
  const uint64_t n = Z_Utf8::FromUtf16(narrow_, narrowSize_ - 1, buffer_, static_cast<uint64_t>(length_));
  narrow_[n] = 0;
  narrowValid_ = true;
  return narrow_;
}

int Z_String::Compare(const Z_String& other, bool caseSensitive) const {
  // The terminators end the loop, so neither length is checked: "ab" against "abc" meets 0 against
  // 'c' and gives -1. Text after an inner 0 isn't compared.
  for (int32_t i = 0;; ++i) {
    const char16_t a = caseSensitive ? buffer_[i] : Fold(buffer_[i]);
    const char16_t b = caseSensitive ? other.buffer_[i] : Fold(other.buffer_[i]);
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

bool Z_String::Equals(const Z_String& other) const {
  // Unlike Compare, this takes the length first and covers units after an inner 0.
  return length_ == other.length_ &&
         std::memcmp(buffer_, other.buffer_, static_cast<size_t>(length_) * sizeof(char16_t)) == 0;
}

bool WideStringsMatch(const char16_t* a, const char16_t* b, bool caseSensitive) {
  // Stops at the end of the shorter text, so "ab" matches "abc" and an empty text matches
  // everything. Find and FindReverse therefore check the remaining length first. Neither pointer
  // may be null.
  for (; *a && *b; ++a, ++b)
    if (!SameUnit(*a, *b, caseSensitive)) return false;
  return true;
}

void LowercaseWide(char16_t* text) {
  if (!text) return;
  for (; *text; ++text) *text = Fold(*text);
}

bool CopyWide(char16_t* dst, uint64_t capacity, const char16_t* src) {
  // capacity counts the terminator: with 4, "abcd" is stored as "abc" and the result is false. A
  // null src stores an empty text and counts as success.
  if (!dst || capacity == 0) return false;
  uint64_t n = 0;
  if (src)
    for (; n + 1 < capacity && src[n]; ++n) dst[n] = src[n];
  dst[n] = 0;
  return !src || src[n] == 0;
}

// ---- search ----------------------------------------------------------------

int32_t Z_String::FindChar(char16_t ch, int32_t start, bool caseSensitive) const {
  // -1 means from the beginning here, but from the last character in FindCharReverse.
  if (start == -1) start = 0;
  if (start < 0 || start >= length_) return -1;
  for (int32_t i = start; i < length_; ++i)
    if (SameUnit(buffer_[i], ch, caseSensitive)) return i;
  return -1;
}

int32_t Z_String::FindCharReverse(char16_t ch, int32_t start, bool caseSensitive) const {
  if (start == -1) start = length_ - 1;
  if (start < 0 || start >= length_) return -1;
  for (int32_t i = start; i >= 0; --i)
    if (SameUnit(buffer_[i], ch, caseSensitive)) return i;
  return -1;
}

int32_t Z_String::Find(const Z_String& sub, int32_t start, bool caseSensitive) const {
  if (sub.length_ == 0 || sub.length_ > length_) return -1;
  int32_t i = FindChar(sub.buffer_[0], start, caseSensitive);
  while (i >= 0) {
    // Only a place with enough text left may match, because WideStringsMatch would accept a text
    // that ends early.
    if (length_ - i >= sub.length_ && WideStringsMatch(buffer_ + i, sub.buffer_, caseSensitive)) return i;
    if (i + 1 >= length_) return -1;
    i = FindChar(sub.buffer_[0], i + 1, caseSensitive);
  }
  return -1;
}

int32_t Z_String::FindReverse(const Z_String& sub, int32_t start, bool caseSensitive) const {
  if (sub.length_ == 0 || sub.length_ > length_) return -1;
  // start limits where a match begins, not where it ends. Starts too close to the end fail the
  // length check and the search moves left.
  int32_t i = FindCharReverse(sub.buffer_[0], start, caseSensitive);
  while (i >= 0) {
    if (length_ - i >= sub.length_ && WideStringsMatch(buffer_ + i, sub.buffer_, caseSensitive)) return i;
    if (i == 0) return -1;  // -1 would mean "from the end"
    i = FindCharReverse(sub.buffer_[0], i - 1, caseSensitive);
  }
  return -1;
}

// ---- editing ---------------------------------------------------------------

void Z_String::Append(const Z_String& other) {
  const int32_t add = other.length_;  // other may be this string
  const int32_t old = length_;
  // Room may replace buffer_. When other is this string, other.buffer_ is read afterwards and so
  // names the new buffer, while add still holds the original length.
  const int32_t room = Room(static_cast<int64_t>(old) + add);
  const int32_t n = room - old < add ? room - old : add;
  if (n > 0) std::memmove(buffer_ + old, other.buffer_, static_cast<size_t>(n) * sizeof(char16_t));
  length_ = old + (n > 0 ? n : 0);
  buffer_[length_] = 0;
  Changed();
}

void Z_String::Insert(const Z_String& other, int32_t index) {
  if (index < 0 || index > length_) return;
  if (&other == this) {
    // The moves below would overwrite the source text if it were this string.
    const Z_String copy(other);
    Insert(copy, index);
    return;
  }
  const int32_t add = other.length_;
  const int32_t old = length_;
  // room counts the units from index to the capacity. With a fixed capacity of 10, 8 units of text
  // and 4 inserted at 2, room is 8 and the tail keeps 4 of its 6 units: length 2 + 4 + 4 = 10.
  const int32_t room = Room(static_cast<int64_t>(old) + add) - index;
  if (add > room) {
    // Only the start of other fits; the old tail is lost.
    std::memcpy(buffer_ + index, other.buffer_, static_cast<size_t>(room) * sizeof(char16_t));
    length_ = capacity_;
  } else {
    const int32_t tail = old - index < room - add ? old - index : room - add;
    // The tail must move before the inserted text is written over its old place.
    std::memmove(buffer_ + index + add, buffer_ + index, static_cast<size_t>(tail) * sizeof(char16_t));
    std::memcpy(buffer_ + index, other.buffer_, static_cast<size_t>(add) * sizeof(char16_t));
    length_ = index + add + tail;
  }
  buffer_[length_] = 0;
  Changed();
}

void Z_String::AppendChar(char16_t ch) {
  if (ch == 0) return;
  // When the string is full and can't grow, the character is dropped.
  if (Room(static_cast<int64_t>(length_) + 1) <= length_) return;
  buffer_[length_++] = ch;
  buffer_[length_] = 0;
  Changed();
}

// The temporary copies text first, so text may lie in this string's buffer even if appending
// replaces that buffer.
void Z_String::AppendNarrow(const char* text) { Append(Z_String(text)); }

void Z_String::AppendWide(const char16_t* text) { Append(Z_String(text)); }

void Z_String::Delete(int32_t index, int32_t count) {
  if (index < 0 || index >= length_ || count <= 0) return;
  // The 64-bit sum lets a huge count mean "to the end" without overflowing.
  if (static_cast<int64_t>(index) + count >= length_) {
    length_ = index;
  } else {
    std::memmove(buffer_ + index, buffer_ + index + count,
                 static_cast<size_t>(length_ - index - count) * sizeof(char16_t));
    length_ -= count;
  }
  buffer_[length_] = 0;
  Changed();
}

int32_t Z_String::KeepRange(int32_t start, int32_t end) {
  // end is inclusive. An invalid range clears the string, which the trims rely on when nothing is
  // left to keep.
  if (start < 0 || end < start || end >= length_) {
    Clear();
    return 0;
  }
  const int32_t n = end - start + 1;
  std::memmove(buffer_, buffer_ + start, static_cast<size_t>(n) * sizeof(char16_t));
  length_ = n;
  buffer_[length_] = 0;
  Changed();
  return length_;
}

void Z_String::Substring(int32_t start, int32_t count) {
  // A start outside the text leaves the string unchanged, unlike KeepRange; a count of 0 or less
  // empties it.
  if (start < 0 || start >= length_) return;
  int32_t n = count < 0 ? 0 : count;
  if (n > length_ - start) n = length_ - start;
  std::memmove(buffer_, buffer_ + start, static_cast<size_t>(n) * sizeof(char16_t));
  length_ = n;
  buffer_[length_] = 0;
  Changed();
}

int32_t Z_String::ReplaceChar(char16_t from, char16_t to, bool caseSensitive) {
  if (length_ == 0 || from == to) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < length_; ++i) {
    if (SameUnit(buffer_[i], from, caseSensitive)) {
      buffer_[i] = to;
      ++n;
    }
  }
  if (n) Changed();
  return n;
}

int32_t Z_String::Replace(const Z_String& find, const Z_String& with, bool caseSensitive) {
  // An empty find also gives 0, because Find reports no match for it.
  if (length_ == 0 || length_ < find.length_ || find.Equals(with)) return 0;
  const Z_String f(find), w(with);  // either may be this string
  int32_t n = 0;
  int32_t i = Find(f, 0, caseSensitive);
  while (i >= 0) {
    Delete(i, f.length_);
    Insert(w, i);
    ++n;
    // Continue after the inserted text, so a replacement that contains the
    // searched text is not replaced again.
    const int32_t next = i + w.length_;
    // Replacing "a" with "aa" in "aXa" gives "aaXa", goes on at 2 and ends with "aaXaa" and n = 2.
    if (next >= length_) break;
    i = Find(f, next, caseSensitive);
  }
  return n;
}

void Z_String::ToLower() {
  for (int32_t i = 0; i < length_; ++i) buffer_[i] = Fold(buffer_[i]);
  Changed();
}

void Z_String::TrimLeft(const char16_t* set) {
  int32_t i = 0;
  while (i < length_ && InSet(buffer_[i], set)) ++i;
  // If every character is in the set, i equals the length, the range is empty and KeepRange clears
  // the string.
  if (i > 0) KeepRange(i, length_ - 1);
}

void Z_String::TrimRight(const char16_t* set) {
  int32_t i = length_ - 1;
  while (i >= 0 && InSet(buffer_[i], set)) --i;
  if (i < length_ - 1) KeepRange(0, i);
}

void Z_String::Trim(const char16_t* set) {
  TrimLeft(set);
  TrimRight(set);
}

void Z_String::TrimWhitespace() { Trim(u" \t\n\f\r"); }

// ---- stored form -----------------------------------------------------------

uint64_t Z_String::StoredSize() const {
  // An empty string is stored as a header alone; otherwise the terminator is stored too, so "abc"
  // takes 8 bytes after the header.
  return kStoredHeaderSize + (length_ ? static_cast<uint64_t>(length_ + 1) * 2 : 0);
}

bool Z_String::Save(Z_ByteWriter& out) const {
  out.WriteU8(0);
  if (length_ == 0) {
    out.WriteU32(0);
    return true;
  }
  // The stored count includes the terminator, which leaves 0 to mean empty.
  out.WriteU32(static_cast<uint32_t>(length_) + 1);
  out.WriteChar16(buffer_, static_cast<uint64_t>(length_) + 1);
  return true;
}

bool Z_String::ReadStoredHeader(Z_ByteReader& in, bool& isNarrow, uint32_t& count) {
  uint8_t flag = 0;
  uint32_t n = 0;
  if (!in.ReadU8(flag) || !in.ReadU32(n)) return false;
  if (flag > 1) {  // neither UTF-16 nor narrow: not a stored string
    in.Fail();
    return false;
  }
  isNarrow = flag == 1;
  count = n;
  return true;
}

uint64_t Z_String::StoredTextBytes(bool isNarrow, uint32_t count) {
  // Widened before multiplying, so a count near the 32-bit limit can't wrap to a small size.
  return static_cast<uint64_t>(count) * (isNarrow ? 1 : 2);
}

bool Z_String::ReadStoredText(Z_ByteReader& in, bool isNarrow, uint32_t count) {
  if (count == 0) {
    Clear();
    return true;
  }
  // The whole text is checked before the string changes: a refused record
  // leaves the string as it was (apart from room made for it).
  const uint8_t* bytes = in.Take(StoredTextBytes(isNarrow, count));
  if (!bytes) return false;
  // count is at least 1 here, so this can't wrap; it is also the position of the terminator.
  const uint64_t textUnits = count - 1;
  if (isNarrow ? bytes[textUnits] != 0 : (bytes[2 * textUnits] | bytes[2 * textUnits + 1]) != 0) {
    in.Fail();  // the terminator is missing
    return false;
  }
  // The maximum is tested before the cast, so a large count can't turn negative and pass Reserve.
  // Narrow text asks for one unit per byte.
  if (static_cast<uint64_t>(capacity_) < textUnits &&
      (textUnits > static_cast<uint64_t>(kMaxCapacity) || !Reserve(static_cast<int32_t>(textUnits)))) {
    in.Fail();
    return false;
  }
  if (isNarrow) {
    AssignNarrow(reinterpret_cast<const char*>(bytes), textUnits);
    return true;
  }
  // Every stored unit is kept, a 0 inside the text included: the length is the count's.
  for (uint64_t n = 0; n < textUnits; ++n) buffer_[n] = static_cast<char16_t>(bytes[2 * n] | (bytes[2 * n + 1] << 8));
  length_ = static_cast<int32_t>(textUnits);
  buffer_[length_] = 0;
  Changed();
  return true;
}

bool Z_String::Load(Z_ByteReader& in) {
  bool isNarrow = false;
  uint32_t count = 0;
  return ReadStoredHeader(in, isNarrow, count) && ReadStoredText(in, isNarrow, count);
}

bool Z_String::WriteToBuffer(uint8_t* dst, uint64_t capacity, uint64_t& written) const {
  written = 0;
  const uint64_t size = StoredSize();
  // A destination that is too small is left untouched, with written at 0.
  if (!dst || capacity < size) return false;
  Z_ByteWriter w;
  Save(w);
  std::memcpy(dst, w.Data(), size);
  written = size;
  return true;
}

bool Z_String::ReadFromBuffer(const uint8_t* src, uint64_t available, uint64_t& consumed) {
  consumed = 0;
  if (!src || available < kStoredHeaderSize) return false;
  Z_ByteReader in(src, available);
  bool isNarrow = false;
  uint32_t count = 0;
  if (!ReadStoredHeader(in, isNarrow, count)) {
    // consumed tells the failures apart: 0 when there was no complete header to read, the header
    // size when the header or text was refused. On success it covers the whole record.
    consumed = kStoredHeaderSize;
    return false;
  }
  if (!ReadStoredText(in, isNarrow, count)) {
    consumed = kStoredHeaderSize;
    return false;
  }
  consumed = in.Tell();
  return true;
}
