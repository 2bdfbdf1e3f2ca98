#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

// A displacement spread evenly over a duration, after an optional delay.
// Two read-outs run off the same start: A at every simulation tick, B at the
// render time of each drawn frame. A read-out of A puts B back in step with
// it; B never touches A.
class LinearMotion {
 public:
  void Reset();
  void Start(const Z_Vector& displacement, uint32_t durationMs, uint32_t delayMs, uint32_t time);
  // The displacement due since the last read-out of that side.
  Z_Vector StepA(uint32_t time);
  Z_Vector StepB(uint32_t time);
  bool IsActive() const { return active && durationA != 0; }

  Z_Vector remainingA{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector remainingB{0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t durationA = 0, durationB = 0;
  uint32_t delayA = 0, delayB = 0;
  uint32_t lastTimeA = 0, lastTimeB = 0;
  uint8_t active = 0;
};
