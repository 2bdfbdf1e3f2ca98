#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Little-endian writer into a growing byte buffer; the counterpart of
// Z_ByteReader for everything the engine and the content kit write.
class Z_ByteWriter {
 public:
  // The fixed-size writes are inline, each one append: savers make millions.
  void WriteU8(uint8_t v) { bytes_.push_back(v); }
  void WriteI8(int8_t v) { WriteU8(static_cast<uint8_t>(v)); }
  void WriteU16(uint16_t v) { Fixed(v); }
  void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
  void WriteU32(uint32_t v) { Fixed(v); }
  void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
  void WriteU64(uint64_t v) { Fixed(v); }
  void WriteI64(int64_t v) { WriteU64(static_cast<uint64_t>(v)); }
  void WriteF32(float v) { Fixed(__builtin_bit_cast(uint32_t, v)); }
  void WriteF32s(const float* v, int count) {
    for (int i = 0; i < count; ++i) WriteF32(v[i]);
  }
  void WriteF64(double v) { Fixed(__builtin_bit_cast(uint64_t, v)); }
  void WriteBytes(const void* data, uint64_t count);
  void WriteChar16(const char16_t* text, uint64_t count);
  void WriteZeros(uint64_t count) { bytes_.insert(bytes_.end(), count, 0); }
  // Overwrites four bytes already written (sizes and offsets known only later).
  void PatchU32(uint64_t offset, uint32_t v);

  uint64_t Size() const { return bytes_.size(); }
  const uint8_t* Data() const { return bytes_.data(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }
  void Clear() { bytes_.clear(); }
  // Room for count bytes in all, so that a writer of a known size grows once.
  void Reserve(uint64_t count) { bytes_.reserve(count); }

 private:
  // Little-endian whatever the host's order.
  template <typename U>
  void Fixed(U v) {
    uint8_t b[sizeof(U)];
    for (size_t i = 0; i < sizeof(U); ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    bytes_.insert(bytes_.end(), b, b + sizeof(U));
  }

  std::vector<uint8_t> bytes_;
};
