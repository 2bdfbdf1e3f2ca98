#pragma once
#include <cstddef>
#include <cstdint>

// Bounds-checked little-endian reader over a byte range it does not own.
// Every loader reads files and packets field by field through this class.
// A read that would pass the end fails, reads nothing and leaves the reader
// failed: later reads fail too, so a loader may check Ok() once at the end.
class Z_ByteReader {
 public:
  Z_ByteReader() = default;
  Z_ByteReader(const void* data, uint64_t size);

  bool ReadU8(uint8_t& v);
  bool ReadI8(int8_t& v);
  bool ReadU16(uint16_t& v);
  bool ReadI16(int16_t& v);
  bool ReadU32(uint32_t& v);
  bool ReadI32(int32_t& v);
  bool ReadU64(uint64_t& v);
  bool ReadI64(int64_t& v);
  bool ReadF32(float& v);
  bool ReadF64(double& v);
  bool ReadBytes(void* out, uint64_t count);
  // Reads count UTF-16 units.
  bool ReadChar16(char16_t* out, uint64_t count);
  // A pointer to the next count bytes, which are skipped; null (and failed) when short.
  const uint8_t* Take(uint64_t count);
  bool Skip(uint64_t count);
  bool Seek(uint64_t position);

  // True when a count of elements of elementSize bytes each can still be read.
  bool CanRead(uint64_t count, uint64_t elementSize = 1) const;

  uint64_t Tell() const { return pos_; }
  uint64_t Size() const { return size_; }
  uint64_t Remaining() const { return size_ - pos_; }
  bool AtEnd() const { return pos_ == size_; }
  bool Ok() const { return ok_; }
  void Fail() { ok_ = false; }
  const uint8_t* Data() const { return data_; }

 private:
  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
  bool ok_ = true;
};
