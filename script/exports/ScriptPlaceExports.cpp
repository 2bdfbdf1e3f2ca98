// The exports that give a script its places and its own control: map
// waypoints and free vectors, its status word and registered events, the two
// waits, the game clock, the next level or script, and the two HUD timers.
#include <cstring>
#include <memory>
#include <string>

#include "foundation/TimeUtil.h"
#include "foundation/Z_String.h"
#include "foundation/Z_Vector.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/GameSetup.h"
#include "game/World.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptArgumentPacker.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptManager.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"

namespace {

// ClearAllEvents takes this value as a type to keep, which then matches no event.
constexpr uint32_t kLastEventType = 108;  // 108: none

// A wait's condition record: (0, game time + ms). The game time serves the
// system-time wait too, so every machine and a replay resume it on one tick.
std::unique_ptr<ScriptEventRecord> PlaceWaitRecord(uint32_t type, float seconds) {
  // The order of the pushes is the layout of the record: the zero first, then the deadline. At
  // game time 10000 a wait of 2.5 seconds stores 12500. The sum saturates, so a huge wait stays at
  // the far end of the clock instead of wrapping round to a moment already past.
  ScriptArgumentPacker& packer = ScriptArgumentPacker::Global();
  packer.Reset();
  packer.Push(0u);
  packer.Push(SaturatingAdd(ScriptWorldServices::GameTime(), SecondsToMilliseconds(seconds)));
  auto record = std::make_unique<ScriptEventRecord>();
  record->Fill(type, packer);
  return record;
}

void PlaceWait(const char* name, uint32_t handle, uint32_t type, float seconds) {
  ScriptArgs args(name);
  // A refused caller or a time that is not finite returns without suspending, so the script runs
  // straight on.
  if (!args.Caller(handle) || !args.Finite(seconds, "time")) return;
  ScriptScheduler::Suspend(PlaceWaitRecord(type, seconds));
}

// A countdown's amount: finite, in whole milliseconds.
bool CountdownAmount(ScriptArgs& args, uint32_t handle, float seconds, uint32_t& ms) {
  // ms is written only on success; callers must return on false and not use it.
  if (!args.Caller(handle) || !args.Finite(seconds, "time")) return false;
  ms = SecondsToMilliseconds(seconds);
  return true;
}

// An entry of the waypoint or vector list; past the list it reads as
// (0, 0, 0), reported all the same.
void ReadPlace(const char* name, uint32_t handle, uint32_t index, bool vector, float* x, float* y, float* z) {
  ScriptArgs args(name);
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface) return;
  // The outputs are tested before the list is looked at, since both reads below write through all
  // three pointers.
  if (!x || !y || !z) return args.Fault("no output");
  // The result of Index is not tested: a bad index is reported here, and the read below still
  // runs, so the script gets coordinates either way.
  args.Index(index, (vector ? iface->Vectors() : iface->Waypoints()).size(), vector ? "vector" : "waypoint");
  if (vector) iface->GetVector(index, *x, *y, *z);
  else iface->GetWaypoint(index, *x, *y, *z);
}

// True for a paused countdown as well as a running one. The add and subtract exports ask this
// first, so that they change an existing countdown and never bring up a new one.
bool CountdownShown() { return ScriptManager::CountdownState() != ScriptManager::kCountdownOff; }

}  // namespace

namespace script_exports {

// A caller that cannot be resolved reads as -1, the same value a script would see if its status
// had been set to -1.
int32_t GetScriptStatus(uint32_t handle) {
  const BattleScriptInterface* iface = ScriptArgs("GetScriptStatus").Caller(handle);
  return iface ? iface->GetScriptStatus() : -1;
}

void SetScriptStatus(uint32_t handle, int32_t status) {
  if (BattleScriptInterface* iface = ScriptArgs("SetScriptStatus").Caller(handle)) iface->SetScriptStatus(status);
}

void GetWaypoint(uint32_t handle, uint32_t index, float* x, float* y, float* z) {
  ReadPlace("GetWaypoint", handle, index, false, x, y, z);
}

void GetVector(uint32_t handle, uint32_t index, float* x, float* y, float* z) {
  ReadPlace("GetVector", handle, index, true, x, y, z);
}

void ClearAllEvents(uint32_t handle, uint32_t keepType) {
  ScriptArgs args("ClearAllEvents");
  BattleScriptInterface* iface = args.Caller(handle);
  // The limit passed is 109, one past the last value, so that 108 is accepted as an argument too.
  if (iface && args.InRange(keepType, kLastEventType + 1, "event type")) iface->ClearAllEvents(keepType);
}

void PauseAllEvents(uint32_t handle) {
  if (BattleScriptInterface* iface = ScriptArgs("PauseAllEvents").Caller(handle)) iface->PauseAllEvents();
}

void UnpauseAllEvents(uint32_t handle) {
  if (BattleScriptInterface* iface = ScriptArgs("UnpauseAllEvents").Caller(handle)) iface->UnpauseAllEvents();
}

// This wait and WaitSystemTime differ only in the event type and the name used for reports; the
// deadline is worked out the same way for both.
void WaitGameTime(uint32_t handle, float seconds) {
  PlaceWait("WaitGameTime", handle, kScriptEventGameTimer, seconds);
}

void WaitSystemTime(uint32_t handle, float seconds) {
  PlaceWait("WaitSystemTime", handle, kScriptEventSystemTimer, seconds);
}

// Returns 0 when the caller is refused, which a script cannot tell from the very start of the game
// clock.
uint32_t GetGameTime(uint32_t handle) {
  return ScriptArgs("GetGameTime").Caller(handle) ? ScriptWorldServices::GameTime() : 0;
}

void LoadScript(uint32_t handle, const char16_t* name, uint32_t length) {
  ScriptArgs args("LoadScript");
  std::string narrow;
  if (!args.Caller(handle) || !args.NarrowText(name, length, "script name", narrow)) return;
  // The script must be known to the manager before the request is made, so a misspelt name is
  // reported and the request never reaches the scheduler.
  if (!ScriptManager::HasScript(narrow)) return args.Fault("no script \"" + narrow + "\"");
  ScriptScheduler::RequestLoadScript(narrow);
}

void GetObjectID(uint32_t handle, const char16_t* name, uint32_t length, uint32_t* id) {
  ScriptArgs args("GetObjectID");
  std::u16string text;
  if (!args.Caller(handle) || !args.Text(name, length, "object name", text)) return;
  // The manager writes its answer through a reference, so the pointer has to be tested before it
  // is dereferenced for the call.
  if (!id) return args.Fault("no output");
  ScriptManager::GetObjectID(Z_String(text.c_str()), *id);
}

// Looks a map waypoint up by name and copies its position into the caller's own list, returning
// the new entry's index. The copy is what GetWaypoint later reads. A refused caller or text
// returns 0 and appends nothing.
uint32_t GetMapWaypointID(uint32_t handle, const char16_t* name, uint32_t length) {
  ScriptArgs args("GetMapWaypointID");
  BattleScriptInterface* iface = args.Caller(handle);
  std::u16string text;
  if (!iface || !args.Text(name, length, "waypoint name", text)) return 0;
  // Every call appends, a name found before too; an unknown name appends
  // (0, 0, 0) and is reported.
  Z_Vector at{0.0f, 0.0f, 0.0f, 1.0f};
  if (!ScriptManager::FindMapWaypoint(Z_String(text.c_str()), at)) {
    args.Fault("unknown waypoint name");
    // The position is set back to the origin so that the appended entry does not depend on what a
    // failed lookup left in it.
    at = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  }
  auto& list = iface->Waypoints();
  list.push_back({at.x, at.y, at.z});
  // The index is the last place in the list: with three entries already there, the new one is
  // number 3.
  return static_cast<uint32_t>(list.size() - 1);
}

void WaypointDestroy(uint32_t handle, uint32_t index) {
  ScriptArgs args("WaypointDestroy");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface || !args.Index(index, iface->Waypoints().size(), "waypoint")) return;
  // Erasing moves the later entries down by one. With five waypoints, destroying number 1 turns
  // the old 2, 3 and 4 into 1, 2 and 3, so an index a script kept from before may now name another
  // place.
  iface->Waypoints().erase(iface->Waypoints().begin() + index);
}

void VectorCreate(uint32_t handle, float x, float y, float z, uint32_t* index) {
  ScriptArgs args("VectorCreate");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface || !args.Finite(x, y, z, "position")) return;
  // Tested before the append, so that a call with nowhere to return the index does not leave an
  // entry behind.
  if (!index) return args.Fault("no output");
  iface->Vectors().push_back({x, y, z});
  *index = static_cast<uint32_t>(iface->Vectors().size() - 1);
}

void VectorModify(uint32_t handle, uint32_t index, float x, float y, float z) {
  ScriptArgs args("VectorModify");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface || !args.Index(index, iface->Vectors().size(), "vector") || !args.Finite(x, y, z, "position")) return;
  // Overwrites in place, so unlike a destroy followed by a create it leaves the other indices as
  // they were.
  iface->Vectors()[index] = {x, y, z};
}

void VectorDestroy(uint32_t handle, uint32_t index) {
  ScriptArgs args("VectorDestroy");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface || !args.Index(index, iface->Vectors().size(), "vector")) return;
  // Later vectors move down by one here too, as in WaypointDestroy, so indices held above the
  // erased one shift.
  iface->Vectors().erase(iface->Vectors().begin() + index);
}

// Queues a change of level by handing two names to the application and asking it for the reload
// state. Every check comes before the first write, so a refused call leaves the pending names and
// the current state alone.
void LoadMap(uint32_t handle, const char16_t* map, uint32_t mapLength, const char16_t* script, uint32_t scriptLength) {
  ScriptArgs args("LoadMap");
  std::u16string level, next;
  if (!args.Caller(handle) || !args.Text(map, mapLength, "level name", level) ||
      !args.Text(script, scriptLength, "script name", next))
    return;
  // Names from a script: bare file names, the level looked up where every
  // level is; the script is loaded (or refused) by the battle load.
  const Z_String levelName(level.c_str()), scriptName(next.c_str());
  if (!GameSetup::IsBareFileName(levelName)) return args.Fault("level name not bare");
  // An empty script name passes this check and is stored as it is, so a level may be asked for
  // without naming a script.
  if (!next.empty() && !GameSetup::IsBareFileName(scriptName)) return args.Fault("script name not bare");
  if (!World::Battle().HasMap(levelName)) return args.Fault("no level of that name");
  Application& app = Application::Instance();
  // Both names are stored before the state is set, so they are in place whenever the reload comes
  // to read them.
  app.pendingLevel = levelName;
  app.pendingScript = scriptName;
  app.SetState(kStateReloadBattle);
}

void TimerStartVisualCountdown(uint32_t handle, float seconds, const char16_t* label, uint32_t length) {
  ScriptArgs args("TimerStartVisualCountdown");
  std::u16string text;
  uint32_t ms = 0;
  if (!CountdownAmount(args, handle, seconds, ms) || !args.Text(label, length, "label", text)) return;
  // Zero or a negative time starts nothing, and a countdown already on the screen carries on
  // untouched.
  if (seconds > 0.0f) ScriptManager::StartCountdown(ms, text);
}

void TimerKillVisualCountdown(uint32_t handle) {
  if (ScriptArgs("TimerKillVisualCountdown").Caller(handle)) ScriptManager::KillCountdown();
}

void TimerPauseVisualCountdown(uint32_t handle) {
  // Only a running countdown may be paused. Without the state test, pausing while none is shown
  // would put the state at paused, and CountdownShown would then report a countdown that was never
  // started.
  if (ScriptArgs("TimerPauseVisualCountdown").Caller(handle) &&
      ScriptManager::CountdownState() == ScriptManager::kCountdownRunning)
    ScriptManager::SetCountdownState(ScriptManager::kCountdownPaused);
}

void TimerUnpauseVisualCountdown(uint32_t handle) {
  // The reverse of the pause, under the same rule: a countdown that is off stays off and is not
  // set running by this call.
  if (ScriptArgs("TimerUnpauseVisualCountdown").Caller(handle) &&
      ScriptManager::CountdownState() == ScriptManager::kCountdownPaused)
    ScriptManager::SetCountdownState(ScriptManager::kCountdownRunning);
}

void TimerSetVisualCountdownLength(uint32_t handle, float seconds) {
  ScriptArgs args("TimerSetVisualCountdownLength");
  uint32_t ms = 0;
  if (!CountdownAmount(args, handle, seconds, ms)) return;
  // A length of zero or less removes the countdown. The sign is read from seconds, not ms, because
  // ms is unsigned.
  if (seconds <= 0.0f) ScriptManager::KillCountdown();
  else ScriptManager::SetCountdownLength(ms);
}

float TimerGetVisualCountdownLength(uint32_t handle) {
  if (!ScriptArgs("TimerGetVisualCountdownLength").Caller(handle)) return 0.0f;
  // Milliseconds back to seconds: 2500 left reads as 2.5. A refused caller gets 0.0, as does a
  // countdown with nothing left.
  return static_cast<float>(ScriptManager::CountdownRemaining()) * 0.001f;
}

void TimerAddVisualCountdownLength(uint32_t handle, float seconds) {
  ScriptArgs args("TimerAddVisualCountdownLength");
  uint32_t ms = 0;
  if (!CountdownAmount(args, handle, seconds, ms) || !CountdownShown()) return;
  // The new length is what is left plus the amount, not the first length plus it: 4000 left and
  // 1.5 seconds added gives 5500. Saturating keeps a very large addition from wrapping to a short
  // time.
  ScriptManager::SetCountdownLength(SaturatingAdd(ScriptManager::CountdownRemaining(), ms));
}

void TimerSubtractVisualCountdownLength(uint32_t handle, float seconds) {
  ScriptArgs args("TimerSubtractVisualCountdownLength");
  uint32_t ms = 0;
  if (!CountdownAmount(args, handle, seconds, ms) || !CountdownShown()) return;
  const uint32_t remaining = ScriptManager::CountdownRemaining();
  if (remaining == 0) return;
  // Compared before subtracting, because the difference of two unsigned values would wrap. With
  // 5000 left, taking 8 seconds kills the countdown, while taking exactly 5 sets its length to 0
  // through the usual call.
  if (remaining < ms) ScriptManager::KillCountdown();
  else ScriptManager::SetCountdownLength(remaining - ms);
}

void TimerStartScriptTimer(uint32_t handle, uint32_t minutes) {
  // Zero minutes and the largest 32-bit value are both ignored without a report, and a script
  // timer already running is left as it is.
  if (!ScriptArgs("TimerStartScriptTimer").Caller(handle) || minutes == 0 || minutes == 0xFFFFFFFFu) return;
  // Multiplied in 64 bits, then held to the 32-bit range: 71582 minutes is 4294920000 ms and still
  // fits, 71583 would be 4294980000 and is cut to 4294967295.
  const uint64_t ms = uint64_t(minutes) * 60000u;
  ScriptManager::StartScriptTimer(ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(ms));
}

void TimerStopScriptTimer(uint32_t handle) {
  if (ScriptArgs("TimerStopScriptTimer").Caller(handle)) ScriptManager::StopScriptTimer();
}

void TimerPauseScriptTimer(uint32_t handle, bool paused) {
  // One export both pauses and resumes, according to the flag, where the visual countdown has an
  // export for each.
  if (ScriptArgs("TimerPauseScriptTimer").Caller(handle)) ScriptManager::PauseScriptTimer(paused);
}

}  // namespace script_exports
