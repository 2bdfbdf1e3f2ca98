#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

// Calls queued onto one sleeping thread. The owning thread sleeps in Wait, which runs
// every queued call as it arrives and returns early once it has run any; other
// threads Post calls (an empty call just ends the sleep). After Close the owner runs
// what is still queued and later posts are refused, so no poster waits on a call
// that will never run.
class CallQueue {
 public:
  // False (and nothing queued) once the queue is closed.
  bool Post(std::function<void()> call);

  // Sleeps up to ms milliseconds, running queued calls outside the queue's lock.
  // Returns as soon as at least one call has run, or when the time is up.
  void Wait(uint32_t ms);

  // Refuses later posts and runs everything still queued.
  void Close();

  // Accepts posts again (for a thread that is started anew).
  void Reopen();

 private:
  size_t RunQueued(std::unique_lock<std::mutex>& lock);

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> calls_;
  bool closed_ = false;
};

}  // namespace platform
