/*
 * Checks the packet buffer pool: its limits, growth, chaining and reading back, and the calls it
 * must refuse without side effects. Each test starts its own pool with a buffer count, a buffer
 * size and a growth step, where a step of 0 keeps the pool fixed. A chain is handled through its
 * first buffer, which stands for the whole chain when it is measured, read or released.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/Z_PacketBufferPool.h"

namespace {
// Takes a whole buffer and writes the text without its terminating zero, so the buffer's length
// equals the visible characters.
Z_PacketBuffer* Filled(Z_PacketBufferPool& pool, const char* text) {
  Z_PacketBuffer* b = pool.Allocate(pool.BufferSize());
  EXPECT_NE(b, nullptr);
  if (b) {
    EXPECT_TRUE(pool.Write(b, uint32_t(std::strlen(text)), text, true));
  }
  return b;
}
}  // namespace

TEST(PacketBufferPool, FixedPoolRunsOutAndChainsComeBackWhole) {
  Z_PacketBufferPool pool;
  ASSERT_TRUE(pool.Start(512, 1024, 0));
  EXPECT_EQ(pool.GetFreeCount(), 512);
  EXPECT_EQ(pool.Allocate(1025), nullptr);
  EXPECT_EQ(pool.GetFreeCount(), 512);

  std::vector<Z_PacketBuffer*> taken;
  for (int i = 0; i < 512; ++i) {
    taken.push_back(pool.Allocate(1024));
    ASSERT_NE(taken.back(), nullptr);
  }
  EXPECT_EQ(pool.Allocate(1), nullptr);
  EXPECT_EQ(pool.GetFreeCount(), 0);
  EXPECT_EQ(pool.PeakInUse(), 512u);

  ASSERT_TRUE(pool.Chain(taken[0], taken[1]));
  ASSERT_TRUE(pool.Chain(taken[0], taken[2]));
  EXPECT_TRUE(pool.Release(taken[0]));
  EXPECT_EQ(pool.GetFreeCount(), 3);
  // Starts at 3 because releasing the head has already brought back buffers 1 and 2; releasing
  // them again would fail.
  for (int i = 3; i < 512; ++i) EXPECT_TRUE(pool.Release(taken[i]));
  EXPECT_EQ(pool.GetFreeCount(), 512);
  EXPECT_TRUE(pool.Release(nullptr));
}

TEST(PacketBufferPool, GrowingPoolAddsBlocks) {
  Z_PacketBufferPool pool;
  ASSERT_TRUE(pool.Start(2, 64, 3));
  EXPECT_EQ(pool.GetFreeCount(), -1);
  for (int i = 0; i < 6; ++i) ASSERT_NE(pool.Allocate(64), nullptr);
  // Two buffers at the start and three per growth step: the third and the sixth allocation each
  // add a block, 2 + 3 + 3 = 8.
  EXPECT_EQ(pool.TotalBuffers(), 8u);
  EXPECT_EQ(pool.InUse(), 6u);
  // A refused Start also ends the running pool. Two of the eight buffers were still unused, yet
  // the next allocation gets none.
  EXPECT_FALSE(pool.Start(0, 64, 0));
  EXPECT_EQ(pool.Allocate(1), nullptr);
}

TEST(PacketBufferPool, ChainsReadBackInOrderWithinTheirCapacity) {
  Z_PacketBufferPool pool;
  ASSERT_TRUE(pool.Start(8, 16, 0));
  Z_PacketBuffer* a = Filled(pool, "head:");
  Z_PacketBuffer* b = Filled(pool, "body");
  Z_PacketBuffer* c = Filled(pool, "!");
  ASSERT_TRUE(pool.SkipFront(a, 1));  // drops a header byte already read
  ASSERT_TRUE(pool.Chain(a, b));
  ASSERT_TRUE(pool.Chain(a, c));
  // The head lost one byte to SkipFront, so the chain holds 4 + 4 + 1 = 9.
  EXPECT_EQ(pool.GetLength(a), 9u);
  char out[16] = {};
  // Too small a target gets nothing at all rather than the first 8 bytes.
  EXPECT_EQ(pool.ReadAll(a, out, 8), 0u);
  EXPECT_EQ(pool.ReadAll(a, out, 9), 9u);
  EXPECT_EQ(std::string(out, 9), "ead:body!");
  uint32_t length = 0;
  EXPECT_EQ(std::memcmp(pool.GetData(a, length), "ead:", 4), 0);
  EXPECT_EQ(length, 4u);

  Z_NetAddress to;
  Z_NetAddress::SetIPv4(to, 2, 0x7F000001u, 4000);
  pool.SetAddress(a, to);
  Z_NetAddress back;
  pool.GetAddress(a, back);
  EXPECT_TRUE(Z_NetAddress::Equals(to, back));
  EXPECT_TRUE(pool.Release(a));
  EXPECT_EQ(pool.GetFreeCount(), 8);

  // A released buffer comes back cleared.
  Z_PacketBuffer* again = pool.Allocate(1);
  EXPECT_EQ(again->length, 0u);
  EXPECT_EQ(again->next, nullptr);
  EXPECT_EQ(again->address.type, 0);
  EXPECT_EQ(pool.ResetForReceive(again), again->data);
  EXPECT_TRUE(pool.SetLength(again, 16));
  EXPECT_EQ(pool.GetLength(again), 16u);
}

TEST(PacketBufferPool, OverrunsAndBrokenChainsAreRefusedAndChangeNothing) {
  Z_PacketBufferPool pool;
  ASSERT_TRUE(pool.Start(4, 8, 0));
  Z_PacketBuffer* a = Filled(pool, "12345");
  const auto unchanged = [&](const char* what) {
    EXPECT_EQ(a->start, 0u) << what;
    EXPECT_EQ(a->end, 5u) << what;
    EXPECT_EQ(a->length, 5u) << what;
  };
  // 5 + 4 = 9 would pass the 8-byte buffer. The three-byte write below ends exactly at 8 and is
  // taken.
  EXPECT_FALSE(pool.Write(a, 4, "6789", true));
  unchanged("write past the buffer");
  EXPECT_TRUE(pool.Write(a, 3, "678", false));
  EXPECT_TRUE(pool.TrimBack(a, 3));
  unchanged("write to the end, then trim");
  EXPECT_FALSE(pool.SetLength(a, 9));
  unchanged("length above the buffer");
  EXPECT_FALSE(pool.SkipFront(a, 6));
  unchanged("skip beyond the length");
  EXPECT_FALSE(pool.TrimBack(a, 6));
  unchanged("trim beyond the length");

  Z_PacketBuffer* b = Filled(pool, "b");
  Z_PacketBuffer* c = Filled(pool, "c");
  ASSERT_TRUE(pool.Chain(a, b));
  EXPECT_FALSE(pool.Chain(c, b)) << "b already sits behind a";
  EXPECT_FALSE(pool.Chain(a, a)) << "into its own chain";
  EXPECT_FALSE(pool.Chain(b, a)) << "a chain onto its own tail";
  EXPECT_FALSE(pool.Chain(b, c)) << "onto a buffer inside a chain";
  EXPECT_FALSE(pool.Release(b)) << "a buffer inside a chain";
  // 5 + 1 = 6: the refused calls neither lengthened nor cut the chain.
  EXPECT_EQ(pool.GetLength(a), 6u);

  EXPECT_TRUE(pool.Release(a));
  EXPECT_EQ(pool.GetFreeCount(), 3);
  EXPECT_FALSE(pool.Release(a)) << "second release";
  EXPECT_FALSE(pool.Release(b)) << "second release of a chained buffer";
  EXPECT_FALSE(pool.Chain(c, a)) << "a free buffer";
  EXPECT_FALSE(pool.Write(a, 1, "x", true));
  EXPECT_EQ(pool.GetFreeCount(), 3);

  // Four distinct buffers still come out after the refused calls.
  EXPECT_TRUE(pool.Release(c));
  std::vector<Z_PacketBuffer*> all;
  for (int i = 0; i < 4; ++i) all.push_back(pool.Allocate(1));
  // Had a refused second release put a buffer on the free list twice, two of these four would be
  // the same one.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) EXPECT_NE(all[i], all[j]);
  EXPECT_EQ(pool.Allocate(1), nullptr);

  Z_PacketBufferPool other;
  ASSERT_TRUE(other.Start(1, 8, 0));
  EXPECT_FALSE(other.Release(all[0])) << "another pool's buffer";
}
