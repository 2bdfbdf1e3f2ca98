#pragma once
// Shared by the datagram and stream socket layers (not for callers outside platform/).
#include <netinet/in.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/UdpSocket.h"

namespace platform {

// An IPv4 address and port, both given in host order.
inline sockaddr_in MakeSocketAddress(uint32_t ip, uint16_t port) {
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(ip);
  return a;
}

// The last socket call's error as the socket layers number it.
inline int32_t LastSocketError() { return SocketErrorFromErrno(errno); }

}  // namespace platform
