/*
 * Keeps an integer mean from a stored sum, dropping fractions at each division, and returns it
 * with each sample.
 */
#include "foundation/Z_RunningAverageU32.h"

void Z_RunningAverageU32::Reset(uint32_t newWindow) {
  window = newWindow;
  count = 0;
  average = 0;
  sum = 0;
}

uint32_t Z_RunningAverageU32::AddSample(uint32_t x) {
  ++count;
  if (count == 0 || window == 0) {
    sum = average = x;
  } else if (count < window) {
    sum += x;
    average = sum / count;
  } else {
    // A sample below the average wraps, yet the sum comes out right: 10 + (2 - 5) is 7.
    sum += x - average;
    average = sum / window;
  }
  return average;
}
