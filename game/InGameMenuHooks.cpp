#include "game/InGameMenuHooks.h"

#include "audio/DialogueSpeech.h"
#include "audio/GameAudio.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/CursorSet.h"
#include "control/GameMouse.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_TextTable.h"
#include "frontend/ApplyProfileSettings.h"
#include "frontend/FrontEndLists.h"
#include "frontend/InGameMenus.h"
#include "frontend/MissionLogScreen.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/GameClock.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"
#include "game/StartUp.h"
#include "game/Trace.h"
#include "hud/MainHud.h"
#include "net/MultiplayerSession.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "save/ReplayFile.h"
#include "save/SaveGame.h"
#include "script/ScriptManager.h"

namespace {

constexpr uint32_t kMenuInterfaceTexts = 23;

Z_String MenuInterfaceText(int32_t id) {
  Z_String text;
  if (id < 0) return text;
  if (Z_TextTable* table = Z_TextTable::Acquire(kMenuInterfaceTexts)) {
    Z_TextTable::GetText(table, uint32_t(id), text);
    Z_TextTable::Release(table);
  }
  return text;
}

// A music theme's name record: side, name text and unlock.
bool MenuThemeInfo(int32_t theme, FrontEndLists::ThemeInfo& out) {
  const ThreeValueRecord* r = GetMusicThemeInfoRecord(theme);
  if (!r || !r->present) return false;
  out.present = true;
  out.side = r->value1.Int();
  out.nameTextId = r->value2.Int();
  out.unlock = r->value3.Int();
  return true;
}

// Local-network and Internet games (a local game from setup slots is not one).
bool MenuNetworkGame() { return MultiplayerSession::gameMode >= 3; }

int32_t MenuLocalSide() {
  const Player* local = PlayerManager::GetLocalPlayer();
  return local && local->side == 2 ? 2 : 1;
}

// The same setup again: no replay to play, the recording closed, the battle
// down, then the battle start.
void MenuRestartBattle() {
  GameSetup::Instance().replayPath = "";
  ReplayFile::Instance().FinishRecording();
  trace::Line("battle", "restarted from the in-game menu");
  UnloadBattle();
  Application::Instance().SetState(kStateBattleStart);
}

// Leaving the battle from the quit menu sets the game's time scale back
// (a script may have slowed or hurried the game).
void MenuEndBattle() {
  trace::Line("battle end", "ended from the quit menu");
  GameClock::Instance().speedMultiplier = 1.0f;
  Application::Instance().SetState(kStateBattleResults);
}

void MenuQuitProgram() {
  trace::Line("battle", "program quit from the quit menu");
  MultiplayerSession::Disconnect();
  UnloadBattle();
  GameClock::Instance().speedMultiplier = 1.0f;
  Application::Instance().SetState(kStateQuit);
}

void MenuShowGameCursor(bool shown) {
  if (shown) GameMouse::Cursors().Show();
  else GameMouse::Cursors().Hide();
}

// The in-game options apply as the front end's options do.
void MenuApplyProfile(const PlayerProfile& p) { ApplyProfileSettings::Apply(p, true, false); }

bool MenuCurrentDisplay(int32_t& width, int32_t& height, int32_t& depth) {
  Z_DisplaySettings settings;
  Z_Rasterizer::GetDisplaySettings(settings);
  // The window and desktop modes have no size of the fixed list.
  if (settings.modeIndex < 2 || settings.modeIndex > 9) return false;
  if (settings.backBufferFormat != 22 && settings.backBufferFormat != 23) return false;
  FrontEndLists::DisplayModeSize(settings.modeIndex, width, height);
  depth = FrontEndLists::ColorDepthOfFormat(settings.backBufferFormat);
  return true;
}

// ---- the HUD's objective tree ----

const void* ObjectiveRoot() {
  const MainHud* hud = MainHud::Current();
  return hud ? hud->ObjectiveRoot() : nullptr;
}
const void* HighlightedObjective() {
  const MainHud* hud = MainHud::Current();
  return hud ? hud->HighlightedObjective() : nullptr;
}
uint32_t ObjectiveChildCount(const void* record) {
  return uint32_t(static_cast<const Objective*>(record)->children.size());
}
const void* ObjectiveChild(const void* record, uint32_t index) {
  const Objective* node = static_cast<const Objective*>(record);
  return index < node->children.size() ? node->children[index] : nullptr;
}
// Objectives are never failed in the HUD's tree: only completion is kept.
void ObjectiveFields(const void* record, int32_t& textId, int32_t& detailsId, bool& done, bool& failed) {
  const Objective* node = static_cast<const Objective*>(record);
  textId = node->textId;
  detailsId = node->descriptionId;
  done = node->complete != 0;
  failed = false;
}

}  // namespace

void InGameMenuHooks::Install() {
  InGameMenus::Services& s = InGameMenus::services;
  s.networkGame = &MenuNetworkGame;
  s.gameMode = [] { return GameSettings::Instance().gameType; };
  // The match's end, or the mission script's end of the game.
  s.battleEnded = [] { return GameClock::Instance().IsGameOver() || ScriptManager::IsGameOver(); };
  s.replayPlaying = [] { return ReplayFile::Instance().IsPlaying(); };
  s.saveLoadAllowed = [] { return SaveGame::SaveLoadAllowed(); };
  s.missionScript = [] { return !GameSetup::Instance().scriptPath.IsEmpty(); };
  s.localSide = &MenuLocalSide;
  s.restartBattle = &MenuRestartBattle;
  s.endBattle = &MenuEndBattle;
  s.quitProgram = &MenuQuitProgram;
  s.showGameCursor = &MenuShowGameCursor;
  s.applyProfile = &MenuApplyProfile;
  s.saveChangedProfiles = [] { ProfileManager::SaveChangedProfiles(); };
  s.localPlayer = [] { return PlayerManager::GetLocalPlayerIndex(); };
  s.maturityAllowed = [] { return GameSettings::allowMaturity != 0; };
  s.currentDisplay = &MenuCurrentDisplay;
  MissionLogScreen::ObjectiveAccess& o = MissionLogScreen::objectives;
  o.root = &ObjectiveRoot;
  o.highlighted = &HighlightedObjective;
  o.childCount = &ObjectiveChildCount;
  o.child = &ObjectiveChild;
  o.fields = &ObjectiveFields;
  o.text = &MenuInterfaceText;
  // What the HUD is told for the mission log goes into the log's lists.
  ObjectiveServices& hud = MainHud::objectiveServices;
  hud.logObjective = [](const std::u16string& title, const std::u16string& text) {
    MissionLogScreen::AddObjectivesText(Z_String(title.c_str()), Z_String(text.c_str()));
  };
  hud.logHint = [](const std::u16string& text) { MissionLogScreen::AddHintText(Z_String(text.c_str())); };
  FrontEndLists::themeInfo = &MenuThemeInfo;
  FrontEndLists::themeText = &MenuInterfaceText;
  FrontEndLists::unlockFlags = [](bool& first, bool& second) {
    const PlayerProfile* p = ProfileManager::GetCurrentProfile();
    first = p && p->unlocks[0] != 0;
    second = p && p->unlocks[1] != 0;
  };
}

void InGameMenuHooks::LevelStart() {
  MissionLogScreen::ClearLists();
  InGameMenus::soundsPausedByMenu = 0;
  InGameMenus::openedFromGameMenu = 0;
  MissionLogScreen::openedFromMenu = 0;
}
