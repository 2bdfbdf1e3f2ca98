/*
 * Updates a mean from its stored sum alone, without keeping past samples; with a window of 0 the
 * average is the latest sample.
 */
#include "foundation/Z_RunningAverage.h"

void Z_RunningAverage::Reset(uint32_t newWindow) {
  window = newWindow;
  count = 0;
  average = 0.0f;
  sum = 0.0f;
}

void Z_RunningAverage::AddSample(float x) {
  ++count;
  if (window == 0 || count == 0) {
    average = sum = x;
  } else if (count <= window) {
    sum += x;
    average = sum / static_cast<float>(count);
  } else {
    // Window 2 after samples 2 and 4: adding 8 gives sum 6 + 8 - 3 = 11, average 5.5.
    sum = sum + x - average;
    average = sum / static_cast<float>(window);
  }
}
