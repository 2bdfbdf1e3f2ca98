#include "units/LinearMotion.h"

#include "foundation/TimeUtil.h"

namespace {

constexpr Z_Vector kLinearMotionNone{0.0f, 0.0f, 0.0f, 1.0f};

// The part of the elapsed time left for moving once the delay is used up;
// A's delay counts B's down with it, so B keeps A's schedule.
uint32_t MovingTime(uint32_t dt, uint32_t& delay, uint32_t* otherDelay) {
  if (delay == 0) return dt;
  if (dt <= delay) {
    delay -= dt;
    if (otherDelay) *otherDelay = *otherDelay > dt ? *otherDelay - dt : 0;
    return 0;
  }
  delay = 0;
  if (otherDelay) *otherDelay = 0;
  return dt;
}

// One read-out of a side: the share of the remaining displacement for the
// time since its last read-out. ended tells that the whole rest was given.
Z_Vector Advance(uint32_t dt, Z_Vector& remaining, uint32_t& duration, bool& ended) {
  ended = dt > duration;
  if (ended) return Z_Vector{remaining.x, remaining.y, remaining.z, 1.0f};
  const float f = static_cast<float>(dt) / static_cast<float>(duration);
  const Z_Vector step{remaining.x * f, remaining.y * f, remaining.z * f, 1.0f};
  remaining.x -= step.x;
  remaining.y -= step.y;
  remaining.z -= step.z;
  duration -= dt;
  return step;
}

}  // namespace

void LinearMotion::Reset() {
  remainingA = remainingB = kLinearMotionNone;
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
  if (!active || durationA == 0) return kLinearMotionNone;
  uint32_t dt = ElapsedGameTime(time, lastTimeA);
  lastTimeA = lastTimeB = time;
  const bool delayed = delayA != 0;
  dt = MovingTime(dt, delayA, &delayB);
  if (delayed && dt == 0) return kLinearMotionNone;
  bool ended = false;
  const Z_Vector step = Advance(dt, remainingA, durationA, ended);
  if (ended) {
    Reset();
    return step;
  }
  remainingB = remainingA;
  durationB = durationA;
  delayB = delayA;
  lastTimeB = lastTimeA;
  return step;
}

Z_Vector LinearMotion::StepB(uint32_t time) {
  if (!active || durationB == 0) return kLinearMotionNone;
  uint32_t dt = ElapsedGameTime(time, lastTimeB);
  lastTimeB = time;
  const bool delayed = delayB != 0;
  dt = MovingTime(dt, delayB, nullptr);
  if (delayed && dt == 0) return kLinearMotionNone;
  bool ended = false;
  const Z_Vector step = Advance(dt, remainingB, durationB, ended);
  if (ended) {
    remainingB = kLinearMotionNone;
    durationB = delayB = lastTimeB = 0;
  }
  return step;
}
