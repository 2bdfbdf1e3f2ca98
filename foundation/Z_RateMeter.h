#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/Z_Timer.h"

// Amount per second (throughput, frame rate), over a window of seconds or, with a
// window of 0, over the time since the previous update.
class Z_RateMeter {
 public:
  explicit Z_RateMeter(float windowSeconds = 0.0f);

  void Start();
  // Adds an amount now and answers the current rate per second.
  float Update(uint32_t amount);

  // Read by other threads too (the loader paints the fog with the frame rate).
  float Rate() const { return rate_.load(std::memory_order_relaxed); }
  bool Started() const { return started_; }

 protected:
  // The time source in milliseconds; tests replace it.
  virtual uint32_t NowMs();

 private:
  static float RateOf(float amount, float seconds);

  bool started_ = false;
  float window_ = 0.0f;
  float sumSeconds_ = 0.0f;
  float sumAmount_ = 0.0f;
  std::atomic<float> rate_{0.0f};
  uint32_t lastMs_ = 0;
  Z_Timer timer_;
};
