/*
 * Turns performance counter readings into whole milliseconds; GetTime adds the step since the
 * previous reading to a total that Init sets to 0.
 */
#include "foundation/Z_Timer.h"

#include "foundation/TimeUtil.h"
#include "platform/Clock.h"

Z_Timer::Z_Timer() { Init(); }

Z_Timer::~Z_Timer() {
  ticksPerMs_ = 0;
  lastMs_ = 0;
  totalMs_ = 0;
}

void Z_Timer::Init() {
  std::lock_guard<std::mutex> guard(lock_);
  // Integer division: a 10,000,000 Hz counter gives 10,000 ticks per millisecond.
  ticksPerMs_ = platform::PerformanceFrequency() / 1000;
  if (ticksPerMs_ <= 0) ticksPerMs_ = 1;  // a counter slower than 1 kHz still counts
  lastMs_ = static_cast<uint64_t>(NowMs());
  totalMs_ = 0;
}

int64_t Z_Timer::NowMs() const {
  return static_cast<int64_t>(platform::PerformanceCounter()) / ticksPerMs_;
}

uint64_t Z_Timer::GetTime() {
  std::lock_guard<std::mutex> guard(lock_);
  uint64_t now = static_cast<uint64_t>(NowMs());
  totalMs_ += Difference64(lastMs_, now);
  lastMs_ = now;
  return totalMs_;
}

// The earlier time must come from GetTime, not NowMs, whose count does not start at Init.
uint64_t Z_Timer::ElapsedSince(uint64_t earlier) { return Difference64(earlier, GetTime()); }

uint64_t Z_Timer::Difference(uint32_t from, uint32_t to) { return Difference64(from, to); }
