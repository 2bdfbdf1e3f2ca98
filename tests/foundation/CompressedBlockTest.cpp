/*
 * Packs known bytes with the kit and checks that ExplodeBlock returns exactly those bytes, or 0
 * when the block or the arguments are wrong. Pack splits a finished block into its header and its
 * packed bytes, so a test can damage either one alone, and Explode then runs the decoder on the
 * pair.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/CompressedBlockHeader.h"
#include "foundation/Z_ByteReader.h"
#include "tools/kit/QvxWriter.h"

namespace {

// Repeatable bytes with some variety, in the range 0 to 250. For i = 100 the sum is 700 + 31 + 4 =
// 735, which leaves 233.
std::vector<uint8_t> Sample(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 7 + (i / 100) * 31 + i * i % 17) % 251);
  return v;
}

struct Block {
  CompressedBlockHeader header;
  std::vector<uint8_t> bytes;  // the packed bytes after the header
};

Block Pack(const std::vector<uint8_t>& data, bool pack = true) {
  std::vector<uint8_t> whole = kit::MakeBlock(data.data(), static_cast<uint32_t>(data.size()), pack);
  Z_ByteReader r(whole.data(), whole.size());
  Block b;
  EXPECT_TRUE(b.header.Read(r));
  // The header takes the first 12 bytes: packed size, unpacked size and CRC.
  b.bytes.assign(whole.begin() + 12, whole.end());
  return b;
}

uint32_t Explode(const Block& b, std::vector<uint8_t>& out, uint32_t capacity) {
  // Passes the real number of packed bytes rather than the header's figure, so the two can be made
  // to disagree.
  out.assign(capacity, 0xEE);
  return ExplodeBlock(b.bytes.data(), static_cast<uint32_t>(b.bytes.size()), out.data(), capacity,
                      b.header);
}

TEST(Crc32, KnownValues) {
  // The standard check value of CRC-32 for these nine digits.
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

TEST(ExplodeBlock, ImplodedBytesExplodeToExactlyThoseBytes) {
  for (size_t n : {1u, 2u, 100u, 4096u, 4097u, 70000u}) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> data = Sample(n);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(kit::Implode(data.data(), static_cast<uint32_t>(n), packed));
    CompressedBlockHeader h{static_cast<uint32_t>(packed.size()), static_cast<uint32_t>(n),
                            Crc32(data.data(), n)};
    // Five spare bytes filled with a marker show whether the decoder stops at the unpacked size
    // when the buffer has more room.
    std::vector<uint8_t> out(n + 5, 0xEE);
    ASSERT_EQ(ExplodeBlock(packed.data(), h.packedSize, out.data(), static_cast<uint32_t>(out.size()), h), n);
    EXPECT_EQ(0, std::memcmp(out.data(), data.data(), n));
    EXPECT_EQ(out[n], 0xEE);  // nothing beyond the unpacked size
  }
}

TEST(ExplodeBlock, RepetitiveDataShrinksAndRoundTrips) {
  std::vector<uint8_t> data(50000, 'a');
  Block b = Pack(data);
  EXPECT_LT(b.header.packedSize, 1000u);
  // The most repetitive data there is stays inside the bound readers check sizes against.
  EXPECT_TRUE(CompressedBlockHeader::SizesPlausible(b.header.packedSize, b.header.unpackedSize));
  // Together with the limit above, this puts the packed size between 251 and 999 bytes, since 250
  // * 200 is exactly 50000.
  EXPECT_GT(uint64_t(b.header.packedSize) * 200, b.header.unpackedSize);
  std::vector<uint8_t> out;
  ASSERT_EQ(Explode(b, out, 50000), 50000u);
  EXPECT_EQ(out, data);
}

// Streams that are damaged at either end, or carry the wrong sizes, fail
// although the decoder on its own would still hand out most of the bytes.
TEST(ExplodeBlock, RefusesShortOverlongAndCorruptStreams) {
  const std::vector<uint8_t> data = Sample(10000);
  const Block good = Pack(data);
  // Equal sizes would mark the block as stored, and the cases below would then never reach the
  // decoder.
  ASSERT_NE(good.header.packedSize, good.header.unpackedSize);
  std::vector<uint8_t> out;
  ASSERT_EQ(Explode(good, out, 10000), 10000u);

  struct Case {
    const char* what;
    void (*damage)(Block&);
    uint32_t capacity;
  };
  // Capacities are chosen to isolate each fault. Raising the unpacked size to 10001 comes with
  // 10001 bytes of room, so the refusal must come from the decoded length and not from a full
  // buffer.
  const Case cases[] = {
      {"last byte missing (end code cut)",
       [](Block& b) { b.bytes.pop_back(); b.header.packedSize--; }, 10000},
      {"half the stream",
       [](Block& b) { b.bytes.resize(b.bytes.size() / 2); b.header.packedSize = uint32_t(b.bytes.size()); }, 10000},
      {"one stray byte after the end code",
       [](Block& b) { b.bytes.push_back(0); b.header.packedSize++; }, 10000},
      {"stream decodes to more than the unpacked size",
       [](Block& b) { b.header.unpackedSize--; }, 10000},
      {"stream decodes to less than the unpacked size",
       [](Block& b) { b.header.unpackedSize++; }, 10001},
      {"room for less than the stream",
       [](Block& b) { b.header.unpackedSize--; }, 9999},
      {"flipped byte in the middle", [](Block& b) { b.bytes[b.bytes.size() / 2] ^= 0x5A; }, 10000},
      {"wrong CRC", [](Block& b) { b.header.crc ^= 1; }, 10000},
      {"bad stream header", [](Block& b) { b.bytes[0] = 7; }, 10000},
      {"capacity below the unpacked size", [](Block&) {}, 9999},
      {"zero unpacked size", [](Block& b) { b.header.unpackedSize = 0; }, 10000},
      {"zero packed size", [](Block& b) { b.header.packedSize = 0; }, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Block b = good;
    c.damage(b);
    EXPECT_EQ(Explode(b, out, c.capacity), 0u);
  }
}

TEST(ExplodeBlock, RefusesBadArguments) {
  const std::vector<uint8_t> data = Sample(300);
  const Block b = Pack(data);
  std::vector<uint8_t> out(300);
  const uint32_t n = static_cast<uint32_t>(b.bytes.size());
  EXPECT_EQ(ExplodeBlock(nullptr, n, out.data(), 300, b.header), 0u);
  EXPECT_EQ(ExplodeBlock(b.bytes.data(), n, nullptr, 300, b.header), 0u);
  EXPECT_EQ(ExplodeBlock(b.bytes.data(), 0, out.data(), 300, b.header), 0u);
  // One byte fewer than the header's packed size.
  EXPECT_EQ(ExplodeBlock(b.bytes.data(), n - 1, out.data(), 300, b.header), 0u);  // less than packed
  EXPECT_EQ(ExplodeBlock(b.bytes.data(), n, out.data(), 0, b.header), 0u);
  std::vector<uint8_t> same = b.bytes;
  // Resized to hold the whole output, which leaves the shared source and destination as the reason
  // to refuse.
  same.resize(300);
  EXPECT_EQ(ExplodeBlock(same.data(), n, same.data(), 300, b.header), 0u);
  // The same block with proper arguments succeeds, so the refusals above are due to the arguments.
  EXPECT_EQ(ExplodeBlock(b.bytes.data(), n, out.data(), 300, b.header), 300u);
}

TEST(ExplodeBlock, EqualSizesMeanStoredAndTheCrcStillCounts) {
  const std::vector<uint8_t> data = Sample(64);
  Block b = Pack(data, /*pack=*/false);
  ASSERT_EQ(b.header.packedSize, b.header.unpackedSize);
  std::vector<uint8_t> out;
  ASSERT_EQ(Explode(b, out, 64), 64u);
  EXPECT_EQ(out, data);
  // Stored bytes are not decoded and the sizes still agree, so only the CRC can reveal this
  // flipped bit.
  b.bytes[10] ^= 1;
  EXPECT_EQ(Explode(b, out, 64), 0u);
}

}  // namespace
