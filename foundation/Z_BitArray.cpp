/*
 * Stores flags in 32-bit words together with a running count of set bits, so SetCount needs no
 * scan. Single-bit changes go through Set, which adjusts the count; shrinking and loading rebuild
 * it from the words. The byte reader version of Load does the real validation, and the buffer and
 * file versions end up calling it.
 */
#include "foundation/Z_BitArray.h"

#include <bit>
#include <cstring>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"

void Z_BitArray::Set(uint32_t i, bool value) {
  uint32_t& w = words_[i >> 5];
  const uint32_t mask = 1u << (i & 31);
  const bool was = (w & mask) != 0;
  // The count moves only when the bit really changes, so setting a bit twice does not count it
  // twice.
  if (was == value) return;
  if (value) {
    w |= mask;
    ++setCount_;
  } else {
    w &= ~mask;
    --setCount_;
  }
}

void Z_BitArray::SetAll() {
  if (bitCount_ == 0) {
    setCount_ = 0;
    return;
  }
  std::memset(words_, 0xFF, sizeof(uint32_t) * WordCount());
  setCount_ = bitCount_;
}

void Z_BitArray::Allocate(uint32_t bitCount) {
  Release();
  bitCount_ = bitCount;
  if (bitCount > 0) {
    // The trailing parentheses zero the words, which matches the set count of 0 left by Release.
    words_ = new uint32_t[Words(bitCount)]();
  }
}

void Z_BitArray::ClearAll() {
  if (words_) std::memset(words_, 0, sizeof(uint32_t) * WordCount());
  setCount_ = 0;
}

void Z_BitArray::Release() {
  delete[] words_;
  words_ = nullptr;
  setCount_ = 0;
  bitCount_ = 0;
}

void Z_BitArray::ClearTail() {
  // With 37 bits the mask is 31, keeping bits 0 to 4 of word 1. A multiple of 32 must be skipped:
  // it has no partial word, and the index would lie one past the end.
  if (bitCount_ & 31) words_[bitCount_ >> 5] &= (1u << (bitCount_ & 31)) - 1u;
}

void Z_BitArray::Recount() {
  uint32_t n = 0;
  for (uint32_t i = 0; i < WordCount(); ++i) n += static_cast<uint32_t>(std::popcount(words_[i]));
  setCount_ = n;
}

void Z_BitArray::Resize(uint32_t n, bool fill) {
  const uint32_t old = bitCount_;
  if (n == old) return;
  const uint32_t oldWords = Words(old), newWords = Words(n);
  // Storage is replaced only when the word count changes; going from 40 to 50 bits stays within
  // the same two words.
  if (newWords != oldWords) {
    uint32_t* fresh = newWords ? new uint32_t[newWords]() : nullptr;
    const uint32_t keep = oldWords < newWords ? oldWords : newWords;
    if (keep) std::memcpy(fresh, words_, sizeof(uint32_t) * keep);
    delete[] words_;
    words_ = fresh;
  }
  bitCount_ = n;
  if (n > old) {
    for (uint32_t i = old; i < n; ++i) Set(i, fill);
  } else if (words_) {
    // The tail must be cleared before counting, because Recount takes whole words and would
    // include bits beyond the new size.
    ClearTail();
    Recount();
  } else {
    setCount_ = 0;
  }
}

void Z_BitArray::CopyBits(const Z_BitArray& source) {
  const uint32_t n = bitCount_ < source.bitCount_ ? bitCount_ : source.bitCount_;
  for (uint32_t i = 0; i < n; ++i) Set(i, source.Test(i));
}

void Z_BitArray::Save(Z_ByteWriter& out) const {
  out.WriteU32(setCount_);
  out.WriteU32(bitCount_);
  for (uint32_t i = 0; i < WordCount(); ++i) out.WriteU32(words_[i]);
}

bool Z_BitArray::Load(Z_ByteReader& in, uint32_t expectedBits) {
  Release();
  uint32_t storedSetCount, bits;
  if (!(in.ReadU32(storedSetCount) && in.ReadU32(bits))) return false;
  const bool sizeOk = expectedBits == kAnyBitCount ? bits <= kMaxLoadBits : bits == expectedBits;
  // The words must be present in the input before Allocate runs, so a large bit count alone cannot
  // cause a large allocation. The stored set count is read only to step over it.
  if (!sizeOk || !in.CanRead(Words(bits), 4)) {
    in.Fail();
    return false;
  }
  Allocate(bits);
  for (uint32_t i = 0; i < WordCount(); ++i) {
    if (!in.ReadU32(words_[i])) {
      Release();
      return false;
    }
  }
  if (words_) {
    ClearTail();
    Recount();
  }
  return true;
}

bool Z_BitArray::WriteToBuffer(uint8_t* buffer, uint32_t capacity, uint32_t& written) const {
  written = 0;
  if (!buffer || capacity < SavedSize()) return false;
  Z_ByteWriter w;
  Save(w);
  std::memcpy(buffer, w.Data(), w.Size());
  written = static_cast<uint32_t>(w.Size());
  return true;
}

bool Z_BitArray::ReadFromBuffer(const uint8_t* buffer, uint32_t size, uint32_t& read, uint32_t expectedBits) {
  if (!buffer) return false;
  Release();
  read = 0;
  if (size < 12) return false;
  Z_ByteReader in(buffer, size);
  if (!Load(in, expectedBits)) return false;
  read = static_cast<uint32_t>(in.Tell());
  return true;
}

bool Z_BitArray::Save(Z_File& file) const {
  Z_ByteWriter w;
  Save(w);
  const uint32_t words = static_cast<uint32_t>(w.Size() - 8);
  return file.Write(w.Data(), 4, 1) && file.Write(w.Data() + 4, 4, 1) &&
         (words == 0 || file.Write(w.Data() + 8, words, 1));
}

bool Z_BitArray::Load(Z_File& file, uint32_t expectedBits) {
  Release();
  uint8_t head[8];
  if (!file.Read(head, 8, 1)) return false;
  Z_ByteReader h(head, 8);
  uint32_t storedSetCount, bits;
  h.ReadU32(storedSetCount);
  h.ReadU32(bits);
  const bool sizeOk = expectedBits == kAnyBitCount ? bits <= kMaxLoadBits : bits == expectedBits;
  uint64_t position = 0, size = 0;
  const uint64_t wordBytes = 4ull * Words(bits);
  // Testing position against size first keeps the subtraction from wrapping when the position is
  // past the end.
  if (!sizeOk || !file.Tell(position) || !file.GetSize(size) || position > size || size - position < wordBytes)
    return false;
  std::vector<uint8_t> bytes(8 + wordBytes);
  // The header is put back in front of the words so that Load sees a complete saved form and
  // applies its own checks.
  std::memcpy(bytes.data(), head, 8);
  if (wordBytes && !file.Read(bytes.data() + 8, static_cast<uint32_t>(wordBytes), 1)) return false;
  Z_ByteReader in(bytes.data(), bytes.size());
  return Load(in, expectedBits);
}
