#pragma once
#include <cstdint>
#include <mutex>

// A monotonic millisecond clock on the performance counter. GetTime advances under
// the timer's own lock, so one timer may be read from several threads.
class Z_Timer {
 public:
  Z_Timer();
  ~Z_Timer();
  Z_Timer(const Z_Timer&) = delete;
  Z_Timer& operator=(const Z_Timer&) = delete;

  void Init();
  // The performance counter in milliseconds.
  int64_t NowMs() const;
  // Milliseconds since Init; never decreases.
  uint64_t GetTime();
  uint64_t ElapsedSince(uint64_t earlier);
  // The wrap-aware difference of two 32-bit times.
  static uint64_t Difference(uint32_t from, uint32_t to);

 private:
  int64_t ticksPerMs_ = 0;
  uint64_t lastMs_ = 0;
  uint64_t totalMs_ = 0;
  std::mutex lock_;
};
