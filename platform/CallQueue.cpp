/*
 * Hands calls from other threads to one owner thread, which runs them in the order posted, through
 * RunQueued, whether it is waiting or closing.
 */
#include "platform/CallQueue.h"

#include <chrono>
#include <thread>

namespace platform {

bool CallQueue::Post(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (closed_) return false;
    calls_.push_back(std::move(call));
  }
  wake_.notify_all();
  return true;
}

size_t CallQueue::RunQueued(std::unique_lock<std::mutex>& lock) {
  size_t ran = 0;
  while (!calls_.empty()) {
    // The call is taken off the queue and the lock released before it runs, so it may itself call
    // Post without deadlock.
    std::function<void()> call = std::move(calls_.front());
    calls_.pop_front();
    lock.unlock();
    if (call) call();
    // An empty call counts too, which is how it ends a Wait.
    ++ran;
    lock.lock();
  }
  return ran;
}

void CallQueue::Wait(uint32_t ms) {
  std::unique_lock<std::mutex> lock(lock_);
  if (RunQueued(lock) > 0) return;
  if (ms == 0) {
    lock.unlock();
    std::this_thread::yield();
    return;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  wake_.wait_until(lock, deadline, [this] { return !calls_.empty(); });
  RunQueued(lock);
}

void CallQueue::Close() {
  std::unique_lock<std::mutex> lock(lock_);
  closed_ = true;
  RunQueued(lock);
}

void CallQueue::Reopen() {
  std::lock_guard<std::mutex> guard(lock_);
  closed_ = false;
}

}  // namespace platform
