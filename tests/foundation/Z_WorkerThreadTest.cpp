#include "foundation/Z_WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Log {
  std::mutex lock;
  std::vector<int> calls;
  void Add(int v) {
    std::lock_guard<std::mutex> g(lock);
    calls.push_back(v);
  }
  size_t Count(int v) {
    std::lock_guard<std::mutex> g(lock);
    size_t n = 0;
    for (int c : calls) n += c == v;
    return n;
  }
};

void Record(void* log, void* id) { static_cast<Log*>(log)->Add(static_cast<int>(reinterpret_cast<intptr_t>(id))); }

void* Id(int v) { return reinterpret_cast<void*>(static_cast<intptr_t>(v)); }

// Waits up to two seconds for a condition.
template <class F>
bool Eventually(F done) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

TEST(Z_WorkerThread, StartTwiceFailsAndStopDropsTheTicks) {
  Log log;  // outlives the worker, whose thread may still be recording into it
  Z_WorkerThread worker;
  worker.AddCallback(Record, &log, Id(1));
  ASSERT_TRUE(worker.Start(false, 1));
  EXPECT_NE(worker.ThreadId(), 0u);
  EXPECT_FALSE(worker.Start(false, 1));
  EXPECT_TRUE(Eventually([&] { return log.Count(1) >= 3; }));
  worker.Stop();
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_EQ(worker.ThreadId(), 0u);
  size_t after = log.Count(1);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(log.Count(1), after);  // Stop returned after the loop ended

  // Registered ticks do not survive a stop.
  ASSERT_TRUE(worker.Start(false, 1));
  std::this_thread::sleep_for(20ms);
  worker.Stop();
  EXPECT_EQ(log.Count(1), after);
  worker.Stop();  // nothing when not running
}

TEST(Z_WorkerThread, PausedWorkerCallsNoTicks) {
  Log log;  // outlives the worker, whose thread may still be recording into it
  Z_WorkerThread worker;
  worker.AddCallback(Record, &log, Id(1));
  ASSERT_TRUE(worker.Start(true, 1));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(log.Count(1), 0u);
  worker.SetPaused(false);
  EXPECT_TRUE(Eventually([&] { return log.Count(1) > 0; }));
}

struct SelfRemover {
  Z_WorkerThread* worker;
  Z_WorkerThread::Handle handle;
  Log* log;
};

void RemoveSelf(void* self, void*) {
  auto* s = static_cast<SelfRemover*>(self);
  s->log->Add(2);
  s->worker->RemoveCallback(s->handle);
}

TEST(Z_WorkerThread, TickRemovingItselfRunsOnceAndTheRoundGoesOn) {
  Log log;  // outlives the worker, whose thread may still be recording into it
  Z_WorkerThread worker;
  SelfRemover remover{&worker, 0, &log};
  worker.AddCallback(Record, &log, Id(1));
  remover.handle = worker.AddCallback(RemoveSelf, &remover, nullptr);
  worker.AddCallback(Record, &log, Id(3));
  ASSERT_TRUE(worker.Start(false, 1));
  ASSERT_TRUE(Eventually([&] { return log.Count(3) >= 3; }));
  worker.Stop();
  EXPECT_EQ(log.Count(2), 1u);
  // In the first round the following record ran right after the removal.
  ASSERT_GE(log.calls.size(), 3u);
  EXPECT_EQ((std::vector<int>(log.calls.begin(), log.calls.begin() + 3)), (std::vector<int>{1, 2, 3}));
}

struct OnThreadCall {
  Z_WorkerThread* worker;
  std::atomic<bool> ranOnWorker{false};
  std::atomic<bool> nestedRanInline{false};
  std::thread::id caller;
};

void Nested(void* p, void*) {
  auto* c = static_cast<OnThreadCall*>(p);
  c->nestedRanInline = c->worker->IsCurrentThread();
}

void OnWorker(void* p, void*) {
  auto* c = static_cast<OnThreadCall*>(p);
  c->ranOnWorker = c->worker->IsCurrentThread() && std::this_thread::get_id() != c->caller;
  // From the worker itself the call runs at once.
  c->worker->RunOnThread(Nested, c, nullptr);
}

TEST(Z_WorkerThread, RunOnThreadRunsOnTheWorkerAndWaits) {
  Z_WorkerThread worker;
  OnThreadCall call;
  call.worker = &worker;
  call.caller = std::this_thread::get_id();
  EXPECT_FALSE(worker.RunOnThread(OnWorker, &call, nullptr));  // no thread yet
  // A long sleep between rounds: the call must cut it short, not wait it out.
  ASSERT_TRUE(worker.Start(false, 60000));
  auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(worker.RunOnThread(OnWorker, &call, nullptr));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
  EXPECT_TRUE(call.ranOnWorker);
  EXPECT_TRUE(call.nestedRanInline);
  EXPECT_FALSE(worker.IsCurrentThread());
  EXPECT_FALSE(worker.RunOnThread(nullptr, nullptr, nullptr));
  before = std::chrono::steady_clock::now();
  worker.Stop();  // also ends the long sleep at once
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
}

TEST(Z_WorkerThread, CallersFromManyThreadsAllReturn) {
  Z_WorkerThread worker;
  ASSERT_TRUE(worker.Start(false, 5));
  std::atomic<int> total{0};
  auto add = [](void* t, void*) { static_cast<std::atomic<int>*>(t)->fetch_add(1); };
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([&] {
      for (int k = 0; k < 50; ++k) EXPECT_TRUE(worker.RunOnThread(add, &total, nullptr));
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(total.load(), 200);
}

}  // namespace
