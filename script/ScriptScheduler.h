#pragma once
#include <cstdint>
#include <memory>
#include <string>

class BattleScriptInterface;
class ScriptEventRecord;
struct ScriptInterfaceRef;

// The callback shapes of a mission script, as the game calls them.
using ScriptCallFn = void (*)(ScriptInterfaceRef*);
using ScriptEventFn = void (*)(ScriptInterfaceRef*, uint32_t type, uint32_t a, uint32_t b);
using ScriptFileFn = bool (*)(ScriptInterfaceRef*, uint32_t stream);

// Runs every call into a mission script on a worker: a coroutine of the main
// thread with its own guarded stack. The main thread hands a call over and
// goes on when the script returns or suspends itself in a wait; a suspended
// script keeps its worker and is resumed by Tick once its wait condition
// holds. Exactly one of the main thread and the workers runs at a time, and
// the floating-point mode is set at every hand-over in either direction.
// While any Event call is suspended, later Event calls queue and are
// delivered one per tick.
//
// A worker that is killed (its script unloaded while it waits) is dropped with
// its stack: its frames never run again and no destructor in them runs, so an
// export holds nothing of its own across a wait.
class ScriptScheduler {
 public:
  static constexpr uint32_t kStackSize = 1u << 20;
  static constexpr uint32_t kSkipStepLimit = 10000;

  // Main thread. Init records the calling thread as the only one that may run
  // scripts.
  static bool Init();
  static void Shutdown();
  // A battle's end: every suspended worker dropped at once, the queue emptied.
  static void Reset();
  // Resumes the suspended workers whose waits hold, then delivers at most one
  // queued Event call. False (nothing done) after the game ended or while paused.
  static bool Tick();

  // Hand-overs; false when refused: off the main thread, from inside a script
  // call, or before Init. RunEvent also answers true when it queued the call.
  static bool RunEvent(ScriptEventFn fn, BattleScriptInterface* iface, uint32_t type, uint32_t a, uint32_t b);
  static bool RunCall(ScriptCallFn fn, BattleScriptInterface* iface);
  static bool RunAbort(ScriptCallFn fn, BattleScriptInterface* iface);
  // Save and Load: their result; a wait inside them returns at once.
  static bool RunFileCall(ScriptFileFn fn, BattleScriptInterface* iface, uint32_t stream);

  // Drops every suspended worker of the interface, and its queued Event calls.
  static void KillSuspendedCalls(BattleScriptInterface* iface);
  static bool IsEventCallSuspended();

  // The cinematic skip: with an Event call suspended, sets the script
  // manager's skip flags and ticks (every wait then holds at once) until the
  // skip ends, Tick does nothing or kSkipStepLimit ticks have run; the skip
  // flags are cleared and speech and subtitles are on again on every way out.
  // False when no Event call was suspended.
  static bool RunSkip();

  // Script side: suspends the running call until the record's condition holds.
  // Returns at once (the record dropped) outside a call that may wait: Abort,
  // Save and Load.
  static void Suspend(std::unique_ptr<ScriptEventRecord> wait);
  // Script side: LoadScript; carried out after the next Event hand-over.
  static void RequestLoadScript(const std::string& name);

  // The interface whose call runs now on the main thread; null outside a call
  // or on any other thread.
  static BattleScriptInterface* CurrentInterface();

  // Set by the shell's in-game quit; while set, Tick does nothing.
  static void SetPaused(bool paused);

  // Counts, for tests and the trace.
  static uint32_t IdleCount();
  static uint32_t SuspendedCount();
  static uint32_t QueuedCount();
  static uint32_t StacksMade();
  static bool LoadPending();
};
