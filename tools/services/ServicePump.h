#pragma once
// What the stand-in TCP services' pumps share: sending what each connection
// has queued, and closing the connections that are done.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/TcpSocket.h"

namespace services {

// Sends each connection's queued bytes (one byte a pass when byteByByte, so
// a client reads them apart); true when anything went out.
template <class ConnectionPtr>
bool SendQueued(std::vector<ConnectionPtr>& connections, bool byteByByte) {
  bool moved = false;
  int32_t error = 0;
  for (auto& c : connections) {
    while (!c->out.empty()) {
      const size_t n = byteByByte ? 1 : c->out.size();
      const int32_t sent = platform::TcpSend(c->socket, c->out.data(), uint32_t(n), error);
      if (sent <= 0) break;
      c->out.erase(0, size_t(sent));
      moved = true;
      if (byteByByte) break;
    }
  }
  return moved;
}

// Shuts and drops the connections marked closing whose output has gone;
// how many were dropped.
template <class ConnectionPtr>
size_t DropClosed(std::vector<ConnectionPtr>& connections) {
  size_t dropped = 0;
  for (size_t i = 0; i < connections.size();) {
    auto& c = *connections[i];
    if (c.closing && c.out.empty()) {
      platform::TcpShutdown(c.socket, true);
      platform::TcpClose(c.socket);
      connections.erase(connections.begin() + std::ptrdiff_t(i));
      ++dropped;
    } else {
      ++i;
    }
  }
  return dropped;
}

}  // namespace services
