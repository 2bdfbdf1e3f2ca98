#include "game/FrontEndHooks.h"

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "control/InputContextStack.h"
#include "control/KeyActions.h"
#include "audio/GameAudio.h"
#include "frontend/ApplyProfileSettings.h"
#include "frontend/BackdropScreen.h"
#include "frontend/CampaignMapScreen.h"
#include "frontend/CreditsScreen.h"
#include "frontend/MissionStoryScreen.h"
#include "frontend/OptionsFrame.h"
#include "frontend/ChatEntryWindow.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/LocalGameSetup.h"
#include "frontend/MainMenuScreen.h"
#include "frontend/ProfileNameDialog.h"
#include "frontend/QuitMenuWindow.h"
#include "frontend/ScreenManager.h"
#include "frontend/StatisticsWindow.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/GameClock.h"
#include "game/NetworkScreenHooks.h"
#include "game/GameFrame.h"
#include "game/GameSessionSide.h"
#include "game/GameSettings.h"
#include "game/InGameMenuHooks.h"
#include "game/ProfileSettingsHooks.h"
#include "game/ProfileHooks.h"
#include "game/StartUp.h"
#include "game/BattleLoader.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "net/GamePause.h"
#include "game/GameSetup.h"
#include "game/Trace.h"
#include "game/World.h"
#include "ui/UIManager.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "net/MultiplayerSession.h"
#include "ui/FadeQuad.h"
#include "frontend/LevelList.h"
#include "frontend/MessageDialog.h"
#include "hud/InGameInterface.h"
#include "hud/SelectionInfoPanel.h"
#include "hud/TooltipWindow.h"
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
  Application::Instance().SetState(kStateBattleResults);
}

// The story and the ending credits lead on to the results.
static_assert(MissionStoryScreen::kBattleEndState == kStateBattleResults);
static_assert(CreditsScreen::kBattleEndState == kStateBattleResults);

// The end of a battle toward the mission story: as the ordinary end, but
// the battle stays loaded behind the story, whose end moves the program on.
void ConfirmBattleEndToBriefing(int32_t) {
  InGameInterface::HideMessageBox();
  InGameInterface::inputEnabled = 0;
  FadeQuad::Global().FadeScreen(Z_Color(0.0f, 0.0f, 0.0f, 1.0f), 0.5f);
  GameAudio::StopAllSounds(0.5f);
  trace::Line("battle end", "confirmed, to the story");
  FrontEndFlow::FadeTo(FrontEndFlow::kMissionStory);
}

// ---- what the front-end flow asks of the shell ----

void SetApplicationState(int32_t state) { Application::Instance().SetState(state); }

bool LevelLoading() {
  const int32_t state = Application::Instance().state.load();
  return state == kStateMainMenuLoadStart || state == kStateMainMenuLoad || BattleLoader::loading.load() != 0;
}

// The local player under the current profile's name in slot 0, the
// computer player in slot 1.
void FillTwoSlots(GameSetup& setup, int32_t side, int32_t computerSide) {
  Z_String playerName;
  ProfileManager::GetCurrentPlayerName(playerName);
  setup.SetLocalAndComputerSlots(playerName, uint32_t(side), uint32_t(computerSide));
}

// The command line's setup of a network game (its level, room and address),
// kept while the menus' level takes the setup over.
GameSetup& CommandLineSetup() {
  static GameSetup setup;
  return setup;
}

void PrepareMenuScene() {
  GamePause::SetPaused(false);
  GameSetup& setup = GameSetup::Instance();
  if (FrontEndFlow::commandLineGame) CommandLineSetup() = setup;
  setup.Reset();
  setup.mapPath = "MenuScene.ksv";
  setup.scriptPath = "MenuScene.dll";
  setup.gameType = 0;
  FillTwoSlots(setup, 1, 1);
  setup.commandLineRead = 1;  // a script's level: no skirmish start
  GameSettings::Instance().gameType = 2;
}

void PrepareLocalGame(const char* level, const char* script, int32_t side, int32_t computerSide) {
  GameSetup& setup = GameSetup::Instance();
  setup.mapPath = level;
  setup.scriptPath = script;
  setup.timeLimitMinutes = -1;  // none
  setup.gameType = 0;
  setup.timeLimitOn = 0;
  setup.options[4] = 0;  // not a tournament
  setup.startingResources = 1;
  setup.fateAcquisition = 1;
  for (GameSetup::Slot& slot : setup.slots) {
    slot.occupied = 0;
    slot.kind = 2;
    slot.handicap = 0;
    slot.requestedHandicap = 0;
  }
  FillTwoSlots(setup, side, computerSide);
  const bool mission = !setup.scriptPath.IsEmpty();
  setup.commandLineRead = mission ? 1 : 0;
  GameSettings::Instance().gameType = mission ? 0 : 2;
}

// The single-player screens' setup: the slots they name, the options, and a
// local game (no mission script: the skirmish start places the players).
bool ApplyLocalGameSetup(const LocalGameSetup& in) {
  GameSetup& setup = GameSetup::Instance();
  if (!GameSetup::IsBareFileName(in.levelPath) || (!in.scriptPath.IsEmpty() && !GameSetup::IsBareFileName(in.scriptPath)))
    return false;
  setup.mapPath = in.levelPath;
  setup.scriptPath = in.scriptPath;
  setup.gameType = in.gameType;
  setup.gameKind = 0;  // local
  setup.timeLimitMinutes = in.timeLimitMinutes;
  setup.timeLimitOn = in.timeLimitOn;
  setup.options[4] = in.tournament;
  setup.startingResources = in.startingResources;
  setup.fateAcquisition = in.fateAcquisition;
  if (in.writeSkirmishOptions) {
    setup.options[GameSetup::kAlliesNearby] = in.alliesNearby;
    setup.options[GameSetup::kAllowHandicap] = in.allowHandicap;
    GameSettings::Instance().difficulty = in.difficulty;
  }
  for (int i = 0; i < LocalGameSetup::kSlots; ++i) {
    const LocalGameSetup::Slot& from = in.slots[i];
    if (!from.write) continue;
    GameSetup::Slot& slot = setup.slots[i];
    slot.occupied = from.occupied;
    slot.kind = from.kind;
    slot.name = from.name;
    slot.profileIndex = from.profileIndex;
    slot.handicap = slot.requestedHandicap = from.handicap;
    slot.team = from.team;
    slot.ready = from.ready;
    slot.side = from.side;
    slot.randomSide = from.randomSide;
    slot.colour = from.colour;
  }
  const bool mission = !setup.scriptPath.IsEmpty();
  setup.commandLineRead = mission ? 1 : 0;
  GameSettings::Instance().gameType = mission ? 0 : 2;
  return true;
}

bool ProfileExists() {
  if (ProfileManager::FirstProfile()) return true;
  // Without a first-profile screen to make one on (its definition missing)
  // the player would be stuck there: the menus go on under the built-in
  // profile.
  UIScreen* screen = ScreenManager::GetScreen(FrontEndFlow::kNewProfile);
  return !screen || !screen->IsCreated();
}

void SetStartSpeed(int32_t speed) {
  GameSetup::Instance().SetClockSetting(uint32_t(speed));
  GameClock::Instance().RequestSpeedIndex(uint32_t(speed));
}

void NetworkKindEntry(int32_t kind) {
  GameSetup::Instance().scriptPath = "";
  if (kind != FrontEndFlow::kMultiplayerMenu) return;
  MultiplayerSession::StartTurnClock(GameClock::TickCount());
  Application::Instance().SetState(kStateBattle);
}

void ApplySoundEffectMute(float) { ProfileHooks::ApplySoundEffectMute(); }

// The command-line game's host or join; the front end's frame pumps the
// session from here on.
bool StartCommandLineGame(bool join) {
  GameSetup menuSetup = GameSetup::Instance();
  GameSetup::Instance() = CommandLineSetup();
  if (!join) FrontEndFlow::TakeHostProfileSettings();
  if (!GameSessionSide::StartCommandLineGame(join)) {
    // The menus go on over their level.
    GameSetup::Instance() = menuSetup;
    return false;
  }
  // The network screens draw no level: the menus' level goes.
  GameFrame::UnloadMenuLevel();
  Application::Instance().SetState(kStateFrontEnd);
  return true;
}

// A full-screen movie's display mode, and the switch to it and back.
bool MovieDisplayMode(uint32_t width, uint32_t height, int32_t& mode, int32_t& current) {
  Z_DisplaySettings settings;
  Z_Rasterizer::GetDisplaySettings(settings);
  mode = Z_Rasterizer::DisplayModeIndexFromSize(int(width), int(height));
  current = settings.modeIndex;
  return mode >= 0;
}

bool SetDisplayMode(int32_t mode) {
  if (mode < 0) return false;
  Z_DisplaySettings settings;
  Z_Rasterizer::GetDisplaySettings(settings);
  Z_Rasterizer::RecreateDevice(mode, settings.backBufferFormat);
  return true;
}

// Screen kind 55; not built here (the front end builds its screens).
UIScreen* ChatRecipientsPanel() {
  UIScreen* screen = ScreenManager::PeekScreen(55);
  return screen && screen->IsCreated() ? screen : nullptr;
}

bool PointOverFrontEndScreen(float x, float y) { return ScreenManager::IsPointOverScreen(x, y); }

void TraceInterface(const char* what, const char* text) { trace::Line(what, text); }

// The menu key opens the in-game menu at once: a running screen fade is
// stopped where it is, then, while the battle takes the player's input, the
// menu is shown from its first frame, the battle's input goes off and the
// menus' input context takes the keys.
void OpenInGameMenuKey() {
  FadeQuad& fade = FadeQuad::Global();
  if (fade.fading) {
    fade.fading = false;
    fade.startTime = fade.endTime = 0;
  }
  if (!InGameInterface::inputEnabled || InGameInterface::frontEndMode) return;
  if (Application::Instance().state.load() != kStateBattle) return;
  GameCamera::Instance().ClearInputState();
  ScreenManager::EnsureScreenBuilt(FrontEndFlow::kGameMenu);
  if (UIScreen* menu = ScreenManager::PeekScreen(FrontEndFlow::kGameMenu); menu && menu->IsCreated())
    menu->RewindTimeline();
  FrontEndFlow::GoTo(FrontEndFlow::kGameMenu);
  InGameInterface::inputEnabled = 0;
  InputContextStack::Push(InputContextStack::kMenus);
}

// The HUD's menu and mission-log buttons ask the front end for their screen;
// it opens it once the chat recipients panel is out of the way.
void HudMenuButton(int32_t control) {
  if (control == 0) FrontEndFlow::RequestMenuFromHud(&FrontEndFlow::OpenGameMenuFromHud);
  else if (control == 1) FrontEndFlow::RequestMenuFromHud(&FrontEndFlow::OpenMissionLogFromHud);
}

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
  services.confirmBattleEndToBriefing = &ConfirmBattleEndToBriefing;
  services.pointOverFrontEndScreen = &PointOverFrontEndScreen;
  services.trace = &TraceInterface;
  services.chatRecipients = &ChatRecipientsPanel;
  services.cameraBoundary = &CameraBoundary;
  services.resizeFrontEndScreens = &ResizeFrontEndScreens;
  InGameInterface::makeMessageDialog = &MakeMessageDialog;
  MessageDialog::localSideHook = &LocalSide;
  BackdropScreen::weatherOnHook = &WeatherOn;
  BackdropScreen::lightningHook = &Lightning;
  FrontEndFlow::Services& flow = FrontEndFlow::services;
  // The screens time themselves on the clock their updates are given: a
  // screen that starts a timer when shown (the mission story's narration)
  // and measures it in its updates needs one clock for both.
  flow.now = &GameClock::TickCount;
  flow.setApplicationState = &SetApplicationState;
  flow.levelLoading = &LevelLoading;
  flow.prepareMenuScene = &PrepareMenuScene;
  flow.prepareLocalGame = &PrepareLocalGame;
  flow.unloadLevel = &GameFrame::UnloadMenuLevel;
  flow.profileExists = &ProfileExists;
  LocalGameSetup::apply = &ApplyLocalGameSetup;
  // The campaign: the difficulty a mission starts at, the mission the
  // script declared for its story, the credits' mode from the options.
  CampaignMapScreen::setGameDifficulty = [](int32_t d) { GameSettings::Instance().difficulty = d; };
  MissionStoryScreen::missionNumber = [] { return GameSettings::Instance().missionType; };
  OptionsFrame::setCreditsMode = &CreditsScreen::SetMode;
  NetworkScreenHooks::Install();
  // A profile chosen in the main menu: its settings reach the running systems.
  MainMenuScreen::applyProfileSettings = [] {
    if (const PlayerProfile* profile = ProfileManager::GetCurrentProfile())
      ApplyProfileSettings::Apply(*profile, true, false);
  };
  MainMenuScreen::nameEntryText = [](Z_String& out) {
    ProfileNameDialog::TypedName(out);
    return true;
  };
  flow.setStartSpeed = &SetStartSpeed;
  flow.networkKindEntry = &NetworkKindEntry;
  flow.applySoundEffectMute = &ApplySoundEffectMute;
  flow.startCommandLineGame = &StartCommandLineGame;
  flow.startVersionCheck = &FrontEndFlow::StartStartupVersionCheck;
  // The HUD's menu request steps the tooltip's hover timer once.
  flow.tooltipStep = &TooltipWindow::Step;
  flow.trace = &TraceInterface;
  flow.movieDisplayMode = &MovieDisplayMode;
  flow.setDisplayMode = &SetDisplayMode;
  flow.clearCameraInput = [] { GameCamera::Instance().ClearInputState(); };
  KeyActions::hooks.openInGameMenu = &OpenInGameMenuKey;
  InGameMenuHooks::Install();
  ProfileSettingsHooks::Install();
  SelectionInfoPanel::services.commonButton = &HudMenuButton;
  FrontEndFlow::quitHook = [] { Application::Instance().SetState(kStateQuit); };
  ProfileLevels::Hooks levels;
  levels.refresh = &LevelList::Build;
  levels.indexOf = &LevelList::IndexOfPath;
  levels.getFirst = [](Z_String& out) {
    out = LevelList::PathAt(0);
    return !out.IsEmpty();
  };
  LevelList::trace = &TraceInterface;
  ProfileLevels::Install(levels);
}
