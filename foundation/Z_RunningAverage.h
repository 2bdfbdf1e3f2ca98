#pragma once
#include <cstdint>

// A running average of float samples over a window: a plain mean until the window is
// full, then a moving one (each new sample replaces one average's worth of the sum).
// The fields are open: owners set the window directly.
struct Z_RunningAverage {
  uint32_t window = 0;
  uint32_t count = 0;
  float average = 0.0f;
  float sum = 0.0f;

  // Empties the average and sets its window.
  void Reset(uint32_t newWindow);
  void AddSample(float x);
};
