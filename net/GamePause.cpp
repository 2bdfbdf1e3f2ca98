/*
 * Stops and restarts the game clock together with the sounds, the music and the session's in-game
 * state. Run carries out pause and resume commands, while the message box resumes through
 * ResumeFromPauseMessage, which also tells the other machines. The paused flag is shared by all of
 * these: Pause and Resume test it first, so a repeated call does nothing.
 */
#include "net/GamePause.h"

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "hud/InGameInterface.h"
#include "net/CommandRecord.h"
#include "net/GameCommandExecutor.h"
#include "net/LobbyMessages.h"
#include "net/MultiplayerSession.h"
#include "net/Z_Session.h"
#include "save/ReplayFile.h"

namespace {

GamePause::Services g_pauseServices;

float ProfileMusicVolume() {
  return g_pauseServices.profileMusicVolume ? g_pauseServices.profileMusicVolume() : 1.0f;
}

bool ReplayPlaying() { return ReplayFile::Instance().IsPlaying(); }

}  // namespace

GamePause::Services& GamePause::Get() { return g_pauseServices; }

// The game clock's paused flag.
static uint8_t g_gamePaused = 0;

bool GamePause::IsPaused() { return g_gamePaused != 0; }
void GamePause::SetPaused(bool value) { g_gamePaused = value ? 1 : 0; }

void GamePause::Pause(int32_t player) {
  if (ReplayPlaying() || IsPaused()) return;
  Player* p = PlayerManager::GetPlayer(player);
  if (!p) return;
  // Counted after the early returns, so a call that pauses nothing costs the player no pause.
  p->CountPause();
  // The callback is ResumeFromPauseMessage and not Resume, so that the other machines are told as
  // well.
  InGameInterface::ShowMessageByTextId(kPausedText, [](int32_t) { ResumeFromPauseMessage(); }, false, false, false);
  g_gamePaused = 1;
  if (g_pauseServices.pauseSounds) g_pauseServices.pauseSounds(kFadeSeconds);
  // Half of the profile's volume, not of the current one: 0.8 becomes 0.4. Resume reads the
  // profile again, so no old volume has to be remembered.
  if (g_pauseServices.setMusicVolume) g_pauseServices.setMusicVolume(ProfileMusicVolume() * 0.5f, kFadeSeconds);
  MultiplayerSession::RequestInGame(false);
}

void GamePause::Resume() {
  if (ReplayPlaying() || !IsPaused()) return;
  // Cleared before the calls below, so a nested Resume from one of them returns at the check
  // above.
  g_gamePaused = 0;
  if (g_pauseServices.resumeSounds) g_pauseServices.resumeSounds(kFadeSeconds);
  if (g_pauseServices.setMusicVolume) g_pauseServices.setMusicVolume(ProfileMusicVolume(), kFadeSeconds);
  // Another message may have taken the box since the pause; that one stays.
  if (InGameInterface::messageTextId == kPausedText) InGameInterface::HideMessageBox();
  if (g_pauseServices.popKeyContext) g_pauseServices.popKeyContext();
  // Back in step at once: the core's activity reference restarts now, and a
  // pause whose request the session has not yet handed on is not applied later.
  Z_Session::Instance().SetInGame(true);
  MultiplayerSession::RequestInGame(true);
}

std::vector<uint8_t> GamePause::ResumeMessage(int32_t player) {
  // Player 2 gives the five bytes 9, 0, 2, 0, 0.
  return lobby::Writer(lobby::kResume).U16(uint16_t(player)).U8(0).Bytes();
}

void GamePause::ResumeFromPauseMessage() {
  if (ReplayPlaying() || !IsPaused()) return;
  MultiplayerSession::SendLobbyMessage(ResumeMessage(PlayerManager::GetLocalPlayerIndex()),
                                       MultiplayerSession::kToAll);
  // The message is addressed to this machine too; when it arrives, Resume finds the flag clear and
  // does nothing.
  Resume();
}

// False means a missing or short record. A refused one is counted and still returns true.
bool GamePause::Run(const uint8_t* record, uint32_t length, int32_t player) {
  if (!record || length < 5) return false;
  const auto refuse = [&] {
    GameCommandExecutor::CountRefusal(kOpcode, player);
    return true;
  };
  if (command_record::U16(record + 2) != uint32_t(player)) return refuse();
  // Handled before the pause count is looked at, so a player with no pauses left can still resume.
  if (record[4] == 0) {
    Resume();
    return true;
  }
  // A player whose pauses are used up pauses no more (its pause key sends
  // nothing then; a crafted record is refused alike on every machine).
  const Player* p = PlayerManager::GetPlayer(player);
  if (!p) return true;
  if (!ReplayPlaying() && !IsPaused() && p->pausesUsed >= PlayerManager::MaximumPauses()) return refuse();
  Pause(player);
  return true;
}

void GamePause::Install() { GameCommandExecutor::SetHandler(kOpcode, &Run); }
void GamePause::Uninstall() { GameCommandExecutor::SetHandler(kOpcode, nullptr); }
