#include "game/NetworkScreenHooks.h"

#include "frontend/NetworkGameSetup.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"

namespace {

void ReadSetup(NetworkGameSetup& out) {
  const GameSetup& s = GameSetup::Instance();
  out.gameName = s.gameName;
  out.password = s.password;
  out.passwordOn = s.passwordRequired;
  out.levelPath = s.mapPath;
  out.maxPlayers = s.maxPlayers;
  out.gameType = s.gameType;
  out.timeLimitMinutes = s.timeLimitMinutes;
  out.timeLimitOn = s.timeLimitOn;
  out.alliesNearby = s.options[GameSetup::kAlliesNearby];
  out.allowHandicap = s.options[GameSetup::kAllowHandicap];
  out.tournament = s.options[4];
  out.fateAcquisition = s.fateAcquisition;
  out.startingResources = s.startingResources;
  out.difficulty = GameSettings::Instance().difficulty;
  out.joinAddress = s.hostAddress;
}

void WriteSetup(const NetworkGameSetup& in) {
  GameSetup& s = GameSetup::Instance();
  s.gameName = NetworkGameSetup::Cut(in.gameName);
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

}  // namespace

void NetworkScreenHooks::Install() {
  NetworkGameSetup::read = &ReadSetup;
  NetworkGameSetup::write = &WriteSetup;
  NetworkGameSetup::resetSlots = [] { GameSetup::Instance().ResetSlots(); };
}
