#include "game/FrontEndHooks.h"

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "audio/GameAudio.h"
#include "frontend/BackdropScreen.h"
#include "frontend/ChatEntryWindow.h"
#include "frontend/QuitMenuWindow.h"
#include "frontend/ScreenManager.h"
#include "frontend/StatisticsWindow.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/GameClock.h"
#include "game/GameSetup.h"
#include "game/Trace.h"
#include "game/World.h"
#include "ui/UIManager.h"
#include "net/MultiplayerSession.h"
#include "ui/FadeQuad.h"
#include "frontend/LevelList.h"
#include "frontend/MessageDialog.h"
#include "hud/InGameInterface.h"
#include "save/ProfileLevels.h"
#include "terrain/Weather.h"

namespace {

MessageDialogWindow* MakeMessageDialog() { return new MessageDialog; }

int32_t LocalSide() {
  const Player* local = PlayerManager::GetLocalPlayer();
  return local && local->side == 2 ? 2 : 1;
}

// The menus' weather runs once a level has set it up; the world keeps no
// separate paused setting.
void WeatherOn() {
  if (Weather::Instance().IsSetUp()) Weather::Instance().SetRunning(true);
}
void Lightning() { Weather::Instance().FlashLightning(nullptr, false); }

// The front end's windows the in-game interface owns, by definition.
UIScreen* MakeInterfaceWindow(int32_t definition) {
  switch (definition) {
    case ChatEntryWindow::kDefinition: return new ChatEntryWindow;
    case QuitMenuWindow::kDefinition: return new QuitMenuWindow;
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 79: return new StatisticsWindow(definition);
    default: return nullptr;
  }
}

int32_t GameType() { return static_cast<int32_t>(GameSetup::Instance().gameType); }
int32_t GameMode() { return static_cast<int32_t>(MultiplayerSession::gameMode); }
int32_t TimeLimitLeft() { return GameClock::Instance().timeLimitRemaining; }

// The winner of a timed game: the player with the highest score (the first
// of equals), named when that score is above 0.
bool ScoringWinner(std::u16string& name) {
  int32_t best = -1, bestScore = 0;
  for (int32_t i = 0; i < 10; ++i) {
    const Player* p = PlayerManager::GetPlayer(i);
    if (p && (best < 0 || p->placeOfPowerScore > bestScore)) {
      best = i;
      bestScore = p->placeOfPowerScore;
    }
  }
  if (best < 0 || bestScore <= 0 || best >= static_cast<int32_t>(GameSetup::kSlotCount)) return false;
  const auto& slotName = GameSetup::Instance().slots[best].name;
  name.assign(slotName.GetWide(), size_t(slotName.GetLength()));
  return true;
}

void PlayEndSound(int32_t id) { GameAudio::PlaySound(id, -1.0f, 0.0f); }
void HalveMusicVolume() { GameAudio::SetMusicSystemVolume(GameAudio::GetMusicSystemVolume() * 0.5f, 0.0f); }

// The end message's button: the dialog goes, the player's input with it, the
// screen fades to black over half a second and the sounds fade out; the
// shell's end step follows.
void ConfirmBattleEnd(int32_t) {
  InGameInterface::HideMessageBox();
  InGameInterface::inputEnabled = 0;
  FadeQuad::Global().FadeScreen(Z_Color(0.0f, 0.0f, 0.0f, 1.0f), 0.5f);
  GameAudio::StopAllSounds(0.5f);
  trace::Line("battle end", "confirmed");
  Application::Instance().SetState(kStateBattleEndFade);
}

// Screen kind 55; not built here (the front end builds its screens).
UIScreen* ChatRecipientsPanel() {
  UIScreen* screen = ScreenManager::PeekScreen(55);
  return screen && screen->IsCreated() ? screen : nullptr;
}

bool PointOverFrontEndScreen(float x, float y) { return ScreenManager::IsPointOverScreen(x, y); }

void TraceInterface(const char* what, const char* text) { trace::Line(what, text); }

bool CameraBoundary(float rect[4]) {
  for (int i = 0; i < 4; ++i) rect[i] = World::Battle().cameraBoundary[i];
  return true;
}

void ResizeFrontEndScreens() {
  for (int32_t kind = 0; kind < ScreenManager::kScreenCount; ++kind) {
    UIScreen* screen = ScreenManager::PeekScreen(kind);
    if (screen && screen->IsCreated() && !UIManager::IsScreenShown(screen)) screen->OnScreenResize();
  }
}

}  // namespace

void FrontEndHooks::Install() {
  InGameInterface::Services& services = InGameInterface::services;
  services.makeWindow = &MakeInterfaceWindow;
  services.gameType = &GameType;
  services.gameMode = &GameMode;
  services.localSide = &LocalSide;
  services.timeLimitLeft = &TimeLimitLeft;
  services.scoringWinner = &ScoringWinner;
  services.playSound = &PlayEndSound;
  services.halveMusicVolume = &HalveMusicVolume;
  services.confirmBattleEnd = &ConfirmBattleEnd;
  // No mission story screen yet: the briefing's road is the ordinary end.
  services.confirmBattleEndToBriefing = &ConfirmBattleEnd;
  services.pointOverFrontEndScreen = &PointOverFrontEndScreen;
  services.trace = &TraceInterface;
  services.chatRecipients = &ChatRecipientsPanel;
  services.cameraBoundary = &CameraBoundary;
  services.resizeFrontEndScreens = &ResizeFrontEndScreens;
  InGameInterface::makeMessageDialog = &MakeMessageDialog;
  MessageDialog::localSideHook = &LocalSide;
  BackdropScreen::weatherOnHook = &WeatherOn;
  BackdropScreen::lightningHook = &Lightning;
  ProfileLevels::Hooks levels;
  levels.refresh = &LevelList::Refresh;
  levels.indexOf = &LevelList::IndexOf;
  levels.getFirst = &LevelList::GetFirst;
  ProfileLevels::Install(levels);
}
