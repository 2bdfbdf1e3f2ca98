// Timer events on their own threads: what KillEvent guarantees, one-shot and
// periodic runs, and no burst after a late callback. Every wait is bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/MmTimer.h"

using platform::MmTimer;
using namespace std::chrono_literals;

namespace {

struct Counter {
  std::atomic<int> calls{0};
  std::atomic<bool> inside{false};
  std::chrono::milliseconds hold{0};
};

void Count(uint32_t, void* user) {
  auto* c = static_cast<Counter*>(user);
  c->inside = true;
  ++c->calls;
  if (c->hold.count() > 0) std::this_thread::sleep_for(c->hold);
  c->inside = false;
}

// Waits up to two seconds for at least n calls.
bool WaitForCalls(const Counter& c, int n) {
  for (int i = 0; i < 2000 && c.calls < n; ++i) std::this_thread::sleep_for(1ms);
  return c.calls >= n;
}

}  // namespace

TEST(MmTimer, CapsAndRefusedEvents) {
  MmTimer::Caps caps;
  ASSERT_TRUE(MmTimer::GetDevCaps(caps));
  EXPECT_EQ(caps.periodMin, 1u);
  EXPECT_EQ(caps.periodMax, 1000000u);
  Counter c;
  EXPECT_EQ(MmTimer::SetEvent(0, 5, &Count, &c, true), 0u);
  EXPECT_EQ(MmTimer::SetEvent(1000001, 5, &Count, &c, true), 0u);
  EXPECT_EQ(MmTimer::SetEvent(40, 5, nullptr, &c, true), 0u);
  EXPECT_FALSE(MmTimer::KillEvent(0));
  EXPECT_FALSE(MmTimer::KillEvent(0xFFFFFFF0u));
}

TEST(MmTimer, PeriodicAndOneShotEvents) {
  Counter periodic, once;
  const uint32_t p = MmTimer::SetEvent(2, 1, &Count, &periodic, true);
  const uint32_t o = MmTimer::SetEvent(2, 1, &Count, &once, false);
  ASSERT_NE(p, 0u);
  ASSERT_NE(o, 0u);
  EXPECT_NE(p, o);
  EXPECT_TRUE(WaitForCalls(periodic, 5));
  EXPECT_TRUE(WaitForCalls(once, 1));
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(once.calls, 1);
  EXPECT_TRUE(MmTimer::KillEvent(p));
  EXPECT_TRUE(MmTimer::KillEvent(o));
  EXPECT_FALSE(MmTimer::KillEvent(p));  // once only
}

// On return from KillEvent the callback is not running and never runs again,
// even when the kill lands while it runs.
TEST(MmTimer, KillEventWaitsForARunningCallback) {
  for (int round = 0; round < 20; ++round) {
    Counter c;
    c.hold = 3ms;
    const uint32_t id = MmTimer::SetEvent(1, 1, &Count, &c, true);
    ASSERT_NE(id, 0u);
    for (int i = 0; i < 2000 && !c.inside; ++i) std::this_thread::sleep_for(100us);
    ASSERT_TRUE(MmTimer::KillEvent(id));
    EXPECT_FALSE(c.inside) << round;
    const int calls = c.calls;
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(c.calls, calls) << round;
  }
}

namespace {
struct SelfKill {
  std::atomic<uint32_t> id{0};
  std::atomic<int> calls{0};
  std::atomic<bool> killed{false};
};
void KillItself(uint32_t id, void* user) {
  auto* s = static_cast<SelfKill*>(user);
  ++s->calls;
  if (s->id == id) s->killed = MmTimer::KillEvent(id);
}
}  // namespace

TEST(MmTimer, ACallbackMayKillItsOwnEvent) {
  SelfKill s;
  const uint32_t id = MmTimer::SetEvent(1, 1, &KillItself, &s, true);
  ASSERT_NE(id, 0u);
  s.id = id;
  for (int i = 0; i < 2000 && !s.killed; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(s.killed);
  const int calls = s.calls;
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(s.calls, calls);
  EXPECT_FALSE(MmTimer::KillEvent(id));
}

namespace {
struct Late {
  std::atomic<int> calls{0};
  std::chrono::steady_clock::time_point stallEnd;
  std::vector<std::chrono::steady_clock::time_point> after;  // written by the timer thread only
};
void Stall(uint32_t, void* user) {
  auto* l = static_cast<Late*>(user);
  if (++l->calls == 1) {
    std::this_thread::sleep_for(60ms);  // six periods late
    l->stallEnd = std::chrono::steady_clock::now();
  } else if (l->after.size() < 8) {
    l->after.push_back(std::chrono::steady_clock::now());
  }
}
}  // namespace

// After a callback six periods late the next call waits for the next deadline:
// the missed ones are skipped, not run in a burst.
TEST(MmTimer, ALateCallbackSkipsTheMissedPeriods) {
  Late l;
  const uint32_t id = MmTimer::SetEvent(10, 1, &Stall, &l, true);
  ASSERT_NE(id, 0u);
  for (int i = 0; i < 2000 && l.calls < 4; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(MmTimer::KillEvent(id));
  ASSERT_GE(l.after.size(), 2u);
  // A deadline lies at most once in any 8 ms after the stall.
  int soon = 0;
  for (const auto& t : l.after) soon += t - l.stallEnd < 8ms;
  EXPECT_LE(soon, 1);
  EXPECT_GE(l.after[1] - l.after[0], 2ms);
}

TEST(MmTimer, TimeMovesOnInMilliseconds) {
  const uint32_t a = MmTimer::GetTime();
  std::this_thread::sleep_for(20ms);
  const uint32_t d = MmTimer::GetTime() - a;
  EXPECT_GE(d, 19u);
  EXPECT_LT(d, 2000u);
}
