#include "game/GameFrame.h"
#include "game/MouseModeDecals.h"
#include "game/SavedGameHooks.h"
#include "game/GameLobby.h"
#include "game/FileMessages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/GameAudio.h"
#include "buildings/CorruptionManager.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingWeaponPool.h"
#include "buildings/GhostBuildingManager.h"
#include "buildings/VisualBuildingManager.h"
#include "control/GameCamera.h"
#include "control/Z_Input.h"
#include "control/ScriptCamera.h"
#include "effects/EffectManager.h"
#include "effects/ProjectileManager.h"
#include "effects/EffectSystem.h"
#include "foundation/CpuInfo.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_Random.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/ScreenManager.h"
#include "game/Application.h"
#include "game/BattleLoader.h"
#include "game/FogOfWar.h"
#include "game/CinematicHooks.h"
#include "game/GameClock.h"
#include "net/GamePause.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"
#include "game/ProfileHooks.h"
#include "game/GroundDecalPool.h"
#include "game/StartUp.h"
#include "game/StatisticsHooks.h"
#include "game/Trace.h"
#include "game/VideoSettings.h"
#include "game/World.h"
#include "control/GameMouse.h"
#include "platform/Clock.h"
#include "game/DeferredEventQueue.h"
#include "buildings/CatapultManager.h"
#include "game/ObjectManager.h"
#include "game/VisualObjectManager.h"
#include "powers/BattleGearManager.h"
#include "terrain/PushGrid.h"
#include "terrain/Weather.h"
#include "terrain/GroundCover.h"
#include "terrain/PushGrid.h"
#include "hud/InGameInterface.h"
#include "hud/Minimap.h"
#include "hud/MinimapOverlays.h"
#include "hud/LoadingScreen.h"
#include "hud/TextLineArea.h"
#include "net/MultiplayerSession.h"
#include "net/Z_Session.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "render/Z_ClothSystem.h"
#include "render/Z_LightManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RenderContext.h"
#include "scene/SObjectVisibilityCuller.h"
#include "terrain/TerrainPool.h"
#include "terrain/Z_Terrain.h"
#include "terrain/SkyBox.h"
#include "terrain/SkyDome.h"
#include "terrain/LightPool.h"
#include "terrain/TimeOfDay.h"
#include "terrain/WaterSurfaces.h"
#include "ui/FadeQuad.h"
#include "ui/ScreenQuadBatch.h"
#include "ui/UIManager.h"
#include "ui/StatusBarOverlay.h"
#include "ui/ClockWipeManager.h"
#include "ui/GroundMarkerRenderer.h"
#include "game/GameUnitView.h"
#include "units/UnitManager.h"
#include "game/WeatherStrikeQueue.h"
#include "game/ReplayHooks.h"
#include "save/ProfileManager.h"
#include "save/ReplayFile.h"
#include "save/SaveGame.h"
#include "powers/GlobalSpellManager.h"
#include "script/LevelScriptData.h"
#include "script/ScriptManager.h"

uint8_t GameFrame::sceneMode = 0;
uint8_t GameFrame::interfaceMode = 0;
uint8_t GameFrame::drawingSuspended = 1;
uint8_t GameFrame::ticking = 0;
uint8_t GameFrame::inBattleDraw = 0;
uint8_t GameFrame::endGameRequest = 0;
uint8_t GameFrame::introCoin = 0;
uint8_t GameFrame::menuLevelLoaded = 0;
uint8_t GameFrame::ScreenshotRequested = 0;
uint32_t GameFrame::framesDrawn = 0;
uint32_t GameFrame::culledFrames = 0;
uint32_t GameFrame::ticksRun = 0;
uint32_t GameFrame::screenshotTicks[GameFrame::kMaxScreenshotTicks] = {};
uint32_t GameFrame::screenshotTickCount = 0;
uint32_t GameFrame::screenshotTick = 0;
uint32_t GameFrame::reloadTick = 0;
uint32_t GameFrame::loadTick = 0;
uint8_t GameFrame::replayFast = 0;
uint32_t GameFrame::frameCap = 0;
uint8_t GameFrame::framePerTick = 0;
uint32_t GameFrame::lastPacedFrame = 0;
uint8_t GameFrame::effectPasses = 1;
uint8_t GameFrame::projectilePasses = 1;
Z_RateMeter GameFrame::networkTickRate(1.0f);
Z_RateMeter GameFrame::tickRate(1.0f);
Z_RateMeter GameFrame::frameRate(1.0f);
Z_RunningAverage GameFrame::networkTickTime{10};
Z_RunningAverage GameFrame::tickTime{10};
Z_RunningAverage GameFrame::drawTime{10};

namespace {

// A tick number from a test aid's variable; 0 (none) when unset or not a number.
uint32_t TickFromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr) return 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  return end != text && *end == 0 && value <= 0xFFFFFFFFul ? static_cast<uint32_t>(value) : 0;
}

Application& App() { return Application::Instance(); }

void StartBattleMusicOfSetup(void*) { FrontEndFlow::StartBattleMusic(!GameSetup::Instance().scriptPath.IsEmpty()); }

float MsSince(uint32_t start) { return static_cast<float>(GameClock::TickCount() - start); }

// The voices are heard at the camera's target, facing its heading: the
// script camera's while a cinematic holds the view, else the game camera's.
void SetAudioListener() {
  const ScriptCamera& script = ScriptCamera::Instance();
  if (script.enabled) {
    Z_Vector up, forward;
    script.GetListenerAxes(up, forward);
    GameAudio::SetListenerPosition(script.target);
    GameAudio::SetListenerOrientation(forward, up);
    return;
  }
  const GameCamera& camera = GameCamera::Instance();
  Z_Vector eye, target, forward, up;
  camera.GetEyeAndTarget(eye, target);
  camera.GetListenerAxes(forward, up);
  GameAudio::SetListenerPosition(target);
  GameAudio::SetListenerOrientation(forward, up);
}

}  // namespace

void GameFrame::FrameModesForScreen(int32_t id, uint8_t& scene, uint8_t& interface) {
  FrontEndFlow::KindClass(id, scene, interface);
}

void GameFrame::UnloadMenuLevel() {
  if (!menuLevelLoaded) return;
  menuLevelLoaded = 0;
  UnloadBattle();
  trace::Line("front end", "menu level unloaded");
}

bool GameFrame::ModesGateSimulation() { return GameSettings::Instance().gameType < 3; }
bool GameFrame::SimulationSceneMode() { return sceneMode && ModesGateSimulation(); }
bool GameFrame::SimulationInterfaceMode() { return interfaceMode && ModesGateSimulation(); }

void GameFrame::LeaveMultiplayerGame() {
  MultiplayerSession::gameMode = 0;
  MultiplayerSession::Disconnect();
  MultiplayerSession::Stop();
  if (MultiplayerSession::Open()) {
    Z_Session::Instance().SetInGame(false);
    MultiplayerSession::BeginGame();
  }
}

void GameFrame::RunFrame(BattleLoader& loader, uint32_t time) {
  SetFpuMode();
  FrontEndFlow::ProcessScreenMessages(FrontEndFlow::kImmediate);
  Z_Input::Poll();
  Application& app = App();
  // The flow's step runs with the interface's, in every state but the first
  // frame's and the end's.
  if (app.state != kStateStartUp && app.state != kStateQuit) {
    const bool movie = FrontEndFlow::IsPlayingMovie();
    FrontEndFlow::Update();
    if (movie && !FrontEndFlow::IsPlayingMovie()) trace::Line("front end", "movie ended");
  }
  FrontEndFlow::UpdateFrameModeFlags();
  sceneMode = FrontEndFlow::overLevel;
  interfaceMode = FrontEndFlow::screensOnly;

  const bool active = app.active != 0;
  switch (app.state) {
    case kStateStartUp: FirstFrame(); break;
    case kStateFrontEnd:
      if (active) FrontEndFrame(loader, time);
      break;
    case kStateBattle:
      InGameInterface::Update(GameClock::TickCount());
      SetAudioListener();
      GameAudio::Update();
      if (active) {
        // The menus over the main-menu level: a session that plays no game
        // yet (a host waiting in the lobby, a client searching or joining) is
        // pumped here as the front end's frame pumps it; the network tick
        // pumps only a game in progress.
        if (!MultiplayerSession::IsGameInProgress()) MultiplayerSession::Update();
        if (!SimulationSceneMode() && !SimulationInterfaceMode()) BattleFrame(loader, time);
        else BattleFrameSingleTick(loader, time);
      }
      break;
    case kStateNetworkBattle:
      InGameInterface::Update(GameClock::TickCount());
      SetAudioListener();
      GameAudio::Update();
      if (active) NetworkBattleFrame(loader, time);
      break;
    case kStateBattleLoading:
      if (active) BattleLoadingFrame(loader, time);
      break;
    case kStateMainMenuLoadStart:
      if (active) StartMainMenuLoad(loader);
      break;
    case kStateMainMenuLoad:
      if (active) MainMenuLoadingFrame(loader, time);
      break;
    case kStateBattleStart: PrepareBattleFrame(loader); break;
    case kStateNetworkBattleStart: NetworkBattleStartFrame(loader); break;
    case kStateReturnToFrontEnd:
      if (active) ReturnToFrontEndFrame();
      break;
    case kStateReloadBattle: ReloadBattleFrame(loader); break;
    case kStateEndBattle: EndBattleFrame(loader); break;
    case kStateBattleEndFade:
      // No fade quad yet: the fade has finished at once.
      app.SetState(kStateEndBattle);
      break;
    case kStateBattleResults:
      StatisticsHooks::ResultsFrame();
      SetAudioListener();
      GameAudio::Update();
      if (active && !drawingSuspended) DrawInterfaceFrame(loader, time);
      break;
    case kStateEndGame:
      if (MultiplayerSession::gameMode != 0) {
        MultiplayerSession::SetMode(0, true);
        GameClock::Instance().LevelInit(time);
      }
      if (endGameRequest) {
        endGameRequest = 0;
        if (GameClock::Instance().localResult == 0) InGameInterface::ShowVictory(false);
        else InGameInterface::ShowDefeat();
      }
      if (active) BattleFrame(loader, time);
      break;
    default: break;
  }
  // The host sends the setup to joined players a step a frame.
  MultiplayerSession::SendSetupStep();
  GameLobby::TraceNotices();
  FileMessages::ShowPending();
}

uint32_t GameFrame::PacingWait(uint32_t now) {
  if (frameCap == 0) return 0;
  const int32_t state = App().state;
  const bool battle = state == kStateBattle || state == kStateNetworkBattle || state == kStateEndGame;
  if (!battle && state != kStateFrontEnd && state != kStateBattleResults) return 0;
  const int32_t interval = int32_t(1000 / std::min<uint32_t>(frameCap, 1000));
  int32_t wait = int32_t(lastPacedFrame + uint32_t(interval) - now);
  if (battle) {
    // A tick the credit allows runs on time (at once when already due; a
    // paused battle runs none). The next turn bounds the wait while it lies
    // ahead; one overdue waits on a peer, and retrying it every frame is enough.
    const GameClock& clock = GameClock::Instance();
    if (clock.turnCredit >= 1.0f && !clock.renderTime.frozen)
      wait = std::min(wait, int32_t(clock.lastTickTime + clock.GetTickInterval() - now));
    const int32_t toTurn = int32_t(clock.lastTurnTime + clock.turnLength - now);
    if (MultiplayerSession::IsGameInProgress() && clock.turnCredit < 1.0f && toTurn > 0) wait = std::min(wait, toTurn);
  }
  return uint32_t(std::clamp(wait, 0, interval));
}

void GameFrame::FirstFrame() {
  // Movies play in their own display mode when the settings ask for it.
  FrontEndFlow::fullScreenMovies =
      platform::IniGetInt(VideoSettings::iniPath, "VideoState", "FullScreenMovies", 0) != 0 ? 1 : 0;
  screenshotTickCount = ParseScreenshotTicks(std::getenv("VORNS_SCREENSHOT_TICK"), screenshotTicks, kMaxScreenshotTicks);
  screenshotTick = screenshotTickCount > 0 ? screenshotTicks[0] : 0;
  reloadTick = TickFromEnvironment("VORNS_RELOAD_TICK");
  loadTick = TickFromEnvironment("VORNS_LOAD_TICK");
  replayFast = TickFromEnvironment("VORNS_REPLAY_FAST") != 0 ? 1 : 0;
  frameCap = TickFromEnvironment("VORNS_FRAME_CAP");
  framePerTick = TickFromEnvironment("VORNS_FRAME_PER_TICK") != 0 ? 1 : 0;
  GameCamera::Instance().stillShakes = TickFromEnvironment("VORNS_STILL_SHAKES") != 0 ? 1 : 0;
  GameSetup& setup = GameSetup::Instance();
  Application& app = App();
  if (!setup.replayPath.IsEmpty()) {
    FrontEndFlow::introWanted = 0;
    LeaveMultiplayerGame();
    // A replay that cannot be played leads to the front end as a failed load does.
    // (Opening sets the game type the recorded game played with.)
    const bool opened = ReplayHooks::OpenNamedReplay();
    app.SetState(opened ? kStateBattleStart : kStateReturnToFrontEnd);
    return;
  }
  if (FrontEndFlow::commandLineGame) {
    // A network game from the command line waits in the front end; the start
    // runs once the front end has taken over the session (below).
    FrontEndFlow::introWanted = 0;
    app.SetState(kStateReturnToFrontEnd);
    return;
  }
  if (setup.mapPath.IsEmpty()) {
    introCoin = StartUpState::applicationRandom.RangeFloat(0.0f, 100.0f) < 50.0f ? 1 : 0;
    FrontEndFlow::movieChoice = introCoin;
    app.SetState(kStateReturnToFrontEnd);
    return;
  }
  FrontEndFlow::introWanted = 0;  // a level on the command line starts at once
  Z_FixedString<260> map(setup.mapPath);
  Z_FixedString<260> script(setup.scriptPath);
  setup.Reset();
  setup.mapPath = map;
  setup.scriptPath = script;
  // A fixed seed makes a -map battle's simulation the same run after run
  // (tests, reproducing a fault); unset or unreadable, the clock seeds it.
  if (const uint32_t seed = TickFromEnvironment("VORNS_BATTLE_SEED"); seed != 0) setup.seed = seed;
  setup.countAfterMaxPlayers = 0;
  LeaveMultiplayerGame();
  // The local player plays under the current profile's name ("Player" only
  // before start-up has read the profiles).
  Z_String playerName;
  ProfileManager::GetCurrentPlayerName(playerName);
  setup.SetLocalAndComputerSlots(playerName, 1, 2);
  setup.slots[0].colour = 1;
  setup.slots[1].colour = 0;
  trace::Line("setup",
              (std::string("slot 0 plays as \"") + Z_String(setup.slots[0].name).GetNarrow() + "\"").c_str());
  if (!setup.scriptPath.IsEmpty()) {
    setup.commandLineRead = 1;
    GameSettings::Instance().gameType = 0;
  } else {
    GameSettings::Instance().gameType = 2;
  }
  app.SetState(kStateBattleStart);
}

void GameFrame::FrontEndFrame(BattleLoader& loader, uint32_t time) {
  // Outside a game the session is still pumped every frame (hosting, joining).
  if (!MultiplayerSession::IsGameInProgress()) MultiplayerSession::Update();
  NetworkTickAndMeters(time);
  MenuTickFrame(loader, time);
}

void GameFrame::BattleFrame(BattleLoader& loader, uint32_t time) {
  ticking = 0;
  NetworkTickAndMeters(time);
  GameClock& clock = GameClock::Instance();
  uint32_t due = clock.TicksDue(time);
  if (due == 0) {
    if (!framePerTick) DrawIfDue(loader, time, false);
    return;
  }
  ticking = 1;
  for (uint32_t i = 0; i < due; ++i) {
    NetworkTickAndMeters(time);
    TickAndDraw(loader, time, due == 1 || framePerTick);
  }
  if (due > 1 && !framePerTick) DrawBattleFrame(loader, time);
  ticking = 0;
}

void GameFrame::BattleFrameSingleTick(BattleLoader& loader, uint32_t time) {
  ticking = 0;
  NetworkTickAndMeters(time);
  if (GameClock::Instance().TicksDue(time) > 0) {
    ticking = 1;
    TickAndDraw(loader, time, true);
    ticking = 0;
  } else if (!framePerTick) {
    DrawIfDue(loader, time, false);
  }
}

void GameFrame::NetworkBattleFrame(BattleLoader& loader, uint32_t time) {
  ticking = 0;
  MultiplayerSession::Update();
  GameClock& clock = GameClock::Instance();
  if (time - clock.lastTickTime >= clock.GetTickInterval() && clock.turnCredit >= 1.0f) {
    ticking = 1;
    TickAndDraw(loader, time, true);
    ticking = 0;
  } else {
    DrawIfDue(loader, time, true);
  }
}

void GameFrame::NetworkTickAndMeters(uint32_t time) {
  uint32_t start = GameClock::TickCount();
  if (GameClock::Instance().NetworkTick(time)) {
    networkTickRate.Update(1);
    networkTickTime.AddSample(MsSince(start));
  } else {
    networkTickRate.Update(0);
  }
}

namespace {

void DrawByMode(BattleLoader& loader, uint32_t time) {
  Application& app = App();
  // Menus over the main-menu level draw the level under them.
  const bool level = app.state == kStateBattle || app.state == kStateBattleEndFade;
  if (GameFrame::sceneMode && level && GameFrame::menuLevelLoaded)
    GameFrame::DrawBattleFrame(loader, time);
  else if (GameFrame::interfaceMode || app.state == kStateEndGame || GameFrame::sceneMode)
    GameFrame::DrawInterfaceFrame(loader, time);
  else if (level)
    GameFrame::DrawBattleFrame(loader, time);
  else
    GameFrame::DrawMenuFrame(time);
}

}  // namespace

void GameFrame::TickAndDraw(BattleLoader& loader, uint32_t time, bool draw) {
  uint32_t start = GameClock::TickCount();
  if (SaveGame::HoldsLoadedBytes()) SavedGameHooks::CompareReloadedBlocks();
  GameClock::Instance().Tick(time);
  ++ticksRun;
  // The next frame drawn takes it, as it would after Print Screen.
  if (screenshotTick != 0 && GameClock::Instance().tickCount >= screenshotTick) {
    // Ticks already passed (several ticks between two frames) share this shot.
    uint32_t next = 0;
    for (uint32_t i = 0; i < screenshotTickCount; ++i)
      if (screenshotTicks[i] > GameClock::Instance().tickCount) {
        next = screenshotTicks[i];
        break;
      }
    screenshotTick = next;
    ScreenshotRequested = 1;
  }
  if (reloadTick != 0 && GameClock::Instance().tickCount >= reloadTick) {
    reloadTick = 0;
    SaveGame::KeepLoadedBytes();
    if (SavedGameHooks::QuickSave()) SavedGameHooks::QuickLoad();
  }
  if (loadTick != 0 && GameClock::Instance().tickCount >= loadTick) {
    loadTick = 0;
    SavedGameHooks::QuickLoad();
  }
  if (replayFast != 0 && ReplayFile::Instance().IsPlaying()) {
    replayFast = 0;
    GameClock::Instance().SetPlaybackSpeed(6.0f);
  }
  tickTime.AddSample(MsSince(start));
  tickRate.Update(1);
  if (!drawingSuspended && draw) {
    uint32_t drawStart = GameClock::TickCount();
    DrawByMode(loader, time);
    drawTime.AddSample(MsSince(drawStart));
  }
}

void GameFrame::DrawIfDue(BattleLoader& loader, uint32_t time, bool force) {
  bool due = GameClock::Instance().ShouldDraw(time);
  // The hold after a load keeps the world undrawn until its first tick. The
  // network menus' state draws only screens over the level, and its level
  // may never tick (back from an online battle, no game runs): its screens,
  // and the fade they wait for, are drawn all the same.
  if (drawingSuspended && App().state != kStateNetworkBattle) return;
  if (!force && !due) {
    frameRate.Update(0);
    return;
  }
  uint32_t start = GameClock::TickCount();
  DrawByMode(loader, time);
  drawTime.AddSample(MsSince(start));
}

void GameFrame::MenuTickFrame(BattleLoader&, uint32_t time) {
  if (GameClock::Instance().MenuFrameStep(time)) {
    frameRate.Update(1);
    uint32_t start = GameClock::TickCount();
    DrawMenuFrame(time);
    drawTime.AddSample(MsSince(start));
  } else {
    frameRate.Update(0);
  }
}

void GameFrame::BattleLoadingFrame(BattleLoader& loader, uint32_t time) {
  MenuTickFrame(loader, time);
  MultiplayerSession::Update();
  // Scripts run on the main thread only: the load waits meanwhile. The text
  // areas exist before Setup, which may show a message or set their looks.
  if (BattleLoader::scriptSetupPending.load()) {
    TextLineArea::EnsureLevelAreas();
    ScriptManager::RunSetupOfLast();
    BattleLoader::scriptSetupPending.store(0);
  }
  BattleLoader::RunMainThreadCall();
  if (BattleLoader::loading.load()) return;
  loader.Stop();
  LoadingScreen::HideAfterLoad();
  // The worker has ended: what it left for the main thread is run here.
  if (const char16_t* fatal = BattleLoader::fatalMessage.load()) ShowFatalMessageAndExit(fatal);
  if (loader.result.load() == 0) {
    UnloadBattle();
    App().SetState(kStateReturnToFrontEnd);
    return;
  }
  BattleLoader::FinishOnMainThread();
  if (VideoSettings::deviceRestoredPending && App().foreground) VideoSettings::Instance().OnDeviceRestored();
  MultiplayerSession::StartTurnClock(GameClock::TickCount());
  if (Z_Session::Instance().InSession()) {
    char what[96];
    std::snprintf(what, sizeof what, "hosted by player %d (%u in the session)",
                  Z_Session::Instance().GetLocalPlayerId(), Z_Session::Instance().GetPlayerCount());
    trace::Line("session", what);
  }
  ProfileHooks::ApplySoundEffectMute();
  // The battle music once the loading music has stopped.
  FrontEndFlow::QueueAction(&StartBattleMusicOfSetup, &FrontEndFlow::IsMusicStopped, FrontEndFlow::kDerive);
  GameClock::Instance().LevelInit(time);
  App().SetState(kStateBattle);
}

void GameFrame::MainMenuLoadingFrame(BattleLoader& loader, uint32_t time) {
  MenuTickFrame(loader, time);
  if (BattleLoader::scriptSetupPending.load()) {
    ScriptManager::RunSetupOfLast();
    BattleLoader::scriptSetupPending.store(0);
  }
  BattleLoader::RunMainThreadCall();
  if (BattleLoader::loading.load()) return;
  loader.Stop();
  LoadingScreen::HideAfterLoad();
  if (loader.result.load() == 0) {
    // The menus still come, over no level.
    trace::Line("front end", "menu level not loaded");
    UnloadBattle();
    App().SetState(kStateFrontEnd);
    return;
  }
  menuLevelLoaded = 1;
  BattleLoader::FinishMenuLevelOnMainThread();
  if (VideoSettings::deviceRestoredPending && App().foreground) VideoSettings::Instance().OnDeviceRestored();
  GameClock::Instance().LevelInit(time);
  trace::Line("front end", "menu level loaded");
  App().SetState(kStateBattle);
}

void GameFrame::StartMainMenuLoad(BattleLoader& loader) {
  VideoSettings::deviceRestoredPending = 0;
  MultiplayerSession::StartTurnClock(GameClock::TickCount());
  App().SetState(kStateMainMenuLoad);
  if (!LoadingScreen::ShowForLoad()) trace::Line("loading screen", "not built");
  loader.Start(BattleLoader::Kind::MainMenu);
}

void GameFrame::PrepareBattleFrame(BattleLoader& loader) {
  GameAudio::MuteSoundEffects(true, 3.0f);
  GameSetup& setup = GameSetup::Instance();
  // The clock values of the game-parameter record are not named by the database
  // layout yet, so the setup keeps its own clock setting.
  (void)setup;
  // A replay's playback is a local game already, and reopening the session
  // would lose the turns the playback closed before its start turn.
  if (MultiplayerSession::gameMode == 0 && !ReplayFile::Instance().IsPlaying()) MultiplayerSession::SetMode(0, true);
  StartBattleLoad(loader);
}

void GameFrame::StartBattleLoad(BattleLoader& loader) {
  VideoSettings::deviceRestoredPending = 0;
  // The battle starts on an empty screen stack; the front end's screens and
  // its pointer go with the front end.
  FrontEndFlow::Shutdown(true);
  // A level still loaded behind the menus goes (a join starts its battle
  // from a screen that keeps it).
  UnloadMenuLevel();
  while (UIManager::PopScreen()) {
  }
  FrontEndFlow::LeaveAll();
  FrontEndFlow::overLevel = FrontEndFlow::screensOnly = 0;
  sceneMode = interfaceMode = 0;
  InGameInterface::LeaveFrontEnd();
  if (!LoadingScreen::ShowForLoad()) trace::Line("loading screen", "not built");
  // The load's rendering step runs here rather than on the loader's worker:
  // it frees and makes device objects, and only this thread owns the GL
  // context.
  PrepareRenderingForBattleLoad();
  // The state first: the worker reads it.
  App().SetState(kStateBattleLoading);
  loader.Start(BattleLoader::Kind::Battle);
}

void GameFrame::NetworkBattleStartFrame(BattleLoader& loader) {
  GameSetup& setup = GameSetup::Instance();
  setup.commandLineRead = 0;
  int humans = 0;
  for (uint32_t i = 0; i < setup.maxPlayers && i < GameSetup::kSlotCount; ++i)
    if (setup.slots[i].kind == 3) ++humans;
  if (humans <= 1) {
    Z_Session::Instance().SetInGame(false);
    GameSettings::Instance().gameType = 2;
  }
  PrepareBattleFrame(loader);
}

// The movie archive's mount ("Archives\\Movies.QVX").
constexpr int kMovieArchive = 23;

void GameFrame::ReturnToFrontEndFrame() {
  InGameInterface::LeaveBattle();
  InGameInterface::EnterFrontEnd();
  App().SetState(kStateFrontEnd);
  LeaveMultiplayerGame();
  MultiplayerSession::StopTurnClock();
  FrontEndFlow::movieArchive = ArchiveHandle(kMovieArchive);
  FrontEndFlow::Start();
  if (FrontEndFlow::IsPlayingMovie()) trace::Line("front end", "intro movie");
  drawingSuspended = 1;
}

void GameFrame::ReloadBattleFrame(BattleLoader& loader) {
  UnloadBattle();
  Application& app = App();
  if (!app.pendingLevel.IsEmpty()) {
    GameSetup& setup = GameSetup::Instance();
    setup.mapPath = app.pendingLevel;
    setup.scriptPath = app.pendingScript;
    app.pendingLevel.Clear();
    app.pendingScript.Clear();
    // A new battle: its script's Setup, which runs while it loads, registers
    // its timers from game time 0, not from the old battle's clock.
    GameClock::Instance().Reset();
  }
  PrepareBattleFrame(loader);
}

void GameFrame::EndBattleFrame(BattleLoader&) {
  UnloadBattle();
  menuLevelLoaded = 0;
  App().SetState(kStateReturnToFrontEnd);
}

void GameFrame::PresentClearedFrame(void (*drawScene)()) {
  if (Z_Rasterizer::IsInitialized()) {
    Z_Rasterizer::ClearBuffers(1 | 2 | 4);
    Z_Rasterizer::BeginScene();
    if (drawScene) drawScene();
    if (ScreenshotRequested) SaveScreenshot();
    Z_Rasterizer::EndScene();
    Z_Rasterizer::PresentScene();
  } else if (ScreenshotRequested) {
    SaveScreenshot();
  }
}

void GameFrame::DrawSky() {
  GameCamera& camera = GameCamera::Instance();
  Z_Vector eye;
  if (camera.enabled) camera.GetEyePosition(eye);
  else eye = ScriptCamera::Instance().eye;
  SkyDome& dome = SkyDome::Instance();
  dome.SetPosition(eye);
  // The sky is a cinematic's: the player's camera looks down on the ground.
  if (!ScriptCamera::Instance().enabled) return;
  // The sky stays behind everything drawn after it, and is seen from inside.
  const bool writes = Z_Rasterizer::EnableZWrites(false);
  const uint32_t cull = Z_Rasterizer::SetCullMode(1);
  SkyBox::Instance().Draw();
  dome.Draw(Weather::Instance().GetHumidity());
  Z_Rasterizer::SetCullMode(cull);
  Z_Rasterizer::EnableZWrites(writes);
}

namespace {

uint32_t gOverlayTime = 0;
uint32_t gEffectTime = 0;

// One effect pass: the particles one of the manager's systems collected in
// this frame's update. The systems cannot draw yet; their Draw(gEffectTime)
// is the call to make here.
void DrawEffectSystem(uint32_t system) { EffectManager::GetSystem(system).Draw(gEffectTime); }

// The effects under the models: the types that ask for the third system,
// then those of the fourth.
void DrawEffectsBeforeModels() {
  if (!GameFrame::effectPasses) return;
  DrawEffectSystem(3);
  DrawEffectSystem(4);
}

// The effects over the water: the ordinary system, then the pooled one, which
// no depth hides while it holds any effect.
void DrawEffectsAfterWater() {
  if (!GameFrame::effectPasses) return;
  EffectManager::Draw(gEffectTime);
  EffectSystem& pooled = EffectManager::GetSystem(2);
  if (pooled.GetRunningCount() == 0) return;
  const bool depth = Z_Rasterizer::EnableZBuffer(false);
  DrawEffectSystem(2);
  Z_Rasterizer::EnableZBuffer(depth);
}

// The letterbox is narrower than the screen while the script camera films.
bool CinematicMode() {
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  const ScriptCamera& camera = ScriptCamera::Instance();
  return camera.letterboxTo > 0 && camera.letterboxTo < h;
}

// The pointer drawn over this frame's screens: the game mouse's cursor in the
// player's battle, else the front end's.
void DrawFlowOverScreens() { FrontEndFlow::Draw(0); }
void (*gFramePointer)() = &DrawFlowOverScreens;

// The text areas wait for the battle: a line the mission script's Setup
// wrote while the battle loads is not drawn over the loading screen.
bool TextAreasDrawn() { return App().state != kStateBattleLoading; }

// After the interface screens, unless a full-screen menu covers the battle:
// the cinematic text (the lower area while filming, else the upper one),
// then the title; then the pointer.
void DrawOverScreens() {
  if (!InGameInterface::fullScreenMenuUp) {
    if (TextAreasDrawn()) {
      TextLineArea::Area(CinematicMode() ? TextLineArea::kCinematicLower : TextLineArea::kCinematicUpper).Draw();
      TextLineArea::Area(TextLineArea::kTitle).Draw();
    }
    // The upper area's box, under the texts the screens' batch draws next.
    ScreenQuadBatch::Instance().DrawQueued();
    // The minimap and its overlays over the console and under the pointer
    // (the screens' quads go first), while the player's battle runs.
    if (!CinematicMode() && InGameInterface::inputEnabled) MinimapOverlays::Draw();
  }
  gFramePointer();
  // The selection being dragged, over the screens and the pointer.
  if (!CinematicMode()) {
    InGameInterface::DrawDragBox();
    ScreenQuadBatch::Instance().DrawQueued();
  }
}

// The pixel-space overlays over everything drawn before them: the screen
// fade over all of it, then the interface screens.
void DrawOverlaysWith(void (*pointer)()) {
  gFramePointer = pointer;
  FadeQuad::Global().Update(gOverlayTime);
  ScreenQuadBatch::Instance().DrawQueued();
  // The text messages under the screens, unless a menu covers the battle or
  // the script camera films.
  TextLineArea& messages = TextLineArea::Area(TextLineArea::kMessages);
  if (!InGameInterface::fullScreenMenuUp && !CinematicMode() && !messages.IsEmpty() && TextAreasDrawn())
    messages.Draw();
  // The interface screens over everything, on the interface's own clock,
  // and the pointer over them.
  UIManager::DrawFrame(GameClock::TickCount(), &DrawOverScreens);
}
void DrawOverlays() { DrawOverlaysWith(&DrawFlowOverScreens); }
// A full-screen movie draws itself on the back buffer first.
void DrawMenuOverlays() {
  FrontEndFlow::PreDraw();
  DrawOverlays();
}

// The battle's overlays: what the scene's passes queued, then the units' and
// buildings' bars, then the units' icons, each drawn over what came before,
// then the fade and the screens.
void DrawBattleOverlays() {
  ScreenQuadBatch& batch = ScreenQuadBatch::Instance();
  batch.DrawQueued();
  if (InGameInterface::inputEnabled) {
    InGameInterface::BeginFrameOverlays();
    UnitManager::DrawOverheadBars();
    VisualBuildingManager::DrawHealthBars();
    VisualObjectManager::Instance().DrawHealthBars();
    batch.DrawQueued();
    UnitManager::DrawInterfaceIcons();
    batch.DrawQueued();
  }
  // The player's battle draws the game mouse's cursor; the menus' level the
  // front end's pointer.
  const bool battlePointer = InGameInterface::inputEnabled && GameMouse::Cursors().IsLoaded();
  DrawOverlaysWith(battlePointer ? &GameMouse::DrawCursor : &DrawFlowOverScreens);
}

// The map objects as the local player sees them: the opaque ones at once,
// then the flash overlay, then the see-through ones back to front, then
// the cloth they hang.
void DrawVisualObjects() {
  VisualObjectManager& visuals = VisualObjectManager::Instance();
  Z_Vector eye, target;
  GameCamera::Instance().GetEyeAndTarget(eye, target);
  visuals.SortIntoDrawLists(eye.x, eye.y);
  visuals.DrawSpecialStatePass();
  // What the local player sees of the map objects, each time it changes.
  static uint32_t traced = 0xFFFFFFFFu;
  const uint32_t drawn = visuals.SortedCount() + visuals.SpecialStateDrawn();
  if (drawn != traced && trace::Enabled()) {
    traced = drawn;
    char text[64];
    std::snprintf(text, sizeof text, "%u drawn of %u", drawn, visuals.ActiveCount());
    trace::Line("object visuals", text);
  }
  visuals.DrawFlashPasses();
  GameUnitView::DrawModels(GameClock::Instance().renderTime.current);
  visuals.DrawAlternateOpaqueList();
  visuals.DrawAlphaList();
  visuals.DrawNoDepthAlphaList();
  visuals.DrawAlternateAlphaList();
  // The cloths the models queued while drawing; their particles are in world
  // space already.
  Z_ClothSystem::DrawQueued();
}

// The buildings as the local player sees them: the opaque ones nearest
// first, the see-through ones, the flash overlay; then the ghosts after the
// buildings (normal, then flash) and the selection markers.
void DrawBuildingVisuals() {
  const uint32_t now = GameClock::Instance().gameTime;
  VisualBuildingManager::BuildDrawLists();
  VisualBuildingManager::DrawOpaque();
  VisualBuildingManager::DrawTranslucent();
  VisualBuildingManager::DrawFlash();
  GhostBuildingManager::BuildDrawLists();
  GhostBuildingManager::DrawNormal(now);
  GhostBuildingManager::DrawFlash(now);
  // The building the player is placing: its ghost with the corner markers
  // (its footprint lies with the ground decals).
  GameMouse::DrawGhost();
  if (InGameInterface::inputEnabled) VisualBuildingManager::DrawSelectionMarkers(now);
  if (Z_RenderContext* context = ObjectManager::GetRenderContext()) context->Flush();
  // What the local player sees of the buildings, each time it changes.
  static uint32_t traced = 0xFFFFFFFFu;
  const uint32_t drawn = VisualBuildingManager::DrawnCount();
  if (drawn != traced && trace::Enabled()) {
    traced = drawn;
    char text[64];
    std::snprintf(text, sizeof text, "%u drawn of %u", drawn, VisualBuildingManager::ActiveCount());
    trace::Line("building visuals", text);
  }
}

// The fog of war reaches the ground and the grass through the vertices'
// specular alpha: fog on with neither fog mode, in the ambient colour.
void DrawUnderFogOfWar(void (*draw)()) {
  const bool fogOfWar = FogOfWar::Instance().IsSetUp();
  const bool fogWas = Z_Rasterizer::EnableFog(fogOfWar);
  const Z_Color colourWas = Z_Rasterizer::SetFogColor(FogOfWar::AmbientColour());
  const uint32_t modeWas = Z_Rasterizer::SetFogMode(0);
  draw();
  Z_Rasterizer::SetFogMode(modeWas);
  Z_Rasterizer::SetFogColor(colourWas);
  Z_Rasterizer::EnableFog(fogWas);
}

void DrawGroundCover() { GroundCover::Instance().Draw(); }

// The markers under selected units while the player has control: blended
// over the ground, hiding nothing behind them.
void DrawGroundMarkers() {
  if (!InGameInterface::inputEnabled) return;
  GroundMarkerRenderer& markers = GroundMarkerRenderer::Global();
  markers.CollectUnits(GameClock::Instance().renderTime.current);
  const bool blend = Z_Rasterizer::EnableAlphaBlend(true);
  const bool writes = Z_Rasterizer::EnableZWrites(false);
  markers.Draw();
  Z_Rasterizer::EnableZWrites(writes);
  Z_Rasterizer::EnableAlphaBlend(blend);
}

// The battle frame's draw passes that exist so far, in the frame's order.
void DrawBattleScene() {
  GameCamera::Instance().ApplyGameViewport();
  GameFrame::DrawSky();
  // The ground: its colour streams first; every terrain pixel drawn clears
  // the stencil, which the models' pixels raised.
  if (Z_Terrain* terrain = World::Battle().GetTerrain()) terrain->RefreshDiffuseColors();
  const bool stencil = Z_Rasterizer::HasStencilBuffer();
  if (stencil) {
    Z_Rasterizer::EnableStencilBuffer(true);
    Z_Rasterizer::SetStencilCompare(8);     // always
    Z_Rasterizer::SetOnStencilPassMode(2);  // zero
  }
  DrawUnderFogOfWar(&TerrainPool::DrawAll);
  if (stencil) Z_Rasterizer::EnableStencilBuffer(false);
  // The ground decals lie on what was just drawn and hide nothing behind them.
  const bool writes = Z_Rasterizer::EnableZWrites(false);
  GroundDecalPool::Global().Draw();
  Z_Rasterizer::EnableZWrites(writes);
  // The pulsing range of the gear the local player aims, over the other decals.
  BattleGearManager::DrawRangeIndicator(GameClock::Instance().renderTime.current);
  // The footprint of the building the player is placing, its blocked cells red.
  GameMouse::DrawFootprintDecal();
  // Where a guard, spell or catapult click of the mouse's mode would land.
  MouseModeDecals::Draw(GameClock::Instance().renderTime.current);
  DrawEffectsBeforeModels();
  // The grass over the ground, bent by whatever presses on it around the camera.
  DrawUnderFogOfWar(&DrawGroundCover);
  DrawBuildingVisuals();
  DrawVisualObjects();
  // The projectiles' presentation copies, advanced to this frame and drawn.
  ProjectileManager::UpdatePresentation(gEffectTime);
  if (GameFrame::projectilePasses) ProjectileManager::Draw(gEffectTime);
  DrawGroundMarkers();
  // The sun's shadow volumes and the shade over what they cover.
  if (stencil) GameFrame::DrawSunShadows();
  // The water, fogged by distance from the eye.
  const bool rangeFog = Z_Rasterizer::EnableRangeFog(true);
  World::Battle().DrawWaterBodies();
  Z_Rasterizer::EnableRangeFog(rangeFog);
  DrawEffectsAfterWater();
  // Over everything of the scene: the lightning's flash.
  Weather::Instance().DrawFlash();
  // The matte walls past the world's edge, after the world.
  CinematicHooks::DrawMatteBoxes();
  GameCamera::Instance().ApplyFullViewport();
  DrawBattleOverlays();
  // The dialogue portraits over the interface, each in its own view; the
  // full viewport again after them.
  if (CinematicHooks::DrawPortraits(GameClock::Instance().renderTime.current))
    GameCamera::Instance().ApplyFullViewport();
}

// The cloth sways along the weather's wind: its direction scaled by the wind
// strength, then to length 1 (zero without wind).
void SetClothWind(const Weather& weather) {
  Z_Vector wind = weather.GetWindDirection();
  wind.Scale(weather.GetWindFactor());
  wind.Normalize();
  wind.w = 0.0f;
  Z_ClothSystem::wind = wind;
}

}  // namespace

void GameFrame::DrawSunShadows() {
  if (GameSettings::Instance().lod[GameSettings::kLodStencilShadows]) TimeOfDay::DrawShadows();
}

void GameFrame::DrawBattleFrame(BattleLoader&, uint32_t time) {
  if (!App().foreground) return;
  // The interface's effects sit where the level's camera puts them.
  UIManager::UseOwnEffectView(false);
  frameRate.Update(1);
  GameClock& clock = GameClock::Instance();
  clock.renderTime.Update(time);
  GameCamera& camera = GameCamera::Instance();
  camera.SetFrameRate(frameRate.Rate());
  camera.SetScrollSpeed(GameSettings::Instance().scrollSpeed);
  camera.UpdateJitter(clock.gameTime, GamePause::IsPaused());
  camera.Update(time);
  // A cinematic steers the view the game camera let go of.
  ScriptCamera& script = ScriptCamera::Instance();
  script.Update();
  if (camera.ActivationPending() && trace::Enabled()) {
    char text[96];
    std::snprintf(text, sizeof text, "target %.2f %.2f distance %.2f tilt %.1f", camera.TargetX(), camera.TargetY(),
                  camera.distance, camera.Tilt());
    trace::Line("game camera", text);
  }
  // The terrain, the water and the cullers below read the camera's view.
  camera.ApplyGameViewport();
  // A moved camera (its activation at level start counts) sees other tiles
  // and other water.
  const bool cameraMoved = camera.ConsumeChanged();
  if (cameraMoved || script.changed) {
    if (Z_Terrain* terrain = World::Battle().GetTerrain()) terrain->Reset();
    WaterSurfaces::UpdateAll();
  }
  // Detail follows the machine's frame rate; frames paced by the ticks keep
  // the settings' own, as the picture may not depend on the machine's load.
  if (!framePerTick) GameSettings::Instance().UpdateAdaptiveDetail(frameRate.Rate());
  GroundDecalPool::Global().Update(clock.renderTime.current);
  BattleGearManager::UpdateRangeIndicator(clock.renderTime.current);
  // The culler marks the effect instances it finds in view afresh each frame.
  EffectManager::ClearVisibility();
  for (SObjectVisibilityCuller* culler : {&SObjectVisibilityCuller::Primary(), &SObjectVisibilityCuller::Secondary()}) {
    culler->RefreshBounds(false);
    culler->CollectVisible();
  }
  if (SObjectVisibilityCuller::Primary().IsSetUp()) ++culledFrames;
  ObjectManager::cameraTargetX = camera.TargetX();
  ObjectManager::cameraTargetY = camera.TargetY();
  ObjectManager::Instance().UpdateFrame(clock.renderTime.current);
  // Highlights and the fades of units entering buildings (game time, as
  // their limbo stamps are).
  BuildingManager::FrameUpdate(clock.gameTime);
  // The turrets' shown facings catch up with the tick's aim, smoothly by the
  // frame's own clock.
  BuildingWeaponPool::FrameUpdate(clock.renderTime.current);
  // The buildings as the local player sees them, and the ghosts.
  VisualBuildingManager::UpdateAll(clock.gameTime);
  GhostBuildingManager::FrameUpdate(clock.gameTime);
  PushGrid::Build();
  VisualObjectManager::Instance().UpdateFrame(clock.renderTime.current);
  // The rock circles' shown motion over the visuals just placed (game time: still while paused).
  GlobalSpellManager::UpdateFrame(clock.gameTime);
  // Units a script hid with fading fade out over their first second.
  ScriptManager::FadeHiddenUnits(clock.gameTime);
  // The corrupted ground's look (game time: it stands still while paused).
  CorruptionManager::UpdateAll(clock.gameTime);
  // The catapult game's countdown to the prize being ready.
  CatapultManager::UpdateCountdown(clock.gameTime);
  GameUnitView::UpdateFrame(clock.renderTime.current);
  DeferredEventQueue::Instance().UpdateSounds(clock.gameTime);
  ClockWipeManager::Global().Update(clock.renderTime.current);
  GroundDecalPool::MarkVisible(SObjectVisibilityCuller::Primary());
  LightPool::SetCullingStarted(true);
  LightPool::ActivateVisibleLights();
  Weather& weather = Weather::Instance();
  // Strikes animation events asked for since the last frame flash now.
  WeatherStrikeQueue::HandOver(weather);
  weather.Update(clock.renderTime.current);
  World::Battle().UpdateCloudScroll(clock.renderTime.current);
  SkyDome::Instance().Update(clock.renderTime.current, weather.GetWindSpeed(), weather.GetWindDirection());
  SetClothWind(weather);
  GameSettings::Instance().ApplyClothSwitch();
  GameSettings::Instance().ApplyWaterRipplesSwitch();
  // The terrain and the water: which water patches the camera sees, their
  // animation, and the sky they reflect.
  WaterSurfaces::UpdateAll();
  World::Battle().UpdateWaterBodies(clock.renderTime.current);
  LevelScriptData::Instance().SplashEveryFrame();
  World::Battle().RenderReflectionMap();
  inBattleDraw = 1;
  // The sun lights every lit pass of the frame.
  TimeOfDay::EnableSunLight();
  if (TimeOfDay::GetSunLight()) Z_LightManager::ActivateLight(TimeOfDay::GetSunLight());
  FogOfWar::Instance().PaintTerrain();
  // The effects below sort from this frame's view.
  camera.ApplyGameViewport();
  // The effects follow what they are attached to and sort their particles
  // from this frame's eye.
  EffectManager::UpdateEffects(clock.renderTime.current);
  EffectManager::UpdatePooledEffects(clock.renderTime.current);
  gEffectTime = clock.renderTime.current;
  gOverlayTime = clock.gameTime;
  StatusBarOverlay::Global().BeginFrame();
  StatusBarOverlay::Global().UpdatePulse(clock.gameTime);
  // The whole back buffer is cleared; the world is drawn in the taller game
  // viewport, the interface in the whole one again.
  camera.ApplyFullViewport();
  PresentClearedFrame(&DrawBattleScene);
  // Between frames the view is the world's, as drawn.
  camera.ApplyGameViewport();
  ObjectManager::Instance().EndFrameVisibility();
  VisualObjectManager::Instance().EndFrameVisibility();
  VisualBuildingManager::ClearVisibleMarks();
  GhostBuildingManager::ClearVisibleMarks();
  ++framesDrawn;
  if (!GamePause::IsPaused() && Application::activationChanged) {
    // Back in the foreground: the overlay and the minimap's picture are made again.
    weather.RebuildFadeTexture();
    Minimap::Global().Refresh(true);
    Application::activationChanged = 0;
  }
  inBattleDraw = 0;
}

void GameFrame::DrawInterfaceFrame(BattleLoader&, uint32_t time) {
  if (!App().foreground) return;
  UIManager::UseOwnEffectView(false);
  frameRate.Update(1);
  FogOfWar::Instance().PaintTerrain();
  gOverlayTime = time;
  PresentClearedFrame(&DrawOverlays);
  ++framesDrawn;
  if (!GamePause::IsPaused() && Application::activationChanged) Application::activationChanged = 0;
}

void GameFrame::DrawMenuFrame(uint32_t time) {
  if (!App().foreground) return;
  // No level, no camera: the interface's effects go under its own view.
  UIManager::UseOwnEffectView(true);
  const Z_Color previous = Z_Rasterizer::clearColor;
  Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
  gOverlayTime = time;
  FrontEndFlow::QueueMovieQuad();  // a movie kind's picture, under the overlays
  PresentClearedFrame(&DrawMenuOverlays);
  Z_Rasterizer::clearColor = previous;
  ++framesDrawn;
}

bool GameFrame::NextScreenshotName(const char* hostFolder, char* out, unsigned size) {
  for (int n = 0; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "Screenshot%04d.tga", n);
    std::string path = std::string(hostFolder) + "/" + name;
    if (platform::KindOf(path) == platform::EntryKind::Missing) {
      if (path.size() >= size) return false;
      std::snprintf(out, size, "%s", path.c_str());
      return true;
    }
  }
  return false;
}

uint32_t GameFrame::ParseScreenshotTicks(const char* text, uint32_t* ticks, uint32_t capacity) {
  if (text == nullptr) return 0;
  uint32_t count = 0;
  for (;;) {
    if (*text < '0' || *text > '9') return 0;  // strtoul would take a sign or spaces
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (value == 0 || value > 0xFFFFFFFFul || count == capacity || (count > 0 && value <= ticks[count - 1])) return 0;
    ticks[count++] = static_cast<uint32_t>(value);
    if (*end == 0) return count;
    if (*end != ',') return 0;
    text = end + 1;
  }
}

bool GameFrame::SaveScreenshot() {
  ScreenshotRequested = 0;
  std::string folder = platform::ResolvePath(platform::BaseFolder() + "Screenshots");
  if (!platform::IsFolder(folder)) platform::MakeFolder(folder);
  char path[1024];
  if (!NextScreenshotName(folder.c_str(), path, sizeof path)) return false;
  const bool written = WriteScreenshotFile(path);
  if (trace::Enabled()) trace::Line("screenshot", ((written ? "written " : "not written ") + std::string(path)).c_str());
  return written;
}
