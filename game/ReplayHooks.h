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
  // The game mode playback runs in (the record does not hold it either). A
  // mission (a script named) and a level named on the command line (which
  // keeps the setup's default game type 1: the front end's local games set 0,
  // the lobby its own) ran in mode 0, with the level's own players, deposits
  // and rules; anything else in mode 2, the local game built from the setup's
  // slots. Playback must run the recorded battle's rules to reproduce it.
  static uint32_t RecordedGameMode(const GameSetup& setup);
  // Start-up: what a killed or crashed game left of its recording is put in
  // place as an unfinished recording, or removed (ReplayFile::FinishLeftoverRecordings).
  static void RecoverLeftoverRecordings();
  // Prints the sync words of the turn just executed.
  static void TraceTurn(int32_t turn);
};
