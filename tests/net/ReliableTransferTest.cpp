#include <gtest/gtest.h>

#include "net/Z_RoundTripEstimator.h"
#include "tests/net/PumperTestSupport.h"

using namespace nettest;

namespace {
class ReliableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(b.Start(TestParams()));
    ASSERT_TRUE(peer.Connect(b));
    ASSERT_EQ(b.Of(0).size(), 1u);
    id = b.Of(0)[0].connectionId;
    connection = b.pumper.ConnectionFor(id);
    ASSERT_NE(connection, nullptr);
  }
  void Round() {
    b.Pump();
    b.Pump();
  }
  std::vector<Bytes> Sent() { return peer.peer.Drain(); }

  ManualClock clock{9000};
  Endpoint b;
  HandConnected peer;
  uint32_t id = 0;
  Z_PumperConnection* connection = nullptr;
};

TEST_F(ReliableTest, MessagesUpToTheMaximumPayload) {
  const std::string most(256, 'm');
  EXPECT_TRUE(b.pumper.SendBuffer(256, most.data(), id, true));
  EXPECT_FALSE(b.pumper.SendBuffer(257, std::string(257, 'm').data(), id, true));
  EXPECT_FALSE(b.pumper.SendBuffer(257, std::string(257, 'm').data(), id, false));
  Round();
  const auto data = RawPeer::OfType(Sent(), 11);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].size(), 9u + 256u);
  EXPECT_EQ(std::string(data[0].begin() + 9, data[0].end()), most);
}

TEST_F(ReliableTest, SequenceNumbersWrapAndAcknowledgementsFreeThePeerWindow) {
  // The peer's confirm started this side's numbers at 65534.
  for (const char* m : {"a", "b", "c"}) ASSERT_TRUE(b.pumper.SendBuffer(1, m, id, true));
  Round();
  const auto data = RawPeer::OfType(Sent(), 11);
  ASSERT_EQ(data.size(), 3u);
  EXPECT_EQ(Read16(data[0], 5), 65534u);
  EXPECT_EQ(Read16(data[1], 5), 65535u);
  EXPECT_EQ(Read16(data[2], 5), 0u);
  EXPECT_EQ(connection->InFlight(), 3u);
  EXPECT_EQ(connection->PeerWindow().First(), 65534);
  peer.peer.SendTo(peer.Acks({65535, 0, 65534}), b.Port());
  Round();
  EXPECT_EQ(connection->InFlight(), 0u);
  EXPECT_EQ(connection->PeerWindow().First(), 1);
  // Nothing is sent again once acknowledged.
  NetClock::Advance(2000);
  Round();
  EXPECT_TRUE(RawPeer::OfType(Sent(), 11).empty());
}

TEST_F(ReliableTest, ReverseOrderIsDeliveredInOrderAndRepeatsAreAcknowledgedAgain) {
  const uint16_t s = peer.theirInitial;
  peer.peer.SendTo(peer.Reliable(uint16_t(s + 1), "second"), b.Port());
  Round();
  EXPECT_TRUE(b.Of(2).empty());
  EXPECT_EQ(connection->OutOfOrderCount(), 1u);
  const auto acknowledged = [&](uint16_t number) {
    for (const Bytes& a : RawPeer::OfType(Sent(), 15)) {
      if (a.size() == 9 && Read16(a, 5) == 1 && Read16(a, 7) == number) return true;
    }
    return false;
  };
  EXPECT_TRUE(acknowledged(uint16_t(s + 1)));  // held ahead, and acknowledged
  peer.peer.SendTo(peer.Reliable(s, "first"), b.Port());
  Round();
  EXPECT_EQ(b.Of(2).size(), 2u);
  EXPECT_EQ(b.Take(id), "first");
  EXPECT_EQ(b.Take(id), "second");
  EXPECT_EQ(b.Take(id), "<none>");
  EXPECT_TRUE(acknowledged(s));

  // A repeat of the first (its acknowledgement was lost) is acknowledged again, not delivered.
  peer.peer.SendTo(peer.Reliable(s, "first"), b.Port());
  Round();
  EXPECT_TRUE(acknowledged(s));
  EXPECT_EQ(b.Of(2).size(), 2u);
  EXPECT_EQ(b.Take(id), "<none>");

  // A number beyond the window is neither delivered nor acknowledged.
  peer.peer.SendTo(peer.Reliable(uint16_t(s + 2 + 144), "far"), b.Port());
  Round();
  EXPECT_TRUE(RawPeer::OfType(Sent(), 15).empty());
  EXPECT_EQ(connection->OutOfOrderCount(), 0u);
}

TEST_F(ReliableTest, AcknowledgementsRideOnDataOrWaitForTheAckDelay) {
  const uint16_t s = peer.theirInitial;
  for (uint16_t i = 0; i < 3; ++i) peer.peer.SendTo(peer.Reliable(uint16_t(s + i), "x"), b.Port());
  b.pumper.Pump(true);
  // rttVar is 0, so the acknowledgements wait no longer than this tick: one packet.
  auto sent = Sent();
  auto acks = RawPeer::OfType(sent, 15);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(Read16(acks[0], 5), 3u);
  EXPECT_EQ(connection->PendingAcks(), 0u);

  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.Take(id), "x");

  // With data to send, the number trails the message instead.
  peer.peer.SendTo(peer.Reliable(uint16_t(s + 3), "y"), b.Port());
  ASSERT_TRUE(b.pumper.SendBuffer(4, "data", id, true));
  b.pumper.Pump(true);
  sent = Sent();
  EXPECT_TRUE(RawPeer::OfType(sent, 15).empty());
  const auto data = RawPeer::OfType(sent, 11);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].size(), 9u + 4u + 2u);
  EXPECT_EQ(Read16(data[0], 13), uint16_t(s + 3));
  EXPECT_EQ(b.Take(id), "y");

  // A type-10 message arrives without the numbers that trailed it; the
  // trailing 65534 acknowledges the message sent above.
  Bytes unreliable{10};
  Le32(unreliable, peer.theirId);
  Le16(unreliable, 3);
  for (char c : std::string("abc")) unreliable.push_back(uint8_t(c));
  Le16(unreliable, 65534);
  Le16(unreliable, 1234);
  peer.peer.SendTo(unreliable, b.Port());
  Round();
  EXPECT_EQ(b.Take(id), "abc");
  EXPECT_EQ(connection->InFlight(), 0u);
}

TEST_F(ReliableTest, DamagedAcknowledgementPacketsAreIgnored) {
  ASSERT_TRUE(b.pumper.SendBuffer(1, "a", id, true));
  Round();
  Bytes longer = peer.Acks({65534});
  longer.push_back(0);
  peer.peer.SendTo(longer, b.Port());
  Bytes shorter = peer.Acks({65534});
  shorter.pop_back();
  peer.peer.SendTo(shorter, b.Port());
  Round();
  EXPECT_EQ(connection->InFlight(), 1u);
  // Still unacknowledged, it goes again once the time-out (400 ms at first) passes.
  Sent();
  NetClock::Advance(399);
  Round();
  EXPECT_TRUE(RawPeer::OfType(Sent(), 11).empty());
  NetClock::Advance(1);
  Round();
  EXPECT_EQ(RawPeer::OfType(Sent(), 11).size(), 1u);
  EXPECT_EQ(connection->Rtt().rto, 700u);
}

TEST_F(ReliableTest, AnAcknowledgementWhileTheSocketHoldsTheDatagram) {
  // The system's buffer is full: the datagram waits in the socket's queue.
  Z_DataGramFilterSettings full;
  full.wouldBlockSends = 1;
  b.pumper.Socket()->InstallTestFilter(&full);
  ASSERT_TRUE(b.pumper.SendBuffer(1, "a", id, true));
  b.pumper.Pump(true);
  EXPECT_EQ(b.pumper.Socket()->QueuedSends(), 1u);
  // The acknowledgement is read before the queued datagram is written.
  peer.peer.SendTo(peer.Acks({65534}), b.Port());
  b.pumper.Pump(true);
  EXPECT_EQ(b.pumper.Socket()->QueuedSends(), 0u);
  EXPECT_EQ(connection->InFlight(), 0u);
  EXPECT_EQ(connection->PeerWindow().First(), 65535);
  EXPECT_EQ(RawPeer::OfType(Sent(), 11).size(), 1u);
  NetClock::Advance(5000);
  Round();
  EXPECT_TRUE(RawPeer::OfType(Sent(), 11).empty());
}

TEST_F(ReliableTest, WhileClosingMessagesAreAcknowledgedButNotDelivered) {
  ASSERT_TRUE(b.pumper.Disconnect(7, id, true));
  ASSERT_EQ(connection->GetState(), Z_PumperConnection::kClosing);
  Sent();
  peer.peer.SendTo(peer.Reliable(peer.theirInitial, "late"), b.Port());
  Bytes unreliable{10};
  Le32(unreliable, peer.theirId);
  Le16(unreliable, 1);
  unreliable.push_back('u');
  peer.peer.SendTo(unreliable, b.Port());
  Round();
  EXPECT_TRUE(b.Of(2).empty());
  EXPECT_EQ(connection->ReceivedCount(), 0u);
  bool acknowledged = false;
  for (const Bytes& a : RawPeer::OfType(Sent(), 15))
    for (size_t i = 7; i + 1 < a.size(); i += 2) acknowledged = acknowledged || Read16(a, i) == peer.theirInitial;
  EXPECT_TRUE(acknowledged);
}

TEST_F(ReliableTest, FragmentsAreJoinedOnlyBehindAFirstFragment) {
  const uint16_t s = peer.theirInitial;
  // A middle and a last fragment with no first one: nothing is delivered.
  peer.peer.SendTo(peer.Reliable(s, "mid", {}, 13), b.Port());
  peer.peer.SendTo(peer.Reliable(uint16_t(s + 1), "end", {}, 14), b.Port());
  Round();
  EXPECT_TRUE(b.Of(2).empty());
  EXPECT_EQ(b.Take(id), "<none>");
  // A first fragment followed by another first: the unfinished one is dropped.
  // The fragments arrive out of order and are joined when drained.
  peer.peer.SendTo(peer.Reliable(uint16_t(s + 5), "C", {}, 14), b.Port());
  peer.peer.SendTo(peer.Reliable(uint16_t(s + 4), "B", {}, 13), b.Port());
  peer.peer.SendTo(peer.Reliable(uint16_t(s + 3), "A", {}, 12), b.Port());
  peer.peer.SendTo(peer.Reliable(uint16_t(s + 2), "lost", {}, 12), b.Port());
  Round();
  ASSERT_EQ(b.Of(2).size(), 1u);
  EXPECT_EQ(b.Take(id), "ABC");
  EXPECT_EQ(b.Take(id), "<none>");

  // A message that grows past 65526 bytes is dropped, and its last fragment then finds no first.
  const std::string chunk(256, 'p');
  uint16_t next = uint16_t(s + 6);
  for (int i = 0; i < 258; ++i) {
    peer.peer.SendTo(peer.Reliable(next++, chunk, {}, uint8_t(i == 0 ? 12 : i == 257 ? 14 : 13)), b.Port());
    if (i % 16 == 15) Round();
  }
  Round();
  EXPECT_EQ(b.Of(2).size(), 1u);
  EXPECT_EQ(b.Take(id), "<none>");
  EXPECT_EQ(b.pool.GetFreeCount() + int32_t(b.pumper.PostedReceives() + connection->QueueLength()), 512);
}

TEST(RoundTripEstimator, SamplesMoveTheTimeoutWithinItsCap) {
  Z_RoundTripEstimator e;
  e.Configure(8, 700, 0);
  e.Reset(400);
  EXPECT_EQ(e.rto, 400u);
  EXPECT_EQ(e.ackDelay, 0u);
  struct Step {
    uint32_t sample, srtt, rttVar, rto, ackDelay;
  };
  const Step steps[] = {
      {100, 362, 32, 490, 64},  // (400*7+100)/8, |362-100|/8
      {100, 329, 56, 553, 112},
      {1, 288, 84, 624, 168},
      {1000, 377, 151, 700, 302},  // 377 + 604 is capped
      {377, 377, 132, 700, 264},
  };
  for (const Step& s : steps) {
    e.AddSample(s.sample);
    EXPECT_EQ(e.srtt, s.srtt) << s.sample;
    EXPECT_EQ(e.rttVar, s.rttVar) << s.sample;
    EXPECT_EQ(e.rto, s.rto) << s.sample;
    EXPECT_EQ(e.ackDelay, s.ackDelay) << s.sample;
  }
  e.Reset(400);
  e.BackOff();
  EXPECT_EQ(e.rto, 700u);
  Z_RoundTripEstimator fast;
  fast.Configure(0, 700, 5);  // a divisor of 0 is taken as 1
  fast.Reset(100);
  fast.AddSample(30);
  EXPECT_EQ(fast.srtt, 30u);
  EXPECT_EQ(fast.ackDelay, 5u);
}

}  // namespace
