/*
 * Tests the pumper's connections over real UDP on the loopback address, with the net clock moved
 * by hand so that timeouts pass at once. A test asks a pumper for something, pumps one or both
 * ends and then reads the events the endpoint collected: kind 0 for opened, 1 for closed and 3 for
 * a waiting datagram. Where the exact bytes matter, a raw peer takes the other side and builds its
 * packets by hand, each starting with its type byte. Time stands still unless a test moves it.
 */
#include <gtest/gtest.h>

#include "tests/net/PumperTestSupport.h"

using namespace nettest;

namespace {
class PumperTest : public ::testing::Test {
 protected:
  // Built and destroyed with each test's fixture, so each test starts at 5000 and leaves the
  // system clock behind.
  ManualClock clock{5000};
};

// Gives the latest opened connection as this endpoint numbers it, or kNoConnection if none has
// opened, so that a failed handshake shows up as a refused call and not as a bad index.
uint32_t OpenedId(const Endpoint& e) {
  const auto opened = e.Of(0);
  return opened.empty() ? Z_Pumper::kNoConnection : opened.back().connectionId;
}

TEST_F(PumperTest, HandshakeAgreesOnTheSmallerMaximumPayload) {
  Endpoint a, b;
  Z_PumperParams pa = TestParams();
  Z_PumperParams pb = TestParams();
  pb.maxMessage = 200;
  ASSERT_TRUE(a.Start(pa));
  ASSERT_TRUE(b.Start(pb));
  uint32_t id = 0;
  ASSERT_TRUE(a.pumper.Connect(id, b.Address()));
  // A true result from Connect only means that the attempt has begun. The connection is open once
  // the packets have gone back and forth.
  EXPECT_FALSE(a.pumper.IsConnectionOpen(id));
  Exchange(a, b);
  ASSERT_EQ(a.Of(0).size(), 1u);
  ASSERT_EQ(b.Of(0).size(), 1u);
  EXPECT_EQ(a.Of(0)[0].connectionId, id);
  EXPECT_EQ(a.Of(0)[0].value, 200u);
  EXPECT_EQ(b.Of(0)[0].value, 200u);
  EXPECT_TRUE(a.pumper.IsConnectionOpen(id));
  Z_NetAddress peer;
  ASSERT_TRUE(b.pumper.GetConnectionAddress(OpenedId(b), peer));
  EXPECT_TRUE(Z_NetAddress::Equals(peer, a.Address()));

  // Messages both ways, then a graceful close answered by the peer.
  ASSERT_TRUE(a.pumper.SendBuffer(5, "hello", id, true));
  // Each side has its own id for the same connection, so b must use the one from its own opened
  // event and not a's.
  ASSERT_TRUE(b.pumper.SendBuffer(4, "ping", OpenedId(b), false));
  Exchange(a, b);
  EXPECT_EQ(b.Take(OpenedId(b)), "hello");
  EXPECT_EQ(a.Take(id), "ping");
  // The 7 is a's own reason and comes back in a's closed event. The peer is told only that the
  // other side closed gracefully.
  ASSERT_TRUE(a.pumper.Disconnect(7, id, true));
  for (int i = 0; i < 3; ++i) {
    NetClock::Advance(10);
    Exchange(a, b);
  }
  ASSERT_EQ(a.Of(1).size(), 1u);
  EXPECT_EQ(a.Of(1)[0].value, 7u);
  ASSERT_EQ(b.Of(1).size(), 1u);
  EXPECT_EQ(b.Of(1)[0].value, uint32_t(Z_PumperConnection::kClosedGracefullyByPeer));
  EXPECT_EQ(a.pumper.ActiveConnections(), 0u);
  EXPECT_EQ(b.pumper.ActiveConnections(), 0u);
}

TEST_F(PumperTest, RefusalsCarryTheirReason) {
  struct Case {
    const char* what;
    uint32_t reason;
    void (*setUp)(Z_PumperParams&);
  };
  const Case cases[] = {
      {"no free slot", 0, [](Z_PumperParams& p) { p.maxConnections = 1; }},
      {"not accepting", 1, [](Z_PumperParams& p) { p.acceptConnections = false; }},
      {"same address", 2, [](Z_PumperParams& p) { p.allowSameAddress = false; }},
      {"required port", 4, [](Z_PumperParams& p) { p.requiredPort = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Endpoint a, b;
    Z_PumperParams pb = TestParams();
    c.setUp(pb);
    ASSERT_TRUE(a.Start(TestParams()));
    ASSERT_TRUE(b.Start(pb));
    uint32_t first = 0, second = 0;
    // These two refusals depend on an earlier connection: it takes the only slot in one case and
    // uses the address in the other. In the remaining cases the very first request is already
    // refused.
    if (c.reason == 0 || c.reason == 2) {
      ASSERT_TRUE(a.pumper.Connect(first, b.Address()));
      Exchange(a, b);
      ASSERT_TRUE(a.pumper.IsConnectionOpen(first));
    }
    ASSERT_TRUE(a.pumper.Connect(second, b.Address()));
    Exchange(a, b);
    const auto closed = a.Of(1);
    ASSERT_EQ(closed.size(), 1u);
    // The refusal has to end the second attempt and not the connection that is already open.
    EXPECT_EQ(closed[0].connectionId, second);
    EXPECT_EQ(closed[0].value, c.reason);
    EXPECT_FALSE(a.pumper.IsConnectionOpen(second));
  }
}

TEST_F(PumperTest, ConnectRequestsOfTheWrongSizeOrVersion) {
  Endpoint b;
  ASSERT_TRUE(b.Start(TestParams()));
  RawPeer peer;
  // A request is a type byte and three 32-bit fields, 1 + 3 * 4 = 13 bytes. One byte less and one
  // byte more are both dropped without an answer.
  for (size_t size : {12u, 14u}) {
    Bytes request{2};
    Le32(request, 2);
    Le32(request, 0x11);
    Le32(request, 0x22);
    request.resize(size, 0);
    peer.SendTo(request, b.Port());
  }
  b.Pump();
  b.Pump();
  EXPECT_TRUE(peer.Drain().empty());
  EXPECT_EQ(b.pumper.ActiveConnections(), 0u);

  Bytes old{2};
  // Version 1 in a request of the right size. Unlike a wrong size, this is answered.
  Le32(old, 1);
  Le32(old, 0xABCD0001);
  Le32(old, 0x1234);
  peer.SendTo(old, b.Port());
  b.Pump();
  b.Pump();
  const auto answers = peer.Drain();
  ASSERT_EQ(answers.size(), 1u);
  // A refusal is type 1, then reason 3, then the requester's own two numbers, low byte first:
  // 0xABCD0001 reads 01 00 CD AB and 0x1234 reads 34 12 00 00.
  EXPECT_EQ(answers[0], (Bytes{1, 3, 0x01, 0x00, 0xCD, 0xAB, 0x34, 0x12, 0, 0}));
}

TEST_F(PumperTest, ASilentPeerIsAskedEveryRetryIntervalUntilTheHandshakeTimesOut) {
  Endpoint a;
  ASSERT_TRUE(a.Start(TestParams()));
  RawPeer silent;
  uint32_t id = 0;
  const uint32_t start = NetClock::Now();
  ASSERT_TRUE(a.pumper.Connect(id, Loopback(silent.port)));
  struct Step {
    uint32_t at;
    size_t requests;
  };
  // A request goes at once and again at the first tick more than 12000 ms after the last one.
  const Step steps[] = {{0, 1},     {12000, 0}, {12001, 1}, {24001, 0}, {24002, 1}, {36002, 0},
                        {36003, 1}, {48003, 0}, {48004, 1}, {60000, 0}};
  // The interval counts from the last request actually sent: the one at 12001 makes 24001 too
  // early and 24002 due. After 48004 the next would fall at 60005, which the handshake's end at
  // 60000 forestalls. Each drain empties the peer, so a count covers its own step only.
  for (const Step& s : steps) {
    NetClock::Set(start + s.at);
    a.Pump();
    a.Pump();
    EXPECT_EQ(RawPeer::OfType(silent.Drain(), 2).size(), s.requests) << s.at;
    EXPECT_TRUE(a.Of(1).empty()) << s.at;
  }
  // Past 60000 ms the connection aborts: three aborts are queued before the event.
  struct Watch {
    Endpoint* e;
    uint32_t queuedAtEvent = 0;
    // Reads the send queue at the very moment of the event, which the collected events alone could
    // not show, and then stores the event so that the usual checks still work.
    static void Closed(const Z_Pumper::Event& ev, void* self) {
      Watch* w = static_cast<Watch*>(self);
      w->queuedAtEvent = w->e->pumper.PendingDirectSends();
      w->e->events.push_back(ev);
    }
  } watch{&a};
  a.pumper.SetCallback(1, &Watch::Closed, &watch);
  NetClock::Set(start + 60001);
  // Pumping and delivering are separate calls here, so the event can be seen while the three
  // aborts are still waiting. The pump after the checks is the one that sends them.
  a.pumper.Pump(false);
  a.pumper.DeliverCallbacks();
  ASSERT_EQ(a.Of(1).size(), 1u);
  EXPECT_EQ(a.Of(1)[0].value, uint32_t(Z_PumperConnection::kHandshakeTimedOut));
  EXPECT_EQ(watch.queuedAtEvent, 3u);
  a.Pump();
  EXPECT_EQ(RawPeer::OfType(silent.Drain(), 9).size(), 3u);
}

TEST_F(PumperTest, EveryConfirmIsAnsweredWhileConnected) {
  Endpoint b;
  ASSERT_TRUE(b.Start(TestParams()));
  HandConnected peer;
  ASSERT_TRUE(peer.Connect(b));
  ASSERT_EQ(b.Of(0).size(), 1u);
  // The first confirm acknowledgement was "lost": every further confirm gets one.
  for (int i = 0; i < 3; ++i) {
    peer.peer.SendTo(peer.Confirm(), b.Port());
    b.Pump();
    b.Pump();
    EXPECT_EQ(RawPeer::OfType(peer.peer.Drain(), 6).size(), 1u);
  }
  // The repeated confirms are acknowledged, but they must not open the connection a second time.
  EXPECT_EQ(b.Of(0).size(), 1u);
}

TEST_F(PumperTest, AConfirmAnnouncingNoWindowIsDropped) {
  Endpoint b;
  ASSERT_TRUE(b.Start(TestParams()));
  HandConnected peer;
  // The handshake is written out up to the accept, because the peer's ready-made Connect would go
  // on to confirm it properly.
  Bytes request{2};
  Le32(request, 2);
  Le32(request, peer.myId);
  Le32(request, peer.mySerial);
  peer.peer.SendTo(request, b.Port());
  b.Pump();
  b.Pump();
  const auto accepts = RawPeer::OfType(peer.peer.Drain(), 4);
  ASSERT_EQ(accepts.size(), 1u);
  // The accept carries the other side's id at byte 9 and its serial at byte 13. The confirm has to
  // name them, or it would be dropped for that and not for its window.
  peer.theirId = Read32(accepts[0], 9);
  peer.theirSerial = Read32(accepts[0], 13);
  // Each of the two confirms has a zero in a different place, so either zero alone must be enough
  // to drop it: no opened event and no acknowledgement.
  peer.peer.SendTo(peer.Confirm(256, 0), b.Port());
  peer.peer.SendTo(peer.Confirm(0, 144), b.Port());
  b.Pump();
  b.Pump();
  EXPECT_TRUE(b.Of(0).empty());
  EXPECT_TRUE(RawPeer::OfType(peer.peer.Drain(), 6).empty());
}

TEST_F(PumperTest, CloseRequestsNeedTheRightToken) {
  Endpoint b;
  ASSERT_TRUE(b.Start(TestParams()));
  HandConnected peer;
  ASSERT_TRUE(peer.Connect(b));
  // A close request is type 7, the receiver's id, the receiver's token and two single bytes, 11
  // bytes in all. The last byte, 42, comes out as the closed event's extra value.
  const auto close = [&](uint32_t token) {
    Bytes c{7};
    Le32(c, peer.theirId);
    Le32(c, token);
    c.push_back(3);
    c.push_back(42);
    peer.peer.SendTo(c, b.Port());
    b.Pump();
    b.Pump();
  };
  // Off by one, the token is ignored without an answer and the connection lives on, as the
  // accepted request after it shows.
  close(peer.theirToken + 1);
  EXPECT_TRUE(b.Of(1).empty());
  EXPECT_TRUE(RawPeer::OfType(peer.peer.Drain(), 8).empty());
  close(peer.theirToken);
  const auto answers = RawPeer::OfType(peer.peer.Drain(), 8);
  ASSERT_EQ(answers.size(), 1u);
  // The answer names the id and token of the side that asked, so each end identifies itself with
  // what the other gave it in the handshake.
  Bytes expected{8};
  Le32(expected, peer.myId);
  Le32(expected, peer.myToken);
  EXPECT_EQ(answers[0], expected);
  ASSERT_EQ(b.Of(1).size(), 1u);
  EXPECT_EQ(b.Of(1)[0].value, uint32_t(Z_PumperConnection::kClosedGracefullyByPeer));
  EXPECT_EQ(b.Of(1)[0].extra, 42u);
}

TEST_F(PumperTest, AnUnansweredGracefulCloseEndsAfter60000Ms) {
  Endpoint b;
  ASSERT_TRUE(b.Start(TestParams()));
  HandConnected peer;
  ASSERT_TRUE(peer.Connect(b));
  const uint32_t id = OpenedId(b);
  const uint32_t start = NetClock::Now();
  ASSERT_TRUE(b.pumper.Disconnect(11, id, true));
  // The limit is strict: at exactly 60000 ms the connection still waits and asks, and one
  // millisecond later it ends.
  for (uint32_t at : {0u, 1000u, 30000u, 60000u}) {
    NetClock::Set(start + at);
    b.Pump();
    EXPECT_FALSE(RawPeer::OfType(peer.peer.Drain(), 7).empty()) << "close requests keep going out";
    EXPECT_TRUE(b.Of(1).empty()) << at;
  }
  NetClock::Set(start + 60001);
  b.Pump();
  ASSERT_EQ(b.Of(1).size(), 1u);
  // The timeout does not replace the reason given to Disconnect.
  EXPECT_EQ(b.Of(1)[0].value, 11u);
  EXPECT_EQ(b.pumper.ActiveConnections(), 0u);
}

TEST_F(PumperTest, DisconnectOnLoopbackAndWhileConnecting) {
  Endpoint a;
  ASSERT_TRUE(a.Start(TestParams()));
  uint32_t loop = 0, connecting = 0;
  ASSERT_TRUE(a.pumper.ConnectLoopback(loop));
  // Delivering callbacks is enough to open a loopback connection; no pump is needed as no packet
  // crosses the network.
  a.pumper.DeliverCallbacks();
  ASSERT_EQ(a.Of(0).size(), 1u);
  ASSERT_TRUE(a.pumper.SendBuffer(3, "one", loop, true));
  ASSERT_TRUE(a.pumper.SendBuffer(3, "two", loop, false));
  EXPECT_EQ(a.Take(loop), "one");
  EXPECT_EQ(a.Take(loop), "two");
  ASSERT_TRUE(a.pumper.Disconnect(7, loop, true));
  a.pumper.DeliverCallbacks();
  ASSERT_EQ(a.Of(1).size(), 1u);
  EXPECT_EQ(a.Of(1)[0].value, 7u);

  RawPeer silent;
  ASSERT_TRUE(a.pumper.Connect(connecting, Loopback(silent.port)));
  a.Pump();
  ASSERT_TRUE(a.pumper.Disconnect(7, connecting, true));
  a.pumper.DeliverCallbacks();
  ASSERT_EQ(a.Of(1).size(), 2u);
  // The same call with reason 7 reports kClosedHere when the handshake is still running, as there
  // is no open connection yet to close gracefully.
  EXPECT_EQ(a.Of(1)[1].value, uint32_t(Z_PumperConnection::kClosedHere));
}

TEST_F(PumperTest, LoopbackRefusesPacketsThatAreNoMessages) {
  Endpoint a;
  ASSERT_TRUE(a.Start(TestParams()));
  uint32_t id = 0;
  ASSERT_TRUE(a.pumper.ConnectLoopback(id));
  Z_PumperConnection* c = a.pumper.ConnectionFor(id);
  ASSERT_NE(c, nullptr);
  // A close packet, type 7, handed directly to QueueSend, since the pumper's own send call takes
  // message text and not packets.
  uint8_t close[11] = {7};
  Z_SendSegment segment{11, close, nullptr};
  Z_SendList list;
  list.Append(segment);
  // The check ends the process, so the statement runs in a child process and the test itself goes
  // on.
  EXPECT_DEATH(c->QueueSend(NetClock::Now(), list, false), "Illegal loopback packet type");
}

TEST_F(PumperTest, IdsNameOneUseOfOneSlot) {
  Endpoint a;
  Z_PumperParams p = TestParams();
  ASSERT_TRUE(a.Start(p));
  uint32_t id = 0;
  ASSERT_TRUE(a.pumper.ConnectLoopback(id));
  // An id holds the slot in its low 16 bits and the slot's use in the high 16. The three bad ids
  // name the slot just past the last of eight, the highest slot number possible, and the right
  // slot in its next use.
  for (uint32_t bad : {(id & 0xFFFF0000u) | 8u, (id & 0xFFFF0000u) | 0xFFFFu, id + 0x10000u}) {
    EXPECT_FALSE(a.pumper.SendBuffer(1, "x", bad, true));
    EXPECT_EQ(a.pumper.Receive(bad), nullptr);
    EXPECT_FALSE(a.pumper.IsConnectionOpen(bad));
    EXPECT_EQ(a.pumper.GetLatency(bad), -1);
    EXPECT_EQ(a.pumper.GetQueueLength(bad), -1);
    EXPECT_FALSE(a.pumper.Disconnect(5, bad, false));
    EXPECT_EQ(a.pumper.ConnectionFor(bad), nullptr);
  }
  EXPECT_TRUE(a.pumper.IsConnectionOpen(id));
  ASSERT_TRUE(a.pumper.Disconnect(5, id, false));
  // Every slot's next use gets an id never given before.
  std::vector<uint32_t> ids{id};
  // Twenty connections over eight slots force slots to be used again, so the ids can only stay
  // distinct through their upper half.
  for (int i = 0; i < 20; ++i) {
    uint32_t next = 0;
    ASSERT_TRUE(a.pumper.ConnectLoopback(next));
    for (uint32_t old : ids) EXPECT_NE(next, old);
    EXPECT_LT(next & 0xFFFF, 8u);
    ids.push_back(next);
    ASSERT_TRUE(a.pumper.Disconnect(5, next, false));
  }
  EXPECT_FALSE(a.pumper.IsConnectionOpen(id));
}

TEST_F(PumperTest, CloseStartAndConnectionlessSends) {
  Endpoint loopOnly;
  Z_PumperParams p = TestParams();
  // Socket type 0 starts the pumper without a socket. Loopback still works, but whatever needs the
  // network is refused at once.
  p.socketType = 0;
  ASSERT_TRUE(loopOnly.Start(p));
  EXPECT_EQ(loopOnly.pumper.GetState(), Z_Pumper::kLoopbackOnly);
  EXPECT_FALSE(loopOnly.pumper.SendTo(1, "x", Loopback(9)));
  uint32_t id = 0;
  EXPECT_FALSE(loopOnly.pumper.Connect(id, Loopback(9)));

  // Closing a running pumper only asks for it: the callback comes with the next pump, and just
  // once. On a stopped pumper it is called before Close returns.
  loopOnly.pumper.Close(&Endpoint::Closed, &loopOnly, 7);
  EXPECT_EQ(loopOnly.closes, 0u);
  loopOnly.Pump();
  EXPECT_EQ(loopOnly.closes, 1u);
  EXPECT_EQ(loopOnly.pumper.GetState(), Z_Pumper::kStopped);
  loopOnly.Pump();
  EXPECT_EQ(loopOnly.closes, 1u);
  loopOnly.pumper.Close(&Endpoint::Closed, &loopOnly, 7);  // already stopped: at once
  EXPECT_EQ(loopOnly.closes, 2u);

  // Start refuses bad parameters and a pool too small for the messages.
  Z_Pumper q;
  Z_PacketBufferPool small;
  ASSERT_TRUE(small.Start(4, 264, 0));
  EXPECT_FALSE(q.Start(&small, TestParams()));
  EXPECT_FALSE(q.Start(nullptr, TestParams()));
  Z_PumperParams bad = TestParams();
  bad.maxMessage = 65527;
  EXPECT_FALSE(q.Start(&loopOnly.pool, bad));
  // Going back to the good parameters first leaves the socket type as the only thing wrong.
  bad = TestParams();
  bad.socketType = 5;
  EXPECT_FALSE(q.Start(&loopOnly.pool, bad));

  // Connectionless datagrams: length-checked, and a bounded number wait.
  Endpoint a, b;
  ASSERT_TRUE(a.Start(TestParams()));
  ASSERT_TRUE(b.Start(TestParams()));
  ASSERT_TRUE(a.pumper.SendTo(4, "data", b.Address()));
  EXPECT_FALSE(a.pumper.SendTo(257, std::string(257, 'x').data(), b.Address()));
  Exchange(a, b);
  ASSERT_EQ(b.Of(3).size(), 1u);
  Z_PacketBuffer* d = b.pumper.ReceiveDatagram();
  ASSERT_NE(d, nullptr);
  uint32_t n = 0;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.pool.GetData(d, n)), 4), "data");
  b.pool.Release(d);
  RawPeer raw;
  // Type 0 with a length of 5, low byte first, but only two bytes behind it, so it must not be
  // counted among the waiting ones.
  Bytes wrong{0, 5, 0, 'a', 'b'};
  raw.SendTo(wrong, b.Port());
  for (int i = 0; i < 100; ++i) raw.SendTo(Bytes{0, 1, 0, uint8_t(i)}, b.Port());
  for (int i = 0; i < 10; ++i) b.Pump();
  EXPECT_EQ(b.pumper.WaitingDatagrams(), Z_Pumper::kMaxWaitingDatagrams);
  while (Z_PacketBuffer* w = b.pumper.ReceiveDatagram()) b.pool.Release(w);
  // Each buffer is either free or posted for a receive, adding up to all 512. A datagram dropped
  // for its length or for the full queue without giving its buffer back would leave the sum short.
  EXPECT_EQ(b.pool.GetFreeCount() + int32_t(b.pumper.PostedReceives()), 512);
}

TEST_F(PumperTest, UnknownDatagramsGoToTheHook) {
  Endpoint b;
  ASSERT_TRUE(b.Start(TestParams()));
  struct Seen {
    std::vector<Bytes> datagrams;
    static void Hook(const uint8_t* data, uint32_t length, const Z_NetAddress&, void* self) {
      static_cast<Seen*>(self)->datagrams.emplace_back(data, data + length);
    }
  } seen;
  RawPeer raw;
  raw.SendTo(Bytes{3, 1, 2}, b.Port());
  b.Pump();
  // Without a hook the datagram is read and dropped. It is not kept for later, so the hook set
  // next sees only the two sent after it.
  EXPECT_TRUE(seen.datagrams.empty());
  b.pumper.SetUnknownDatagramHook(&Seen::Hook, &seen);
  raw.SendTo(Bytes{3, 1, 2}, b.Port());
  raw.SendTo(Bytes{200}, b.Port());
  b.Pump();
  b.Pump();
  ASSERT_EQ(seen.datagrams.size(), 2u);
  EXPECT_EQ(seen.datagrams[0], (Bytes{3, 1, 2}));
  EXPECT_EQ(b.pool.GetFreeCount() + int32_t(b.pumper.PostedReceives()), 512);
}

TEST_F(PumperTest, ARefusalCountsOnlyFromThePeerAsked) {
  Endpoint a;
  ASSERT_TRUE(a.Start(TestParams()));
  RawPeer asked, other;
  uint32_t id = 0;
  ASSERT_TRUE(a.pumper.Connect(id, Loopback(asked.port)));
  a.Pump();
  const uint32_t serial = a.pumper.ConnectionFor(id)->LocalSerial();
  // Type 1 with reason 1, then the id and serial of a's attempt. The two near misses differ in one
  // thing each: the right bytes from another port, and the right port with the serial one too
  // high.
  Bytes refusal{1, 1};
  Le32(refusal, id);
  Le32(refusal, serial);
  other.SendTo(refusal, a.Port());
  Bytes wrongSerial{1, 1};
  Le32(wrongSerial, id);
  Le32(wrongSerial, serial + 1);
  asked.SendTo(wrongSerial, a.Port());
  a.Pump();
  EXPECT_TRUE(a.Of(1).empty());
  asked.SendTo(refusal, a.Port());
  a.Pump();
  ASSERT_EQ(a.Of(1).size(), 1u);
  EXPECT_EQ(a.Of(1)[0].value, uint32_t(Z_PumperConnection::kRefusedNotAccepting));
}

TEST_F(PumperTest, APumpReadsABoundedNumberOfWaitingDatagrams) {
  Endpoint b;
  ASSERT_TRUE(b.Start(TestParams()));
  struct Count {
    uint32_t n = 0;
    static void Hook(const uint8_t*, uint32_t, const Z_NetAddress&, void* self) { ++static_cast<Count*>(self)->n; }
  } seen;
  b.pumper.SetUnknownDatagramHook(&Count::Hook, &seen);
  RawPeer raw;
  // As many as the system's receive buffer surely holds.
  for (int i = 0; i < 120; ++i) raw.SendTo(Bytes{200, uint8_t(i)}, b.Port());
  b.Pump();
  EXPECT_GT(seen.n, 0u);
  EXPECT_LT(seen.n, 120u);
  // One pump can use up the receives it posts and one further polled batch, so a flood of
  // datagrams cannot hold it for longer than that.
  EXPECT_LE(seen.n, Z_Pumper::kPostsPerPump + Z_DataGramSocket::kPollBatch);
  // The rest must come out in later pumps, none lost and none handed over twice, hence the exact
  // 120 at the end.
  for (int i = 0; i < 10 && seen.n < 120; ++i) b.Pump();
  EXPECT_EQ(seen.n, 120u);
}

TEST_F(PumperTest, APacketTheSocketRefusesDoesNotStayInFlight) {
  Endpoint a;
  ASSERT_TRUE(a.Start(TestParams()));
  // No IPv4 route to an IPX address: the socket refuses every datagram outright.
  Z_NetAddress ipx;
  ASSERT_TRUE(Z_NetAddress::FromString(ipx, 1, u"00-00-00-00,01-02-03-04-05-06", 9));
  uint32_t id = 0;
  ASSERT_TRUE(a.pumper.Connect(id, ipx));
  a.Pump();
  Z_PumperConnection* c = a.pumper.ConnectionFor(id);
  ASSERT_NE(c, nullptr);
  // The connection lives on, but a refused packet must leave the queue and give its record back.
  // Records held for packets that never left would run out after enough retries.
  EXPECT_EQ(c->QueueLength(), 0u);
  EXPECT_EQ(c->FreeRecords(), TestParams().messageRecords);
}

}  // namespace
