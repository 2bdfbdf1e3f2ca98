/*
 * Fills two service tables, one for the in-game interface and one for its HUD, with small adapters
 * over the battle's managers, clocks and setup. Install stores the functions, and the interface
 * and HUD then call them to read live state at that moment. A lookup that finds nothing answers
 * with false, -1 or an empty handle, so callers need no null checks of their own. Two function
 * statics outlive a call: the acquired text table and the last damaged building shown. The tables
 * must be filled before their entries are called.
 */
#include "game/HudHooks.h"

#include <string>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "foundation/Z_TextTable.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/ScreenManager.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameSetup.h"
#include "game/InGameMenuHooks.h"
#include "game/Trace.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "net/GameCommands.h"
#include "net/GamePause.h"
#include "net/MultiplayerSession.h"
#include "platform/Clock.h"
#include "scene/HandleLookups.h"
#include "script/ScriptManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

// ---- the controller's front-end steps ----

int32_t AppState() { return Application::Instance().state; }

void RegisterScreens() {
  ScreenManager::RegisterScreens();
  InGameMenuHooks::LevelStart();
}

// The front end's interface texts stay with the program once taken.
void AcquireFrontEndTexts() {
  // A null result is not kept as an answer, so the next call tries again. After the first success
  // later calls do nothing, and nothing here gives the table back.
  static Z_TextTable* held = nullptr;
  if (!held) held = Z_TextTable::Acquire(30);
}

void BuildFrontEndScreens() {
  // With the intro wanted the whole front-end set is prebuilt; otherwise screen 50 alone is made
  // sure of.
  if (FrontEndFlow::introWanted) ScreenManager::PrebuildFrontEndScreens();
  else ScreenManager::EnsureScreenBuilt(50);
}

// ---- the HUD's reads of the battle ----

int32_t LocalPlayer() { return PlayerManager::GetLocalPlayerIndex(); }

int32_t PlayerTeam(int32_t player) {
  const Player* p = PlayerManager::GetPlayer(player);
  return p ? p->team : -1;
}

bool PlayerResources(int32_t player, MainHud::Resources& out) {
  const Player* p = PlayerManager::GetPlayer(player);
  // Out is left as it was when the player does not exist, so callers must look at the result
  // first.
  if (!p) return false;
  out.food = int32_t(p->food);
  out.ore = int32_t(p->ore);
  out.populationUsed = int32_t(p->populationUsed);
  out.populationCap = int32_t(p->populationCapEffective);
  out.powerUnits = int32_t(p->powerUnits);
  return true;
}

uint32_t GameTime() { return GameClock::Instance().gameTime; }
bool Paused() { return GamePause::IsPaused(); }
int32_t GameMode() { return int32_t(MultiplayerSession::gameMode); }
int32_t NetworkMode() { return MultiplayerSession::Mode(); }
// Judged by the replay path in the setup: it answers true for as long as that path is set,
// whatever the clock is doing.
bool ReplayPlaying() { return !GameSetup::Instance().replayPath.IsEmpty(); }
int32_t TimeLimitRemaining() { return GameClock::Instance().timeLimitRemaining; }

bool ScriptTimer(MainHud::ScriptTimerReading& out) {
  const ScriptManager::ScriptTimerState t = ScriptManager::GetScriptTimerState();
  out.running = t.running;
  out.paused = t.paused;
  out.changedAt = t.stamp;
  // The remaining time comes from a second call, not from the state copied above. The function
  // returns true even for a timer that is not running, so the reader has to check the running
  // flag.
  out.remaining = ScriptManager::ScriptTimerRemaining();
  return true;
}

// The middle button's drag anchor, in the console's own look.
bool TargetMarker(float& x, float& y, bool& other) {
  int32_t px = 0, py = 0;
  // Without an anchor the outputs stay untouched.
  if (!GameMouse::MiddleDragAnchor(px, py)) return false;
  x = float(px);
  y = float(py);
  other = false;
  return true;
}

bool FrontEndFrameModes() { return FrontEndFlow::overLevel || FrontEndFlow::screensOnly; }

// The game mouse picks under the battle's view as last drawn, which is what
// the player saw when clicking; only in the battle's own frames, with the
// window in front.
void UpdateGameMouse() {
  const Application& app = Application::Instance();
  if (!app.active || !app.foreground) return;
  // The state is loaded once, so both comparisons judge the same value even if it changes in
  // between.
  const int32_t state = app.state.load();
  if (state != kStateBattle && state != kStateNetworkBattle) return;
  // The viewport has to be in place before the update, because the update picks under it.
  GameCamera::Instance().ApplyGameViewport();
  GameMouse::Update(platform::TickCountMs());
}

ObjectHandle HandleOf(const Unit* u) { return u ? u->GetHandle() : object_handle::kNone; }
ObjectHandle FirstIdleUnit(int32_t player) { return HandleOf(UnitManager::FirstIdleUnit(player)); }
ObjectHandle NextIdleUnit(int32_t player) { return HandleOf(UnitManager::NextIdleUnit(player)); }

// A building waiting for repair stands for one under a running damage timer.
ObjectHandle DamagedBuilding(int32_t player, bool next) {
  // One memory shared by calls for every player, moved only by the next walk. If the remembered
  // building is gone or belongs to another player, the walk never meets it and falls back to the
  // first damaged one.
  static ObjectHandle last = object_handle::kNone;
  ObjectHandle first = object_handle::kNone;
  // True from the start when there is nothing to step past. With A, B and C damaged and last at A,
  // the walk meets A, sets this, and returns B.
  bool passedLast = !next || last == object_handle::kNone;
  BuildingManager::Cursor cursor = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, cursor); b;
       b = BuildingManager::NextBuildingOfPlayer(player, cursor)) {
    const ObjectHandle h = b->GetHandle();
    if (!b->NeedsRepair()) {
      // A building repaired since it was last shown still marks the place in the order, so the
      // walk goes on from there instead of starting over.
      if (h == last) passedLast = true;
      continue;
    }
    // Kept as the place to wrap to when nothing damaged follows the last one.
    if (first == object_handle::kNone) first = h;
    if (!next) return h;
    if (passedLast && h != last) return last = h;
    if (h == last) passedLast = true;
  }
  // Wraps round: after C the answer is A again, and a single damaged building keeps being
  // returned. With none damaged, both the memory and the answer become the empty handle.
  if (next) last = first;
  return first;
}
ObjectHandle FirstDamagedBuilding(int32_t player) { return DamagedBuilding(player, false); }
ObjectHandle NextDamagedBuilding(int32_t player) { return DamagedBuilding(player, true); }

bool Position(ObjectHandle thing, float& x, float& y) {
  Z_Vector at;
  // The handle is tried as a unit first, then as a building; another kind of object gives false
  // and leaves x and y alone. The height is dropped.
  if (const Unit* u = GetUnitByHandle(thing)) u->GetPosition(at);
  else if (const Building* b = GetBuildingByHandle(thing)) b->GetPosition(at);
  else return false;
  x = at.x;
  y = at.y;
  return true;
}

int32_t BuildingState(ObjectHandle building) {
  const Building* b = GetBuildingByHandle(building);
  return b ? b->GetState() : -1;
}

void DestroyBuilding(ObjectHandle building, bool beforeComplete) {
  // The command takes the flag before the handle, the reverse of this function's own order.
  GameCommands::AddDestroyBuildingCommand(beforeComplete, building);
}

bool SetupPaths(std::u16string& level, std::u16string& script) {
  const GameSetup& setup = GameSetup::Instance();
  // Copied by explicit length, so the text does not depend on a terminator. Empty paths still
  // count as success.
  level.assign(setup.mapPath.GetWide(), size_t(setup.mapPath.GetLength()));
  script.assign(setup.scriptPath.GetWide(), size_t(setup.scriptPath.GetLength()));
  return true;
}

void TraceHud(const char* what, const char* text) { trace::Line(what, text); }

}  // namespace

// Only stores functions and calls none of them, so it reads nothing of the battle, and running it
// again just writes the same entries.
void HudHooks::Install() {
  InGameInterface::Services& ui = InGameInterface::services;
  ui.appState = &AppState;
  ui.frontEndFrameModes = &FrontEndFrameModes;
  ui.gameMouseUpdate = &UpdateGameMouse;
  ui.frontEndPressSkip = &FrontEndFlow::OnPressSkip;
  ui.registerScreens = &RegisterScreens;
  ui.acquireFrontEndTexts = &AcquireFrontEndTexts;
  ui.buildFrontEndScreens = &BuildFrontEndScreens;

  MainHud::Services& hud = MainHud::services;
  hud.localPlayer = &LocalPlayer;
  hud.playerTeam = &PlayerTeam;
  hud.playerResources = &PlayerResources;
  hud.gameTime = &GameTime;
  hud.paused = &Paused;
  hud.gameMode = &GameMode;
  hud.networkMode = &NetworkMode;
  hud.replayPlaying = &ReplayPlaying;
  // The queue button shows the builders' default of the bits Alt inverts.
  hud.orderQueueMode = [] { return GameCommands::FlagBPreference(); };
  hud.timeLimitRemaining = &TimeLimitRemaining;
  hud.scriptTimer = &ScriptTimer;
  hud.targetMarker = &TargetMarker;
  hud.firstIdleUnit = &FirstIdleUnit;
  hud.nextIdleUnit = &NextIdleUnit;
  hud.firstDamagedBuilding = &FirstDamagedBuilding;
  hud.nextDamagedBuilding = &NextDamagedBuilding;
  hud.position = &Position;
  hud.buildingState = &BuildingState;
  hud.destroyBuilding = &DestroyBuilding;
  hud.setupPaths = &SetupPaths;
  hud.trace = &TraceHud;
}
