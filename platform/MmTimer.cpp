/*
 * Runs each timer event on its own thread, which sleeps on a condition variable until its deadline
 * or until stop is set. SetEvent enters the event in gEvents; KillEvent takes it out, sets stop
 * and waits for the thread. The thread holds its own reference to the Event, so the object
 * outlives its removal from the map. A one-shot event that has run stays in the map, keeping its
 * id, until KillEvent is called.
 */
#include "platform/MmTimer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kPeriodMin = 1;
constexpr uint32_t kPeriodMax = 1000000;

struct Event {
  uint32_t id = 0;
  uint32_t period = 0;
  bool periodic = false;
  MmTimer::Callback callback = nullptr;
  void* user = nullptr;
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;  // guarded by lock
  std::thread thread;
};

std::mutex gEventsLock;
std::map<uint32_t, std::shared_ptr<Event>> gEvents;
uint32_t gNextId = 1;

void Run(std::shared_ptr<Event> e) {
  const Clock::duration period = std::chrono::milliseconds(e->period);
  Clock::time_point deadline = Clock::now() + period;
  std::unique_lock<std::mutex> hold(e->lock);
  for (;;) {
    if (e->wake.wait_until(hold, deadline, [&] { return e->stop; })) return;
    // The lock is free during the callback, so KillEvent can set stop meanwhile, even from the
    // callback itself.
    hold.unlock();
    e->callback(e->id, e->user);
    hold.lock();
    if (!e->periodic || e->stop) return;
    // Late: skip the deadlines already gone rather than running in a burst.
    const Clock::time_point now = Clock::now();
    deadline += period;
    // With period 10, a deadline of 100 and a callback that ends at 137, the deadline becomes 110,
    // then 110 + 10 * (27 / 10 + 1) = 140.
    if (deadline <= now) deadline += period * ((now - deadline) / period + 1);
  }
}

}  // namespace

bool MmTimer::GetDevCaps(Caps& caps) {
  caps.periodMin = kPeriodMin;
  caps.periodMax = kPeriodMax;
  return true;
}

void MmTimer::BeginPeriod(uint32_t) {}
void MmTimer::EndPeriod(uint32_t) {}

uint32_t MmTimer::SetEvent(uint32_t period, uint32_t, Callback callback, void* user, bool periodic) {
  if (!callback || period < kPeriodMin || period > kPeriodMax) return 0;
  auto e = std::make_shared<Event>();
  e->period = period;
  e->periodic = periodic;
  e->callback = callback;
  e->user = user;
  // Held until the event is in the map, so a callback that kills its own id at once waits for the
  // entry and finds it.
  std::lock_guard<std::mutex> guard(gEventsLock);
  // Ids are never 0 and never one still in use.
  do {
    e->id = gNextId++;
  } while (e->id == 0 || gEvents.count(e->id));
  try {
    e->thread = std::thread(Run, e);
  } catch (const std::system_error&) {
    return 0;
  }
  gEvents[e->id] = e;
  return e->id;
}

bool MmTimer::KillEvent(uint32_t id) {
  std::shared_ptr<Event> e;
  {
    // Only the caller that removes the entry goes on to join the thread. The lock is dropped
    // before the join, because a callback still running may itself need it for SetEvent or
    // KillEvent.
    std::lock_guard<std::mutex> guard(gEventsLock);
    auto it = gEvents.find(id);
    if (it == gEvents.end()) return false;
    e = it->second;
    gEvents.erase(it);
  }
  {
    std::lock_guard<std::mutex> hold(e->lock);
    e->stop = true;
  }
  e->wake.notify_all();
  // The event's own callback cannot wait for itself; its thread ends when the call returns.
  if (e->thread.get_id() == std::this_thread::get_id()) e->thread.detach();
  else e->thread.join();
  return true;
}

uint32_t MmTimer::GetTime() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(Clock::now().time_since_epoch()).count());
}

}  // namespace platform
