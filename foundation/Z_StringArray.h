#pragma once
#include <cstdint>

class Z_String;

// A read-only table of names in the sorted (case-insensitive) order of a
// packed name table: u32 count, u32 byteSize, then count UTF-16 names each
// ended by a 0 unit, back to back.
class Z_StringArray {
 public:
  Z_StringArray() = default;
  ~Z_StringArray();
  Z_StringArray(const Z_StringArray&) = delete;
  Z_StringArray& operator=(const Z_StringArray&) = delete;

  // False for a table that is short, counts more names than its bytes can
  // hold, or whose names run past its end. GetCount answers the count the
  // table gave once its header was read, also after a failure (Get then
  // answers null or an empty string for the names not read).
  bool Parse(const uint8_t* data, uint64_t size);
  // Case-insensitive binary search.
  bool Find(const Z_String& name, uint32_t& index) const;
  // The item, or null when i is past the end.
  const Z_String* Get(uint32_t i) const;
  uint32_t GetCount() const { return count_; }
  void Free();

 private:
  Z_String* items_ = nullptr;
  uint32_t count_ = 0;
};
