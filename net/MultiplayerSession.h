#pragma once
#include <cstdint>

// The game's session: network mode (0 local game, 1 host, 2 client), the turn
// clock and the turns. Only the local game exists so far: every turn goes over a
// loopback connection to the same machine, so the local game runs the same turn
// path as a networked one. Game commands are not recorded yet: turns are empty.
class MultiplayerSession {
 public:
  static bool Open();
  static void Stop();
  static void Disconnect();
  static bool BeginGame();
  static void Shutdown();
  static void SetMode(int32_t mode, bool forced);
  static int32_t Mode();
  static void SetPort(uint32_t port);
  static uint32_t Port();
  static void Update();
  static bool EndTurn();
  static bool ExecuteTurn();
  static bool ExecuteReplayTurn();
  static int32_t GetTurnDifference();
  static bool IsOpen();

  // The game-in-progress test: the turn clock was started for a loaded level.
  static bool IsGameInProgress();
  static void StartTurnClock(uint32_t now);
  static void StopTurnClock();
  static void IdleStep();

  // The game mode word: 0 when no multiplayer or replay game runs.
  static uint32_t gameMode;
  // Turns executed since the program started (for tests and the trace).
  static uint32_t executedTurns;
};
