/*
 * Reads from a caller's memory block with bounds checks and an error flag that makes later reads
 * fail too. Take is the common step behind ReadBytes and Skip; the block is not copied, so it must
 * outlive the reader.
 */
#include "foundation/Z_ByteReader.h"

#include <cstring>

Z_ByteReader::Z_ByteReader(const void* data, uint64_t size)
    : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

bool Z_ByteReader::CanRead(uint64_t count, uint64_t elementSize) const {
  if (!ok_) return false;
  // Dividing first catches a product that would overflow and look small.
  if (elementSize != 0 && count > UINT64_MAX / elementSize) return false;
  return count * elementSize <= size_ - pos_;
}

const uint8_t* Z_ByteReader::Take(uint64_t count) {
  if (!CanRead(count)) {
    ok_ = false;
    return nullptr;
  }
  const uint8_t* p = data_ + pos_;
  pos_ += count;
  return p;
}

bool Z_ByteReader::ReadBytes(void* out, uint64_t count) {
  const uint8_t* p = Take(count);
  if (!p) return false;
  if (count) std::memcpy(out, p, count);
  return true;
}

bool Z_ByteReader::Skip(uint64_t count) { return Take(count) != nullptr; }

bool Z_ByteReader::Seek(uint64_t position) {
  // Seeking exactly to the end is allowed.
  if (!ok_ || position > size_) {
    ok_ = false;
    return false;
  }
  pos_ = position;
  return true;
}

bool Z_ByteReader::ReadChar16(char16_t* out, uint64_t count) {
  // Checking the whole run first means out is untouched on failure.
  if (!CanRead(count, 2)) {
    ok_ = false;
    return false;
  }
  for (uint64_t i = 0; i < count; ++i) {
    uint16_t u = 0;
    ReadU16(u);
    out[i] = static_cast<char16_t>(u);
  }
  return true;
}
