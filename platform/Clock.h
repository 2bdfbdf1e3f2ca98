#pragma once
#include <cstdint>

namespace platform {

// A broken-down calendar time, like the system time records the engine formats.
struct CivilTime {
  int year = 0;
  int month = 0;        // 1..12
  int dayOfWeek = 0;    // 0 = Sunday .. 6
  int day = 0;          // 1..31
  int hour = 0;         // 0..23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// The monotonic high-resolution counter and its ticks per second.
uint64_t PerformanceCounter();
int64_t PerformanceFrequency();

// Milliseconds of the monotonic clock as a 32-bit count that wraps (the
// system tick count the input and the interface time their repeats and
// double clicks by).
uint32_t TickCountMs();

// The current time of the system clock, in UTC.
CivilTime NowUtc();

// Converts a UTC time to the local time zone. False when the time cannot be converted
// (out-of-range fields); out is then left unchanged.
bool UtcToLocal(const CivilTime& utc, CivilTime& local);

// Async-signal-safe local time for the crash handler: the current UTC time shifted
// by the offset from UTC remembered at the last call of RememberLocalOffset.
void RememberLocalOffset();
CivilTime LocalNowSignalSafe();

}  // namespace platform
