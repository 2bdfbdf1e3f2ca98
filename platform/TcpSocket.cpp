/*
 * Carries IPv4 TCP over POSIX calls, with socket options and name lookups alongside. A client
 * takes a socket from TcpOpen and then either waits in TcpConnect or calls TcpConnectStart and
 * repeats TcpConnectPoll; a server takes a listener from TcpListen and hands it to TcpAccept.
 * Errors are translated from errno, so they are read before another system call can overwrite it.
 * The one piece of state kept between calls is the address list that tests can install.
 */
#include "platform/TcpSocket.h"
#include "platform/SocketAddress.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {

namespace {

bool IsLoopback(uint32_t ip) { return (ip >> 24) == 127; }

// The list tests install in place of the machine's addresses.
struct InstalledHostList {
  // Separate from count, so that an installed empty list answers no addresses instead of falling
  // back to the machine's own.
  bool installed = false;
  uint32_t count = 0;
  uint32_t list[16] = {};
};
InstalledHostList gInstalledHosts;

}  // namespace

SocketHandle TcpOpen(int32_t& error) {
  error = 0;
  // Close-on-exec is set as the socket is created, leaving no moment in which a child process
  // started by another thread could inherit it.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    error = LastSocketError();
    return kNoSocket;
  }
  const int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) {
    // Read before close, which may change errno.
    error = LastSocketError();
    ::close(fd);
    return kNoSocket;
  }
  return fd;
}

bool TcpConnect(SocketHandle socket, uint32_t ip, uint16_t port, uint32_t timeoutMs, int32_t& error) {
  error = 0;
  // The result lies in 1 to 10000, so the remaining time also fits the int that poll takes.
  if (timeoutMs == 0 || timeoutMs > kTcpConnectLimitMs) timeoutMs = kTcpConnectLimitMs;
  // The whole flag word is kept, so that the caller's mode can be put back at the end.
  const int flags = ::fcntl(socket, F_GETFL);
  if (flags < 0) {
    error = LastSocketError();
    return false;
  }
  // Connect without blocking and wait for the outcome ourselves, so that a
  // silent peer ends the attempt at our deadline rather than the system's.
  if (!(flags & O_NONBLOCK) && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) {
    error = LastSocketError();
    return false;
  }
  const sockaddr_in to = MakeSocketAddress(ip, port);
  bool connected = false;
  // EINPROGRESS and EINTR both leave the attempt running in the kernel, so those two go on to the
  // wait; another errno is final.
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
    connected = true;
  } else if (errno != EINPROGRESS && errno != EINTR) {
    error = LastSocketError();
  } else {
    using Clock = std::chrono::steady_clock;
    // A fixed point on a steady clock keeps interruptions from restarting the wait: with 3000 ms,
    // a signal after 1200 ms leaves 1800 ms.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      // The cast drops fractions, so less than one millisecond left counts as zero and ends the
      // attempt.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        error = kSocketTimedOut;
        break;
      }
      pollfd p{socket, POLLOUT, 0};
      const int n = ::poll(&p, 1, static_cast<int>(left));
      if (n < 0) {
        if (errno == EINTR) continue;
        error = LastSocketError();
        break;
      }
      // Goes back to the deadline check, which is the one place that reports the timeout.
      if (n == 0) continue;
      int result = 0;
      socklen_t length = sizeof result;
      // Writable only means that the attempt has ended; SO_ERROR tells how, with 0 for connected
      // and an errno value otherwise.
      if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &result, &length) != 0) {
        error = LastSocketError();
      } else if (result != 0) {
        error = SocketErrorFromErrno(result);
      } else {
        connected = true;
      }
      break;
    }
  }
  // Reached on success, failure and timeout alike. A failed socket stays open and is still the
  // caller's to close.
  if (!(flags & O_NONBLOCK)) ::fcntl(socket, F_SETFL, flags);
  return connected;
}

// True does not tell a finished connect from a pending one; TcpConnectPoll settles both cases.
bool TcpConnectStart(SocketHandle socket, uint32_t ip, uint16_t port, int32_t& error) {
  error = 0;
  if (!SocketSetBlocking(socket, false)) {
    error = LastSocketError();
    return false;
  }
  const sockaddr_in to = MakeSocketAddress(ip, port);
  for (;;) {
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EINPROGRESS) return true;
    error = LastSocketError();
    return false;
  }
}

// Uses the same test as TcpConnect: writable first, then SO_ERROR. Reading SO_ERROR also clears
// it, so a caller must take the first -1 as final and not poll that attempt again.
int32_t TcpConnectPoll(SocketHandle socket, int32_t& error) {
  error = 0;
  pollfd p{socket, POLLOUT, 0};
  int n;
  do {
    n = ::poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    error = LastSocketError();
    return -1;
  }
  if (n == 0) return 0;
  int result = 0;
  socklen_t length = sizeof result;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &result, &length) != 0) {
    error = LastSocketError();
    return -1;
  }
  if (result != 0) {
    error = SocketErrorFromErrno(result);
    return -1;
  }
  if (p.revents & POLLNVAL) {
    error = kSocketConnectionRefused;
    return -1;
  }
  return 1;
}

SocketHandle TcpListen(uint32_t ip, uint16_t port, int32_t backlog, int32_t& error) {
  error = 0;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    error = LastSocketError();
    return kNoSocket;
  }
  const int on = 1;
  const sockaddr_in local = MakeSocketAddress(ip, port);
  // SO_REUSEADDR must come before bind to affect it. The chain stops at the first failure, so
  // errno belongs to the call that failed. A backlog of zero or less becomes 1.
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::listen(fd, backlog > 0 ? backlog : 1) != 0) {
    error = LastSocketError();
    ::close(fd);
    return kNoSocket;
  }
  return fd;
}

// Writes ip and port only when a connection is returned; the caller then owns the new socket.
SocketHandle TcpAccept(SocketHandle listener, uint32_t& ip, uint16_t& port, int32_t& error) {
  error = 0;
  for (;;) {
    sockaddr_in from;
    socklen_t length = sizeof from;
    std::memset(&from, 0, sizeof from);
    // On Linux the new socket does not inherit O_NONBLOCK from the listener, so without
    // SOCK_NONBLOCK here it blocks.
    const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      error = LastSocketError();
      return kNoSocket;
    }
    // The result of setting keep-alive is ignored, since the connection works without it.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ip = ntohl(from.sin_addr.s_addr);
    port = ntohs(from.sin_port);
    return fd;
  }
}

// May send fewer bytes than asked, above all on a non-blocking socket; the caller must send the
// rest.
int32_t TcpSend(SocketHandle socket, const void* data, uint32_t length, int32_t& error) {
  error = 0;
  for (;;) {
    const ssize_t n = ::send(socket, data, length, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int32_t>(n);
    if (errno == EINTR) continue;
    error = LastSocketError();
    return -1;
  }
}

// Pass a capacity above zero: a read of no bytes also returns 0, which would look like the peer
// closing.
int32_t TcpReceive(SocketHandle socket, void* buffer, uint32_t capacity, int32_t& error) {
  error = 0;
  for (;;) {
    const ssize_t n = ::recv(socket, buffer, capacity, 0);
    if (n >= 0) return static_cast<int32_t>(n);
    if (errno == EINTR) continue;
    error = LastSocketError();
    return -1;
  }
}

bool TcpShutdown(SocketHandle socket, bool receiveToo) {
  return ::shutdown(socket, receiveToo ? SHUT_RDWR : SHUT_WR) == 0;
}

void TcpClose(SocketHandle socket) {
  if (socket >= 0) ::close(socket);
}

bool SocketSetBlocking(SocketHandle socket, bool blocking) {
  const int flags = ::fcntl(socket, F_GETFL);
  if (flags < 0) return false;
  // Changes one bit of the flags just read, so the other status flags survive.
  return ::fcntl(socket, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

bool SocketSetReuseAddress(SocketHandle socket, bool on) {
  const int value = on ? 1 : 0;
  return ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0;
}

bool SocketSetBufferSize(SocketHandle socket, bool receive, int32_t bytes) {
  return ::setsockopt(socket, SOL_SOCKET, receive ? SO_RCVBUF : SO_SNDBUF, &bytes, sizeof bytes) == 0;
}

// Linux doubles a requested size for its own bookkeeping, so this can answer more than was set:
// 65536 may read back as 131072.
int32_t SocketBufferSize(SocketHandle socket, bool receive) {
  int value = 0;
  socklen_t length = sizeof value;
  if (::getsockopt(socket, SOL_SOCKET, receive ? SO_RCVBUF : SO_SNDBUF, &value, &length) != 0) return -1;
  return value;
}

bool SocketCanReceive(SocketHandle socket) {
  pollfd p{socket, POLLIN, 0};
  int n;
  do {
    n = ::poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0 || (p.revents & POLLNVAL)) return false;
  // Errors and hang-ups count as readable because a read then returns at once instead of waiting.
  return (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
}

bool SocketLocalPort(SocketHandle socket, uint16_t& port, int32_t& error) {
  return UdpLocalPort(socket, port, error);
}

uint32_t LookupIPv4(const char* name, uint32_t* out, uint32_t capacity) {
  if (!name || !*name || !out || capacity == 0) return 0;
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &list) != 0) return 0;
  uint32_t count = 0;
  for (addrinfo* a = list; a && count < capacity; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
    // Drops duplicates by scanning what is already written, which keeps the resolver's order and
    // spends no capacity on repeats.
    bool seen = false;
    for (uint32_t i = 0; i < count; ++i) seen = seen || out[i] == ip;
    if (!seen) out[count++] = ip;
  }
  ::freeaddrinfo(list);
  return count;
}

bool LocalHostName(char* out, uint32_t capacity) {
  if (!out || capacity == 0) return false;
  if (::gethostname(out, capacity) != 0) return false;
  // A name cut to fit may come back without its terminator.
  out[capacity - 1] = 0;
  return out[0] != 0;
}

uint32_t LocalHostAddresses(uint32_t* out, uint32_t capacity) {
  if (!out || capacity == 0) return 0;
  if (gInstalledHosts.installed) {
    uint32_t n = gInstalledHosts.count < capacity ? gInstalledHosts.count : capacity;
    for (uint32_t i = 0; i < n; ++i) out[i] = gInstalledHosts.list[i];
    return n;
  }
  uint32_t count = 0;
  char name[256];
  // Looked up into a separate array, so that loopback entries do not use up the caller's capacity.
  uint32_t named[16];
  if (LocalHostName(name, sizeof name)) {
    const uint32_t n = LookupIPv4(name, named, 16);
    for (uint32_t i = 0; i < n && count < capacity; ++i)
      if (!IsLoopback(named[i])) out[count++] = named[i];
  }
  if (count > 0) return count;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return 0;
  for (ifaddrs* i = list; i && count < capacity; i = i->ifa_next) {
    // An interface can be listed without an address, so the null test must come first.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
    const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    if (!IsLoopback(ip)) out[count++] = ip;
  }
  ::freeifaddrs(list);
  return count;
}

void SetLocalHostAddressesForTest(const uint32_t* list, uint32_t count, bool installed) {
  // Starts from an empty record, so nothing of an earlier list remains. Entries past the sixteenth
  // are dropped.
  gInstalledHosts = InstalledHostList{};
  gInstalledHosts.installed = installed;
  for (uint32_t i = 0; installed && list && i < count && i < 16; ++i) gInstalledHosts.list[gInstalledHosts.count++] = list[i];
}

}  // namespace platform
