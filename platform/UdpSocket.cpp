/*
 * Provides non-blocking IPv4 datagram sockets, address text conversion, a host address lookup and
 * random bytes from the system. A socket comes from UdpOpen or UdpOpenAt, can be waited on with
 * UdpWait, moves datagrams through UdpSendTo and UdpReceiveFrom, and ends in UdpClose. The errno
 * translation also serves the stream sockets by way of LastSocketError. Nothing is remembered
 * between calls.
 */
#include "platform/UdpSocket.h"
#include "platform/SocketAddress.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace platform {

// The results are Winsock's error numbers, so ECONNREFUSED gives 10061. The timeout and refusal
// constants in TcpSocket.h must stay equal to the entries here, because TCP callers can receive
// either.
int32_t SocketErrorFromErrno(int error) {
  switch (error) {
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    // EAGAIN has the same value on Linux, where a second case label would not compile; hence the
    // condition around the next one.
    case EWOULDBLOCK: return 10035;
#if EAGAIN != EWOULDBLOCK
    case EAGAIN: return 10035;
#endif
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    default: return kSocketErrorUnknown;
  }
}

SocketHandle UdpOpen(uint16_t port, uint32_t bufferBytes, int32_t& error) {
  error = 0;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) {
    error = LastSocketError();
    return kNoSocket;
  }
  const sockaddr_in local = MakeSocketAddress(kIPv4Any, port);
  const int on = 1;
  const int size = static_cast<int>(bufferBytes);
  // Each step runs only if the one before succeeded, so errno still describes the first failure
  // when it is read below.
  bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
            ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
  // Zero leaves the system's default buffer sizes in place.
  if (ok && bufferBytes > 0) {
    ok = ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0;
  }
  if (!ok) {
    error = LastSocketError();
    ::close(fd);
    return kNoSocket;
  }
  return fd;
}

// Unlike UdpOpen, binds to one given address and leaves SO_BROADCAST off, so sending to a
// broadcast address from this socket is refused.
SocketHandle UdpOpenAt(uint32_t ip, uint16_t port, bool reuseAddress, int32_t& error) {
  error = 0;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) {
    error = LastSocketError();
    return kNoSocket;
  }
  const int on = 1;
  const sockaddr_in local = MakeSocketAddress(ip, port);
  // Address reuse has to be set before bind to have an effect on it.
  if ((reuseAddress && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    error = LastSocketError();
    ::close(fd);
    return kNoSocket;
  }
  return fd;
}

void UdpClose(SocketHandle socket) {
  if (socket < 0) return;
  ::shutdown(socket, SHUT_RDWR);
  ::close(socket);
}

int32_t UdpSendTo(SocketHandle socket, const void* data, uint32_t length, uint32_t ip, uint16_t port,
                  int32_t& error) {
  error = 0;
  const sockaddr_in to = MakeSocketAddress(ip, port);
  for (;;) {
    // A datagram is queued whole or not at all, so there is no remainder to send. A full send
    // buffer comes back as -1 with 10035.
    const ssize_t n = ::sendto(socket, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (n >= 0) return static_cast<int32_t>(n);
    if (errno == EINTR) continue;
    error = LastSocketError();
    return -1;
  }
}

int32_t UdpReceiveFrom(SocketHandle socket, void* buffer, uint32_t capacity, uint32_t& ip, uint16_t& port,
                       int32_t& error) {
  error = 0;
  for (;;) {
    sockaddr_in from;
    socklen_t fromLength = sizeof from;
    std::memset(&from, 0, sizeof from);
    // MSG_TRUNC answers the datagram's real length, so a cut datagram is seen
    // as too large instead of passing as a whole one.
    const ssize_t n = ::recvfrom(socket, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = LastSocketError();
      return -1;
    }
    // Filled before the size check, so the caller learns the sender of an oversized datagram too.
    ip = ntohl(from.sin_addr.s_addr);
    port = ntohs(from.sin_port);
    // A 1500-byte datagram read into 1024 bytes gives n = 1500 and fails here. It has already left
    // the queue, so its tail is lost and calling again reads the next one.
    if (static_cast<uint64_t>(n) > capacity) {
      error = kSocketMessageSize;
      return -1;
    }
    // Zero is a valid empty datagram here, not a closed peer as it is for TcpReceive.
    return static_cast<int32_t>(n);
  }
}

bool UdpLocalPort(SocketHandle socket, uint16_t& port, int32_t& error) {
  error = 0;
  sockaddr_in local;
  socklen_t length = sizeof local;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    error = LastSocketError();
    return false;
  }
  // After a bind to port 0 this is the port the system chose.
  port = ntohs(local.sin_port);
  return true;
}

bool UdpWait(SocketHandle socket, uint32_t timeoutMicroseconds, bool wantWrite, bool& readable, bool& writable,
             int32_t& error) {
  error = 0;
  readable = writable = false;
  pollfd p{socket, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0};
  // Splits the time into seconds and nanoseconds: 2500000 microseconds become 2 s and 500000000
  // ns. poll itself counts only whole milliseconds.
  const timespec timeout{static_cast<time_t>(timeoutMicroseconds / 1000000),
                         static_cast<long>(timeoutMicroseconds % 1000000) * 1000};
  const int n = ::ppoll(&p, 1, &timeout, nullptr);
  if (n < 0) {
    error = LastSocketError();
    // A signal counts as an early wake-up: the result is true with both flags false, although
    // error holds 10004.
    return errno == EINTR;
  }
  if (p.revents & POLLNVAL) {
    error = kSocketBadHandle;
    return false;
  }
  // A pending socket error counts as readable, so that the next receive collects it.
  readable = (p.revents & (POLLIN | POLLERR)) != 0;
  writable = (p.revents & POLLOUT) != 0;
  return true;
}

uint32_t ParseIPv4(const char* text) {
  if (!text) return kIPv4Broadcast;
  return ntohl(::inet_addr(text));
}

void FormatIPv4(uint32_t ip, char out[16]) {
  // Sixteen bytes hold the longest result, fifteen characters and the terminator. For example,
  // 0x7F000001 gives 127.0.0.1.
  std::snprintf(out, 16, "%u.%u.%u.%u", (ip >> 24) & 255u, (ip >> 16) & 255u, (ip >> 8) & 255u, ip & 255u);
}

// The index counts IPv4 entries in the resolver's order, loopback included; ip is left alone when
// there is no such entry.
bool HostIPv4Address(uint32_t index, uint32_t& ip) {
  char name[256];
  if (::gethostname(name, sizeof name) != 0) return false;
  name[sizeof name - 1] = 0;
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &list) != 0) return false;
  bool found = false;
  uint32_t i = 0;
  for (addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    if (i++ == index) {
      ip = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
      found = true;
      break;
    }
  }
  ::freeaddrinfo(list);
  return found;
}

bool SystemRandomBytes(void* out, uint32_t count) {
  uint8_t* p = static_cast<uint8_t*>(out);
  // getrandom may deliver fewer bytes than asked, so the loop moves on by what arrived. On failure
  // the start of the buffer may already be filled; a count of zero succeeds at once.
  while (count > 0) {
    const ssize_t n = ::getrandom(p, count, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    count -= static_cast<uint32_t>(n);
  }
  return true;
}

}  // namespace platform
