#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;
class Z_File;

// A growable array of flags {setCount, bitCount, words}. Bit i lives in word
// i / 32 at bit i % 32. The bits of the last word above bitCount stay 0.
// Owns its words; the copy operations below are the only copies.
class Z_BitArray {
 public:
  // Saved forms read from files or peers hold at most this many bits unless
  // the caller names the exact size it expects.
  static constexpr uint32_t kMaxLoadBits = 1u << 20;
  // Pass as expectedBits to accept any count up to kMaxLoadBits.
  static constexpr uint32_t kAnyBitCount = 0xFFFFFFFFu;

  Z_BitArray() = default;
  ~Z_BitArray() { Release(); }
  Z_BitArray(const Z_BitArray&) = delete;
  Z_BitArray& operator=(const Z_BitArray&) = delete;

  // i must be below BitCount().
  bool Test(uint32_t i) const { return (words_[i >> 5] >> (i & 31)) & 1u; }
  void Set(uint32_t i, bool value);
  void ClearBit(uint32_t i) { Set(i, false); }
  // Every bit of every word set (the tail of the last word too), setCount = bitCount.
  void SetAll();
  void Allocate(uint32_t bitCount);
  void ClearAll();
  void Release();
  void Resize(uint32_t bitCount, bool fill);
  // Bits below the smaller of the two counts copied through Set.
  void CopyBits(const Z_BitArray& source);

  uint32_t SetCount() const { return setCount_; }
  uint32_t BitCount() const { return bitCount_; }
  uint32_t WordCount() const { return Words(bitCount_); }
  const uint32_t* Data() const { return words_; }
  // Size of the saved form: 8 + 4 × the word count.
  uint64_t SavedSize() const { return 8 + 4ull * WordCount(); }

  // Saved form: setCount, bitCount, the words (little-endian).
  void Save(Z_ByteWriter& out) const;
  // Releases, then reads the saved form. A bit count other than expectedBits
  // (or above kMaxLoadBits for kAnyBitCount), or fewer bytes than the words
  // need, fails with the array empty. The set count is recounted from the
  // words and bits above the bit count are cleared, whatever the input said.
  bool Load(Z_ByteReader& in, uint32_t expectedBits = kAnyBitCount);
  // The same through an open file: three writes (4, 4, the words); reads
  // check the bit count against the bytes left in the file before allocating.
  bool Save(Z_File& file) const;
  bool Load(Z_File& file, uint32_t expectedBits = kAnyBitCount);
  // written = the saved size on success, 0 on failure (null buffer or too small).
  bool WriteToBuffer(uint8_t* buffer, uint32_t capacity, uint32_t& written) const;
  // A null buffer fails with the array untouched; otherwise the array is
  // released first. Needs at least 12 bytes available (even for an empty
  // array) and the whole saved form; read = its size on success. The checks
  // of Load apply.
  bool ReadFromBuffer(const uint8_t* buffer, uint32_t size, uint32_t& read, uint32_t expectedBits = kAnyBitCount);

 private:
  static uint32_t Words(uint32_t bits) { return static_cast<uint32_t>((uint64_t{bits} + 31) / 32); }
  void ClearTail();
  void Recount();

  uint32_t setCount_ = 0;
  uint32_t bitCount_ = 0;
  uint32_t* words_ = nullptr;
};
