/*
 * Gives the net tests a recorder for socket completions, ready-made UDP settings and loopback
 * addresses, a bounded polling loop and a scoped manual clock. A test can hand the recorder's
 * completion to a socket, poll until its condition holds, then read the recorded entries in the
 * order they were reported.
 */
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "net/NetClock.h"
#include "net/Z_DataGramSocket.h"
#include "net/Z_NetAddress.h"
#include "net/Z_PacketBufferPool.h"
#include "platform/UdpSocket.h"

namespace nettest {

// Records every completion a socket reports.
struct Completions {
  struct Entry {
    bool success;
    Z_PacketBuffer* buffer;
  };
  std::vector<Entry> entries;

  // The first context pointer is the Completions that made the completion, so that object must not
  // move or die before the last callback.
  static void Record(bool success, Z_PacketBuffer* buffer, void* a, void*) {
    static_cast<Completions*>(a)->entries.push_back({success, buffer});
  }
  Z_DataGramCompletion Completion() {
    Z_DataGramCompletion c;
    c.function = &Record;
    c.contextA = this;
    return c;
  }
};

inline Z_DataGramSocketParams UdpParams(Z_PacketBufferPool& pool, int32_t type = 2, uint32_t maxDatagram = 1024) {
  Z_DataGramSocketParams p;
  p.type = type;
  p.port = 0;  // the system chooses
  p.maxDatagram = maxDatagram;
  p.sendQueueBlock = 192;
  p.receiveQueueBlock = 48;
  p.overlappedSlots = 64;
  p.pool = &pool;
  return p;
}

inline Z_NetAddress Loopback(uint32_t port, int32_t type = 2) {
  Z_NetAddress a;
  Z_NetAddress::SetIPv4(a, type, platform::kIPv4Loopback, uint16_t(port));
  return a;
}

// Polls until done() holds or two seconds of wall time pass.
inline bool PollUntil(const std::function<void()>& poll, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    poll();
  }
  return true;
}

// Installs the manual net clock for a test's lifetime.
struct ManualClock {
  explicit ManualClock(uint32_t start = 1000) { NetClock::UseManual(start); }
  // The clock is switched through static calls, so two of these must not overlap: the first to end
  // would put the system clock back under the other.
  ~ManualClock() { NetClock::UseSystem(); }
};

}  // namespace nettest
