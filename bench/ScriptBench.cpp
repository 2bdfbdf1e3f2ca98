// The mission scripts' hot paths: handing an Event call to a script's
// coroutine and back, against a bare pair of context switches calling the same
// handler; testing a script's registered timers that are not yet due, against
// a plain loop over the same records.
#include <benchmark/benchmark.h>
#include <ucontext.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "script/BattleScriptInterface.h"
#include "script/ScriptArgumentPacker.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptManager.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"

namespace {

// Does nothing, which leaves the way to the handler and back as the cost both call benchmarks
// measure.
void EmptyHandler(ScriptInterfaceRef*, uint32_t, uint32_t, uint32_t) {}

void BM_RunEventToAnEmptyHandler(benchmark::State& state) {
  ScriptManager::Init();
  ScriptScheduler::Init();
  BattleScriptInterface iface;
  iface.Init(1);
  iface.SetEventFunction(&EmptyHandler);
  for (auto _ : state) iface.CallEvent(0, 1, 2);
  ScriptManager::Shutdown();
  ScriptScheduler::Shutdown();
}
BENCHMARK(BM_RunEventToAnEmptyHandler);

ucontext_t g_main, g_worker;
// The volatile pointer is read again for each call, which keeps the compiler from inlining the
// empty handler away.
void (*volatile g_handler)(ScriptInterfaceRef*, uint32_t, uint32_t, uint32_t) = &EmptyHandler;
// Runs on its own stack. The swap back saves its place, and the next swap in resumes there and
// loops round to another call. It must not return: with a null uc_link that would end the thread.
void BareWorker() {
  for (;;) {
    g_handler(nullptr, 0, 1, 2);
    swapcontext(&g_worker, &g_main);
  }
}

void BM_BareSwapcontextPair(benchmark::State& state) {
  std::vector<char> stack(1 << 20);
  // Each run starts the worker afresh at BareWorker, since the stack on which an earlier run left
  // it suspended has been freed.
  getcontext(&g_worker);
  g_worker.uc_stack.ss_sp = stack.data();
  g_worker.uc_stack.ss_size = stack.size();
  g_worker.uc_link = nullptr;
  makecontext(&g_worker, &BareWorker, 0);
  // One pass is two switches, in and back, around one handler call.
  for (auto _ : state) swapcontext(&g_main, &g_worker);
}
BENCHMARK(BM_BareSwapcontextPair);

constexpr uint32_t kTimers = 1000;
uint32_t g_now = 0;

// The packer is shared, so it is emptied before this record's two words go in. The second word is
// the due time, far above the g_now of 0.
std::unique_ptr<ScriptEventRecord> UndueTimer(uint32_t id) {
  ScriptArgumentPacker& packer = ScriptArgumentPacker::Global();
  packer.Reset();
  packer.Push(id);
  packer.Push(0xFFFFFFF0u);
  auto record = std::make_unique<ScriptEventRecord>();
  record->Fill(0, packer);
  return record;
}

void BM_UpdateEventsOverUndueTimers(benchmark::State& state) {
  ScriptWorldServices services;
  // g_now stays 0 throughout, so no timer comes due and each pass tests the same 1,000 records.
  services.gameTime = [] { return g_now; };
  ScriptWorldServices::Install(services);
  ScriptManager::Init();
  BattleScriptInterface iface;
  iface.Init(1);
  iface.SetEventFunction(&EmptyHandler);
  for (uint32_t i = 0; i < kTimers; ++i) iface.AddEvent(UndueTimer(i));
  for (auto _ : state) iface.UpdateEvents();
  ScriptManager::Shutdown();
  ScriptWorldServices::Uninstall();
}
BENCHMARK(BM_UpdateEventsOverUndueTimers);

void BM_LoopOverTheSameRecords(benchmark::State& state) {
  std::vector<std::unique_ptr<ScriptEventRecord>> records;
  for (uint32_t i = 0; i < kTimers; ++i) records.push_back(UndueTimer(i));
  for (auto _ : state) {
    uint32_t due = 0;
    const uint32_t now = g_now;
    // Here 4294967280 <= 0 is false, so each record adds 0; the sum exists to keep the loop from
    // being optimised out.
    for (const auto& r : records) due += r->words[1] <= now ? 1u : 0u;
    benchmark::DoNotOptimize(due);
  }
}
BENCHMARK(BM_LoopOverTheSameRecords);

}  // namespace
