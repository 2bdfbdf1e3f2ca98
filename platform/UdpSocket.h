#pragma once
#include <cstdint>

namespace platform {

// IPv4 datagram sockets over POSIX, in the engine's terms: addresses and ports
// in host byte order, failures as the engine's socket error numbers (below)
// rather than errno. Nothing outside this layer sees a socket header.

using SocketHandle = int32_t;
constexpr SocketHandle kNoSocket = -1;

// The engine's socket error numbers.
constexpr int32_t kSocketErrorUnknown = 10000;
constexpr int32_t kSocketInterrupted = 10004;
constexpr int32_t kSocketBadHandle = 10009;
constexpr int32_t kSocketInvalidArgument = 10022;
constexpr int32_t kSocketWouldBlock = 10035;
constexpr int32_t kSocketMessageSize = 10040;
constexpr int32_t kSocketAddressInUse = 10048;
constexpr int32_t kSocketConnectionReset = 10054;

// The largest payload of one IPv4 UDP datagram.
constexpr uint32_t kUdpMaxMessageSize = 65507;
// The address every interface answers to, and the limited broadcast address.
constexpr uint32_t kIPv4Any = 0;
constexpr uint32_t kIPv4Broadcast = 0xFFFFFFFFu;
// 127.0.0.1.
constexpr uint32_t kIPv4Loopback = 0x7F000001u;

// The engine's number for a system error number (kSocketErrorUnknown when it has none).
int32_t SocketErrorFromErrno(int error);

// A UDP socket bound to port on every local address (0: the system chooses),
// non-blocking, with broadcasts allowed and both system buffers set to
// bufferBytes (0 keeps the system's sizes). kNoSocket and error set on failure.
SocketHandle UdpOpen(uint16_t port, uint32_t bufferBytes, int32_t& error);
// A UDP socket bound to ip:port (kIPv4Any: every address), non-blocking,
// SO_REUSEADDR set first when asked (several programs may share the port).
SocketHandle UdpOpenAt(uint32_t ip, uint16_t port, bool reuseAddress, int32_t& error);

// Shuts the socket down both ways and closes it.
void UdpClose(SocketHandle socket);

// Sends one datagram; the bytes sent, or -1 with error set.
int32_t UdpSendTo(SocketHandle socket, const void* data, uint32_t length, uint32_t ip, uint16_t port,
                  int32_t& error);
// Reads one datagram of at most capacity bytes with its sender; the byte count,
// or -1 with error set. A datagram longer than capacity is consumed and
// reported as kSocketMessageSize instead of arriving cut short.
int32_t UdpReceiveFrom(SocketHandle socket, void* buffer, uint32_t capacity, uint32_t& ip, uint16_t& port,
                       int32_t& error);

// The port the socket is bound to; false with error set on failure.
bool UdpLocalPort(SocketHandle socket, uint16_t& port, int32_t& error);

// Waits at most timeoutMicroseconds for the socket to become readable (or
// writable, when asked); false with error set on failure.
bool UdpWait(SocketHandle socket, uint32_t timeoutMicroseconds, bool wantWrite, bool& readable, bool& writable,
             int32_t& error);

// Dotted-decimal text and its value, with the classic rules: every form the
// classic reader takes is accepted, and anything invalid reads as all ones
// (which is also the value of the broadcast address).
uint32_t ParseIPv4(const char* text);
// Writes "a.b.c.d" and a terminator into out (16 bytes).
void FormatIPv4(uint32_t ip, char out[16]);

// The index-th IPv4 address of this host (its name resolved); false past the
// end of the list or when the name cannot be resolved.
bool HostIPv4Address(uint32_t index, uint32_t& ip);

// Fills out with bytes from the system's random source; false when it cannot be read.
bool SystemRandomBytes(void* out, uint32_t count);

}  // namespace platform
