#include "game/StatisticsHooks.h"

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "frontend/CampaignMapScreen.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/ReplayPage.h"
#include "frontend/StatisticsWindow.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/GameSetup.h"
#include "game/ReplayHooks.h"
#include "game/StartUp.h"
#include "game/GameSettings.h"
#include "game/Trace.h"
#include "hud/InGameInterface.h"
#include "net/MultiplayerSession.h"
#include "save/ReplayFile.h"
#include "ui/FadeQuad.h"

namespace {

bool gResultsShown = false;

// The mission the loaded battle's script declared (-1 none), as the story reads it.
int32_t MissionNumber() { return GameSettings::Instance().missionType; }
bool MissionScript() { return !GameSetup::Instance().scriptPath.IsEmpty(); }

bool LocalPlayerLost() {
  const Player* local = PlayerManager::GetLocalPlayer();
  return local && local->defeated;
}

uint32_t GameTimeMs() { return GameClock::Instance().gameTime; }

bool LevelPath(Z_String& out) {
  out = Z_String(GameSetup::Instance().mapPath);
  return !out.IsEmpty();
}

int32_t GameType() { return int32_t(GameSetup::Instance().gameType); }
bool ReplayPlaying() { return ReplayFile::Instance().IsPlaying(); }

// The same setup again, with no replay to play.
void PlayAgain() {
  GameSetup::Instance().replayPath = "";
  ReplayFile::Instance().FinishRecording();
  trace::Line("battle results", "play again");
  StatisticsHooks::ResetResults();
  UnloadBattle();
  Application::Instance().SetState(kStateBattleStart);
}

// The recording just finished, played back: the setup names it (the
// recording's bare name, found in the replay folder) unless a replay was
// named already.
bool WatchReplay() {
  Z_String path;
  if (!ReplayFile::BuildReplayFilePath(path)) return false;
  GameSetup& setup = GameSetup::Instance();
  if (setup.replayPath.IsEmpty()) {
    const char* full = path.GetNarrow();
    const char* name = full;
    for (const char* c = full; *c; ++c)
      if (*c == '\\' || *c == '/') name = c + 1;
    setup.replayPath = name;
  }
  trace::Line("battle results", "watch the replay");
  StatisticsHooks::ResetResults();
  UnloadBattle();
  GameFrame::LeaveMultiplayerGame();
  if (!ReplayHooks::OpenNamedReplay()) {
    setup.replayPath = "";
    Application::Instance().SetState(kStateReturnToFrontEnd);
    return false;
  }
  Application::Instance().SetState(kStateBattleStart);
  return true;
}

// After the leave's fade: the battle ends as the quit menu's end did before
// the results existed.
void EndBattle() {
  trace::Line("battle results", "left");
  StatisticsHooks::ResetResults();
  Application::Instance().SetState(kStateBattleEndFade);
}

// A network game's session goes with the leave (the return to the menus
// leaves it as well; a local game has none to leave).
void LeaveOnlineRoom() {
  if (MultiplayerSession::gameMode >= 3) GameFrame::LeaveMultiplayerGame();
}

// The replay page's Play: the menus go, the battle start loads the replay's
// level (the menus' level goes with it) and plays the recording.
void PlayReplayFromMenus(const Z_String& fileName) {
  GameSetup& setup = GameSetup::Instance();
  setup.replayPath = fileName;
  FrontEndFlow::Shutdown(true);
  InGameInterface::inputEnabled = 0;
  GameFrame::LeaveMultiplayerGame();
  if (!ReplayHooks::OpenNamedReplay()) {
    setup.replayPath = "";
    Application::Instance().SetState(kStateReturnToFrontEnd);
    return;
  }
  trace::Line("replay page", "play");
  Application::Instance().SetState(kStateBattleStart);
}

}  // namespace

void StatisticsHooks::Install() {
  StatisticsWindow::Services& s = StatisticsWindow::services;
  s.missionNumber = &MissionNumber;
  s.missionScript = &MissionScript;
  s.localPlayerLost = &LocalPlayerLost;
  s.gameTimeMs = &GameTimeMs;
  s.levelPath = &LevelPath;
  s.missionTitle = &CampaignMapScreen::MissionTitle;
  s.gameType = &GameType;
  s.replayPlaying = &ReplayPlaying;
  s.playAgain = &PlayAgain;
  s.watchReplay = &WatchReplay;
  s.endBattle = &EndBattle;
  s.leaveOnlineRoom = &LeaveOnlineRoom;
  ReplayPage::playReplay = &PlayReplayFromMenus;
}

void StatisticsHooks::ResetResults() { gResultsShown = false; }

void StatisticsHooks::ResultsFrame() {
  // The end's fade to black finishes first.
  if (!gResultsShown && !FadeQuad::Global().fading) {
    gResultsShown = true;
    trace::Line("battle results", "shown");
    InGameInterface::ShowBattleResults();
  }
  InGameInterface::Update(GameClock::TickCount());
}
