#pragma once
#include <cstdint>

#include "platform/UdpSocket.h"

namespace platform {

// IPv4 stream sockets over POSIX, beside the datagram sockets of UdpSocket.h
// and in the same terms: addresses and ports in host byte order, failures as
// the engine's socket error numbers.

// The longest a connect may take, whatever the caller asks.
constexpr uint32_t kTcpConnectLimitMs = 10000;
constexpr int32_t kSocketTimedOut = 10060;
constexpr int32_t kSocketConnectionRefused = 10061;

// A blocking TCP socket with keep-alive on; kNoSocket and error set on failure.
SocketHandle TcpOpen(int32_t& error);
// Connects to ip:port, waiting at most timeoutMs (0 or more than
// kTcpConnectLimitMs: kTcpConnectLimitMs). The socket keeps its blocking mode.
// False with error set (kSocketTimedOut at the deadline, kSocketConnectionRefused
// when nobody listens).
bool TcpConnect(SocketHandle socket, uint32_t ip, uint16_t port, uint32_t timeoutMs, int32_t& error);
// Starts connecting without waiting: the socket becomes non-blocking. True
// when the connect completed or is under way (see TcpConnectPoll); false with
// error set when it failed at once.
bool TcpConnectStart(SocketHandle socket, uint32_t ip, uint16_t port, int32_t& error);
// A zero-wait look at a connect from TcpConnectStart: 1 connected, 0 still
// under way, -1 failed (error set; kSocketConnectionRefused when nobody listens).
int32_t TcpConnectPoll(SocketHandle socket, int32_t& error);
// A socket listening on ip:port (0: the system chooses) with SO_REUSEADDR set;
// non-blocking, so that accepting never waits.
SocketHandle TcpListen(uint32_t ip, uint16_t port, int32_t backlog, int32_t& error);
// The next waiting connection (blocking, keep-alive on) with its peer;
// kNoSocket with error set (kSocketWouldBlock when none waits).
SocketHandle TcpAccept(SocketHandle listener, uint32_t& ip, uint16_t& port, int32_t& error);
// The bytes sent (never a signal for a closed peer), or -1 with error set.
int32_t TcpSend(SocketHandle socket, const void* data, uint32_t length, int32_t& error);
// The bytes read, 0 when the peer closed its side, or -1 with error set.
int32_t TcpReceive(SocketHandle socket, void* buffer, uint32_t capacity, int32_t& error);
// Ends sending (and receiving, when asked) without closing the socket.
bool TcpShutdown(SocketHandle socket, bool receiveToo);
void TcpClose(SocketHandle socket);

// Options and readiness of either kind of socket.
bool SocketSetBlocking(SocketHandle socket, bool blocking);
bool SocketSetReuseAddress(SocketHandle socket, bool on);
// SO_RCVBUF (receive) or SO_SNDBUF.
bool SocketSetBufferSize(SocketHandle socket, bool receive, int32_t bytes);
// The current size, or -1 on error.
int32_t SocketBufferSize(SocketHandle socket, bool receive);
// True when a read would not block now (a zero wait); false on error.
bool SocketCanReceive(SocketHandle socket);
// The local port; false with error set.
bool SocketLocalPort(SocketHandle socket, uint16_t& port, int32_t& error);

// Name lookups. LookupIPv4 writes at most capacity addresses of the name (a
// dotted address reads as itself) and answers how many; 0 when it has none.
uint32_t LookupIPv4(const char* name, uint32_t* out, uint32_t capacity);
// This machine's host name; false when it has none.
bool LocalHostName(char* out, uint32_t capacity);
// This machine's addresses for others: its name's addresses outside
// 127.0.0.0/8 (Debian maps the host name to 127.0.1.1), else the addresses of
// its interfaces that are up, loopback left out. At most capacity; the count.
uint32_t LocalHostAddresses(uint32_t* out, uint32_t capacity);
// Tests install the list LocalHostAddresses answers (count 0 with no list:
// the machine's own again).
void SetLocalHostAddressesForTest(const uint32_t* list, uint32_t count, bool installed);

}  // namespace platform
