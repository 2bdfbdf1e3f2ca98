/*
 * Runs numbered datagrams over loopback between two sockets with test filters installed, then
 * checks loss, duplication, reordering and delay from the arrival log and the filters' own
 * counters. Transfer drives both sockets by polling on a manual clock, while Receiver logs each
 * arrival and reposts its buffer. One test holds the statistics to ranges around the configured
 * percentages; the other compares whole logs to show that a seed fixes the outcome.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/Z_DataGramSocket.h"
#include "tests/net/NetTestSupport.h"

using nettest::Loopback;
using nettest::UdpParams;

namespace {
// The defaulted comparison covers time as well as sequence, so two equal logs mean the same
// datagrams in the same order at the same ticks.
struct Arrival {
  uint32_t sequence;
  uint32_t time;
  bool operator==(const Arrival&) const = default;
};

struct Traffic {
  std::vector<Arrival> arrivals;
  Z_DataGramFilter::Counts sender;
  Z_DataGramFilter::Counts receiver;
};

struct Receiver {
  Z_PacketBufferPool* pool;
  Z_DataGramSocket* socket;
  std::vector<Arrival>* arrivals;
  // A failed completion only returns the buffer to the pool. A successful one posts the same
  // buffer again, so the number of outstanding receives stays constant during the run.
  static void Done(bool success, Z_PacketBuffer* buffer, void* self, void*) {
    Receiver* r = static_cast<Receiver*>(self);
    if (!success) {
      r->pool->Release(buffer);
      return;
    }
    uint32_t n = 0, sequence = 0;
    const uint8_t* d = r->pool->GetData(buffer, n);
    if (n == 4) std::memcpy(&sequence, d, 4);
    r->arrivals->push_back({sequence, NetClock::Now()});
    r->socket->ReceiveFrom(buffer, Z_DataGramCompletion{&Done, self, nullptr});
  }
};

void Release(bool, Z_PacketBuffer* buffer, void* pool, void*) { static_cast<Z_PacketBufferPool*>(pool)->Release(buffer); }

constexpr uint32_t kCount = 10000;
constexpr uint32_t kStart = 0xFFFFF000u;  // the tick count wraps during the run

// kCount datagrams, one per millisecond of the manual clock, through a sender
// and a receiver that both filter.
Traffic Transfer(uint32_t seed) {
  nettest::ManualClock clock(kStart);
  Z_PacketBufferPool pool;
  pool.Start(64, 64, 0);
  Z_DataGramSocket a, b;
  Traffic run;
  // On failure the empty result has zero sends, which the tests' first assertions reject.
  if (!a.Create(UdpParams(pool)) || !b.Create(UdpParams(pool, 3))) return run;
  Z_DataGramFilterSettings send;
  send.seed = seed;
  send.sendLoss = 10;
  send.delayMax = 80;
  send.duplicate = 10;
  send.reorder = 20;
  send.reorderDelay = 100;
  a.InstallTestFilter(&send);
  Z_DataGramFilterSettings receive;
  receive.seed = seed + 1;
  receive.receiveLoss = 5;
  b.InstallTestFilter(&receive);

  Receiver receiver{&pool, &b, &run.arrivals};
  for (int i = 0; i < 8; ++i) b.ReceiveFrom(pool.Allocate(64), Z_DataGramCompletion{&Receiver::Done, &receiver, nullptr});
  const Z_NetAddress to = Loopback(b.GetPort());
  // The 300 extra ticks send nothing and let held datagrams drain; the longest expected wait is 80
  // + 100 = 180 ticks.
  for (uint32_t i = 0; i < kCount + 300; ++i) {
    if (i < kCount) {
      Z_PacketBuffer* d = pool.Allocate(4);
      pool.Write(d, 4, &i, true);
      pool.SetAddress(d, to);
      a.Send(d, Z_DataGramCompletion{&Release, &pool, nullptr});
    }
    // Both sockets are polled before the clock moves, so a datagram can arrive with a delay of 0.
    a.Poll();
    b.Poll();
    NetClock::Advance(1);
  }
  run.sender = a.TestFilter()->GetCounts();
  run.receiver = b.TestFilter()->GetCounts();
  b.Close();  // its posted receives complete into the receiver, which goes first
  return run;
}
}  // namespace

TEST(DataGramFilter, LossDuplicatesOrderAndDelaysFollowTheSettings) {
  const Traffic run = Transfer(7);
  const Z_DataGramFilter::Counts& s = run.sender;
  ASSERT_EQ(s.sends, kCount);
  // A zero whole gives NaN or infinity, which fails the range check.
  const auto within = [](uint32_t part, uint32_t whole, double lo, double hi) {
    const double f = double(part) / whole;
    return f >= lo && f <= hi;
  };
  EXPECT_TRUE(within(s.sendsLost, s.sends, 0.08, 0.12)) << s.sendsLost;
  const uint32_t passed = s.sends - s.sendsLost;
  EXPECT_TRUE(within(s.duplicated, passed, 0.08, 0.12)) << s.duplicated;
  EXPECT_TRUE(within(s.reordered, passed, 0.18, 0.22)) << s.reordered;
  // With 10000 sends, about 1000 are lost, 9000 pass and 900 gain a copy, so about 9900 reach the
  // receiving filter.
  const uint32_t delivered = passed + s.duplicated;
  EXPECT_TRUE(within(run.receiver.receivesLost, delivered, 0.035, 0.065)) << run.receiver.receivesLost;
  // Every copy put on the wire arrived, and nothing else did.
  EXPECT_EQ(run.arrivals.size(), delivered - run.receiver.receivesLost);

  std::vector<uint32_t> copies(kCount, 0);
  uint32_t late = 0, overtaken = 0, highest = 0;
  uint64_t delaySum = 0, delayCount = 0;
  for (const Arrival& a : run.arrivals) {
    ASSERT_LT(a.sequence, kCount);
    ++copies[a.sequence];
    // Unsigned subtraction stays right across the wrap: sequence 4096 is sent at tick 0, so
    // arrival at tick 30 gives 30.
    const uint32_t delay = a.time - (kStart + a.sequence);
    ASSERT_LE(delay, 180u) << a.sequence;
    if (delay > 80) {
      ++late;
    } else {
      delaySum += delay;
      ++delayCount;
    }
    // Arrivals 5, 7, 6, 7 count one overtaken datagram, the 6; a repeat of the highest does not
    // count.
    if (a.sequence < highest) ++overtaken;
    if (a.sequence > highest) highest = a.sequence;
  }
  uint32_t missing = 0, doubled = 0;
  for (uint32_t c : copies) {
    ASSERT_LE(c, 2u);
    missing += c == 0;
    doubled += c == 2;
  }
  EXPECT_TRUE(within(missing, kCount, 0.12, 0.17)) << missing;  // ~10% + ~5% lost on receiving
  EXPECT_TRUE(within(doubled, kCount, 0.06, 0.11)) << doubled;
  // Reordered datagrams (and only those) wait more than the delay range.
  EXPECT_TRUE(within(late, uint32_t(run.arrivals.size()), 0.15, 0.22)) << late;
  // Delays spread evenly over 0 to 80 average 40; late arrivals are left out of the sum.
  EXPECT_NEAR(double(delaySum) / delayCount, 40.0, 3.0);
  EXPECT_GT(overtaken, kCount / 10);
}

TEST(DataGramFilter, OneSeedGivesOneSequence) {
  const Traffic first = Transfer(99);
  const Traffic again = Transfer(99);
  const Traffic other = Transfer(100);
  // Two failed runs would both be empty and compare equal.
  ASSERT_FALSE(first.arrivals.empty());
  EXPECT_TRUE(first.arrivals == again.arrivals);
  EXPECT_FALSE(first.arrivals == other.arrivals);
}
