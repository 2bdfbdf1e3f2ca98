/*
 * Copies the settings of a hosted or joined game between the one GameSetup and the
 * NetworkGameSetup value that the network screens work with. Install puts four functions into
 * NetworkGameSetup's static hooks, so it has to run before a screen calls them. Difficulty is the
 * one field that lives in GameSettings instead of GameSetup. The hooks keep nothing between calls:
 * each looks up the shared setup when it runs.
 */
#include "game/NetworkScreenHooks.h"

#include "frontend/NetworkGameSetup.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"
#include "net/MultiplayerSession.h"
#include "save/ProfileManager.h"

namespace {

// The hosted game's name is the setup's second name (the one its listing
// carries); the first is the player's own.
void ReadSetup(NetworkGameSetup& out) {
  const GameSetup& s = GameSetup::Instance();
  out.gameName = s.secondName;
  out.password = s.password;
  out.passwordOn = s.passwordRequired;
  out.levelPath = s.mapPath;
  out.maxPlayers = s.maxPlayers;
  out.gameType = s.gameType;
  out.timeLimitMinutes = s.timeLimitMinutes;
  out.timeLimitOn = s.timeLimitOn;
  out.alliesNearby = s.options[GameSetup::kAlliesNearby];
  out.allowHandicap = s.options[GameSetup::kAllowHandicap];
  // Index 4 has no named constant and is written out both here and in WriteSetup; the two must
  // stay equal, or the flag would be read from a different option than it was stored in.
  out.tournament = s.options[4];
  out.fateAcquisition = s.fateAcquisition;
  out.startingResources = s.startingResources;
  out.difficulty = GameSettings::Instance().difficulty;
  out.joinAddress = s.hostAddress;
}

void WriteSetup(const NetworkGameSetup& in) {
  GameSetup& s = GameSetup::Instance();
  // Name and password pass through Cut on the way in but are read back as stored, so a screen may
  // get a different text from the one it wrote.
  s.secondName = NetworkGameSetup::Cut(in.gameName);
  s.password = NetworkGameSetup::Cut(in.password);
  s.passwordRequired = in.passwordOn;
  // Only a bare file name names a level.
  s.mapPath = GameSetup::IsBareFileName(in.levelPath) ? in.levelPath : Z_String();
  s.maxPlayers = in.maxPlayers;
  s.gameType = in.gameType;
  s.timeLimitMinutes = in.timeLimitMinutes;
  s.timeLimitOn = in.timeLimitOn;
  s.options[GameSetup::kAlliesNearby] = in.alliesNearby;
  s.options[GameSetup::kAllowHandicap] = in.allowHandicap;
  s.options[4] = in.tournament;
  s.fateAcquisition = in.fateAcquisition;
  s.startingResources = in.startingResources;
  GameSettings::Instance().difficulty = in.difficulty;
  s.hostAddress = in.joinAddress;
}

// The host plays slot 0 under the current profile's name.
void TakeHostSlot() {
  GameSetup::Slot& host = GameSetup::Instance().slots[0];
  Z_String name;
  ProfileManager::GetCurrentPlayerName(name);
  // A profile without a name still gives the host's slot a visible one.
  host.name = name.IsEmpty() ? Z_String("Player") : name;
  host.occupied = 1;
  host.kind = 3;
  MultiplayerSession::SetLocalSlot(0);
}

}  // namespace

void NetworkScreenHooks::Install() {
  NetworkGameSetup::read = &ReadSetup;
  NetworkGameSetup::write = &WriteSetup;
  NetworkGameSetup::resetSlots = [] { GameSetup::Instance().ResetSlots(); };
  NetworkGameSetup::takeHostSlot = &TakeHostSlot;
}
