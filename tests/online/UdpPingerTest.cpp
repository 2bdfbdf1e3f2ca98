#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "online/OnlineUtilities.h"
#include "online/UdpPinger.h"
#include "platform/TcpSocket.h"

namespace {

using U = OnlineUtilities;
const uint32_t kLoopback = U::ToNetworkOrder(platform::kIPv4Loopback);

struct Result {
  uint32_t address;
  uint16_t port;
  int32_t ping;
  std::vector<uint8_t> data;
  int32_t length;
  void* user;
};
std::vector<Result> gResults;
std::vector<Result> gReplies;
int gShutdownsInCallback = 0;
bool gShutdownFromCallback = false;
bool gPingFromFill = false;

void OnResult(uint32_t address, uint16_t port, int32_t ping, const uint8_t* data, int32_t length, void* user) {
  gResults.push_back({address, port, ping, data ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>(),
                      length, user});
  if (gShutdownFromCallback) {
    ++gShutdownsInCallback;
    UdpPinger::Instance().Shutdown();
  }
}
void OnReply(uint32_t address, uint16_t port, int32_t ping, const uint8_t* data, int32_t length, void* user) {
  gReplies.push_back({address, port, ping, std::vector<uint8_t>(data, data + length), length, user});
  if (gShutdownFromCallback) {
    ++gShutdownsInCallback;
    UdpPinger::Instance().Shutdown();
  }
}
void OnFill(uint32_t, uint16_t port, uint8_t* data, int32_t length, void*) {
  for (int32_t i = 0; i < length; ++i) data[i] = uint8_t(0xA0 + i);
  data[0] = uint8_t(port);  // the port arrives in host order
  if (gPingFromFill) UdpPinger::Instance().Ping(kLoopback, port, &OnResult, nullptr, false, 0);
}

uint32_t gFakeTick = 0;
uint32_t FakeTick() { return gFakeTick; }
uint32_t RunningTick() { return gFakeTick += 50; }

std::vector<uint8_t> Packet(uint16_t type, uint16_t id, uint16_t replyId, uint8_t fill = 0, size_t size = 32) {
  std::vector<uint8_t> p(size, 0);
  p[0] = 145;
  p[1] = 1;
  p[2] = uint8_t(type >> 8), p[3] = uint8_t(type);
  p[4] = uint8_t(id >> 8), p[5] = uint8_t(id);
  p[6] = uint8_t(replyId >> 8), p[7] = uint8_t(replyId);
  for (size_t i = 8; i < size; ++i) p[i] = fill;
  return p;
}
uint16_t Field(const std::vector<uint8_t>& p, size_t at) { return uint16_t(p[at] << 8 | p[at + 1]); }

// A raw socket on 127.0.0.1 playing the other machine.
struct Peer {
  platform::SocketHandle socket = platform::kNoSocket;
  uint16_t port = 0;
  Peer() {
    int32_t error = 0;
    socket = platform::UdpOpenAt(platform::kIPv4Loopback, 0, false, error);
    platform::SocketLocalPort(socket, port, error);
  }
  ~Peer() { platform::UdpClose(socket); }
  void Send(const std::vector<uint8_t>& p, uint16_t to) const {
    int32_t error = 0;
    platform::UdpSendTo(socket, p.data(), uint32_t(p.size()), platform::kIPv4Loopback, to, error);
  }
  // The next datagram within about a second (empty when none came).
  std::vector<uint8_t> Receive(int waitMs = 1000) const {
    for (int i = 0; i < waitMs / 2; ++i) {
      uint8_t buffer[64];
      uint32_t ip = 0;
      uint16_t from = 0;
      int32_t error = 0;
      const int32_t n = platform::UdpReceiveFrom(socket, buffer, sizeof buffer, ip, from, error);
      if (n >= 0) return std::vector<uint8_t>(buffer, buffer + n);
      usleep(2000);
    }
    return {};
  }
};

class UdpPingerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gResults.clear();
    gReplies.clear();
    gShutdownFromCallback = gPingFromFill = false;
    gShutdownsInCallback = 0;
    UdpPinger::SetTickSource(nullptr);
  }
  void TearDown() override {
    gShutdownFromCallback = gPingFromFill = false;
    UdpPinger::Instance().Shutdown();
    UdpPinger::SetTickSource(nullptr);
  }
  // Starts the pinger on a free port of 127.0.0.1.
  bool Start(bool replyCallback, bool fill = true) {
    int32_t error = 0;
    uint16_t port = 0;
    const platform::SocketHandle probe = platform::UdpOpenAt(platform::kIPv4Loopback, 0, false, error);
    platform::SocketLocalPort(probe, port, error);
    platform::UdpClose(probe);
    port_ = port;
    return UdpPinger::Instance().Init("127.0.0.1", port, replyCallback ? &OnReply : nullptr, &port_,
                                      fill ? &OnFill : nullptr, nullptr);
  }
  // Runs Think until pred holds (at most about two seconds).
  template <class Pred>
  bool ThinkUntil(Pred pred) {
    // pred is asked once a round: it may take what it looks for.
    for (int i = 0; i < 1000; ++i) {
      UdpPinger::Instance().Think();
      if (pred()) return true;
      usleep(2000);
    }
    return false;
  }
  uint16_t port_ = 0;
};

TEST_F(UdpPingerTest, APingToASilentMachineTimesOutOnceAndWithoutATimeOutNever) {
  ASSERT_TRUE(Start(false));
  EXPECT_FALSE(UdpPinger::Instance().Init(nullptr, 0, nullptr, nullptr, nullptr, nullptr));  // already running
  Peer peer;
  int user = 0;
  UdpPinger::Instance().Ping(kLoopback, peer.port, &OnResult, &user, false, 60);
  UdpPinger::Instance().Ping(kLoopback, peer.port, &OnResult, &user, false, 0);
  const std::vector<uint8_t> ping = peer.Receive();
  ASSERT_EQ(ping.size(), 32u);
  EXPECT_EQ(ping, Packet(1, Field(ping, 4), 0));
  EXPECT_NE(Field(ping, 4), 0);
  ASSERT_TRUE(ThinkUntil([] { return !gResults.empty(); }));
  for (int i = 0; i < 20; ++i) UdpPinger::Instance().Think(), usleep(5000);
  ASSERT_EQ(gResults.size(), 1u);
  EXPECT_EQ(gResults[0].ping, -1);
  EXPECT_EQ(gResults[0].length, 0);
  EXPECT_TRUE(gResults[0].data.empty());
  EXPECT_EQ(gResults[0].address, kLoopback);
  EXPECT_EQ(gResults[0].port, peer.port);
  EXPECT_EQ(gResults[0].user, &user);
  EXPECT_EQ(UdpPinger::Instance().PendingCount(), 1u);  // the ping without a time-out waits on
}

// The answered side measures too: the reply carries an id of its own, the
// pinging side acknowledges it, and the reply callback runs at once.
TEST_F(UdpPingerTest, RepliesAndAcknowledgementsFromTheRightMachine) {
  ASSERT_TRUE(Start(false));
  Peer peer, forger;
  UdpPinger::Instance().Ping(kLoopback, peer.port, &OnResult, nullptr, false, 0);
  const std::vector<uint8_t> ping = peer.Receive();
  ASSERT_EQ(ping.size(), 32u);
  const uint16_t id = Field(ping, 4);
  // A reply with the right id from another port is no answer.
  forger.Send(Packet(2, id, 0x1234, 0x55), port_);
  for (int i = 0; i < 20; ++i) UdpPinger::Instance().Think(), usleep(2000);
  EXPECT_TRUE(gResults.empty());
  EXPECT_TRUE(forger.Receive(50).empty());
  peer.Send(Packet(2, id, 0x1234, 0x77), port_);
  ASSERT_TRUE(ThinkUntil([] { return !gResults.empty(); }));
  EXPECT_GE(gResults[0].ping, 0);
  EXPECT_EQ(gResults[0].length, 24);
  EXPECT_EQ(gResults[0].data, std::vector<uint8_t>(24, 0x77));
  EXPECT_EQ(gResults[0].port, peer.port);
  const std::vector<uint8_t> ack = peer.Receive();
  ASSERT_EQ(ack.size(), 32u);
  EXPECT_EQ(Field(ack, 2), 3);
  EXPECT_EQ(Field(ack, 4), 0);
  EXPECT_EQ(Field(ack, 6), 0x1234);
  EXPECT_EQ(ack[8], uint8_t(peer.port));  // the fill callback's data, port in host order
  EXPECT_EQ(ack[9], 0xA1);
  // A reply with replyId 0 gets no acknowledgement.
  UdpPinger::Instance().Ping(kLoopback, peer.port, &OnResult, nullptr, false, 0);
  const uint16_t id2 = Field(peer.Receive(), 4);
  peer.Send(Packet(2, id2, 0), port_);
  ASSERT_TRUE(ThinkUntil([] { return gResults.size() == 2; }));
  EXPECT_TRUE(peer.Receive(50).empty());
}

TEST_F(UdpPingerTest, TheAnsweredSideMeasuresThroughTheAcknowledgement) {
  ASSERT_TRUE(Start(true));
  Peer peer, forger;
  peer.Send(Packet(1, 7, 0), port_);
  UdpPinger::Instance().Think();
  const std::vector<uint8_t> reply = ThinkUntil([] { return UdpPinger::Instance().AnsweredCount() == 1; })
                                         ? peer.Receive()
                                         : std::vector<uint8_t>();
  ASSERT_EQ(reply.size(), 32u);
  EXPECT_EQ(Field(reply, 2), 2);
  EXPECT_EQ(Field(reply, 4), 7);
  const uint16_t replyId = Field(reply, 6);
  EXPECT_NE(replyId, 0);
  // Invalid packets and forged acknowledgements change nothing.
  std::vector<uint8_t> badMagic = Packet(3, 0, replyId);
  badMagic[0] = 1;
  peer.Send(badMagic, port_);
  peer.Send(Packet(3, 5, replyId), port_);   // acknowledgement with an id
  peer.Send(Packet(1, 9, 3), port_);         // ping with a replyId
  forger.Send(Packet(3, 0, replyId), port_);  // from another port
  for (int i = 0; i < 20; ++i) UdpPinger::Instance().Think(), usleep(2000);
  EXPECT_TRUE(gReplies.empty());
  EXPECT_EQ(UdpPinger::Instance().AnsweredCount(), 1u);
  peer.Send(Packet(3, 0, replyId, 0x42), port_);
  ASSERT_TRUE(ThinkUntil([] { return !gReplies.empty(); }));
  EXPECT_EQ(gReplies[0].port, peer.port);
  EXPECT_GE(gReplies[0].ping, 0);
  EXPECT_EQ(gReplies[0].data, std::vector<uint8_t>(24, 0x42));
  EXPECT_EQ(gReplies[0].user, &port_);
  EXPECT_EQ(UdpPinger::Instance().AnsweredCount(), 0u);
  UdpPinger::Instance().Shutdown();

  // Without a reply callback the reply carries replyId 0 and nothing waits.
  ASSERT_TRUE(Start(false));
  peer.Send(Packet(1, 8, 0), port_);
  std::vector<uint8_t> plain;
  ASSERT_TRUE(ThinkUntil([&] { return !(plain = peer.Receive(2)).empty(); }));
  EXPECT_EQ(Field(plain, 6), 0);
  EXPECT_EQ(UdpPinger::Instance().PendingCount(), 0u);
}

// At most 256 answered pings wait for acknowledgements: the oldest goes.
TEST_F(UdpPingerTest, The257thAnsweredPingPushesOutTheOldest) {
  ASSERT_TRUE(Start(true, false));
  Peer peer;
  std::vector<uint16_t> replyIds;
  for (uint16_t id = 1; id <= 257; ++id) {
    peer.Send(Packet(1, id, 0), port_);
    if (id % 32 == 0 || id == 257) {
      while (replyIds.size() < id) {
        UdpPinger::Instance().Think();
        const std::vector<uint8_t> r = peer.Receive(200);
        ASSERT_EQ(r.size(), 32u);
        replyIds.push_back(Field(r, 6));
      }
    }
  }
  EXPECT_EQ(UdpPinger::Instance().AnsweredCount(), 256u);
  peer.Send(Packet(3, 0, replyIds.front()), port_);
  peer.Send(Packet(3, 0, replyIds.back()), port_);
  ASSERT_TRUE(ThinkUntil([] { return !gReplies.empty(); }));
  for (int i = 0; i < 10; ++i) UdpPinger::Instance().Think(), usleep(2000);
  EXPECT_EQ(gReplies.size(), 1u);
  EXPECT_EQ(UdpPinger::Instance().AnsweredCount(), 255u);
}

// One Think reads at most 64 datagrams; a short one ends the step and the
// rest wait; a long one counts on its first 32 bytes.
TEST_F(UdpPingerTest, DatagramSizesAndTheReadBound) {
  ASSERT_TRUE(Start(false, false));
  Peer peer;
  peer.Send(Packet(1, 1, 0, 0, 31), port_);
  peer.Send(Packet(1, 2, 0, 0, 33), port_);
  usleep(20000);
  UdpPinger::Instance().Think();
  EXPECT_TRUE(peer.Receive(50).empty());
  UdpPinger::Instance().Think();
  const std::vector<uint8_t> reply = peer.Receive();
  ASSERT_EQ(reply.size(), 32u);
  EXPECT_EQ(Field(reply, 4), 2);

  for (uint16_t id = 1; id <= 70; ++id) peer.Send(Packet(1, id, 0), port_);
  usleep(20000);
  UdpPinger::Instance().Think();
  int replies = 0;
  while (!peer.Receive(20).empty()) ++replies;
  EXPECT_EQ(replies, 64);
  UdpPinger::Instance().Think();
  while (!peer.Receive(20).empty()) ++replies;
  EXPECT_EQ(replies, 70);
}

TEST_F(UdpPingerTest, AfterId65535ComesId1) {
  ASSERT_TRUE(Start(false));
  Peer peer;
  for (int i = 0; i < 65534; ++i) UdpPinger::Instance().Ping(kLoopback, peer.port, nullptr, nullptr, false, 0);
  while (!peer.Receive(20).empty()) {
  }
  UdpPinger::Instance().Ping(kLoopback, peer.port, nullptr, nullptr, false, 0);
  EXPECT_EQ(Field(peer.Receive(), 4), 65535);
  UdpPinger::Instance().Ping(kLoopback, peer.port, nullptr, nullptr, false, 0);
  EXPECT_EQ(Field(peer.Receive(), 4), 1);
}

// A callback that shuts the pinger down ends the step at once: the other
// due results are dropped, not delivered from freed tables.
TEST_F(UdpPingerTest, ShutdownInsideACallbackEndsTheStep) {
  UdpPinger::SetTickSource(&FakeTick);
  gFakeTick = 1000;
  ASSERT_TRUE(Start(true));
  Peer peer;
  for (int i = 0; i < 3; ++i) UdpPinger::Instance().Ping(kLoopback, peer.port, &OnResult, nullptr, false, 10);
  gFakeTick += 20;
  gShutdownFromCallback = true;
  UdpPinger::Instance().Think();
  EXPECT_EQ(gShutdownsInCallback, 1);
  EXPECT_EQ(gResults.size(), 1u);
  EXPECT_FALSE(UdpPinger::Instance().IsInitialised());

  // The same from the acknowledgement's callback, with datagrams still waiting.
  gShutdownFromCallback = false;
  while (!peer.Receive(20).empty()) {
  }
  ASSERT_TRUE(Start(true));
  peer.Send(Packet(1, 3, 0), port_);
  std::vector<uint8_t> reply;
  ASSERT_TRUE(ThinkUntil([&] { return !(reply = peer.Receive(2)).empty(); }));
  gShutdownFromCallback = true;
  peer.Send(Packet(3, 0, Field(reply, 6)), port_);
  peer.Send(Packet(1, 4, 0), port_);
  usleep(20000);
  UdpPinger::Instance().Think();
  EXPECT_EQ(gReplies.size(), 1u);
  EXPECT_FALSE(UdpPinger::Instance().IsInitialised());
  EXPECT_TRUE(peer.Receive(50).empty());  // the ping behind it was not read
}

// Deadlines survive the tick count's wrap, and one computed as 0 still times out.
TEST_F(UdpPingerTest, DeadlinesAcrossTheTickWrap) {
  UdpPinger::SetTickSource(&FakeTick);
  gFakeTick = 0xFFFFFF00u;
  ASSERT_TRUE(Start(false));
  Peer peer;
  UdpPinger::Instance().Ping(kLoopback, peer.port, &OnResult, nullptr, false, 0x200);  // due at 0x100
  UdpPinger::Instance().Ping(kLoopback, peer.port, &OnResult, nullptr, false, 0x100);  // due at 0 (kept as 1)
  gFakeTick = 0xFFFFFFF0u;
  UdpPinger::Instance().Think();
  EXPECT_TRUE(gResults.empty());
  gFakeTick = 1;
  UdpPinger::Instance().Think();
  EXPECT_EQ(gResults.size(), 1u);
  gFakeTick = 0x100;
  UdpPinger::Instance().Think();
  EXPECT_EQ(gResults.size(), 2u);
}

// A blocking ping without a time-out to a silent machine returns after 10 s of
// ticks with a time-out result; from inside the fill callback nothing is sent.
TEST_F(UdpPingerTest, BlockingPingsEndAndTheFillCallbackCannotPing) {
  UdpPinger::SetTickSource(&RunningTick);
  ASSERT_TRUE(Start(false));
  Peer peer;
  const uint32_t from = gFakeTick;
  UdpPinger::Instance().Ping(kLoopback, peer.port, &OnResult, nullptr, true, 0);
  ASSERT_EQ(gResults.size(), 1u);
  EXPECT_EQ(gResults[0].ping, -1);
  EXPECT_GE(gFakeTick - from, UdpPinger::kBlockingLimitMs);
  EXPECT_LT(gFakeTick - from, UdpPinger::kBlockingLimitMs + 1000);
  EXPECT_EQ(UdpPinger::Instance().PendingCount(), 0u);
  UdpPinger::SetTickSource(nullptr);

  gPingFromFill = true;
  peer.Receive(20);
  peer.Send(Packet(1, 5, 0), port_);
  std::vector<uint8_t> reply;
  ASSERT_TRUE(ThinkUntil([&] { return !(reply = peer.Receive(2)).empty(); }));
  EXPECT_EQ(Field(reply, 2), 2);
  EXPECT_TRUE(peer.Receive(50).empty());  // no ping from inside the fill callback
  EXPECT_EQ(UdpPinger::Instance().PendingCount(), 0u);
}

}  // namespace
