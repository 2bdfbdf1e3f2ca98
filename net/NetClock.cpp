/*
 * Answers with the steady clock's milliseconds cut to 32 bits, or with a counter moved by hand, as
 * one atomic flag decides at each call.
 */
#include "net/NetClock.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<bool> gManual{false};
std::atomic<uint32_t> gManualNow{0};
}  // namespace

uint32_t NetClock::Now() {
  if (gManual.load(std::memory_order_acquire)) return gManualNow.load(std::memory_order_acquire);
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void NetClock::UseManual(uint32_t start) {
  // The start value goes in before the flag, so a thread that sees manual mode never reads an
  // older counter.
  gManualNow.store(start, std::memory_order_release);
  gManual.store(true, std::memory_order_release);
}

void NetClock::Advance(uint32_t milliseconds) { gManualNow.fetch_add(milliseconds, std::memory_order_acq_rel); }
void NetClock::Set(uint32_t now) { gManualNow.store(now, std::memory_order_release); }
void NetClock::UseSystem() { gManual.store(false, std::memory_order_release); }
bool NetClock::IsManual() { return gManual.load(std::memory_order_acquire); }
