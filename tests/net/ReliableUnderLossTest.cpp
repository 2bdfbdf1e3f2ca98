#include <gtest/gtest.h>

#include "tests/net/PumperTestSupport.h"

using namespace nettest;

namespace {
// The bytes of message i in one direction: its length and content both depend on i.
std::string Message(uint32_t direction, uint32_t i) {
  std::string m(1 + (i * 37 + direction * 11) % 256, '\0');
  for (size_t k = 0; k < m.size(); ++k) m[k] = char((i * 131 + k * 7 + direction) & 0xFF);
  return m;
}

struct Side {
  Endpoint* endpoint;
  uint32_t id;
  uint32_t direction;
  uint32_t sent = 0;
  uint32_t received = 0;
  bool intact = true;
};

// Sends as many as the connection takes, then checks everything that arrived.
void Step(Side& from, Side& to, uint32_t count) {
  while (from.sent < count) {
    const std::string m = Message(from.direction, from.sent);
    if (!from.endpoint->pumper.SendBuffer(uint32_t(m.size()), m.data(), from.id, true)) break;
    ++from.sent;
  }
  while (Z_PacketBuffer* b = to.endpoint->pumper.Receive(to.id)) {
    std::string got(to.endpoint->pool.GetLength(b), '\0');
    to.endpoint->pool.ReadAll(b, got.data(), uint32_t(got.size()));
    to.endpoint->pool.Release(b);
    if (got != Message(from.direction, to.received)) to.intact = false;
    ++to.received;
  }
}

class ReliableUnderLoss : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ReliableUnderLoss, EveryMessageArrivesOnceInOrderAndIntact) {
  constexpr uint32_t kCount = 10000;
  ManualClock clock(0xFFFF0000u);
  Endpoint a, b;
  ASSERT_TRUE(a.Start(TestParams()));
  ASSERT_TRUE(b.Start(TestParams()));
  Z_DataGramFilterSettings f;
  f.sendLoss = 20;
  f.delayMax = 80;
  f.duplicate = 10;
  f.reorder = 20;
  f.reorderDelay = 60;
  f.seed = GetParam();
  a.pumper.Socket()->InstallTestFilter(&f);
  f.seed = GetParam() * 7919 + 1;
  b.pumper.Socket()->InstallTestFilter(&f);

  uint32_t id = 0;
  ASSERT_TRUE(a.pumper.Connect(id, b.Address()));
  for (int i = 0; i < 7000 && (a.Of(0).empty() || b.Of(0).empty()); ++i) {
    Exchange(a, b, 1);
    NetClock::Advance(10);
  }
  ASSERT_FALSE(a.Of(0).empty());
  ASSERT_FALSE(b.Of(0).empty());
  Side sa{&a, id, 1}, sb{&b, b.Of(0)[0].connectionId, 2};
  // Each pump is 10 ms of the manual clock; the bound keeps a broken transport from hanging the test.
  for (int i = 0; i < 60000 && (sa.received < kCount || sb.received < kCount); ++i) {
    Step(sa, sb, kCount);
    Step(sb, sa, kCount);
    Exchange(a, b, 1);
    NetClock::Advance(10);
  }
  EXPECT_EQ(sb.received, kCount);
  EXPECT_EQ(sa.received, kCount);
  EXPECT_TRUE(sa.intact);
  EXPECT_TRUE(sb.intact);
  EXPECT_GT(a.pumper.Socket()->TestFilter()->GetCounts().sendsLost, kCount / 10);

  // A graceful close; both pools have every buffer back afterwards.
  a.pumper.Close(&Endpoint::Closed, &a, 7);
  for (int i = 0; i < 70000 && a.closes == 0; i += 50) {
    Exchange(a, b, 1);
    NetClock::Advance(50);
  }
  EXPECT_EQ(a.closes, 1u);
  b.pumper.Stop();
  EXPECT_EQ(a.pool.GetFreeCount(), 512);
  EXPECT_EQ(b.pool.GetFreeCount(), 512);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReliableUnderLoss, ::testing::Values(1u, 2u, 3u));

}  // namespace
