#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
class CallQueue;
}

// A background thread that runs registered tick functions once per round, sleeping a
// fixed interval between rounds, and that runs functions on itself for other threads
// (RunOnThread) during that sleep. The battle loader runs on one.
class Z_WorkerThread {
 public:
  using TickFunction = void (*)(void* first, void* second);
  using Handle = uint32_t;  // 0 = none

  Z_WorkerThread();
  ~Z_WorkerThread();
  Z_WorkerThread(const Z_WorkerThread&) = delete;
  Z_WorkerThread& operator=(const Z_WorkerThread&) = delete;

  // False when the thread already runs. Returns once the thread has started.
  bool Start(bool paused, uint32_t intervalMs);
  // Ends the thread and returns once it has left its loop; the registered ticks are
  // dropped (a new Start needs them registered again). Nothing when not running.
  void Stop();

  // Registers a tick called each round as function(first, second); 0 without a function.
  Handle AddCallback(TickFunction function, void* first, void* second);
  // A tick may remove itself (or another) during a round.
  void RemoveCallback(Handle handle);

  void SetPaused(bool paused) { paused_.store(paused); }
  bool IsRunning() const { return thread_.joinable(); }
  bool IsCurrentThread() const;
  uint32_t ThreadId() const { return threadId_.load(); }

  // Runs function(first, second) on the worker and waits until it has run; on the
  // worker itself it runs at once. False without a thread or a function, or when the
  // worker is stopping and can no longer take calls.
  bool RunOnThread(TickFunction function, void* first, void* second);

  // The lock held for a whole round of ticks: holding it keeps the ticks out.
  std::recursive_mutex& Lock() { return lock_; }

 private:
  struct Tick {
    Handle handle;
    TickFunction function;
    void* first;
    void* second;
  };

  void ThreadMain();
  void RunRound();

  std::thread thread_;
  std::atomic<uint32_t> threadId_{0};
  std::atomic<std::thread::id> nativeId_{};
  std::recursive_mutex lock_;
  std::atomic<bool> paused_{false};
  std::atomic<bool> stopRequested_{false};
  uint32_t intervalMs_ = 0;
  std::vector<Tick> ticks_;
  Handle nextHandle_ = 1;
  bool inRound_ = false;
  std::unique_ptr<platform::CallQueue> calls_;
};
