/*
 * Turns a stream of amounts into a rate per second: each Update measures the time since the
 * previous one and either divides directly or adds both to running sums capped at the window.
 */
#include "foundation/Z_RateMeter.h"

#include <cfloat>

Z_RateMeter::Z_RateMeter(float windowSeconds) : window_(windowSeconds) {}

uint32_t Z_RateMeter::NowMs() { return static_cast<uint32_t>(timer_.GetTime()); }

void Z_RateMeter::Start() {
  sumSeconds_ = sumAmount_ = rate_ = 0.0f;
  started_ = true;
  lastMs_ = NowMs();
}

float Z_RateMeter::RateOf(float amount, float seconds) {
  if (seconds == 0.0f) return amount != 0.0f ? FLT_MAX : 0.0f;
  return amount / seconds;
}

float Z_RateMeter::Update(uint32_t amount) {
  if (!started_) Start();
  uint32_t now = NowMs();
  // Difference widens to 64 bits; the rate counts it as an unsigned 32-bit count.
  uint32_t elapsedMs = static_cast<uint32_t>(Z_Timer::Difference(lastMs_, now));
  float elapsed = static_cast<float>(elapsedMs) * 0.001f;
  lastMs_ = now;
  if (window_ == 0.0f) {
    rate_ = RateOf(static_cast<float>(amount), elapsed);
  } else {
    sumSeconds_ += elapsed;
    sumAmount_ += static_cast<float>(amount);
    if (sumSeconds_ == 0.0f) {
      rate_ = RateOf(sumAmount_, sumSeconds_);
    } else {
      // Scaling the amount by the same factor as the time keeps the rate while old input fades:
      // with window 1, sums of 2 s and 100 become 1 s and 50.
      if (sumSeconds_ > window_) {
        sumAmount_ *= window_ / sumSeconds_;
        sumSeconds_ = window_;
      }
      rate_ = sumAmount_ / sumSeconds_;
    }
  }
  return rate_;
}
