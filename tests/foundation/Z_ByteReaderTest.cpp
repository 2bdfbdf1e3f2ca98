/*
 * Checks that the reader gives back what the writer stored, and that a request past the end is
 * refused without moving the position or touching the output.
 */
#include <gtest/gtest.h>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"

TEST(ByteReader, RoundTripsEveryWidthLittleEndian) {
  Z_ByteWriter w;
  w.WriteU8(0xAB);
  w.WriteU16(0x1234);
  w.WriteI32(-5);
  w.WriteU64(0x0102030405060708ull);
  w.WriteF32(1.5f);
  const char16_t text[] = u"Hi";
  w.WriteChar16(text, 2);
  ASSERT_EQ(w.Size(), 1u + 2 + 4 + 8 + 4 + 4);
  EXPECT_EQ(w.Bytes()[1], 0x34);  // low byte first

  Z_ByteReader r(w.Data(), w.Size());
  uint8_t a; uint16_t b; int32_t c; uint64_t d; float e; char16_t t[2];
  ASSERT_TRUE(r.ReadU8(a) && r.ReadU16(b) && r.ReadI32(c) && r.ReadU64(d) && r.ReadF32(e) && r.ReadChar16(t, 2));
  EXPECT_EQ(a, 0xAB);
  EXPECT_EQ(b, 0x1234);
  EXPECT_EQ(c, -5);
  EXPECT_EQ(d, 0x0102030405060708ull);
  EXPECT_EQ(e, 1.5f);
  EXPECT_EQ(t[1], u'i');
  EXPECT_TRUE(r.AtEnd());
}

TEST(ByteReader, ShortReadFailsAndStaysFailed) {
  const uint8_t bytes[3] = {1, 2, 3};
  Z_ByteReader r(bytes, sizeof bytes);
  uint32_t v = 77;
  EXPECT_FALSE(r.ReadU32(v));
  EXPECT_EQ(v, 77u);
  EXPECT_EQ(r.Tell(), 0u);
  uint8_t b;
  // One byte would fit in the three left, but the failed read before it makes later reads fail
  // too.
  EXPECT_FALSE(r.ReadU8(b));  // sticky
  EXPECT_FALSE(r.Ok());
}

TEST(ByteReader, HugeCountsDoNotWrap) {
  const uint8_t bytes[8] = {};
  Z_ByteReader r(bytes, sizeof bytes);
  // 2^63 items of 2 bytes make 2^64, which wraps to 0 in 64 bits and would then seem to fit.
  EXPECT_FALSE(r.CanRead(UINT64_MAX / 2 + 1, 2));
  EXPECT_EQ(r.Take(UINT64_MAX), nullptr);
  EXPECT_FALSE(r.Seek(9));
}
