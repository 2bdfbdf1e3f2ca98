/*
 * Runs script callbacks as coroutines on the main thread, each on a stack of its own, so that a
 * callback can stop in the middle and wait for an event. The Run functions take an idle worker,
 * fill in the call and switch to it; control comes back when the callback returns or calls
 * Suspend. Tick then tests the waits of suspended workers and resumes those that are met. While an
 * event call is suspended, further event calls queue up, and Tick starts them later in order. Init
 * must come first, and its thread is the one all calls run on.
 */
#include "script/ScriptScheduler.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <thread>
#include <vector>

#include "foundation/CpuInfo.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptEventDispatch.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptManager.h"
#include "script/ScriptWorldServices.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, Clang answers through __has_feature. In such a build the stack
// switches below are announced to AddressSanitizer, which would otherwise misread a jump to
// another stack.
#define VORNS_SCRIPT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORNS_SCRIPT_ASAN 1
#endif
#endif
#if VORNS_SCRIPT_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// The game's trampolines for its own callbacks: the address goes back to the
// type it was taken from.
void SchedulerOwnCall(void* fn, ScriptInterfaceRef* ref) { reinterpret_cast<ScriptCallFn>(fn)(ref); }
void SchedulerOwnEvent(void* fn, ScriptInterfaceRef* ref, uint32_t type, uint32_t a, uint32_t b) {
  reinterpret_cast<ScriptEventFn>(fn)(ref, type, a, b);
}
bool SchedulerOwnFile(void* fn, ScriptInterfaceRef* ref, uint32_t stream) {
  return reinterpret_cast<ScriptFileFn>(fn)(ref, stream);
}

}  // namespace

// The game's own function becomes the target behind its trampoline, so WorkerEntry can call it
// like any other callback, through via(target, ref).
template <>
ScriptCall::ScriptCallback(ScriptCallFn own) : ScriptCallback(&SchedulerOwnCall, reinterpret_cast<void*>(own)) {}
template <>
ScriptEventCall::ScriptCallback(ScriptEventFn own)
    : ScriptCallback(&SchedulerOwnEvent, reinterpret_cast<void*>(own)) {}
template <>
ScriptFileCall::ScriptCallback(ScriptFileFn own) : ScriptCallback(&SchedulerOwnFile, reinterpret_cast<void*>(own)) {}

namespace {

enum class CallKind : uint8_t { Call, Event, File };

// A reusable coroutine. Between calls it sits in the idle list, while waiting in the suspended
// list; the lists hold plain pointers and DropWorker deletes it. The kind tells which of the three
// function fields belongs to the present call.
struct Worker {
  ucontext_t context{};
  uint8_t* stack = nullptr;  // the usable stack, above its guard page
  // Set by HandOver and cleared when the callback returns, so still being set after a switch back
  // means that the call is suspended.
  bool busy = false;
  bool eventCall = false;
  bool maySuspend = true;
  BattleScriptInterface* iface = nullptr;
  // What the suspended call waits for; with null, Tick resumes it as soon as it reaches the
  // worker.
  std::unique_ptr<ScriptEventRecord> wait;
  CallKind kind = CallKind::Call;
  ScriptCall callFn;
  ScriptEventCall eventFn;
  ScriptFileCall fileFn;
  uint32_t type = 0, a = 0, b = 0, stream = 0;
  bool result = false;
  void* fakeStack = nullptr;
};

// The interface is not owned: KillSuspendedCalls must take the entry out before the interface is
// deleted.
struct QueuedCall {
  ScriptEventCall fn;
  BattleScriptInterface* iface;
  uint32_t type, a, b;
};

struct SchedulerState {
  bool initialised = false;
  std::thread::id mainThread;
  ucontext_t mainContext{};
  // The worker whose callback is running, null while the main stack runs.
  Worker* current = nullptr;
  std::vector<Worker*> idle;
  std::vector<Worker*> suspended;
  std::deque<QueuedCall> queue;
  std::vector<uint8_t*> freeStacks;
  uint32_t stacksMade = 0;
  bool paused = false;
  bool pending = false;
  std::string pendingName;
  const void* mainStackBottom = nullptr;
  size_t mainStackSize = 0;
  void* mainFakeStack = nullptr;
};

SchedulerState& Sched() {
  static SchedulerState state;
  return state;
}

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// A stack of kStackSize bytes with a page below it that faults: an overflow
// ends in the crash handler rather than in another worker's stack.
uint8_t* TakeStack() {
  SchedulerState& s = Sched();
  if (!s.freeStacks.empty()) {
    uint8_t* stack = s.freeStacks.back();
    s.freeStacks.pop_back();
#if VORNS_SCRIPT_ASAN
    // A dropped worker left its frames' poisoning behind.
    ASAN_UNPOISON_MEMORY_REGION(stack, ScriptScheduler::kStackSize);
#endif
    return stack;
  }
  const size_t page = PageSize();
  void* map = mmap(nullptr, ScriptScheduler::kStackSize + page, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  if (mprotect(map, page, PROT_NONE) != 0) {
    munmap(map, ScriptScheduler::kStackSize + page);
    return nullptr;
  }
  ++s.stacksMade;
  // The address returned lies one page into the mapping, past the guard page; FreeStackMapping
  // steps back by the same page to unmap the whole.
  return static_cast<uint8_t*>(map) + page;
}

void FreeStackMapping(uint8_t* stack) {
  const size_t page = PageSize();
  munmap(stack - page, ScriptScheduler::kStackSize + page);
}

void SwitchToWorker(Worker* w) {
  SchedulerState& s = Sched();
#if VORNS_SCRIPT_ASAN
  __sanitizer_start_switch_fiber(&s.mainFakeStack, w->stack, ScriptScheduler::kStackSize);
#endif
  // Returns once the worker switches back, whether its call has ended or is suspended; the caller
  // tells the two apart by the busy flag.
  swapcontext(&s.mainContext, &w->context);
#if VORNS_SCRIPT_ASAN
  __sanitizer_finish_switch_fiber(s.mainFakeStack, nullptr, nullptr);
#endif
}

void SwitchToMain(Worker* w) {
  SchedulerState& s = Sched();
  // The FPU mode is set on both ways across a switch: here on the way out, in HandOver and Tick on
  // the way in.
  SetFpuMode();
#if VORNS_SCRIPT_ASAN
  __sanitizer_start_switch_fiber(&w->fakeStack, s.mainStackBottom, s.mainStackSize);
#endif
  swapcontext(&w->context, &s.mainContext);
#if VORNS_SCRIPT_ASAN
  __sanitizer_finish_switch_fiber(w->fakeStack, &s.mainStackBottom, &s.mainStackSize);
#endif
}

// makecontext passes int arguments, so the worker's address arrives in two halves:
// 0x00007F1234567890 comes as 0x00007F12 and 0x34567890 and is joined again here.
void WorkerEntry(uint32_t high, uint32_t low) {
  Worker* w = reinterpret_cast<Worker*>((static_cast<uintptr_t>(high) << 32) | low);
#if VORNS_SCRIPT_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &Sched().mainStackBottom, &Sched().mainStackSize);
#endif
  // The function must not return: with a null uc_link that would end the thread. After a finished
  // call the worker rests inside SwitchToMain, and the next HandOver continues the loop with the
  // fields filled in anew.
  for (;;) {
    ScriptInterfaceRef* ref = w->iface->Ref();
    switch (w->kind) {
      case CallKind::Call: w->callFn.via(w->callFn.target, ref); break;
      case CallKind::Event: w->eventFn.via(w->eventFn.target, ref, w->type, w->a, w->b); break;
      case CallKind::File: w->result = w->fileFn.via(w->fileFn.target, ref, w->stream); break;
    }
    w->iface = nullptr;
    w->busy = false;
    SwitchToMain(w);
  }
}

Worker* NewWorker() {
  uint8_t* stack = TakeStack();
  if (!stack) return nullptr;
  Worker* w = new Worker;
  w->stack = stack;
  // makecontext needs a context that getcontext has initialised, and the stack fields must be set
  // before it is called.
  getcontext(&w->context);
  w->context.uc_stack.ss_sp = stack;
  w->context.uc_stack.ss_size = ScriptScheduler::kStackSize;
  w->context.uc_link = nullptr;
  const uintptr_t address = reinterpret_cast<uintptr_t>(w);
  makecontext(&w->context, reinterpret_cast<void (*)()>(&WorkerEntry), 2, static_cast<uint32_t>(address >> 32),
              static_cast<uint32_t>(address & 0xFFFFFFFFu));
  Sched().idle.push_back(w);
  return w;
}

// The head of the idle list (the worker of a call stays there until it
// suspends), or a new worker at its tail.
Worker* TakeWorker() {
  SchedulerState& s = Sched();
  Worker* w = s.idle.empty() ? NewWorker() : s.idle.front();
  if (!w) return nullptr;
  // Flags left by the worker's last call are put back. The worker stays in the idle list
  // meanwhile; it cannot be taken twice, because Refused turns down calls while one is running.
  w->eventCall = false;
  w->maySuspend = true;
  w->result = false;
  return w;
}

// Drops a worker at once: its frames never run again.
void DropWorker(Worker* w) {
  Sched().freeStacks.push_back(w->stack);
  delete w;
}

// The gate of Tick and the Run functions: closed before Init, on other threads and inside a
// running callback, so a callback cannot start another one through them.
bool Refused() {
  const SchedulerState& s = Sched();
  return !s.initialised || s.current || std::this_thread::get_id() != s.mainThread;
}

// Runs the worker until its call returns or suspends; a suspended worker moves
// from the idle list to the tail of the suspended list.
void HandOver(Worker* w, BattleScriptInterface* iface) {
  SchedulerState& s = Sched();
  w->iface = iface;
  w->busy = true;
  s.current = w;
  SetFpuMode();
  SwitchToWorker(w);
  s.current = nullptr;
  // Still busy means that the callback left through Suspend. With A and B idle, a suspending A
  // leaves B alone in the idle list, and the next call takes B.
  if (w->busy) {
    s.idle.erase(std::find(s.idle.begin(), s.idle.end(), w));
    s.suspended.push_back(w);
  }
}

void EndSkip() {
  ScriptManager::SetSkipping(false, false);
}

void CarryOutPendingLoad() {
  SchedulerState& s = Sched();
  if (!s.pending) return;
  // Flag and name are taken out before the load starts, so a request made during the load is not
  // wiped afterwards.
  s.pending = false;
  std::string name;
  name.swap(s.pendingName);
  ScriptManager::LoadReplacingAll(name);
}

}  // namespace

bool ScriptScheduler::Init() {
  // Makes a second Init start from empty lists instead of leaking the first one's stacks.
  Shutdown();
  SchedulerState& s = Sched();
  s.mainThread = std::this_thread::get_id();
  s.initialised = true;
  return true;
}

void ScriptScheduler::Shutdown() {
  SchedulerState& s = Sched();
  for (Worker* w : s.suspended) DropWorker(w);
  for (Worker* w : s.idle) DropWorker(w);
  s.suspended.clear();
  s.idle.clear();
  s.queue.clear();
  // Comes after the workers are dropped, since dropping them is what puts their stacks in this
  // list. It must run on the main stack, as the workers' stacks are unmapped here.
  for (uint8_t* stack : s.freeStacks) FreeStackMapping(stack);
  s.freeStacks.clear();
  s.stacksMade = 0;
  s.current = nullptr;
  s.pending = false;
  s.pendingName.clear();
  s.initialised = false;
}

void ScriptScheduler::Reset() {
  SchedulerState& s = Sched();
  // A suspended worker's script is gone with the battle: resuming it would
  // run code that is no longer loaded.
  for (Worker* w : s.suspended) DropWorker(w);
  // Idle workers and free stacks stay for the next battle; Shutdown is what releases them.
  s.suspended.clear();
  s.queue.clear();
  s.current = nullptr;
  s.pending = false;
  s.pendingName.clear();
}

bool ScriptScheduler::Tick() {
  SchedulerState& s = Sched();
  if (Refused() || s.paused || ScriptManager::IsGameOver()) return false;
  bool eventHeld = false;
  // The index moves on only past workers that stay. With A, B, C suspended and A ending at index
  // 0, the list becomes B, C and index 0 is B.
  for (size_t i = 0; i < s.suspended.size();) {
    Worker* w = s.suspended[i];
    bool force = false;
    if (w->eventCall) {
      // Stays set even if the event call ends in this pass, so the next queued event starts one
      // tick later at the earliest.
      eventHeld = true;
      force = ScriptManager::IsSkipping();
    }
    if (w->wait && !DispatchScriptEvent(nullptr, *w->wait, force)) {
      ++i;
      continue;
    }
    w->wait.reset();
    // Copied before the switch, because WorkerEntry clears the worker's interface when the
    // callback returns.
    BattleScriptInterface* iface = w->iface;
    s.current = w;
    SetFpuMode();
    SwitchToWorker(w);
    s.current = nullptr;
    if (!w->busy) {
      s.suspended.erase(s.suspended.begin() + static_cast<std::ptrdiff_t>(i));
      s.idle.push_back(w);
      if (w->eventCall) {
        // Read before EndSkip, which passes false for this flag as well.
        const bool callSkip = ScriptManager::CallSkipFlag();
        EndSkip();
        if (callSkip && iface) iface->CallSkip();
      }
      continue;
    }
    // A skip without the callSkip flag ends here, at the event call's next wait. With the flag, as
    // RunSkip sets it, skipping lasts through further waits until the call returns.
    if (w->eventCall && ScriptManager::IsSkipping() && !ScriptManager::CallSkipFlag()) EndSkip();
    ++i;
  }
  if (eventHeld || s.queue.empty()) return true;
  // Copied and removed first, because RunEvent may itself add to the queue or, through a pending
  // load, empty it. At most one queued event is started per tick.
  const QueuedCall call = s.queue.front();
  s.queue.pop_front();
  RunEvent(call.fn, call.iface, call.type, call.a, call.b);
  return true;
}

// True means accepted, not finished: the call may have been queued or may now be suspended.
bool ScriptScheduler::RunEvent(ScriptEventCall fn, BattleScriptInterface* iface, uint32_t type, uint32_t a,
                               uint32_t b) {
  if (Refused() || !fn || !iface) return false;
  SchedulerState& s = Sched();
  if (IsEventCallSuspended()) {
    s.queue.push_back(QueuedCall{fn, iface, type, a, b});
    return true;
  }
  Worker* w = TakeWorker();
  if (!w) return false;
  w->eventCall = true;
  w->kind = CallKind::Event;
  w->eventFn = fn;
  w->type = type;
  w->a = a;
  w->b = b;
  HandOver(w, iface);
  // Done here, back on the main stack, because the callback that asked for the load may be code of
  // a library that the load removes.
  CarryOutPendingLoad();
  return true;
}

// Such a call may suspend beside an event call and does not hold up the event queue. Tick resumes
// it like the others, but a skip does not force its wait.
bool ScriptScheduler::RunCall(ScriptCall fn, BattleScriptInterface* iface) {
  if (Refused() || !fn || !iface) return false;
  Worker* w = TakeWorker();
  if (!w) return false;
  w->kind = CallKind::Call;
  w->callFn = fn;
  HandOver(w, iface);
  return true;
}

bool ScriptScheduler::RunAbort(ScriptCall fn, BattleScriptInterface* iface) {
  if (Refused() || !fn || !iface) return false;
  Worker* w = TakeWorker();
  if (!w) return false;
  w->kind = CallKind::Call;
  w->callFn = fn;
  // The callback must finish in one go: Suspend returns to it at once instead of switching away.
  w->maySuspend = false;
  HandOver(w, iface);
  w->maySuspend = true;
  return true;
}

bool ScriptScheduler::RunFileCall(ScriptFileCall fn, BattleScriptInterface* iface, uint32_t stream) {
  if (Refused() || !fn || !iface) return false;
  Worker* w = TakeWorker();
  if (!w) return false;
  w->kind = CallKind::File;
  w->fileFn = fn;
  w->stream = stream;
  // The stream lives only for this call: a wait would return after it is gone.
  w->maySuspend = false;
  HandOver(w, iface);
  w->maySuspend = true;
  // The worker could not suspend, so its call has ended and the result is final.
  return w->result;
}

// Compares plain pointers, so it must run before the interface is deleted.
void ScriptScheduler::KillSuspendedCalls(BattleScriptInterface* iface) {
  SchedulerState& s = Sched();
  for (size_t i = 0; i < s.suspended.size();) {
    Worker* w = s.suspended[i];
    if (w->iface != iface) {
      ++i;
      continue;
    }
    s.suspended.erase(s.suspended.begin() + static_cast<std::ptrdiff_t>(i));
    DropWorker(w);
  }
  // A queued call would otherwise reach the interface after it was deleted.
  s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(), [iface](const QueuedCall& c) { return c.iface == iface; }),
                s.queue.end());
}

bool ScriptScheduler::IsEventCallSuspended() {
  for (const Worker* w : Sched().suspended)
    if (w->eventCall) return true;
  return false;
}

bool ScriptScheduler::RunSkip() {
  if (Refused() || !IsEventCallSuspended()) return false;
  const ScriptWorldServices& services = ScriptWorldServices::Installed();
  if (services.setSkipInProgress) services.setSkipInProgress(true);
  ScriptManager::SetSkipping(true, true);
  // Runs ticks back to back until the event call returns, which ends the skip. The step limit
  // stops a call that keeps waiting, and a false Tick stops the loop when paused or when the game
  // is over.
  for (uint32_t step = 0; step < kSkipStepLimit && ScriptManager::IsSkipping(); ++step)
    if (!Tick()) break;
  // Needed for the exits by limit or break, where skipping is still on.
  EndSkip();
  if (services.setSkipInProgress) services.setSkipInProgress(false);
  return true;
}

// Runs on the callback's own stack and returns there once Tick resumes the worker. Outside a
// worker, on another thread or in a call that may not suspend, it returns at once and the wait is
// discarded.
void ScriptScheduler::Suspend(std::unique_ptr<ScriptEventRecord> wait) {
  SchedulerState& s = Sched();
  Worker* w = s.current;
  if (!w || !w->maySuspend || std::this_thread::get_id() != s.mainThread) return;
  w->wait = std::move(wait);
  SwitchToMain(w);
}

// One request is held, so a later name replaces an earlier one. The load itself waits until
// RunEvent has run a callback.
void ScriptScheduler::RequestLoadScript(const std::string& name) {
  SchedulerState& s = Sched();
  s.pending = true;
  s.pendingName = name;
}

BattleScriptInterface* ScriptScheduler::CurrentInterface() {
  const SchedulerState& s = Sched();
  if (!s.current || std::this_thread::get_id() != s.mainThread) return nullptr;
  return s.current->iface;
}

// Each call takes 16 bytes: the script's index, the type, a and b. The function is not stored,
// since LoadQueuedCalls asks the interface for it again.
void ScriptScheduler::SaveQueuedCalls(Z_ByteWriter& out) {
  const SchedulerState& s = Sched();
  out.WriteU32(static_cast<uint32_t>(s.queue.size()));
  for (const QueuedCall& call : s.queue) {
    out.WriteI32(ScriptManager::IndexOfScript(call.iface));
    out.WriteU32(call.type);
    out.WriteU32(call.a);
    out.WriteU32(call.b);
  }
}

bool ScriptScheduler::LoadQueuedCalls(Z_ByteReader& in) {
  uint32_t count = 0;
  // 16 bytes per call, so a count of 3 needs 48 bytes left; checked before memory is reserved.
  if (!in.ReadU32(count) || !in.CanRead(count, 16)) return false;
  std::vector<QueuedCall> calls;
  calls.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t index = 0, type = 0, a = 0, b = 0;
    if (!in.ReadU32(index) || !in.ReadU32(type) || !in.ReadU32(a) || !in.ReadU32(b)) return false;
    // The scripts must already be loaded in the order they had when saved, as the index alone
    // names them. An index past the list fails the load.
    BattleScriptInterface* iface = ScriptManager::ScriptAt(index);
    if (!iface || type > kScriptEventNone) return false;
    calls.push_back(QueuedCall{iface->GetEventFunc(), iface, type, a, b});
  }
  SchedulerState& s = Sched();
  // Appended after all records were read, so a failed load leaves the queue as it was, and calls
  // already queued run first.
  s.queue.insert(s.queue.end(), calls.begin(), calls.end());
  return true;
}

// Pausing holds back Tick, and so waits and queued events; RunEvent and RunCall still start
// callbacks.
void ScriptScheduler::SetPaused(bool paused) { Sched().paused = paused; }
uint32_t ScriptScheduler::IdleCount() { return static_cast<uint32_t>(Sched().idle.size()); }
uint32_t ScriptScheduler::SuspendedCount() { return static_cast<uint32_t>(Sched().suspended.size()); }
uint32_t ScriptScheduler::QueuedCount() { return static_cast<uint32_t>(Sched().queue.size()); }
uint32_t ScriptScheduler::StacksMade() { return Sched().stacksMade; }
bool ScriptScheduler::LoadPending() { return Sched().pending; }
