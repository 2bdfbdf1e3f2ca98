#include "units/LinearMotion.h"

#include "foundation/TimeUtil.h"

namespace {

constexpr Z_Vector kNone{0.0f, 0.0f, 0.0f, 1.0f};

// The part of the elapsed time left for moving once the delay is used up;
// both delays count down together, so B keeps A's schedule.
uint32_t MovingTime(uint32_t dt, uint32_t& delay, uint32_t& otherDelay, bool both) {
  if (delay == 0) return dt;
  if (dt <= delay) {
    delay -= dt;
    if (both) otherDelay = otherDelay > dt ? otherDelay - dt : 0;
    return 0;
  }
  delay = 0;
  if (both) otherDelay = 0;
  return dt;
}

}  // namespace

void LinearMotion::Reset() {
  remainingA = remainingB = kNone;
  durationA = durationB = delayA = delayB = lastTimeA = lastTimeB = 0;
  active = 0;
}

void LinearMotion::Start(const Z_Vector& displacement, uint32_t durationMs, uint32_t delayMs, uint32_t time) {
  remainingA = remainingB = displacement;
  durationA = durationB = durationMs;
  delayA = delayB = delayMs;
  lastTimeA = lastTimeB = time;
  active = 1;
}

Z_Vector LinearMotion::StepA(uint32_t time) {
  if (!active || durationA == 0) return kNone;
  uint32_t dt = ElapsedGameTime(time, lastTimeA);
  lastTimeA = lastTimeB = time;
  const bool delayed = delayA != 0;
  dt = MovingTime(dt, delayA, delayB, true);
  if (delayed && dt == 0) return kNone;
  if (dt > durationA) {
    const Z_Vector rest = remainingA;
    Reset();
    return Z_Vector{rest.x, rest.y, rest.z, 1.0f};
  }
  const float f = static_cast<float>(dt) / static_cast<float>(durationA);
  const Z_Vector step{remainingA.x * f, remainingA.y * f, remainingA.z * f, 1.0f};
  remainingA.x -= step.x;
  remainingA.y -= step.y;
  remainingA.z -= step.z;
  durationA -= dt;
  remainingB = remainingA;
  durationB = durationA;
  delayB = delayA;
  lastTimeB = lastTimeA;
  return step;
}

Z_Vector LinearMotion::StepB(uint32_t time) {
  if (!active || durationB == 0) return kNone;
  uint32_t dt = ElapsedGameTime(time, lastTimeB);
  lastTimeB = time;
  const bool delayed = delayB != 0;
  uint32_t unused = 0;
  dt = MovingTime(dt, delayB, unused, false);
  if (delayed && dt == 0) return kNone;
  if (dt > durationB) {
    const Z_Vector rest = remainingB;
    remainingB = kNone;
    durationB = delayB = lastTimeB = 0;
    return Z_Vector{rest.x, rest.y, rest.z, 1.0f};
  }
  const float f = static_cast<float>(dt) / static_cast<float>(durationB);
  const Z_Vector step{remainingB.x * f, remainingB.y * f, remainingB.z * f, 1.0f};
  remainingB.x -= step.x;
  remainingB.y -= step.y;
  remainingB.z -= step.z;
  durationB -= dt;
  return step;
}
