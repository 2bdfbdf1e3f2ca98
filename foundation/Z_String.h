#pragma once
#include <cstdint>

#include "foundation/Z_Formatter.h"

class Z_ByteReader;
class Z_ByteWriter;
class Z_File;

// The engine's one string type: UTF-16 text in a buffer of bounded capacity,
// its length, and a narrow (UTF-8) copy made on demand for calls that take
// narrow text.
//
// The buffer is either the string's own heap buffer, which starts at 64
// characters and grows to exactly the size an operation needs but never past
// 4096, or an outside buffer (a Z_FixedString's inline array) that never
// grows. Text that does not fit is cut at the capacity. After every
// operation buffer[length] is 0 and length <= capacity.
//
// A narrow or wide C string on its own is always plain text. Printf-style
// formatting takes a compile-time format (Z_FormatText) and its arguments,
// so text from data can never be used as a format.
//
// Stored form (files and byte buffers), little-endian: u8 isNarrow (written
// as 0), u32 count = length + 1 (0 for the empty string), then count UTF-16
// units (count bytes of UTF-8 when isNarrow is 1) ending with the terminator.
class Z_String {
 public:
  static constexpr int32_t kInitialCapacity = 64;
  static constexpr int32_t kMaxCapacity = 4096;
  static constexpr uint64_t kStoredHeaderSize = 5;

  Z_String();
  Z_String(const Z_String& other);
  explicit Z_String(char16_t ch);
  explicit Z_String(int32_t value);
  explicit Z_String(uint32_t value);
  // A narrow character would silently become its decimal value.
  Z_String(char) = delete;
  // Plain text, never a format: the way names and text from data become strings.
  Z_String(const char* text);
  Z_String(const char16_t* text);
  // Printf-style from a compile-time narrow (UTF-8) or wide format.
  template <typename A, typename... Args>
  Z_String(Z_FormatText<char> format, const A& first, const Args&... rest) : Z_String() {
    Format(format, first, rest...);
  }
  template <typename A, typename... Args>
  Z_String(Z_FormatText<char16_t> format, const A& first, const Args&... rest) : Z_String() {
    Format(format, first, rest...);
  }

  // Over an outside buffer of capacity + 1 units. With owns, the buffer came
  // from new char16_t[capacity + 1] and the string takes it over (it may then
  // grow and is freed with the string); otherwise it is never grown or freed.
  // The text starts empty, or as the given value.
  Z_String(int32_t capacity, char16_t* buffer, bool owns);
  Z_String(int32_t capacity, char16_t* buffer, bool owns, const Z_String& value);
  Z_String(int32_t capacity, char16_t* buffer, bool owns, char16_t ch);
  // A narrow character is sign-extended to 16 bits.
  Z_String(int32_t capacity, char16_t* buffer, bool owns, char ch);
  Z_String(int32_t capacity, char16_t* buffer, bool owns, uint32_t value);

  ~Z_String();

  Z_String& operator=(const Z_String& other);
  Z_String& operator=(const char* text);
  Z_String& operator=(const char16_t* text);
  // 0 gives the empty string, any other unit a one-character string.
  Z_String& operator=(char16_t ch);
  // An integer is not a character: use SetInt / SetUnsigned.
  Z_String& operator=(int32_t) = delete;
  Z_String& operator=(uint32_t) = delete;

  void SetInt(int32_t value);
  void SetUnsigned(uint32_t value);

  // Printf-style: replaces the text. Returns the new length.
  template <typename... Args>
  int32_t Format(Z_FormatText<char> format, const Args&... args) {
    const Z_FormatArg list[] = {Z_FormatArg(args)..., Z_FormatArg()};
    return FormatNarrowV(format, list, sizeof...(Args));
  }
  template <typename... Args>
  int32_t Format(Z_FormatText<char16_t> format, const Args&... args) {
    const Z_FormatArg list[] = {Z_FormatArg(args)..., Z_FormatArg()};
    return FormatWideV(format, list, sizeof...(Args));
  }
  // The forms that take an argument list, for callers that forward their own.
  int32_t FormatNarrowV(Z_FormatText<char> format, const Z_FormatArg* args, uint32_t count);
  int32_t FormatWideV(Z_FormatText<char16_t> format, const Z_FormatArg* args, uint32_t count);

  void Clear();
  // Recounts the length up to the first 0 unit (after writing into GetBuffer()).
  void UpdateLength();
  // Makes room for n characters. False, and nothing changes, when n is past
  // 4096 or the buffer is not the string's own. Never shrinks.
  bool Reserve(int32_t n);

  int32_t GetLength() const { return length_; }
  int32_t GetCapacity() const { return capacity_; }
  bool IsEmpty() const { return length_ == 0; }
  bool OwnsBuffer() const { return ownsBuffer_; }
  const char16_t* GetWide() const { return buffer_; }
  char16_t* GetBuffer() { return buffer_; }
  // The UTF-8 copy, rebuilt only when the text changed since the last call.
  const char* GetNarrow() const;

  // Three-way, ordinal on units; without caseSensitive A-Z compare as a-z.
  int Compare(const Z_String& other, bool caseSensitive) const;
  bool Equals(const Z_String& other) const;

  // Searches answer -1 when nothing is found or start is not inside the text;
  // start -1 means from the natural end (0 forwards, length - 1 backwards).
  int32_t FindChar(char16_t ch, int32_t start = -1, bool caseSensitive = true) const;
  int32_t FindCharReverse(char16_t ch, int32_t start = -1, bool caseSensitive = true) const;
  int32_t Find(const Z_String& sub, int32_t start = -1, bool caseSensitive = true) const;
  int32_t FindReverse(const Z_String& sub, int32_t start = -1, bool caseSensitive = true) const;

  void Append(const Z_String& other);
  void Insert(const Z_String& other, int32_t index);
  void AppendChar(char16_t ch);
  // Plain text, never a format.
  void AppendNarrow(const char* text);
  void AppendWide(const char16_t* text);
  void Delete(int32_t index, int32_t count);
  int32_t KeepRange(int32_t start, int32_t end);
  void Substring(int32_t start, int32_t count);
  int32_t ReplaceChar(char16_t from, char16_t to, bool caseSensitive = true);
  int32_t Replace(const Z_String& find, const Z_String& with, bool caseSensitive = true);
  void ToLower();
  void Trim(const char16_t* set);
  void TrimLeft(const char16_t* set);
  void TrimRight(const char16_t* set);
  void TrimWhitespace();

  // Stored form. The reader and writer carry the bytes; Z_File's Load and
  // Save forward here (read the 5-byte header, then StoredTextBytes more).
  bool Save(Z_ByteWriter& out) const;
  bool Load(Z_ByteReader& in);
  // The stored form in two steps, for readers that fetch the header first and
  // then exactly StoredTextBytes more bytes.
  static bool ReadStoredHeader(Z_ByteReader& in, bool& isNarrow, uint32_t& count);
  static uint64_t StoredTextBytes(bool isNarrow, uint32_t count);
  bool ReadStoredText(Z_ByteReader& in, bool isNarrow, uint32_t count);
  uint64_t StoredSize() const;

  // The stored form through an open file (a refused record reads no text).
  bool Save(Z_File& file) const;
  bool Load(Z_File& file);

  // Paths. A backslash separates components (a '/' is taken as one too); each works
  // on the string's own text.
  // The last '.' exists, is not the last character and follows the last separator.
  bool HasExtension() const;
  // out emptied; with an extension, the text after the last '.'.
  void GetExtension(Z_String& out) const;
  // The text after the last separator (all of it when there is none); without
  // keepExtension the part from its last '.' on is dropped.
  void GetFileName(Z_String& out, bool keepExtension) const;
  // Nothing when there is an extension; otherwise StripExtension, then '.'
  // unless ext begins with one, then ext.
  void EnsureExtension(const Z_String& ext);
  // Removes the text from the last '.' when that dot follows the last separator.
  void StripExtension();
  // Appends a backslash unless the text ends with a separator (the empty
  // string becomes a single backslash).
  void AddTrailingBackslash();
  void StripTrailingBackslash();
  // The current folder (cut at the capacity), with a backslash when asked.
  void SetToCurrentFolder(bool withBackslash);

  bool WriteToBuffer(uint8_t* dst, uint64_t capacity, uint64_t& written) const;
  bool ReadFromBuffer(const uint8_t* src, uint64_t available, uint64_t& consumed);

  // Destroys a string array made with new Z_String[n].
  static void DeleteArray(Z_String* items);

 private:
  void Init(int32_t capacity, char16_t* buffer, bool owns);
  void AssignUnits(const char16_t* text, int64_t count);
  void AssignNarrow(const char* text, uint64_t bytes);
  void AssignPrinted(const char16_t* text, uint64_t printed);
  // Capacity for needed characters: grows when allowed, returns what there is.
  int32_t Room(int64_t needed);
  void Changed() { narrowValid_ = false; }

  int32_t capacity_ = 0;
  char16_t* buffer_ = nullptr;
  int32_t length_ = 0;
  bool ownsBuffer_ = true;
  mutable bool narrowValid_ = false;
  mutable char* narrow_ = nullptr;
  mutable uint64_t narrowSize_ = 0;
};

// True as soon as either text ends, false at the first differing unit: a
// common-prefix test.
bool WideStringsMatch(const char16_t* a, const char16_t* b, bool caseSensitive);
// Lowercases A-Z in place.
void LowercaseWide(char16_t* text);
// Copies at most capacity - 1 units and always terminates; true only when the
// whole source fitted (false for a null destination or capacity 0).
bool CopyWide(char16_t* dst, uint64_t capacity, const char16_t* src);
