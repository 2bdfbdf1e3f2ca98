#pragma once
#include <cstdint>

class GameSetup;
class Z_String;

// The shell's side of the replay file: the game record and the game mode it
// carries, the local slot written when a recording ends, opening the replay
// named in the game setup and starting the recording of a battle.
class ReplayHooks {
 public:
  // Installs the replay file's services and builds the computer-player
  // profile list (the built-in profile).
  static void Install();

  // Opens the replay the game setup names (a bare name, looked up in the
  // profile's replay folder, then in "Replays"); false when there is none or
  // it cannot be played.
  static bool OpenNamedReplay();
  // The battle load's replay step: the record-replay flag, then playback of a
  // named replay or, when recording and nothing plays, a new recording.
  static void AtBattleLoad(bool battleState);
  // The game settings' game type of the battle a game record describes (the
  // record does not hold it): 3 for a networked game, else 2 for a local game
  // and 0 for a mission. Playback takes it when the record is committed.
  static uint32_t RecordedGameType(const GameSetup& setup);
  // The game mode playback runs in (the record does not hold it either): the
  // mode the recorded battle ran in, for playback must run its rules to
  // reproduce it. Every local battle (a mission, a tutorial, a skirmish from
  // the menus, a level named on the command line) runs in mode 0, with the
  // level's own players, deposits and rates; a networked one plays back in
  // mode 2, the game built from the setup's slots.
  static uint32_t RecordedGameMode(const GameSetup& setup);
  // Start-up: what a killed or crashed game left of its recording is put in
  // place as an unfinished recording, or removed (ReplayFile::FinishLeftoverRecordings).
  static void RecoverLeftoverRecordings();
  // Prints the sync words of the turn just executed.
  static void TraceTurn(int32_t turn);
};
