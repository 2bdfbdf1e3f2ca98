/*
 * Drives NAT negotiation over real UDP sockets on loopback, with a clock that moves only by hand,
 * so limits of many seconds pass at once. Both sides of a cookie usually run in this one process.
 * A negotiation advances when NatThink runs, and datagrams that arrive at a game socket count only
 * after a test hands them over. Results travel through OnProgress and OnCompleted into an Outcome.
 * Negotiation records and settings are shared by the whole process, so the fixture clears them
 * around each test, and some tests clear the records again between phases.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "online/NatNegotiation.h"
#include "online/OnlineSettings.h"
#include "online/OnlineUtilities.h"
#include "platform/TcpSocket.h"
#include "tools/services/NatService.h"

namespace nat_negotiation_test {

using Bytes = std::vector<uint8_t>;
// The negotiation calls take and report addresses in network order, while the platform socket
// calls take kIPv4Loopback as it stands, so both forms appear below and must not be mixed.
const uint32_t kLoopback = OnlineUtilities::ToNetworkOrder(platform::kIPv4Loopback);

// The time the negotiations read once the fixture installs ManualTick. It stands still unless a
// test adds to it, so a limit is crossed exactly where the test says.
uint32_t gTick = 1000;
uint32_t ManualTick() { return gTick; }

// A UDP socket of 127.0.0.1: the game's socket in these tests, or a stranger.
struct TestSocket : NatGameSocket {
  platform::SocketHandle socket = platform::kNoSocket;
  uint16_t port = 0;
  TestSocket() {
    int32_t error = 0;
    // Port 0 lets the system pick a free port. The next call reads back which one it was, because
    // the tests compare it with registrations and peer addresses.
    socket = platform::UdpOpenAt(platform::kIPv4Loopback, 0, false, error);
    platform::SocketLocalPort(socket, port, error);
  }
  ~TestSocket() override { platform::UdpClose(socket); }
  // Counts as sent only if the number of bytes taken equals length; any other count is a failure.
  bool SendTo(const uint8_t* data, uint32_t length, uint32_t hostIp, uint16_t to) override {
    int32_t error = 0;
    return platform::UdpSendTo(socket, data, length, hostIp, to, error) == int32_t(length);
  }
  uint16_t LocalPort() const override { return port; }
  // Hands every waiting datagram to the negotiations, as the transport does.
  void HandOver() {
    // Readiness is asked before each read, so the loop does not wait on an empty socket. The bound
    // of 64 lets it end even if datagrams keep coming in.
    for (int i = 0; i < 64 && platform::SocketCanReceive(socket); ++i) {
      uint8_t buffer[600];
      uint32_t ip = 0;
      uint16_t from = 0;
      int32_t error = 0;
      const int32_t n = platform::UdpReceiveFrom(socket, buffer, sizeof buffer, ip, from, error);
      // The sender's address is turned from host to network order here. Passing this tells the
      // negotiation which game socket the datagram came in on.
      if (n >= 0) NatProcessPacket(buffer, size_t(n), OnlineUtilities::ToNetworkOrder(ip), from, this);
    }
  }
  Bytes Receive(int waitMs = 500) const {
    uint16_t from = 0;
    return ReceiveFrom(from, waitMs);
  }
  // Waits at most waitMs for one datagram. An empty result stands for a timeout, an error and a
  // datagram of no bytes alike, which is why the tests read empty as "nothing came".
  Bytes ReceiveFrom(uint16_t& from, int waitMs) const {
    bool readable = false, writable = false;
    int32_t error = 0;
    // The wait is given in microseconds: the default of 500 ms becomes 500000.
    if (!platform::UdpWait(socket, uint32_t(waitMs) * 1000u, false, readable, writable, error) || !readable) return {};
    uint8_t buffer[600];
    uint32_t ip = 0;
    const int32_t n = platform::UdpReceiveFrom(socket, buffer, sizeof buffer, ip, from, error);
    return n >= 0 ? Bytes(buffer, buffer + n) : Bytes();
  }
};

// What one negotiation reported. Its address is the user pointer of both callbacks, so it has to
// live as long as the negotiation can still call back. Completions are counted instead of flagged,
// so a second callback would show.
struct Outcome {
  std::vector<int32_t> progress;
  int32_t completions = 0;
  int32_t result = -1;
  int32_t ownSocket = -1;
  NatGameSocket* gameSocket = nullptr;
  bool hasPeer = false;
  NatPeerAddress peer;
  // Runs at the end of OnCompleted, when the other fields are already filled, so a test can act
  // from inside the callback.
  std::function<void()> onComplete;
};
void OnProgress(int32_t state, void* user) { static_cast<Outcome*>(user)->progress.push_back(state); }
void OnCompleted(int32_t result, int32_t ownSocket, NatGameSocket* game, const NatPeerAddress* peer, void* user) {
  Outcome& o = *static_cast<Outcome*>(user);
  ++o.completions;
  o.result = result;
  o.ownSocket = ownSocket;
  o.gameSocket = game;
  o.hasPeer = peer != nullptr;
  // The peer is null when no address was found. It is copied, so the tests need not rely on the
  // pointer after the callback has returned.
  if (peer) o.peer = *peer;
  if (o.onComplete) o.onComplete();
}

// Builds a datagram: six leading bytes by which the receiver knows a negotiation packet, a 2, the
// type at offset 7, the cookie high byte first at 8 to 11, and rest from offset 12. Packet(1,
// 0x5EED1234, {2, 0}) has 5E ED 12 34 at 8 to 11, 2 at 12, 0 at 13, and zeros up to 21 bytes. The
// resize also cuts off whatever exceeds size.
Bytes Packet(uint8_t type, uint32_t cookie, std::initializer_list<uint8_t> rest, size_t size = 21) {
  Bytes p = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2, 2, type, uint8_t(cookie >> 24), uint8_t(cookie >> 16),
             uint8_t(cookie >> 8), uint8_t(cookie)};
  p.insert(p.end(), rest.begin(), rest.end());
  p.resize(size, 0);
  return p;
}
// Feeds a packet in without using the network, as if it came from 127.0.0.1. The port alone
// decides whether it seems to be from a server or a stranger. The null says that no game socket
// received it.
void HandOver(const Bytes& p, uint16_t fromPort = 9) { NatProcessPacket(p.data(), p.size(), kLoopback, fromPort, nullptr); }

// Tests that run several negotiations add small numbers to this, so that each has its own cookie.
constexpr uint32_t kCookie = 0x5EED1234u;

class NatNegotiationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Records left by an earlier test would otherwise be counted and served by this one.
    NatShutdown();
    OnlineSettings::Reset();
    gTick = 1000;
    NatSetTickSource(&ManualTick);
    const uint32_t hosts[2] = {0x7F000001u, 0xC0A80114u};  // 127.0.0.1, 192.168.1.20
    platform::SetLocalHostAddressesForTest(hosts, 2, true);
    // Started on ports of the system's choice, which is why the settings can be filled only
    // afterwards.
    ASSERT_TRUE(servers_.Start(0, 0));
    OnlineSettings::Set(OnlineSettings::kNatServer1, {"127.0.0.1", servers_.Port1()});
    OnlineSettings::Set(OnlineSettings::kNatServer2, {"127.0.0.1", servers_.Port2()});
  }
  void TearDown() override {
    // Ends the negotiations while their clock and settings are still in place. The overrides are
    // withdrawn after that, as they would otherwise reach later tests of the same process.
    NatShutdown();
    NatSetTickSource(nullptr);
    platform::SetLocalHostAddressesForTest(nullptr, 0, false);
    OnlineSettings::Reset();
  }
  // Thinks (handing over the game sockets' datagrams) until pred holds, for
  // about three seconds at most; the clock stands still meanwhile.
  bool PumpUntil(const std::function<bool()>& pred, std::vector<TestSocket*> games = {}) {
    // 1500 passes with 2 ms of sleep make the three seconds. Datagrams are handed over before
    // NatThink so the same pass can use them, and pred is asked after it, so at least one think
    // runs even if pred held from the start.
    for (int i = 0; i < 1500; ++i) {
      for (TestSocket* g : games) g->HandOver();
      NatThink();
      if (pred()) return true;
      usleep(2000);
    }
    return false;
  }
  // Until both sides of cookie are connected, the clock moved by one ping
  // retry when the first pass does not get there.
  bool Connected(uint32_t cookie, std::vector<TestSocket*> games) {
    // The clock advances only between rounds, so a ping that went out before the other side could
    // take it is sent again. Both sides must be connected in the same pass.
    for (int round = 0; round < 3; ++round) {
      if (PumpUntil([&] { return NatStateOf(cookie, 0) == kNatConnected && NatStateOf(cookie, 1) == kNatConnected; }, games))
        return true;
      gTick += nat::kPingRetryMs;
    }
    return false;
  }
  // Looks only among registrations of kCookie; null means there is none for that side and port
  // type. The pointer leads into registrations_, which the next call refills, so use the result
  // before calling again.
  const services::NatService::Registration* Registered(uint8_t index, uint8_t portType) {
    registrations_ = servers_.Registrations();
    for (const auto& r : registrations_)
      if (r.cookie == kCookie && r.clientIndex == index && r.portType == portType) return &r;
    return nullptr;
  }
  services::NatService servers_;
  std::vector<services::NatService::Registration> registrations_;
};

// With sockets of their own, both sides are connected for 5000 ms before either callback comes.
// The callback then passes the socket on, and whoever receives it has to close it.
TEST_F(NatNegotiationTest, OwnSocketsMeetAndAreHandedOverAfter5000Ms) {
  Outcome a, b;
  ASSERT_EQ(NatNegotiate(kCookie, 0, &OnProgress, &OnCompleted, &a), kNatStarted);
  ASSERT_EQ(NatNegotiate(kCookie, 1, &OnProgress, &OnCompleted, &b), kNatStarted);
  // Both register, are paired, and ping each other until each heard the other.
  ASSERT_TRUE(Connected(kCookie, {}));
  // Acknowledgements and address tests travel apart from the pings, so the servers' counts may
  // still lag when both sides are already connected.
  ASSERT_TRUE(PumpUntil([&] { return servers_.ConnectAcks() == 2 && servers_.AddressTestAnswers() == 2; }));
  EXPECT_EQ(a.progress.back(), 2);  // (registered first, unless the connect overtook an acknowledgement)
  EXPECT_EQ(b.progress.back(), 2);
  EXPECT_EQ(a.completions + b.completions, 0);

  // The init of port type 2 carries the own socket's port and the private address.
  const auto* checked = Registered(0, 2);
  ASSERT_NE(checked, nullptr);
  EXPECT_NE(checked->localPort, 0);
  EXPECT_EQ(checked->localIp, OnlineUtilities::ToNetworkOrder(0xC0A80114u));
  // Port type 0 is sent from a game socket, and this side has none.
  EXPECT_EQ(Registered(0, 0), nullptr);

  gTick += 5000;
  ASSERT_TRUE(PumpUntil([&] { return a.completions == 1 && b.completions == 1; }));
  for (Outcome* o : {&a, &b}) {
    EXPECT_EQ(o->result, kNatSuccess);
    EXPECT_GE(o->ownSocket, 0);
    EXPECT_EQ(o->gameSocket, nullptr);
    EXPECT_TRUE(o->hasPeer);
    EXPECT_EQ(o->peer.ip, kLoopback);
  }
  // Each was handed the socket the other one pings from.
  uint16_t portA = 0, portB = 0;
  int32_t error = 0;
  // The negotiation opened these sockets itself, so their ports have to be asked for before they
  // can be compared with the peer addresses.
  platform::UdpLocalPort(a.ownSocket, portA, error);
  platform::UdpLocalPort(b.ownSocket, portB, error);
  EXPECT_EQ(a.peer.port, portB);
  EXPECT_EQ(b.peer.port, portA);
  platform::UdpClose(a.ownSocket);
  platform::UdpClose(b.ownSocket);
  // Lets the clock run far past the hand-over. The sum of 2 afterwards shows that neither side was
  // called a second time.
  gTick += 60000;
  PumpUntil([] { return NatNegotiationCount() == 0; });
  EXPECT_EQ(NatNegotiationCount(), 0u);
  EXPECT_EQ(a.completions + b.completions, 2);
}

// With a game socket there is nothing to hand over: success is reported as soon as the side is
// connected, with ownSocket at -1 and the caller's own socket passed back.
TEST_F(NatNegotiationTest, GameSocketsSucceedAtTheFirstPingThatHeardUs) {
  TestSocket gameA, gameB;
  Outcome a, b;
  ASSERT_EQ(NatNegotiateWithSocket(&gameA, kCookie, 0, &OnProgress, &OnCompleted, &a), kNatStarted);
  ASSERT_EQ(NatNegotiateWithSocket(&gameB, kCookie, 1, &OnProgress, &OnCompleted, &b), kNatStarted);
  // The game sockets have to be listed here, since the negotiation does not read them itself and
  // would otherwise not hear the pings sent to them.
  ASSERT_TRUE(Connected(kCookie, {&gameA, &gameB}));
  EXPECT_EQ(a.completions, 1);
  EXPECT_EQ(b.completions, 1);
  EXPECT_EQ(a.result, kNatSuccess);
  EXPECT_EQ(a.gameSocket, &gameA);
  EXPECT_EQ(a.ownSocket, -1);
  EXPECT_EQ(a.peer.port, gameB.port);
  EXPECT_EQ(b.gameSocket, &gameB);
  EXPECT_EQ(b.peer.port, gameA.port);
  const auto* checked = Registered(1, 2);
  ASSERT_NE(checked, nullptr);
  EXPECT_EQ(checked->localPort, gameB.port);
  ASSERT_NE(Registered(1, 0), nullptr);
  // localPort is what the client wrote into its packet, seenPort is where the server saw it come
  // from. On loopback no translator stands between, so both are the game socket's port.
  EXPECT_EQ(Registered(1, 0)->seenPort, gameB.port);
  // The records go 5000 ms later without a second word.
  gTick += 5000;
  ASSERT_TRUE(PumpUntil([] { return NatNegotiationCount() == 0; }, {&gameA, &gameB}));
  EXPECT_EQ(a.completions, 1);
  EXPECT_EQ(b.completions, 1);
}

// Three phases share this test, each starting from NatShutdown: an error from the server, a
// partner that does not come, and servers that do not answer.
TEST_F(NatNegotiationTest, ServerErrorsSilenceAndALonePartnerEachEndOnce) {
  // A connect's error byte: 1 and 2 are their own results, anything else 3.
  for (const auto& [error, result] : std::vector<std::pair<uint8_t, int32_t>>{{1, 1}, {2, 2}, {9, 3}}) {
    NatShutdown();
    servers_.SetConnectError(error);
    Outcome a, b;
    // Each error gets its own cookie (kCookie + 11, 12 and 19), so a datagram still under way from
    // the round before matches nothing in this one.
    ASSERT_EQ(NatNegotiate(kCookie + 10 + error, 0, &OnProgress, &OnCompleted, &a), kNatStarted);
    ASSERT_EQ(NatNegotiate(kCookie + 10 + error, 1, &OnProgress, &OnCompleted, &b), kNatStarted);
    ASSERT_TRUE(PumpUntil([&] { return a.completions && b.completions; })) << int(error);
    EXPECT_EQ(a.result, result);
    EXPECT_EQ(b.result, result);
    EXPECT_EQ(a.ownSocket, -1);
    EXPECT_FALSE(a.hasPeer);
  }
  servers_.SetConnectError(0);

  // No partner: registered, then 60000 ms (the clock wraps on the way).
  NatShutdown();
  // This is 256 ticks before the wrap. After 59999 more the clock reads 59743, less than at the
  // start, yet the unsigned difference is still 59999. One more tick makes it 60000 and ends the
  // wait.
  gTick = 0xFFFFFF00u;
  Outcome lone;
  ASSERT_EQ(NatNegotiate(kCookie + 1, 0, &OnProgress, &OnCompleted, &lone), kNatStarted);
  ASSERT_TRUE(PumpUntil([&] { return lone.progress.size() == 1; }));
  gTick += 59999;
  NatThink();
  EXPECT_EQ(lone.completions, 0);
  gTick += 1;
  NatThink();
  EXPECT_EQ(lone.completions, 1);
  EXPECT_EQ(lone.result, kNatNoPartner);

  // Silent servers: 30 retries of 500 ms, then result 2; a new negotiation
  // started from the callback inside NatThink starts cleanly.
  NatShutdown();
  servers_.SetSilent(true);
  gTick = 1000;
  Outcome silent, again;
  // Starts the other side of the same cookie while the record of the first is still held, from
  // inside the NatThink that is reporting it.
  silent.onComplete = [&] { EXPECT_EQ(NatNegotiate(kCookie + 2, 1, &OnProgress, &OnCompleted, &again), kNatStarted); };
  ASSERT_EQ(NatNegotiate(kCookie + 2, 0, &OnProgress, &OnCompleted, &silent), kNatStarted);
  int thinks = 0;
  while (silent.completions == 0 && thinks < 100) {
    gTick += 500;
    NatThink();
    ++thinks;
  }
  // The loop itself would run to 100, so 32 is the think that brought the result, with the clock
  // at 1000 + 32 * 500 = 17000.
  EXPECT_EQ(thinks, 32);
  EXPECT_EQ(silent.result, kNatTimedOut);
  // The finished record is still counted next to the new one. It goes in the following NatThink,
  // which leaves one.
  EXPECT_EQ(NatNegotiationCount(), 2u);
  NatThink();
  EXPECT_EQ(NatNegotiationCount(), 1u);
  EXPECT_EQ(silent.completions, 1);
  EXPECT_EQ(again.completions, 0);
}

// The fixture's servers keep running but are not used: the settings now name two of the test's own
// sockets, so the test decides each answer and its timing.
TEST_F(NatNegotiationTest, RegistrationAcknowledgementsAndPingsFromElsewhere) {
  // The test plays both servers.
  NatShutdown();
  TestSocket server1, server2, stranger, game;
  OnlineSettings::Set(OnlineSettings::kNatServer1, {"127.0.0.1", server1.port});
  OnlineSettings::Set(OnlineSettings::kNatServer2, {"127.0.0.1", server2.port});
  Outcome withGame, own;
  ASSERT_EQ(NatNegotiateWithSocket(&game, kCookie, 0, &OnProgress, &OnCompleted, &withGame), kNatStarted);
  ASSERT_EQ(NatNegotiate(kCookie + 1, 1, &OnProgress, &OnCompleted, &own), kNatStarted);
  // The inits: port types 0 (from the game socket) and 1 to the first server, 2 to the second.
  uint16_t ownPort = 0, from = 0;
  std::vector<uint8_t> types1, types2;
  // Reads until 100 ms pass in silence. The inits are already on their way without a NatThink, as
  // starting a negotiation sends them.
  for (Bytes p; !(p = server1.ReceiveFrom(from, 100)).empty();) {
    ASSERT_EQ(p.size(), 21u);
    types1.push_back(p[12]);
    // Byte 11 is the cookie's low byte and byte 12 the port type. The sender of this packet is the
    // negotiation's own socket, and ownPort is later the only way to reach it.
    if (p[11] == uint8_t(kCookie + 1) && p[12] == 1) ownPort = from;
    if (p[12] == 0) {
      EXPECT_EQ(from, game.port);
    }
  }
  for (Bytes p; !(p = server2.ReceiveFrom(from, 100)).empty();) types2.push_back(p[12]);
  // Two negotiations send here, so the order of arrival is not relied on. Port type 1 comes from
  // both, port type 0 only from the one with a game socket.
  std::sort(types1.begin(), types1.end());
  EXPECT_EQ(types1, (std::vector<uint8_t>{0, 1, 1}));
  EXPECT_EQ(types2, (std::vector<uint8_t>{2, 2}));
  ASSERT_NE(ownPort, 0);

  // Acknowledgements from anybody but the servers count for nothing.
  for (uint8_t portType : {0, 1, 2}) HandOver(Packet(1, kCookie + 1, {portType, 1}), stranger.port);
  NatThink();
  EXPECT_TRUE(own.progress.empty());
  // Without a game socket, port types 1 and 2 suffice; with one all three
  // are needed. A repeated acknowledgement changes nothing.
  for (uint8_t portType : {1, 2, 2}) {
    // Each acknowledgement comes from the server that the init of its port type went to.
    HandOver(Packet(1, kCookie, {portType, 0}), portType == 2 ? server2.port : server1.port);
    HandOver(Packet(1, kCookie + 1, {portType, 1}), portType == 2 ? server2.port : server1.port);
  }
  HandOver(Packet(1, kCookie, {3, 0}), server1.port);  // no such port type
  NatThink();
  EXPECT_TRUE(withGame.progress.empty());
  EXPECT_EQ(own.progress, std::vector<int32_t>{1});
  HandOver(Packet(1, kCookie, {0, 0}), server1.port);
  NatThink();
  EXPECT_EQ(withGame.progress, std::vector<int32_t>{1});
  EXPECT_EQ(own.progress, std::vector<int32_t>{1});

  // A connect from a stranger is not taken; the server's is, and acknowledged.
  HandOver(Packet(5, kCookie + 1, {127, 0, 0, 1, 0, 9, 0, 0}, 20), stranger.port);
  NatThink();
  EXPECT_EQ(own.progress, std::vector<int32_t>{1});
  EXPECT_TRUE(stranger.Receive(50).empty());
  HandOver(Packet(5, kCookie + 1, {127, 0, 0, 1, 0, 9, 0, 0}, 20), server1.port);
  NatThink();
  EXPECT_EQ(own.progress, (std::vector<int32_t>{1, 2}));
  const Bytes ack = server1.Receive();
  ASSERT_EQ(ack.size(), 21u);
  EXPECT_EQ(ack[7], 6);
  // Offset 13 is the client index, which is 1 for this negotiation.
  EXPECT_EQ(ack[13], 1);
  // A second connect, now in state 2, is only acknowledged (its error byte is ignored).
  HandOver(Packet(5, kCookie + 1, {127, 0, 0, 1, 0, 9, 0, 0}, 20), server1.port);
  HandOver(Packet(5, kCookie + 1, {127, 0, 0, 1, 0, 9, 0, 2}, 20), server1.port);
  NatThink();
  EXPECT_EQ(server1.Receive().size(), 21u);
  // Both connects were handled in one NatThink and drew a single acknowledgement.
  EXPECT_TRUE(server1.Receive(50).empty());
  EXPECT_EQ(own.completions, 0);

  // The announced peer (port 9) never speaks; a ping from elsewhere is taken
  // and answered where it came from.
  const Bytes ping = Packet(7, kCookie + 1, {127, 0, 0, 1, 0, 9, 0, 0}, 20);
  stranger.SendTo(ping.data(), uint32_t(ping.size()), platform::kIPv4Loopback, ownPort);
  Bytes reply;
  // The predicate itself reads the stranger's socket, waiting 1 ms at a time, and stops at the
  // first reply, which stays in the variable for the checks below.
  ASSERT_TRUE(PumpUntil([&] { return !(reply = stranger.Receive(1)).empty(); }));
  ASSERT_EQ(reply.size(), 20u);
  EXPECT_EQ(reply[7], 7);
  EXPECT_EQ(reply[18], 1);  // got the stranger's data
  EXPECT_EQ(reply[19], 0);  // still connecting
  // The same ping with offset 18 set to 1, saying that the stranger has heard this side. Only with
  // that is the negotiation connected.
  const Bytes heard = Packet(7, kCookie + 1, {127, 0, 0, 1, 0, 9, 1, 0}, 20);
  stranger.SendTo(heard.data(), uint32_t(heard.size()), platform::kIPv4Loopback, ownPort);
  ASSERT_TRUE(PumpUntil([&] { return NatStateOf(kCookie + 1, 1) == kNatConnected; }));
  EXPECT_EQ(own.completions, 0);
  gTick += 5000;
  NatThink();
  ASSERT_EQ(own.completions, 1);
  EXPECT_EQ(own.result, kNatSuccess);
  EXPECT_EQ(own.peer.port, stranger.port);
  platform::UdpClose(own.ownSocket);
}

TEST_F(NatNegotiationTest, StartResultsAndBoundsOnWhatIsHandedOver) {
  Outcome o;
  // Takes up every record. The start after it is refused through the return value alone, without a
  // callback.
  for (uint32_t i = 0; i < nat::kMaxNegotiations; ++i)
    ASSERT_EQ(NatNegotiate(kCookie + i, 0, nullptr, &OnCompleted, &o), kNatStarted);
  EXPECT_EQ(NatNegotiate(kCookie, 0, nullptr, &OnCompleted, &o), kNatNoRecord);
  NatShutdown();
  OnlineSettings::Reset();
  EXPECT_EQ(NatNegotiate(kCookie, 0, nullptr, &OnCompleted, &o), kNatNoServers);
  EXPECT_EQ(NatNegotiationCount(), 0u);

  // Handed-over datagrams: only negotiation packets, of their size, 32 at most.
  const Bytes ack = Packet(1, kCookie, {1, 0});
  const Bytes shortAck(ack.begin(), ack.end() - 1);
  Bytes badMagic = ack;
  badMagic[0] = 0;
  EXPECT_FALSE(NatProcessPacket(shortAck.data(), shortAck.size(), kLoopback, 9, nullptr));
  EXPECT_FALSE(NatProcessPacket(badMagic.data(), badMagic.size(), kLoopback, 9, nullptr));
  // A ping is 20 bytes long, an acknowledgement 21. This one takes the first place in the queue,
  // so the loop after it starts at 1 and fills the remaining 31.
  EXPECT_TRUE(NatProcessPacket(Packet(7, 1, {}, 20).data(), 20, kLoopback, 9, nullptr));
  for (uint32_t i = 1; i < nat::kMaxHandedOver; ++i) EXPECT_TRUE(NatProcessPacket(ack.data(), ack.size(), kLoopback, 9, nullptr));
  EXPECT_FALSE(NatProcessPacket(ack.data(), ack.size(), kLoopback, 9, nullptr));
  NatThink();
  // NatThink has emptied the queue, so there is room again.
  EXPECT_TRUE(NatProcessPacket(ack.data(), ack.size(), kLoopback, 9, nullptr));
  EXPECT_EQ(o.completions, 0);
}

}  // namespace nat_negotiation_test
