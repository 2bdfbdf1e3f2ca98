// The exports that switch the game's global modes: user control and skipping,
// the console, cursor and bars, the screen fade, fog and shroud, silhouettes,
// fate and experience, what each side may build, research and cast, saving,
// the campaign, roadblocks, the end of the game and the mass unit operations.
#include <vector>

#include "audio/GameAudio.h"
#include "buildings/PlayerManager.h"
#include "buildings/TechniqueManager.h"
#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/InputContextStack.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Color.h"
#include "frontend/FrontEndFlow.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/FogOfWar.h"
#include "game/GameFrame.h"
#include "game/GameClock.h"
#include "game/GameSettings.h"
#include "game/StartUp.h"
#include "hud/InGameInterface.h"
#include "hud/Minimap.h"
#include "hud/PlayersPanel.h"
#include "pathing/RoadblockManager.h"
#include "powers/GlobalSpellManager.h"
#include "save/SaveGame.h"
#include "buildings/VisualBuildingManager.h"
#include "scene/ObjectHandle.h"
#include "script/ScriptManager.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "ui/FadeQuad.h"
#include "units/BuildMenuTable.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderPool.h"
#include "scene/HandleLookups.h"

namespace {

// The script's "none" value. SetMissionType stores it, while EnableTechnique and
// EnableGlobalSpellType return on it without reporting a fault.
constexpr int32_t kNoChoice = -1;
constexpr int32_t kSideGood = 1, kSideEvil = 2;
constexpr int32_t kEndScreen = 20;

// An export that only needs its caller: true when the call may act.
bool ControlCaller(const char* name, uint32_t handle) { return ScriptArgs(name).Caller(handle) != nullptr; }

// Pushes the cinematic context only when it is not already on top, so two disables in a row need
// just one enable. It pops only when that context is on top, so a context that something else
// pushed over it is not removed by mistake.
void SetInputContextTaken(bool taken) {
  const bool onTop = InputContextStack::Top() == InputContextStack::kCinematic;
  if (taken && !onTop) InputContextStack::Push(InputContextStack::kCinematic);
  if (!taken && onTop) InputContextStack::Pop();
}

// Shared body of the good and evil exports. The name is passed in so that a fault is reported
// under the export the script called; the flag picks which side's build menu changes.
void EnableBuildingType(const char* name, uint32_t handle, int32_t type, bool enable, bool good) {
  ScriptArgs args(name);
  if (!args.Caller(handle) || !args.InRange(type, ScriptArgs::kBuildingTypes, "building type")) return;
  if (good) BuildMenuTable::EnableBuildingTypeGood(type, enable);
  else BuildMenuTable::EnableBuildingTypeEvil(type, enable);
}

// Campaign type and tutorial flag are set together: -1 gives tutorial 1, while 0 and 1 give
// tutorial 0, so choosing a side also leaves the tutorial.
void SetCampaign(uint32_t handle, const char* name, int32_t type) {
  if (!ControlCaller(name, handle)) return;
  GameSettings& settings = GameSettings::Instance();
  settings.campaignType = type;
  settings.tutorial = type == -1 ? 1 : 0;
}

// The running fade stops where it is.
void StopFade() {
  // Only the fading flag and the two times are reset; the quad's colour is not touched here.
  FadeQuad& fade = FadeQuad::Global();
  fade.fading = false;
  fade.startTime = fade.endTime = 0;
}

}  // namespace

namespace script_exports {

void SetMissionType(uint32_t handle, int32_t type) {
  ScriptArgs args("SetMissionType");
  if (!args.Caller(handle)) return;
  // -1: no mission; 0..24 index the profile's progress bits.
  if (type != kNoChoice && !args.InRange(type, ScriptArgs::kMissionTypes, "mission type")) return;
  GameSettings::Instance().missionType = type;
}

// A refused call also answers 0, so a script cannot tell it from a stored difficulty of 0.
int32_t GetDifficultyLevel(uint32_t handle) {
  return ControlCaller("GetDifficultyLevel", handle) ? GameSettings::Instance().difficulty : 0;
}

// The reverse of DisableUserControl: it takes the cinematic context off the input stack, if it is
// on top, and lets the interface take input again.
void EnableUserControl(uint32_t handle) {
  if (!ControlCaller("EnableUserControl", handle)) return;
  SetInputContextTaken(false);
  InGameInterface::inputEnabled = 1;
}

void DisableUserControl(uint32_t handle) {
  if (!ControlCaller("DisableUserControl", handle)) return;
  // The camera's input state is cleared before the cinematic context goes on the stack, so that
  // input already held does not linger in the camera while control is taken away.
  GameCamera::Instance().ClearInputState();
  SetInputContextTaken(true);
  InGameInterface::inputEnabled = 0;
}

// Sets only the interface flag and leaves the input context stack alone. After DisableUserControl
// this is therefore not enough to give control back: the cinematic context stays until
// EnableUserControl pops it.
void EnableInterface(uint32_t handle) {
  if (ControlCaller("EnableInterface", handle)) InGameInterface::inputEnabled = 1;
}

void DisableInterface(uint32_t handle) {
  if (ControlCaller("DisableInterface", handle)) InGameInterface::inputEnabled = 0;
}

void EnableUserSkip(uint32_t handle) {
  if (ControlCaller("EnableUserSkip", handle)) StartUpState::userSkip = 1;
}

void DisableUserSkip(uint32_t handle) {
  if (ControlCaller("DisableUserSkip", handle)) StartUpState::userSkip = 0;
}

void EnableSaveLoad(uint32_t handle, bool allowed) {
  if (ControlCaller("EnableSaveLoad", handle)) SaveGame::EnableSaveLoad(allowed);
}

void SetCampaignTypeGood(uint32_t handle) { SetCampaign(handle, "SetCampaignTypeGood", 0); }
void SetCampaignTypeEvil(uint32_t handle) { SetCampaign(handle, "SetCampaignTypeEvil", 1); }
void SetCampaignTypeTutorial(uint32_t handle) { SetCampaign(handle, "SetCampaignTypeTutorial", -1); }

void FadeGameConsoleOut(uint32_t handle) {
  if (!ControlCaller("FadeGameConsoleOut", handle)) return;
  InGameInterface::FadeConsoleOut();
  // The flag changes as soon as the fade call returns; nothing here waits for a fade to finish.
  InGameInterface::consoleShown = 0;
}

void FadeGameConsoleIn(uint32_t handle) {
  if (!ControlCaller("FadeGameConsoleIn", handle)) return;
  InGameInterface::FadeConsoleIn();
  InGameInterface::consoleShown = 1;
}

void SetGameConsoleGood(uint32_t handle) {
  if (ControlCaller("SetGameConsoleGood", handle)) InGameInterface::SetConsoleSide(kSideGood);
}

void SetGameConsoleEvil(uint32_t handle) {
  if (ControlCaller("SetGameConsoleEvil", handle)) InGameInterface::SetConsoleSide(kSideEvil);
}

void ShowCinematicBars(uint32_t handle) {
  if (ControlCaller("ShowCinematicBars", handle)) InGameInterface::ShowCinematicBars();
}

void HideCinematicBars(uint32_t handle) {
  if (ControlCaller("HideCinematicBars", handle)) InGameInterface::HideCinematicBars();
}

// The game mouse hides its cursor and ignores clicks while disabled: a click
// the player cannot aim orders nothing.
void HideCursor(uint32_t handle) {
  if (ControlCaller("HideCursor", handle)) GameMouse::Disable();
}

void ShowCursor(uint32_t handle) {
  if (ControlCaller("ShowCursor", handle)) GameMouse::Enable();
}

void EnableGameViewPort(uint32_t handle, bool on) {
  if (ControlCaller("EnableGameViewPort", handle)) GameCamera::Instance().gameViewportEnabled = on ? 1 : 0;
}

void FadeScreen(uint32_t handle, float r, float g, float b, float a, float seconds) {
  ScriptArgs args("FadeScreen");
  // Colour, alpha and time are tested separately so that a fault names the bad one. A NaN or
  // infinity in any of the five values leaves the current fade as it was.
  if (!args.Caller(handle) || !args.Finite(r, g, b, "colour") || !args.Finite(a, "alpha") ||
      !args.Finite(seconds, "time"))
    return;
  FadeQuad::Global().FadeScreen(Z_Color(r, g, b, a), seconds);
}

void FadeScreenColor(uint32_t handle, uint32_t argb, float seconds) {
  ScriptArgs args("FadeScreenColor");
  // Any 32-bit value is a usable packed colour, so only the time needs testing.
  if (!args.Caller(handle) || !args.Finite(seconds, "time")) return;
  FadeQuad::Global().FadeScreen(Z_Color(argb), seconds);
}

void EnableFogOfWar(uint32_t handle) {
  if (ControlCaller("EnableFogOfWar", handle)) FogOfWar::Instance().EnableFogOfWar();
}

void DisableFogOfWar(uint32_t handle, bool scriptOff) {
  if (ControlCaller("DisableFogOfWar", handle)) FogOfWar::Instance().DisableFogOfWar(scriptOff);
}

// The shroud is the fog's record of explored ground: this export switches the tracking,
// ResetShroud resets what was recorded.
void EnableShroud(uint32_t handle, bool on) {
  if (ControlCaller("EnableShroud", handle)) FogOfWar::Instance().SetExploredTracking(on);
}

void ResetShroud(uint32_t handle) {
  if (ControlCaller("ResetShroud", handle)) FogOfWar::Instance().ResetExplored();
}

void HideFOWBuildings(uint32_t handle) {
  if (!ControlCaller("HideFOWBuildings", handle)) return;
  // The buildings have to be hidden before the minimap refreshes, or the refresh would still find
  // them shown.
  VisualBuildingManager::HideUnseen();
  // The minimap forgets them at once too.
  Minimap::Global().Refresh(true);
}

void EnableSilhouettes(uint32_t handle) {
  if (ControlCaller("EnableSilhouettes", handle)) UnitManager::silhouettesEnabled = 1;
}

void DisableSilhouettes(uint32_t handle) {
  if (ControlCaller("DisableSilhouettes", handle)) UnitManager::silhouettesEnabled = 0;
}

void EnableFateAccumulation(uint32_t handle, bool on) {
  if (ControlCaller("EnableFateAccumulation", handle)) PlayerManager::fateAccumulation = on ? 1 : 0;
}

void EnableExperienceAccumulation(uint32_t handle, bool on) {
  if (ControlCaller("EnableExperienceAccumulation", handle)) Unit::SetExperienceEnabled(on);
}

void EnableBuildingTypeGood(uint32_t handle, int32_t type, bool enable) {
  EnableBuildingType("EnableBuildingTypeGood", handle, type, enable, true);
}

void EnableBuildingTypeEvil(uint32_t handle, int32_t type, bool enable) {
  EnableBuildingType("EnableBuildingTypeEvil", handle, type, enable, false);
}

void EnableTechnique(uint32_t handle, int32_t technique, bool enable) {
  ScriptArgs args("EnableTechnique");
  // -1 has to be caught before the range test, which would otherwise be asked about a value that
  // means "no technique" and could report it as a fault.
  if (!args.Caller(handle) || technique == kNoChoice) return;
  if (args.InRange(technique, ScriptArgs::kTechniques, "technique")) TechniqueManager::EnableTechnique(technique, enable);
}

void EnableGlobalSpells(uint32_t handle, bool on) {
  if (ControlCaller("EnableGlobalSpells", handle)) GlobalSpellManager::SetEnabled(on);
}

void EnableGlobalSpellType(uint32_t handle, int32_t player, int32_t spell, bool enable) {
  ScriptArgs args("EnableGlobalSpellType");
  // As with techniques, a spell of -1 is a quiet no-op. It returns before the player is tested, so
  // a bad player goes unreported in that case.
  if (!args.Caller(handle) || spell == kNoChoice) return;
  // The script's order is player then spell, but the manager takes the spell first. Both are plain
  // int32_t here, so swapping them would not be caught by the compiler.
  if (args.Player(player) && args.InRange(spell, ScriptArgs::kSpellTypes, "spell type"))
    GlobalSpellManager::SetTypeAllowed(spell, player, enable);
}

// The cost is written only at the very end. On a wrong caller, a bad spell type or a missing
// record the script's variable keeps its old value, so it should be set before the call.
void GlobalSpellGetCost(uint32_t handle, int32_t spell, uint32_t* cost) {
  ScriptArgs args("GlobalSpellGetCost");
  if (!args.Caller(handle) || !args.InRange(spell, ScriptArgs::kSpellTypes, "spell type")) return;
  if (!cost) return args.Fault("no output");
  const GlobalSpellTypeRecord* record = GlobalSpellManager::Record(spell);
  // A spell type can be in range and still have no record, so the range test alone does not make
  // the pointer usable.
  if (!record) return args.Fault("spell type " + std::to_string(spell) + " has no record");
  *cost = static_cast<uint32_t>(record->castingCost.Int());
}

// The cast gives null both when the window does not exist and when it is of another class, so
// callers have to test the result.
static PlayersPanel* CampaignScorePanel() {
  return dynamic_cast<PlayersPanel*>(InGameInterface::GetWindow(InGameInterface::kPlayersPanel));
}

void ShowCampaignScore(uint32_t handle, bool show) {
  if (!ControlCaller("ShowCampaignScore", handle)) return;
  // The setting is stored whether or not the panel exists; the panel, if there is one, is then
  // brought in line with it.
  GameSettings::Instance().campaignScoreShown = show ? 1 : 0;
  if (PlayersPanel* panel = CampaignScorePanel()) panel->ShowRows(show);
}

void SetCampaignScore(uint32_t handle, uint32_t score) {
  if (!ControlCaller("SetCampaignScore", handle)) return;
  // Kept in the settings as well as handed to the panel, so the score is not lost when there is no
  // panel to take it.
  GameSettings::Instance().campaignScore = score;
  // The panel's next update shows it.
  if (PlayersPanel* panel = CampaignScorePanel()) panel->SetCampaignScore(score);
}

void SetRoadblockPassability(uint32_t handle, int32_t roadblock, bool passable) {
  ScriptArgs args("SetRoadblockPassability");
  if (!args.Caller(handle)) return;
  // The id is looked up first, so an unknown roadblock is reported with its number and no
  // passability changes.
  if (!RoadblockManager::FindById(roadblock)) return args.Fault("unknown roadblock " + std::to_string(roadblock));
  RoadblockManager::SetPassability(roadblock, !passable);
}

// Sets the detail to 0 whatever it was before; it does not restore a remembered level, and
// IncreaseModelLOD below changes nothing that would need undoing.
void RestoreModelLOD(uint32_t handle) {
  if (ControlCaller("RestoreModelLOD", handle)) GameSettings::Instance().SetModelDetail(0);
}

// Ends the battle through the interface's victory or defeat message, unlike CinematicEndGame,
// which leaves the battle without one.
void EndGame(uint32_t handle, bool victory) {
  if (!ControlCaller("EndGame", handle)) return;
  // The flag stops the scripts' tick, the places of power's payments and the
  // fog's sight.
  ScriptManager::SetGameOver(true);
  // A fade the script left running is stopped before the message is shown, so it does not carry on
  // during the message.
  StopFade();
  // The local result is 0 for a victory and 1 for a defeat, the opposite of the bool passed in.
  // CinematicEndGame uses the same coding.
  GameClock::Instance().localResult = victory ? 0 : 1;
  // The victory message plays the side's fanfare and theme; its OK goes on
  // to the mission's story (a battle won by the match-end check goes straight
  // to its results).
  if (victory) InGameInterface::ShowVictory(true);
  else InGameInterface::ShowDefeat();
}

// Ends the battle straight from a cinematic. The game over flag, the result and the frame's end
// request are set for both outcomes; after that a victory goes on through the front end flow and a
// defeat through the application's end game state.
void CinematicEndGame(uint32_t handle, bool victory) {
  if (!ControlCaller("CinematicEndGame", handle)) return;
  ScriptManager::SetGameOver(true);
  GameClock::Instance().localResult = victory ? 0 : 1;
  GameFrame::endGameRequest = 1;
  if (victory) {
    // Only the victory path switches the interface's input off and stops the sounds; a defeat
    // leaves both as they are here.
    InGameInterface::inputEnabled = 0;
    GameAudio::StopAllSounds(0.5f);
    FadeQuad::Global().CinematicEndGame(true);
    FrontEndFlow::GoTo(kEndScreen);
  } else {
    FadeQuad::Global().CinematicEndGame(false);
    Application::Instance().SetState(kStateEndGame);
  }
}

void EnableCheckForEndGame(uint32_t handle, bool on) {
  if (ControlCaller("EnableCheckForEndGame", handle)) GameClock::Instance().endChecksEnabled = on ? 1 : 0;
}

void DeleteAllUnits(uint32_t handle) {
  if (!ControlCaller("DeleteAllUnits", handle)) return;
  // Destroying a unit can remove others (its notices): walk a snapshot of
  // handles and take each unit again by its handle.
  std::vector<ObjectHandle> handles;
  // Nothing is destroyed during this walk, so the next pointers stay valid. If destroying the
  // first unit later removes the third as well, the third's handle no longer finds a unit and is
  // skipped.
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) handles.push_back(n->value->GetHandle());
  for (const ObjectHandle h : handles)
    if (Unit* u = GetUnitByHandle(h)) RemoveUnitNow(u);
}

void DisengageAllUnits(uint32_t handle) {
  if (ControlCaller("DisengageAllUnits", handle)) UnitManager::DisengageAllUnits();
}

void ClearAllUnitOrders(uint32_t handle) {
  if (!ControlCaller("ClearAllUnitOrders", handle)) return;
  // Walks the live list itself, not a snapshot as DeleteAllUnits does, so issuing an idle order
  // must not take units off this list. Dead or dying units are passed over and get no new order.
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next)
    if (!n->value->IsDeadOrDying()) UnitOrderPool::IssueIdle(n->value);
}

// The exports a mission may call that change nothing here.
void IncreaseModelLOD(uint32_t) {}
// These empty bodies have to exist with their full signatures, because the host table takes the
// address of every listed method. The parameters are unnamed because nothing reads them.
void SetTreeFade(uint32_t, bool) {}
void MoviePlayMovie(uint32_t, uint32_t) {}
void TutorialHighlightControl(uint32_t, uint32_t, bool) {}
void SetMaxUnits(uint32_t, uint32_t, uint32_t) {}
// The answer is null for every caller, so a script has to test it before reading through it.
const void* GetGameData(uint32_t) { return nullptr; }

}  // namespace script_exports
