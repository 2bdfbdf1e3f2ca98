#include "foundation/Z_ByteReader.h"

#include <cstring>

Z_ByteReader::Z_ByteReader(const void* data, uint64_t size)
    : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

bool Z_ByteReader::CanRead(uint64_t count, uint64_t elementSize) const {
  if (!ok_) return false;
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
  if (!ok_ || position > size_) {
    ok_ = false;
    return false;
  }
  pos_ = position;
  return true;
}

namespace {
template <typename U>
U LoadLE(const uint8_t* p) {
  U v = 0;
  for (size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
  return v;
}
}  // namespace

bool Z_ByteReader::ReadU8(uint8_t& v) {
  const uint8_t* p = Take(1);
  if (!p) return false;
  v = *p;
  return true;
}
bool Z_ByteReader::ReadI8(int8_t& v) {
  uint8_t u;
  if (!ReadU8(u)) return false;
  v = static_cast<int8_t>(u);
  return true;
}
bool Z_ByteReader::ReadU16(uint16_t& v) {
  const uint8_t* p = Take(2);
  if (!p) return false;
  v = LoadLE<uint16_t>(p);
  return true;
}
bool Z_ByteReader::ReadI16(int16_t& v) {
  uint16_t u;
  if (!ReadU16(u)) return false;
  v = static_cast<int16_t>(u);
  return true;
}
bool Z_ByteReader::ReadU32(uint32_t& v) {
  const uint8_t* p = Take(4);
  if (!p) return false;
  v = LoadLE<uint32_t>(p);
  return true;
}
bool Z_ByteReader::ReadI32(int32_t& v) {
  uint32_t u;
  if (!ReadU32(u)) return false;
  v = static_cast<int32_t>(u);
  return true;
}
bool Z_ByteReader::ReadU64(uint64_t& v) {
  const uint8_t* p = Take(8);
  if (!p) return false;
  v = LoadLE<uint64_t>(p);
  return true;
}
bool Z_ByteReader::ReadI64(int64_t& v) {
  uint64_t u;
  if (!ReadU64(u)) return false;
  v = static_cast<int64_t>(u);
  return true;
}
bool Z_ByteReader::ReadF32(float& v) {
  uint32_t u;
  if (!ReadU32(u)) return false;
  std::memcpy(&v, &u, 4);
  return true;
}
bool Z_ByteReader::ReadF64(double& v) {
  uint64_t u;
  if (!ReadU64(u)) return false;
  std::memcpy(&v, &u, 8);
  return true;
}
bool Z_ByteReader::ReadChar16(char16_t* out, uint64_t count) {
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
