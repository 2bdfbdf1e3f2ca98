#include "foundation/Z_WorkerThread.h"

#include <condition_variable>

#include "platform/CallQueue.h"
#include "platform/CrashSignals.h"
#include "platform/ThreadId.h"

Z_WorkerThread::Z_WorkerThread() : calls_(std::make_unique<platform::CallQueue>()) {}

Z_WorkerThread::~Z_WorkerThread() {
  Stop();
  // Destroyed by its own thread (which cannot wait for itself): let it run out.
  if (thread_.joinable()) thread_.detach();
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ticks_.clear();
}

bool Z_WorkerThread::Start(bool paused, uint32_t intervalMs) {
  if (thread_.joinable()) return false;
  paused_.store(paused);
  stopRequested_.store(false);
  intervalMs_ = intervalMs;
  calls_->Reopen();

  std::mutex startLock;
  std::condition_variable startedSignal;
  bool started = false;
  thread_ = std::thread([this, &startLock, &startedSignal, &started] {
    platform::InstallThreadCrashStack();  // a crash here, a stack overflow too, still gets its report
    threadId_.store(platform::CurrentThreadId());
    nativeId_.store(std::this_thread::get_id());
    {
      // Signalled under the lock: the starting thread cannot see the flag,
      // return and take the signal off its stack while this call still uses it.
      std::lock_guard<std::mutex> guard(startLock);
      started = true;
      startedSignal.notify_all();
    }
    ThreadMain();
  });
  std::unique_lock<std::mutex> wait(startLock);
  startedSignal.wait(wait, [&started] { return started; });
  return true;
}

void Z_WorkerThread::ThreadMain() {
  while (!stopRequested_.load()) {
    RunRound();
    calls_->Wait(intervalMs_);
  }
  // Calls queued while the thread was stopping still run, so their callers return.
  calls_->Close();
}

void Z_WorkerThread::RunRound() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (paused_.load() || stopRequested_.load()) return;
  inRound_ = true;
  // By index: a tick may add ticks (they run this round) or remove any tick (it is
  // marked and swept after the round, so the walk stays valid).
  for (size_t i = 0; i < ticks_.size(); ++i) {
    Tick tick = ticks_[i];
    if (tick.function) tick.function(tick.first, tick.second);
  }
  inRound_ = false;
  std::erase_if(ticks_, [](const Tick& t) { return t.function == nullptr; });
}

void Z_WorkerThread::Stop() {
  if (!thread_.joinable()) return;
  if (IsCurrentThread()) {
    // The worker cannot wait for itself: ask it to leave its loop and let the owner
    // collect it with a later Stop from another thread.
    stopRequested_.store(true);
    return;
  }
  stopRequested_.store(true);
  calls_->Post(nullptr);  // ends the sleep at once
  thread_.join();
  threadId_.store(0);
  nativeId_.store(std::thread::id());
  paused_.store(false);
  stopRequested_.store(false);
  intervalMs_ = 0;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ticks_.clear();
}

Z_WorkerThread::Handle Z_WorkerThread::AddCallback(TickFunction function, void* first, void* second) {
  if (!function) return 0;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Handle h = nextHandle_++;
  if (nextHandle_ == 0) nextHandle_ = 1;
  ticks_.push_back(Tick{h, function, first, second});
  return h;
}

void Z_WorkerThread::RemoveCallback(Handle handle) {
  if (handle == 0) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (size_t i = 0; i < ticks_.size(); ++i) {
    if (ticks_[i].handle != handle) continue;
    if (inRound_) ticks_[i].function = nullptr;
    else ticks_.erase(ticks_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

bool Z_WorkerThread::IsCurrentThread() const {
  return thread_.joinable() && nativeId_.load() == std::this_thread::get_id();
}

bool Z_WorkerThread::RunOnThread(TickFunction function, void* first, void* second) {
  if (!thread_.joinable() || !function) return false;
  if (IsCurrentThread()) {
    function(first, second);
    return true;
  }
  std::mutex doneLock;
  std::condition_variable doneSignal;
  bool done = false;
  bool queued = calls_->Post([&] {
    function(first, second);
    {
      std::lock_guard<std::mutex> guard(doneLock);
      done = true;
    }
    doneSignal.notify_all();
  });
  if (!queued) return false;
  std::unique_lock<std::mutex> wait(doneLock);
  doneSignal.wait(wait, [&done] { return done; });
  return true;
}
