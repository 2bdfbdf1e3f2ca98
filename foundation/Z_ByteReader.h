#pragma once
#include <bit>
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

  // The fixed-size reads are inline: loaders make millions of them, and a
  // call each cost a restore a fifth of its time.
  bool ReadU8(uint8_t& v) { return Fixed(v); }
  bool ReadI8(int8_t& v) { return Fixed(v); }
  bool ReadU16(uint16_t& v) { return Fixed(v); }
  bool ReadI16(int16_t& v) { return Fixed(v); }
  bool ReadU32(uint32_t& v) { return Fixed(v); }
  bool ReadI32(int32_t& v) { return Fixed(v); }
  bool ReadU64(uint64_t& v) { return Fixed(v); }
  bool ReadI64(int64_t& v) { return Fixed(v); }
  bool ReadF32(float& v) {
    uint32_t u;
    if (!Fixed(u)) return false;
    v = __builtin_bit_cast(float, u);
    return true;
  }
  bool ReadF64(double& v) {
    uint64_t u;
    if (!Fixed(u)) return false;
    v = __builtin_bit_cast(double, u);
    return true;
  }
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
  // Little-endian whatever the host's order; a short read fails the reader.
  template <typename I>
  bool Fixed(I& v) {
    if (!ok_ || size_ - pos_ < sizeof(I)) {
      ok_ = false;
      return false;
    }
    const uint8_t* p = data_ + pos_;
    if constexpr (std::endian::native == std::endian::little) {
      // The host's order is the stored one: one load (the compiler keeps the
      // byte loop below as a loop).
      __builtin_memcpy(&v, p, sizeof(I));
    } else {
      uint64_t u = 0;
      for (size_t i = 0; i < sizeof(I); ++i) u |= uint64_t(p[i]) << (8 * i);
      v = static_cast<I>(u);
    }
    pos_ += sizeof(I);
    return true;
  }

  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
  bool ok_ = true;
};
