#pragma once
#include <cstdint>

// The unsigned-integer running average. Unlike Z_RunningAverage, the sample that
// brings the count up to the window already takes the moving step, and the count
// keeps counting past the window.
struct Z_RunningAverageU32 {
  uint32_t window = 0;
  uint32_t count = 0;
  uint32_t average = 0;
  uint32_t sum = 0;

  void Reset(uint32_t newWindow);
  uint32_t AddSample(uint32_t x);
};
