#include "foundation/Z_StringArray.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_String.h"

Z_StringArray::~Z_StringArray() { Free(); }

void Z_StringArray::Free() {
  Z_String::DeleteArray(items_);
  items_ = nullptr;
  count_ = 0;
}

bool Z_StringArray::Parse(const uint8_t* data, uint64_t size) {
  Free();
  if (!data || size < 8) return false;
  Z_ByteReader in(data, size);
  uint32_t count = 0, byteSize = 0;
  in.ReadU32(count);
  in.ReadU32(byteSize);
  // The count read is kept even when parsing then fails.
  count_ = count;
  if (size < byteSize) return false;
  // Every name takes at least its terminator: a count the bytes cannot hold
  // is refused before anything is allocated (the items stay absent).
  const uint64_t units = (size - 8) / 2;
  if (count > units) return false;
  items_ = new Z_String[count ? count : 1];
  uint64_t cursor = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* name = data + 8 + 2 * cursor;
    uint64_t n = 0;
    char16_t text[Z_String::kMaxCapacity + 1];
    for (;; ++n) {
      if (cursor + n >= units) return false;  // no terminator before the end
      const char16_t c = static_cast<char16_t>(name[2 * n] | (name[2 * n + 1] << 8));
      if (c == 0) break;
      if (n < Z_String::kMaxCapacity) text[n] = c;
    }
    // A name longer than a string can hold is cut, but the cursor moves past
    // the whole name so the next one starts where it really does.
    const uint64_t kept = n < Z_String::kMaxCapacity ? n : Z_String::kMaxCapacity;
    text[kept] = 0;
    items_[k] = text;
    cursor += n + 1;
  }
  return true;
}

bool Z_StringArray::Find(const Z_String& name, uint32_t& index) const {
  if (count_ == 0 || !items_) return false;
  uint32_t lo = 0, hi = count_ - 1;
  while (hi - lo > 1) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const int c = name.Compare(items_[mid], false);
    if (c == 0) {
      index = mid;
      return true;
    }
    if (c < 0) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  if (name.Compare(items_[lo], false) == 0) {
    index = lo;
    return true;
  }
  if (name.Compare(items_[hi], false) == 0) {
    index = hi;
    return true;
  }
  return false;
}

const Z_String* Z_StringArray::Get(uint32_t i) const {
  if (!items_ || i >= count_) return nullptr;
  return &items_[i];
}
