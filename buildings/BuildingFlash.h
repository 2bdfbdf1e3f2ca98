#pragma once
#include <cstdint>

// The count and period of a flashing building or ghost: moves to the period
// `now` falls in and gives the time into it. False once the flash is over
// (its last period ended, or a period of 0, which cannot be divided into a
// rise and a fall); the count is then 0.
inline bool AdvanceFlashPeriod(int32_t& count, uint32_t period, uint32_t& start, uint32_t now, uint32_t& elapsed) {
  if (count == 0) return false;
  if (period == 0) {
    count = 0;
    return false;
  }
  elapsed = now - start;
  if (period < elapsed) {
    start += period;
    if (count == 1) {
      count = 0;
      return false;
    }
    --count;
    elapsed -= period;
  }
  return true;
}
