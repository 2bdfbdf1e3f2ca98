/*
 * Loads mission scripts as shared libraries, ties them to the game's host table and drives them
 * until they are unloaded. The host table has to be set before Load, which opens the library, lets
 * it accept the table, wraps its callbacks in a BattleScriptInterface and appends that to one
 * list. Tick then runs the scheduler and each script's events, while SaveState and LoadState walk
 * the same list in order. UnloadAll calls each script's abort callback and drops its interface
 * before closing the library. The countdown, script timer, skip flags and event switches live
 * beside the list in one state shared by all scripts.
 */
#include "script/ScriptManager.h"

#include <dlfcn.h>

#include <memory>
#include <vector>

#include "foundation/CpuInfo.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptDiagnostics.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptHostTable.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

// The module is null for an entry made by AppendOwnScript, which has no library to close.
// Destroying an entry does not close its module; UnloadAll does that by hand, after the interface
// is gone.
struct LoadedScript {
  void* module = nullptr;
  std::unique_ptr<BattleScriptInterface> iface;
};

// Times are game time in milliseconds. The countdown keeps a start and a length, while the timer
// keeps what was left at a given moment, so the two need different arithmetic.
struct ManagerState {
  bool skipping = false;
  bool callSkip = false;
  std::vector<LoadedScript> scripts;
  std::string scriptName;
  uint32_t countdownStart = 0, countdownLength = 0, countdownState = 0;
  std::u16string countdownText;
  bool timerRunning = false, timerPaused = false;
  // timerValue is the time left as of timerStamp, not the time left now; ScriptTimerRemaining
  // works out the latter.
  uint32_t timerValue = 0, timerStamp = 0;
  bool nextKey = false, previousKey = false;
  // All off until ClearState first runs, which switches every type on.
  bool enabled[kScriptEventTypeCount] = {};
  bool gameOver = false;
  // Goes up whenever an entry joins or leaves the list, so a loop can tell that its index is out
  // of date. ClearState leaves it alone.
  uint64_t generation = 0;
  // Not reset by ClearState, so a script loaded after a Reset gets a new handle instead of one
  // that an earlier script had.
  uint32_t nextHandle = 1;
  const ScriptHostTable* table = nullptr;
};

// Built on first use, so it does not depend on the start-up order of other globals. Access takes
// no lock.
ManagerState& Mgr() {
  static ManagerState state;
  return state;
}

void TraceScript(const std::string& text) { ScriptWorldServices::Trace("script", text.c_str()); }

void EnableAll() {
  for (bool& on : Mgr().enabled) on = true;
}

// Puts back the defaults but keeps the script list, the generation, the next handle and the host
// table. The list has to be emptied through UnloadAll, since clearing it here would leave
// libraries open.
void ClearState() {
  ManagerState& s = Mgr();
  s.skipping = s.callSkip = false;
  s.scriptName.clear();
  s.countdownStart = s.countdownLength = s.countdownState = 0;
  s.countdownText.clear();
  s.timerRunning = s.timerPaused = false;
  s.timerValue = s.timerStamp = 0;
  s.nextKey = s.previousKey = false;
  s.gameOver = false;
  EnableAll();
}

// A name from a level, a save or a script: a file name only.
bool IsBareName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // A separator or colon could lead out of the Scripts folder, and an embedded zero would cut the
  // name short once it is passed on as a C string.
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
  return true;
}

// The name with its extension (from the last point) replaced by "so".
std::string LibraryFileName(const std::string& name) {
  // "m01.dll" becomes "m01.so", "a.b.c" becomes "a.b.so" and "m01" becomes "m01.so", so names that
  // differ only in their extension lead to the same library.
  const size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".so";
}

// The host path of the script's library, empty when the name is not bare or no
// such file exists in the Scripts folder.
std::string LibraryPath(const std::string& name) {
  if (!IsBareName(name)) return {};
  const std::string path = platform::ResolvePath(platform::BaseFolder() + "Scripts/" + LibraryFileName(name));
  return platform::IsRegularFile(path) ? path : std::string();
}

// Gives null when the library does not export the name, so callers test the result before calling
// it. Nothing checks that Fn matches the real signature.
template <typename Fn>
Fn Symbol(void* module, const char* name) {
  return reinterpret_cast<Fn>(dlsym(module, name));
}

}  // namespace

// Starts with Shutdown, so a second Init also unloads the scripts left from the first.
bool ScriptManager::Init() {
  Shutdown();
  ClearState();
  return true;
}

namespace {
// Called by Shutdown and Reset once all scripts are gone, but not by LoadReplacingAll. It stays
// installed across both.
void (*g_unloadHook)() = nullptr;
}  // namespace

void ScriptManager::SetUnloadHook(void (*hook)()) { g_unloadHook = hook; }

// The state is cleared last because abort callbacks run inside UnloadAll and may still change it.
void ScriptManager::Shutdown() {
  UnloadAll();
  if (g_unloadHook) g_unloadHook();
  Mgr().scripts.shrink_to_fit();
  ClearState();
}

// Unlike Shutdown, it clears the script name before unloading, so abort callbacks already see an
// empty one, and it resets the diagnostics too.
void ScriptManager::Reset() {
  Mgr().scriptName.clear();
  UnloadAll();
  if (g_unloadHook) g_unloadHook();
  ClearState();
  ScriptDiagnostics::Reset();
}

// Only the pointer is kept, and it survives Reset and Shutdown, so the table must outlive every
// later Load.
void ScriptManager::SetHostTable(const ScriptHostTable* table) { Mgr().table = table; }

// Adds a script to those already loaded. Each failure after the library is open closes it again
// and leaves the list as it was. A true result says that the script is in the list, not that its
// setup succeeded.
bool ScriptManager::Load(const std::string& name, bool callSetup) {
  ManagerState& s = Mgr();
  // Stored before any check, so ScriptName gives the last name asked for even when the load fails.
  s.scriptName = name;
  const std::string path = LibraryPath(name);
  if (path.empty()) {
    TraceScript("no script library for \"" + name + "\"");
    return false;
  }
  if (!s.table) {
    TraceScript("no host table for scripts");
    return false;
  }
  // RTLD_NOW makes an unresolved function fail here rather than at a call in mid-mission.
  // RTLD_LOCAL keeps one script's exports out of the symbol lookup of others, which matters
  // because all of them use the same names, such as "Setup".
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // A library's start-up code may have changed the floating-point mode.
  SetFpuMode();
  if (!module) {
    // dlerror may return null, hence the fallback text.
    const char* error = dlerror();
    TraceScript(std::string("cannot load ") + path + ": " + (error ? error : "unknown error"));
    return false;
  }
  const auto bind = Symbol<ScriptBindHostFn>(module, "BindHost");
  // The script must accept the table before any other export of it is used.
  if (!bind || !bind(s.table, s.table->version, s.table->size)) {
    TraceScript(bind ? "\"" + name + "\" was built for another host table" : "\"" + name + "\" has no BindHost");
    dlclose(module);
    SetFpuMode();
    return false;
  }
  const auto callVia = Symbol<ScriptCallTrampoline>(module, "ScriptCallVia");
  const auto eventVia = Symbol<ScriptEventTrampoline>(module, "ScriptEventVia");
  const auto saveVia = Symbol<ScriptFileTrampoline>(module, "ScriptSaveVia");
  const auto loadVia = Symbol<ScriptFileTrampoline>(module, "ScriptLoadVia");
  // The trampolines are required because every callback is reached through one.
  if (!callVia || !eventVia || !saveVia || !loadVia) {
    TraceScript("\"" + name + "\" has no trampolines");
    dlclose(module);
    SetFpuMode();
    return false;
  }
  auto iface = std::make_unique<BattleScriptInterface>();
  iface->Init(s.nextHandle++);
  // The six callbacks are not checked here: a script that lacks one still loads, with a null
  // address stored beside the trampoline.
  iface->SetSetupFunction(ScriptCall(callVia, dlsym(module, "Setup")));
  iface->SetEventFunction(ScriptEventCall(eventVia, dlsym(module, "Event")));
  iface->SetSkipFunction(ScriptCall(callVia, dlsym(module, "Skip")));
  iface->SetAbortFunction(ScriptCall(callVia, dlsym(module, "Abort")));
  iface->SetSaveFunction(ScriptFileCall(saveVia, dlsym(module, "Save")));
  iface->SetLoadFunction(ScriptFileCall(loadVia, dlsym(module, "Load")));
  TraceScript("loaded \"" + name + "\"");
  // Taken before the move below. It stays valid when the vector grows, as only the owning pointers
  // move and not the interfaces.
  BattleScriptInterface* raw = iface.get();
  s.scripts.push_back(LoadedScript{module, std::move(iface)});
  ++s.generation;
  // Setup runs last, when the script is already in the list and IndexOfScript can find it. A
  // caller that passes false can run it later with RunSetupOfLast.
  if (callSetup) raw->CallSetup();
  return true;
}

bool ScriptManager::RunSetupOfLast() {
  ManagerState& s = Mgr();
  if (s.scripts.empty()) return false;
  return s.scripts.back().iface->CallSetup();
}

bool ScriptManager::HasScript(const std::string& name) { return !LibraryPath(name).empty(); }

// The name is checked first, so an unknown one leaves the current scripts running. If the library
// exists but Load then refuses it, the old scripts are already gone.
bool ScriptManager::LoadReplacingAll(const std::string& name) {
  if (!HasScript(name)) {
    TraceScript("LoadScript of \"" + name + "\" dropped: no such script");
    return false;
  }
  UnloadAll();
  return Load(name, true);
}

// Makes an entry with no library behind it and no callbacks set yet. The manager owns the result,
// which lives until UnloadAll.
BattleScriptInterface* ScriptManager::AppendOwnScript() {
  ManagerState& s = Mgr();
  auto iface = std::make_unique<BattleScriptInterface>();
  iface->Init(s.nextHandle++);
  BattleScriptInterface* raw = iface.get();
  s.scripts.push_back(LoadedScript{nullptr, std::move(iface)});
  ++s.generation;
  return raw;
}

// LoadState must read exactly this order. No script count is written, so the same scripts have to
// be loaded in the same order before a save is read back. The script timer is not included;
// GetScriptTimerState hands it out separately. On false the output already holds part of the data.
bool ScriptManager::SaveState(Z_ByteWriter& out) {
  ManagerState& s = Mgr();
  ScriptScheduler::SaveQueuedCalls(out);
  for (size_t i = 0; i < s.scripts.size(); ++i)
    if (!s.scripts[i].iface->Save(out)) return false;
  SaveObjectIDs(out);
  out.WriteU32(s.countdownStart);
  out.WriteU32(s.countdownLength);
  out.WriteU32(s.countdownState);
  Z_String(s.countdownText.c_str()).Save(out);
  Z_BitArray enabled;
  enabled.Allocate(kScriptEventTypeCount);
  for (uint32_t type = 0; type < kScriptEventTypeCount; ++type) enabled.Set(type, s.enabled[type]);
  enabled.Save(out);
  out.WriteI32(ActiveCameraBoundary());
  return true;
}

// The countdown, event switches and boundary are read into locals and applied only once everything
// has been read. Queued calls, scripts and object IDs are loaded directly, so after a false result
// those may already have changed.
bool ScriptManager::LoadState(Z_ByteReader& in, uint32_t version) {
  ManagerState& s = Mgr();
  if (!ScriptScheduler::LoadQueuedCalls(in)) return false;
  if (version < 2) {
    // Pairs of words an older form kept here; nothing reads them now.
    uint32_t pairs = 0;
    // The 8ull keeps the product in 64 bits: 0x20000000 pairs would be 2^32 bytes, which wraps to
    // 0 in 32 bits.
    if (!in.ReadU32(pairs) || !in.CanRead(pairs, 8) || !in.Skip(8ull * pairs)) return false;
  }
  for (size_t i = 0; i < s.scripts.size(); ++i)
    if (!s.scripts[i].iface->Load(in)) return false;
  if (!LoadObjectIDs(in)) return false;
  uint32_t start = 0, length = 0, state = 0;
  Z_String text;
  Z_BitArray enabled;
  if (!in.ReadU32(start) || !in.ReadU32(length) || !in.ReadU32(state) || state > kCountdownPaused ||
      !text.Load(in) || !enabled.Load(in))
    return false;
  // A save older than version 3 has no boundary, so the active one is set again.
  int32_t boundary = ActiveCameraBoundary();
  if (version >= 3) {
    uint32_t index = 0;
    if (!in.ReadU32(index)) return false;
    // Index 0 on a level without boundaries names the default of none.
    if (index != 0 && index >= CameraBoundaryCount()) return false;
    boundary = static_cast<int32_t>(index);
  }
  // No read can fail from here on.
  s.countdownStart = start;
  s.countdownLength = length;
  s.countdownState = state;
  s.countdownText.assign(text.GetWide(), size_t(text.GetLength()));
  // Types beyond the saved bits are switched off and surplus bits are ignored: with 10 bits saved,
  // types 0 to 9 take their bit and type 10 onwards is off.
  for (uint32_t type = 0; type < kScriptEventTypeCount; ++type)
    s.enabled[type] = type < enabled.BitCount() && enabled.Test(type);
  SetActiveCameraBoundary(boundary);
  return true;
}

// Unloads from the front, in load order. The list is tested afresh each round, so a script added
// by an abort callback is unloaded as well.
void ScriptManager::UnloadAll() {
  ManagerState& s = Mgr();
  while (!s.scripts.empty()) {
    // The entry leaves the list before its abort callback runs, so code called from there no
    // longer finds it, and a nested UnloadAll cannot abort it twice.
    LoadedScript entry = std::move(s.scripts.front());
    s.scripts.erase(s.scripts.begin());
    ++s.generation;
    entry.iface->CallAbort();
    // The interface holds addresses inside the library, so it has to go before dlclose.
    entry.iface.reset();
    if (!entry.module) continue;  // the game's own
    dlclose(entry.module);
    SetFpuMode();
    TraceScript("unloaded a script");
  }
}

// An expired countdown is ended first, so queued calls and events in the same tick already see it
// as off.
void ScriptManager::Tick() {
  ManagerState& s = Mgr();
  // The comparison is strict: with start 1000 and length 500, the countdown is still running with
  // 0 left at 1500 and ends at the first tick after that. One in another state is not ended here.
  if (s.countdownState == kCountdownRunning &&
      ScriptWorldServices::GameTime() > SaturatingAdd(s.countdownStart, s.countdownLength))
    KillCountdown();
  ScriptScheduler::Tick();
  // Read after the scheduler has run, so changes made by queued calls do not count as changes
  // during the loop.
  const uint64_t generation = s.generation;
  for (size_t i = 0; i < s.scripts.size(); ++i) {
    s.scripts[i].iface->UpdateEvents();
    // An event callback loaded or unloaded a script, so the index may now name a different one.
    // The remaining scripts wait for the next tick.
    if (s.generation != generation) break;
  }
}

// Fades units out over the first 1000 ms after their limbo change: 250 ms in, the factor is 0.75.
// From 1000 ms on it is no longer written and keeps its last value.
void ScriptManager::FadeHiddenUnits(uint32_t gameTime) {
  for (auto* node = UnitManager::LimboUnits().Head(); node; node = node->next) {
    Unit* unit = node->value;
    if (!unit || unit->limboReason != 4) continue;
    const uint32_t t = ElapsedGameTime(gameTime, unit->limboChangeTime);
    if (t >= 1000) continue;
    unit->fadeFactor = 1.0f - float(t) * 0.001f;
  }
}

// Sets the flags and adjusts dialogue output through whichever services are installed. Ending a
// skip turns subtitles and speech on whatever they were before, as no earlier setting is
// remembered.
void ScriptManager::SetSkipping(bool skipping, bool callSkip) {
  ManagerState& s = Mgr();
  s.skipping = skipping;
  s.callSkip = callSkip;
  const ScriptWorldServices& services = ScriptWorldServices::Installed();
  if (skipping) {
    if (services.setDialogueSpeech) services.setDialogueSpeech(false);
    // With callSkip, both speech and subtitles stay off during the skip. Without it, speech is
    // switched off and straight on again, and subtitles are left alone.
    if (callSkip) {
      if (services.setDialogueSubtitles) services.setDialogueSubtitles(false);
    } else if (services.setDialogueSpeech) {
      services.setDialogueSpeech(true);
    }
    return;
  }
  if (services.setDialogueSubtitles) services.setDialogueSubtitles(true);
  if (services.setDialogueSpeech) services.setDialogueSpeech(true);
}

bool ScriptManager::IsSkipping() { return Mgr().skipping; }
bool ScriptManager::CallSkipFlag() { return Mgr().callSkip; }

// Gives -1 for an interface not in the list, which includes a script whose abort callback is
// running. An index holds only until the list changes.
int32_t ScriptManager::IndexOfScript(const BattleScriptInterface* iface) {
  const ManagerState& s = Mgr();
  for (size_t i = 0; i < s.scripts.size(); ++i)
    if (s.scripts[i].iface.get() == iface) return static_cast<int32_t>(i);
  return -1;
}

// Null when the index is past the end. The manager keeps ownership, so the pointer should not be
// held across a change of Generation.
BattleScriptInterface* ScriptManager::ScriptAt(uint32_t index) {
  const ManagerState& s = Mgr();
  return index < s.scripts.size() ? s.scripts[index].iface.get() : nullptr;
}

uint32_t ScriptManager::ScriptCount() { return static_cast<uint32_t>(Mgr().scripts.size()); }
const std::string& ScriptManager::ScriptName() { return Mgr().scriptName; }
uint64_t ScriptManager::Generation() { return Mgr().generation; }

// Replaces any countdown already in progress.
void ScriptManager::StartCountdown(uint32_t lengthMs, const std::u16string& text) {
  ManagerState& s = Mgr();
  s.countdownStart = ScriptWorldServices::GameTime();
  s.countdownLength = lengthMs;
  s.countdownState = kCountdownRunning;
  s.countdownText = text;
}

// With start 1000, length 500 and the clock at 1200, 300 is left. Zero can mean either off or run
// out, so CountdownState is needed to tell them apart.
uint32_t ScriptManager::CountdownRemaining() {
  const ManagerState& s = Mgr();
  if (s.countdownState == kCountdownOff) return 0;
  const uint32_t end = SaturatingAdd(s.countdownStart, s.countdownLength);
  const uint32_t now = ScriptWorldServices::GameTime();
  return end > now ? end - now : 0;
}

void ScriptManager::SetCountdownLength(uint32_t lengthMs) {
  ManagerState& s = Mgr();
  if (s.countdownState == kCountdownOff) return;
  // The new length counts from now, but the start is kept, so the elapsed time is added: with
  // start 1000, now 4000 and 5000 asked for, the length becomes 8000, the end 9000 and the time
  // left 5000.
  s.countdownLength = SaturatingAdd(ElapsedGameTime(ScriptWorldServices::GameTime(), s.countdownStart), lengthMs);
}

void ScriptManager::KillCountdown() {
  ManagerState& s = Mgr();
  s.countdownStart = s.countdownLength = s.countdownState = 0;
  s.countdownText.clear();
}

uint32_t ScriptManager::CountdownState() { return Mgr().countdownState; }
// A value out of range becomes 0. Start, length and text are not touched.
void ScriptManager::SetCountdownState(uint32_t state) { Mgr().countdownState = state <= kCountdownPaused ? state : 0; }
const std::u16string& ScriptManager::CountdownText() { return Mgr().countdownText; }

void ScriptManager::StartScriptTimer(uint32_t remainingMs) {
  ManagerState& s = Mgr();
  s.timerValue = remainingMs;
  s.timerStamp = ScriptWorldServices::GameTime();
  s.timerRunning = true;
  s.timerPaused = false;
}

// The time left must be read before the running flag is cleared, because a stopped timer just
// returns its stored value. It keeps that value afterwards.
void ScriptManager::StopScriptTimer() {
  ManagerState& s = Mgr();
  s.timerValue = ScriptTimerRemaining();
  s.timerStamp = ScriptWorldServices::GameTime();
  s.timerRunning = false;
}

void ScriptManager::PauseScriptTimer(bool paused) {
  ManagerState& s = Mgr();
  // The time run so far is kept: a paused timer holds its value.
  s.timerValue = ScriptTimerRemaining();
  // Restamping on resume leaves the pause out of the count: 10000 stamped at 2000 and paused at
  // 5000 holds 7000, and resuming at 9000 counts down from 7000 at 9000.
  s.timerStamp = ScriptWorldServices::GameTime();
  s.timerPaused = paused;
}

ScriptManager::ScriptTimerState ScriptManager::GetScriptTimerState() {
  const ManagerState& s = Mgr();
  return ScriptTimerState{s.timerRunning, s.timerPaused, s.timerValue, s.timerStamp};
}

// Takes the fields as they are, unchecked. The stamp is a game time, so a restored timer is right
// only if the game clock is restored with it.
void ScriptManager::SetScriptTimerState(const ScriptTimerState& state) {
  ManagerState& s = Mgr();
  s.timerRunning = state.running;
  s.timerPaused = state.paused;
  s.timerValue = state.value;
  s.timerStamp = state.stamp;
}

bool ScriptManager::ScriptTimerRunning() { return Mgr().timerRunning; }
bool ScriptManager::ScriptTimerPaused() { return Mgr().timerPaused; }

// Stops at 0 rather than wrapping, but a timer that reaches 0 still counts as running; Tick does
// not end it.
uint32_t ScriptManager::ScriptTimerRemaining() {
  const ManagerState& s = Mgr();
  if (!s.timerRunning || s.timerPaused) return s.timerValue;
  const uint32_t since = ElapsedGameTime(ScriptWorldServices::GameTime(), s.timerStamp);
  return s.timerValue > since ? s.timerValue - since : 0;
}

// A type out of range is ignored here and reads as disabled in IsEventTypeEnabled, so neither
// touches memory past the array.
void ScriptManager::EnableEventType(uint32_t type, bool on) {
  if (type < kScriptEventTypeCount) Mgr().enabled[type] = on;
}

bool ScriptManager::IsEventTypeEnabled(uint32_t type) { return type < kScriptEventTypeCount && Mgr().enabled[type]; }

// The two key flags hold their value until set again or until ClearState; reading one does not
// reset it.
void ScriptManager::SetNextKey(bool on) { Mgr().nextKey = on; }
void ScriptManager::SetPreviousKey(bool on) { Mgr().previousKey = on; }
bool ScriptManager::NextKey() { return Mgr().nextKey; }
bool ScriptManager::PreviousKey() { return Mgr().previousKey; }
// Only records the fact: Tick does not look at it, so scripts go on running after it is set.
void ScriptManager::SetGameOver(bool over) { Mgr().gameOver = over; }
bool ScriptManager::IsGameOver() { return Mgr().gameOver; }
