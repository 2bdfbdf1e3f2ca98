/*
 * Drives the TCP calls over loopback, with both ends of each connection in one thread. The tests
 * listen on a port the system picks, connect to it, accept, exchange text and shut one direction
 * down; others provoke a refused and a timed-out connect and check the address lookups. The two
 * helpers poll with short waits, so a missing peer or missing data ends in a failed check and not
 * in a hang.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/TcpSocket.h"

namespace {

using namespace platform;

// Reads until count bytes arrived or about two seconds passed.
std::string ReceiveSome(SocketHandle s, size_t count) {
  std::string got;
  for (int i = 0; i < 200 && got.size() < count; ++i) {
    bool readable = false, writable = false;
    int32_t error = 0;
    // Waits in short slices: 200 rounds of 10000 microseconds make the two seconds.
    if (!UdpWait(s, 10000, false, readable, writable, error) || !readable) continue;
    char buffer[256];
    // TCP keeps no message borders, so one read may bring only part of the text; the loop collects
    // the rest.
    const int32_t n = TcpReceive(s, buffer, sizeof buffer, error);
    // The end of the stream or an error returns what came so far, so an empty result can mean a
    // closed peer as well as a timeout.
    if (n <= 0) break;
    got.append(buffer, size_t(n));
  }
  return got;
}

// Tries to accept first and waits only if nobody is there. An error other than kSocketWouldBlock
// fails the test, but the loop still runs on; kNoSocket comes back after about two seconds.
SocketHandle AcceptWithin(SocketHandle listener, uint32_t& ip, uint16_t& port) {
  int32_t error = 0;
  for (int i = 0; i < 200; ++i) {
    const SocketHandle c = TcpAccept(listener, ip, port, error);
    if (c != kNoSocket) return c;
    EXPECT_EQ(error, kSocketWouldBlock);
    bool readable = false, writable = false;
    UdpWait(listener, 10000, false, readable, writable, error);
  }
  return kNoSocket;
}

TEST(TcpSocketTest, ConnectSendReceiveBothWaysAndShutdown) {
  int32_t error = 0;
  // Port 0 lets the system choose a free one, which SocketLocalPort then reads back, so parallel
  // runs don't collide.
  const SocketHandle listener = TcpListen(kIPv4Loopback, 0, 4, error);
  ASSERT_NE(listener, kNoSocket);
  uint16_t port = 0;
  ASSERT_TRUE(SocketLocalPort(listener, port, error));
  EXPECT_FALSE(SocketCanReceive(listener));
  uint32_t ip = 0;
  uint16_t from = 0;
  EXPECT_EQ(TcpAccept(listener, ip, from, error), kNoSocket);  // nobody waits: no wait either
  EXPECT_EQ(error, kSocketWouldBlock);

  const SocketHandle client = TcpOpen(error);
  ASSERT_NE(client, kNoSocket);
  // This can succeed before anyone accepts, because the system completes the connection into the
  // listener's queue; that is why one thread is enough.
  ASSERT_TRUE(TcpConnect(client, kIPv4Loopback, port, 2000, error)) << error;
  const SocketHandle server = AcceptWithin(listener, ip, from);
  ASSERT_NE(server, kNoSocket);
  EXPECT_EQ(ip, kIPv4Loopback);
  uint16_t clientPort = 0;
  ASSERT_TRUE(SocketLocalPort(client, clientPort, error));
  EXPECT_EQ(from, clientPort);

  EXPECT_EQ(TcpSend(client, "hello", 5, error), 5);
  EXPECT_EQ(ReceiveSome(server, 5), "hello");
  EXPECT_EQ(TcpSend(server, "world!", 6, error), 6);
  EXPECT_EQ(ReceiveSome(client, 6), "world!");

  // Blocking switch: a non-blocking read with nothing there says so.
  EXPECT_FALSE(SocketCanReceive(client));
  ASSERT_TRUE(SocketSetBlocking(client, false));
  char c;
  // -1 means nothing has arrived yet, while 0 is kept for the end of the stream, as below.
  EXPECT_EQ(TcpReceive(client, &c, 1, error), -1);
  EXPECT_EQ(error, kSocketWouldBlock);
  ASSERT_TRUE(SocketSetBlocking(client, true));
  EXPECT_TRUE(SocketSetBufferSize(client, true, 65536));
  // The system may report more than was asked, as Linux does by doubling it, so only a lower bound
  // holds.
  EXPECT_GE(SocketBufferSize(client, true), 65536);
  EXPECT_TRUE(SocketSetReuseAddress(client, true));

  // The client's shutdown reads as the end on the other side, which may still send.
  ASSERT_TRUE(TcpShutdown(client, false));
  // The end may take a moment to arrive. If it isn't there at once, ReceiveSome waits for it and
  // returns empty.
  EXPECT_TRUE(SocketCanReceive(server) || ReceiveSome(server, 1).empty());
  EXPECT_EQ(TcpReceive(server, &c, 1, error), 0);
  EXPECT_EQ(TcpSend(server, "!", 1, error), 1);
  EXPECT_EQ(ReceiveSome(client, 1), "!");
  TcpClose(server);
  TcpClose(client);
  TcpClose(listener);
  EXPECT_EQ(SocketBufferSize(client, true), -1);
}

TEST(TcpSocketTest, RefusedAndSilentConnectsFail) {
  int32_t error = 0;
  // A port nobody listens on: refused at once.
  const SocketHandle probe = TcpListen(kIPv4Loopback, 0, 1, error);
  uint16_t port = 0;
  ASSERT_TRUE(SocketLocalPort(probe, port, error));
  TcpClose(probe);
  SocketHandle s = TcpOpen(error);
  EXPECT_FALSE(TcpConnect(s, kIPv4Loopback, port, 2000, error));
  EXPECT_EQ(error, kSocketConnectionRefused);
  TcpClose(s);

  // A listener whose queue is full answers nobody: the connect ends at its deadline.
  const SocketHandle silent = TcpListen(kIPv4Loopback, 0, 1, error);
  ASSERT_TRUE(SocketLocalPort(silent, port, error));
  // The results of these connects don't matter: some fill the short queue and the rest run into
  // their 50 ms limit. They stay open until the end so that the queue stays full.
  SocketHandle fillers[4];
  for (SocketHandle& f : fillers) {
    f = TcpOpen(error);
    SocketSetBlocking(f, false);
    TcpConnect(f, kIPv4Loopback, port, 50, error);
  }
  s = TcpOpen(error);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(TcpConnect(s, kIPv4Loopback, port, 300, error));
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(error, kSocketTimedOut);
  // Leaves 50 ms of tolerance below the 300 ms deadline and a wide margin above it for a slow
  // machine.
  EXPECT_GE(took, 250);
  EXPECT_LT(took, 3000);
  TcpClose(s);
  for (SocketHandle f : fillers) TcpClose(f);
  TcpClose(silent);
}

TEST(TcpSocketTest, LookupsAndTheLocalAddresses) {
  uint32_t ip[4];
  ASSERT_EQ(LookupIPv4("127.0.0.1", ip, 4), 1u);
  EXPECT_EQ(ip[0], kIPv4Loopback);
  EXPECT_EQ(LookupIPv4("", ip, 4), 0u);
  EXPECT_EQ(LookupIPv4(nullptr, ip, 4), 0u);
  char name[256];
  EXPECT_TRUE(LocalHostName(name, sizeof name));
  const uint32_t n = LocalHostAddresses(ip, 4);
  // The first octet is in the top byte, so this rules out loopback addresses. On a host without a
  // network n may be 0, and nothing is checked.
  for (uint32_t i = 0; i < n; ++i) EXPECT_NE(ip[i] >> 24, 127u);
  const uint32_t installed[1] = {0x0A000001u};
  SetLocalHostAddressesForTest(installed, 1, true);
  ASSERT_EQ(LocalHostAddresses(ip, 4), 1u);
  EXPECT_EQ(ip[0], 0x0A000001u);
  SetLocalHostAddressesForTest(nullptr, 0, true);
  EXPECT_EQ(LocalHostAddresses(ip, 4), 0u);
  // Only the flag differs from the call before: an installed empty list answers 0, while false
  // takes the list away again for later tests.
  SetLocalHostAddressesForTest(nullptr, 0, false);
}

}  // namespace
