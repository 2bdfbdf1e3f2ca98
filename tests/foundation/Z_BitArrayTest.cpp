/*
 * Tests a bit array that keeps a running count of its set bits, a grid that stores its cells in
 * such an array, and three number helpers. The array tests change bits or sizes and then check the
 * count against the raw 32-bit words. Saved forms built by hand are compared with what Save writes
 * or fed to Load, which pins down the layout: set count, bit count, words. Forms with faults must
 * be refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/NumberHelpers.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_BitGrid.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"

namespace {

// Writes the layout without going through Save, so a test can also give counts that disagree with
// the words.
std::vector<uint8_t> SavedForm(uint32_t setCount, uint32_t bitCount, std::vector<uint32_t> words) {
  Z_ByteWriter w;
  w.WriteU32(setCount);
  w.WriteU32(bitCount);
  for (uint32_t x : words) w.WriteU32(x);
  return w.Bytes();
}

}  // namespace

TEST(BitArray, SetCountFollowsChanges) {
  Z_BitArray a;
  a.Allocate(70);
  // 70 bits fill two 32-bit words and 6 bits of a third.
  EXPECT_EQ(a.WordCount(), 3u);
  a.Set(5, true);
  a.Set(5, true);
  EXPECT_EQ(a.SetCount(), 1u);
  a.Set(69, true);
  a.ClearBit(5);
  a.ClearBit(5);
  EXPECT_EQ(a.SetCount(), 1u);
  EXPECT_TRUE(a.Test(69));
  a.ClearAll();
  EXPECT_EQ(a.SetCount(), 0u);
  EXPECT_EQ(a.BitCount(), 70u);

  Z_BitArray b;
  b.Allocate(33);
  b.SetAll();
  // The count stops at 33 although both words are all ones; the 31 spare bits are set but not
  // counted.
  EXPECT_EQ(b.SetCount(), 33u);
  EXPECT_EQ(b.Data()[0], 0xFFFFFFFFu);
  EXPECT_EQ(b.Data()[1], 0xFFFFFFFFu);  // the whole last word, as set
  Z_BitArray empty;
  empty.SetAll();
  EXPECT_EQ(empty.SetCount(), 0u);

  Z_BitArray c;
  c.Allocate(10);
  c.CopyBits(b);  // only the first 10
  EXPECT_EQ(c.SetCount(), 10u);
  EXPECT_EQ(c.BitCount(), 10u);
}

TEST(BitArray, ResizeGrowsAndShrinks) {
  Z_BitArray a;
  a.Resize(25, true);
  ASSERT_EQ(a.WordCount(), 1u);
  EXPECT_EQ(a.Data()[0], 0x01FFFFFFu);
  EXPECT_EQ(a.SetCount(), 25u);
  a.Resize(30, false);
  // The five new bits share the old word and must read as 0, so neither the word nor the count
  // changes.
  EXPECT_EQ(a.Data()[0], 0x01FFFFFFu);
  EXPECT_EQ(a.SetCount(), 25u);

  Z_BitArray b;
  b.Resize(40, true);
  b.Set(3, false);
  b.Resize(20, false);
  ASSERT_EQ(b.WordCount(), 1u);
  // Of the 20 bits kept, bit 3 is clear: 20 − 1 = 19, and 0xFFFFF − 8 = 0xFFFF7.
  EXPECT_EQ(b.SetCount(), 19u);
  EXPECT_EQ(b.Data()[0], 0x000FFFF7u);  // bits from 20 up dropped
  b.Resize(0, true);
  EXPECT_EQ(b.SetCount(), 0u);
  EXPECT_EQ(b.Data(), nullptr);
}

TEST(BitArray, SavedFormAndBuffers) {
  Z_BitArray a;
  a.Allocate(41);
  a.Set(0, true);
  a.Set(40, true);
  Z_ByteWriter w;
  a.Save(w);
  // Bit 40 is bit 40 − 32 = 8 of the second word, hence 0x100.
  ASSERT_EQ(w.Bytes(), SavedForm(2, 41, {1u, 0x100u}));
  Z_BitArray back;
  Z_ByteReader r(w.Data(), w.Size());
  ASSERT_TRUE(back.Load(r, 41));
  EXPECT_TRUE(back.Test(40));
  EXPECT_EQ(back.SetCount(), 2u);

  Z_BitArray empty;
  Z_ByteWriter ew;
  empty.Save(ew);
  ASSERT_EQ(ew.Bytes(), SavedForm(0, 0, {}));
  Z_ByteReader er(ew.Data(), ew.Size());
  // The target still holds 41 bits here, so loading an empty saved form must drop them.
  ASSERT_TRUE(back.Load(er));
  EXPECT_EQ(back.BitCount(), 0u);
  EXPECT_EQ(back.Data(), nullptr);

  uint8_t buf[16];
  uint32_t n = 99;
  // Two counts and two words make 4 × 4 = 16 bytes; a failed write also sets n to 0.
  EXPECT_FALSE(a.WriteToBuffer(buf, 15, n));  // needs 16
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(a.WriteToBuffer(nullptr, 16, n));
  ASSERT_TRUE(a.WriteToBuffer(buf, 16, n));
  EXPECT_EQ(n, 16u);
  ASSERT_TRUE(back.ReadFromBuffer(buf, 16, n));
  EXPECT_EQ(n, 16u);
  EXPECT_TRUE(back.Test(0));

  // An empty array needs 12 bytes available, though it reads 8.
  uint8_t emptyBuf[12] = {};
  EXPECT_FALSE(back.ReadFromBuffer(emptyBuf, 8, n));
  ASSERT_TRUE(back.ReadFromBuffer(emptyBuf, 12, n));
  EXPECT_EQ(n, 8u);
  back.Allocate(5);
  EXPECT_FALSE(back.ReadFromBuffer(nullptr, 12, n));
  EXPECT_EQ(back.BitCount(), 5u);  // null buffer: untouched
}

// Arrays from files and peers: the counts are checked, never trusted.
TEST(BitArray, LoadRejectsBadCountsAndRepairsSetCount) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t expected;
    bool ok;
  } cases[] = {
      {"bit count other than the expected size", SavedForm(1, 26, {1u}), 25, false},
      {"huge bit count, few bytes", SavedForm(0, 0xFFFFFFF0u, {0u, 0u}), Z_BitArray::kAnyBitCount, false},
      {"above the cap", SavedForm(0, Z_BitArray::kMaxLoadBits + 1, {}), Z_BitArray::kAnyBitCount, false},
      {"words cut short", SavedForm(0, 64, {1u}), 64, false},
      {"matching", SavedForm(1, 25, {1u}), 25, true},
  };
  for (const auto& c : cases) {
    Z_BitArray a;
    // Three bits to begin with, so that a failed load is seen to empty the array.
    a.Allocate(3);
    Z_ByteReader r(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(a.Load(r, c.expected), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(a.BitCount(), 0u) << c.what;
      EXPECT_EQ(a.Data(), nullptr) << c.what;
    }
    uint32_t n = 7;
    EXPECT_EQ(a.ReadFromBuffer(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), n, c.expected),
              c.ok && c.bytes.size() >= 12)
        << c.what;
  }

  // A lying set count and stray bits above the bit count are repaired.
  const auto lying = SavedForm(1000, 10, {0xFFFFF001u});
  // The mask for ten bits is 0x3FF, and 0xFFFFF001 & 0x3FF = 1, so one bit remains.
  Z_BitArray a;
  Z_ByteReader r(lying.data(), lying.size());
  ASSERT_TRUE(a.Load(r, 10));
  EXPECT_EQ(a.Data()[0], 0x001u);
  EXPECT_EQ(a.SetCount(), 1u);
  a.ClearBit(0);  // the count never wraps below zero afterwards
  EXPECT_EQ(a.SetCount(), 0u);
}

TEST(BitGrid, RowsOfWidth) {
  Z_BitGrid g;
  g.Allocate(5, 4);
  // Cells lie row by row at x + y × width: (2, 3) is bit 17, while the swapped (3, 2) is bit 13.
  g.Bits().Set(2 + 3 * 5, true);
  EXPECT_TRUE(g.IsSet(2, 3));
  EXPECT_FALSE(g.IsSet(3, 2));
  EXPECT_EQ(g.Bits().BitCount(), 20u);
}

TEST(BitGrid, LoadsItsStoredFormAndRefusesSizesThatDisagree) {
  auto stored = [](uint32_t w, uint32_t h, uint32_t bits) {
    Z_ByteWriter out;
    out.WriteU32(w);
    out.WriteU32(h);
    Z_BitArray a;
    a.Allocate(bits);
    // Bit 7 is cell (2, 1) in a grid 5 wide: 2 + 1 × 5.
    if (bits > 7) a.Set(7, true);
    a.Save(out);
    return out.Bytes();
  };
  Z_BitGrid g;
  std::vector<uint8_t> bytes = stored(5, 3, 15);
  Z_ByteReader in(bytes.data(), bytes.size());
  ASSERT_TRUE(g.Load(in));
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(g.Width(), 5u);
  EXPECT_EQ(g.Height(), 3u);
  EXPECT_TRUE(g.IsSet(2, 1));
  // A product other than the bit count, one past 32 bits whose low half
  // matches, and every truncation fail with the grid empty.
  const std::vector<uint8_t> faults[] = {stored(5, 3, 16), stored(0x10000, 0x10000, 0)};
  // 0x10000 × 0x10000 is 2^32, whose low 32 bits equal the stored bit count of 0, so a product
  // taken in 32 bits would seem to match.
  for (const auto& f : faults) {
    Z_ByteReader r(f.data(), f.size());
    EXPECT_FALSE(g.Load(r));
    EXPECT_EQ(g.Width(), 0u);
    EXPECT_EQ(g.Height(), 0u);
  }
  for (size_t n = 0; n < bytes.size(); ++n) {
    Z_ByteReader r(bytes.data(), n);
    EXPECT_FALSE(g.Load(r)) << n;
  }
}

TEST(NumberHelpers, ChecksumPowerOfTwoAndGcd) {
  const uint8_t bytes[] = {1, 2, 3, 4, 0x80, 0xFF, 0x7F};
  // Bytes at even offsets add to the high half and those at odd offsets to the low half: 1 + 3 =
  // 4, 2 + 4 = 6.
  EXPECT_EQ(TwoLaneChecksum(bytes, 4, 0), (4u << 16) | 6u);
  EXPECT_EQ(TwoLaneChecksum(bytes, 0, 0x1234ABCDu), 0x1234ABCDu);
  // Both halves overflowing fold their carries into each other.
  const uint8_t ones[4] = {1, 1, 0, 0};
  EXPECT_EQ(TwoLaneChecksum(ones, 4, 0xFFFFFFFFu), 0x00010001u);
  // Trailing bytes are signed: 0x80 → −128 × 256, 0xFF → −1, 0x7F → 127 × 256.
  const uint32_t hi = 4 + 0xFFFF8000u + 0xFFFFFFFFu, lo = 6 + 127u * 256u;
  // The loop folds each carry into the other half until both fit 16 bits. Here 0xFFFF8003 and
  // 0x7F06 become 0x8003 and 0x17F05, then 0x8004 and 0x7F05.
  uint32_t h = hi, l = lo;
  while ((h >> 16) || (l >> 16)) {
    const uint32_t ch = h >> 16, cl = l >> 16;
    h = (h & 0xFFFF) + cl;
    l = (l & 0xFFFF) + ch;
  }
  EXPECT_EQ(TwoLaneChecksum(bytes, 7, 0), (h << 16) + l);
  uint8_t eight[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(TwoLaneChecksum(eight, 8, 0), 0x03FC03FCu);  // whole groups: bytes unsigned

  const struct {
    uint32_t n, p;
  } pow2[] = {{0, 1}, {1, 1}, {2, 2}, {5, 8}, {8, 8}, {1000, 1024}, {0x80000000u, 0x80000000u}};
  for (auto c : pow2) EXPECT_EQ(NextPowerOfTwo(c.n), c.p) << c.n;
  EXPECT_EQ(GreatestCommonDivisor(12, 18), 6u);
  // A zero first argument gives 0 here, not the other number as in arithmetic.
  EXPECT_EQ(GreatestCommonDivisor(0, 7), 0u);
  EXPECT_EQ(GreatestCommonDivisor(7, 7), 7u);
  EXPECT_EQ(GreatestCommonDivisor(17, 5), 1u);
  EXPECT_EQ(GreatestCommonDivisor(4, 6), 2u);
  EXPECT_EQ(GreatestCommonDivisor(1, 4294967295u), 1u) << "in a few steps, not billions";
  EXPECT_EQ(GreatestCommonDivisor(4294967295u, 5), 5u);
}
