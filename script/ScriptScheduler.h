#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class BattleScriptInterface;
class ScriptEventRecord;
class Z_ByteReader;
class Z_ByteWriter;

#include "script/ScriptHostTable.h"

// The callback shapes of the game's own script callbacks (tests, benches).
using ScriptCallFn = void (*)(ScriptInterfaceRef*);
using ScriptEventFn = void (*)(ScriptInterfaceRef*, uint32_t type, uint32_t a, uint32_t b);
using ScriptFileFn = bool (*)(ScriptInterfaceRef*, uint32_t stream);

// A callback as the scheduler calls it: a trampoline that knows the callback's
// real type, and the callback's address. A loaded script's callbacks go
// through the script's own trampolines; one of the game's own shapes above
// through the game's, so every call is made through the type the callee has.
template <typename Via, typename Own>
struct ScriptCallback {
  Via via = nullptr;
  void* target = nullptr;
  ScriptCallback() = default;
  ScriptCallback(Via trampoline, void* callback) : via(callback ? trampoline : nullptr), target(callback) {}
  ScriptCallback(Own own);  // NOLINT: the game's own callbacks convert implicitly
  explicit operator bool() const { return via != nullptr; }
  friend bool operator==(const ScriptCallback& c, std::nullptr_t) { return c.via == nullptr; }
};
using ScriptCall = ScriptCallback<ScriptCallTrampoline, ScriptCallFn>;
using ScriptEventCall = ScriptCallback<ScriptEventTrampoline, ScriptEventFn>;
using ScriptFileCall = ScriptCallback<ScriptFileTrampoline, ScriptFileFn>;
template <>
ScriptCall::ScriptCallback(ScriptCallFn own);
template <>
ScriptEventCall::ScriptCallback(ScriptEventFn own);
template <>
ScriptFileCall::ScriptCallback(ScriptFileFn own);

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
  static bool RunEvent(ScriptEventCall fn, BattleScriptInterface* iface, uint32_t type, uint32_t a, uint32_t b);
  static bool RunCall(ScriptCall fn, BattleScriptInterface* iface);
  static bool RunAbort(ScriptCall fn, BattleScriptInterface* iface);
  // Save and Load: their result; a wait inside them returns at once.
  static bool RunFileCall(ScriptFileCall fn, BattleScriptInterface* iface, uint32_t stream);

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

  // The queued Event calls in a saved game: u32 count, then per call in queue
  // order u32 script index (its interface's place among the loaded scripts,
  // -1 when not loaded), type, first and second argument.
  static void SaveQueuedCalls(Z_ByteWriter& out);
  // Appends the saved calls, each bound to the Event callback of the loaded
  // script at its index. Read whole before the queue changes: a count the
  // bytes left cannot hold, an index naming no loaded script, a type past 108
  // or a short read fails with the queue as it was.
  static bool LoadQueuedCalls(Z_ByteReader& in);

  // Counts, for tests and the trace.
  static uint32_t IdleCount();
  static uint32_t SuspendedCount();
  static uint32_t QueuedCount();
  static uint32_t StacksMade();
  static bool LoadPending();
};
