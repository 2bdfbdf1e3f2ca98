/*
 * Checks the byte layout, checksum, growth and pooling of the per-turn sync check buffers. Open
 * picks a buffer for a turn and makes it current, the static Add functions append records to the
 * current one, and Find or GetTurnCrc look a buffer up by turn. Once the pool runs out, it stays
 * off until ResetAll.
 */
#include "scene/SyncCheckBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The pool is static and outlives each test, so it is reset on both sides: no test inherits open
// turns or a disabled pool, and none leaves them behind.
class SyncCheckBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { SyncCheckBuffer::ResetAll(); }
  void TearDown() override { SyncCheckBuffer::ResetAll(); }
  static std::vector<uint8_t> BytesOf(const SyncCheckBuffer* b) {
    return std::vector<uint8_t>(b->Data(), b->Data() + b->Length());
  }
};

TEST_F(SyncCheckBufferTest, WritersAppendTypedRecordsToTheCurrentBuffer) {
  EXPECT_TRUE(SyncCheckBuffer::AddInt(7, -1));  // nothing current: a no-op that succeeds
  SyncCheckBuffer* b = SyncCheckBuffer::Open(3);
  ASSERT_NE(b, nullptr);
  const float four[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_TRUE(SyncCheckBuffer::AddInt(403, -2));
  EXPECT_TRUE(SyncCheckBuffer::AddUnsigned(1, 5));
  EXPECT_TRUE(SyncCheckBuffer::AddFloat(3, 1.0f));
  EXPECT_TRUE(SyncCheckBuffer::AddPosition(0, 0.0f, 1.0f, 0.0f));
  EXPECT_TRUE(SyncCheckBuffer::AddVector4(447, four));
  EXPECT_TRUE(SyncCheckBuffer::AddMarker(488));
  // A record is a two-byte id, low byte first, then a type byte and the payload. Id 403 is 0x0193
  // and so starts 93 01; 1.0f has the bits 0x3F800000 and ends 80 3F. A marker has no payload.
  const std::vector<uint8_t> expected = {
      0x93, 0x01, 0, 0xFE, 0xFF, 0xFF, 0xFF,              // 403 int -2
      1, 0, 1, 5, 0, 0, 0,                                // 1 unsigned 5
      3, 0, 3, 0, 0, 0x80, 0x3F,                          // 3 float 1.0
      0, 0, 5, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0,  // 0 position (0, 1, 0)
      0xBF, 0x01, 6, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0xE8, 0x01, 11,                                     // 488 marker
  };
  EXPECT_EQ(BytesOf(b), expected);
}

TEST_F(SyncCheckBufferTest, TheTurnMarkerHasItsExactBytes) {
  SyncCheckBuffer* b = SyncCheckBuffer::Open(5);
  // The turn written is the argument 4, not the buffer's own turn 5.
  ASSERT_TRUE(SyncCheckBuffer::AddTurnMarker(4));
  std::vector<uint8_t> expected = {0xFF, 0xFF, 0, 0, 19, 0, 0, 0};
  // Each character takes two bytes, low byte first, and the turn number follows the last one with
  // no terminator between them.
  for (char c : std::string("*****NextTurn*****")) {
    expected.push_back(uint8_t(c));
    expected.push_back(0);
  }
  for (uint8_t v : {4, 0, 0, 0}) expected.push_back(v);
  EXPECT_EQ(BytesOf(b), expected);
}

TEST_F(SyncCheckBufferTest, CrcIsTheStandardCrc32AndZeroWhenEmpty) {
  SyncCheckBuffer* b = SyncCheckBuffer::Open(0);
  EXPECT_EQ(b->GetCrc(), 0u);
  EXPECT_EQ(SyncCheckBuffer::GetTurnCrc(0), 0u);
  ASSERT_TRUE(b->Append("123456789", 9));
  // The well-known check value of CRC-32 for these nine digits. Reading it here also fills the
  // cache that the next append has to drop.
  EXPECT_EQ(b->GetCrc(), 0xCBF43926u);
  ASSERT_TRUE(b->Append("0", 1));  // a change drops the cached value
  EXPECT_NE(SyncCheckBuffer::GetTurnCrc(0), 0xCBF43926u);
  // A missing turn gives the same 0 as an empty buffer, so the value alone cannot tell them apart.
  EXPECT_EQ(SyncCheckBuffer::GetTurnCrc(1), 0u);  // no buffer for the turn
}

TEST_F(SyncCheckBufferTest, GrowthStartsAt32AndDoublesOrFitsTheAppend) {
  SyncCheckBuffer* b = SyncCheckBuffer::Open(0);
  ASSERT_TRUE(b->Append("x", 1));
  EXPECT_EQ(b->Capacity(), 32u);
  std::vector<uint8_t> many(40, 1);
  ASSERT_TRUE(b->Append(many.data(), 40));
  // 1 + 40 = 41 bytes do not fit in 32, and doubling to 64 is enough.
  EXPECT_EQ(b->Capacity(), 64u);
  std::vector<uint8_t> more(100, 2);
  ASSERT_TRUE(b->Append(more.data(), 100));
  // 41 + 100 = 141 bytes exceed even the doubled 128, so the capacity becomes exactly what is
  // needed.
  EXPECT_EQ(b->Capacity(), 141u);
  EXPECT_EQ(b->Length(), 141u);
  // Index 0 holds the x, so these two reads show that the old bytes survived the growth and the
  // new ones reach the end.
  EXPECT_EQ(b->Data()[1], 1);
  EXPECT_EQ(b->Data()[140], 2);
}

TEST_F(SyncCheckBufferTest, ReopeningTheCurrentTurnEmptiesTheSameBuffer) {
  SyncCheckBuffer* b = SyncCheckBuffer::Open(2);
  SyncCheckBuffer::AddMarker(1);
  EXPECT_EQ(SyncCheckBuffer::Open(2), b);
  EXPECT_EQ(b->Length(), 0u);
  // Released buffers are free again and keep their memory.
  SyncCheckBuffer::AddMarker(1);
  SyncCheckBuffer::Release(2);
  EXPECT_EQ(SyncCheckBuffer::Find(2), nullptr);
  // A turn of -1 marks the buffer as free.
  EXPECT_EQ(b->Turn(), -1);
  EXPECT_EQ(b->Capacity(), 32u);
}

TEST_F(SyncCheckBufferTest, AnEleventhTurnDisablesThePoolUntilReset) {
  for (int32_t t = 0; t < SyncCheckBuffer::kPoolSize; ++t) ASSERT_NE(SyncCheckBuffer::Open(t), nullptr);
  EXPECT_NE(SyncCheckBuffer::Find(0), nullptr);
  // Turns 0 to 9 hold the whole pool. The failed open also hides the turns already recorded and
  // clears the current buffer.
  EXPECT_EQ(SyncCheckBuffer::Open(10), nullptr);
  EXPECT_FALSE(SyncCheckBuffer::IsPoolEnabled());
  EXPECT_EQ(SyncCheckBuffer::Find(9), nullptr);
  EXPECT_EQ(SyncCheckBuffer::Current(), nullptr);
  // With no current buffer, writers succeed without recording, so callers need no check for a
  // disabled pool.
  EXPECT_TRUE(SyncCheckBuffer::AddInt(1, 1));
  EXPECT_EQ(SyncCheckBuffer::Open(11), nullptr);  // stays off for the battle

  SyncCheckBuffer::ResetAll();
  EXPECT_TRUE(SyncCheckBuffer::IsPoolEnabled());
  SyncCheckBuffer* b = SyncCheckBuffer::Open(11);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Capacity(), 0u);  // the reset freed the memory too
}

}  // namespace
