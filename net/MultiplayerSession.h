#pragma once
#include <cstdint>

class Z_PacketBufferPool;
struct Z_SessionParams;

// The game's session: network mode (0 local game, 1 host, 2 client), the turn
// clock and the lockstep turns over the session core. Modes 0 and 1 host a
// session core without a socket: the local packet of every turn comes back
// over the loopback connection, and the packets of other slots are handed to
// the core by whoever plays them (a scripted peer in the tests, the other
// process of the lockstep harness), unless the core was started on a socket.
class MultiplayerSession {
 public:
  static constexpr int32_t kMaxPlayers = 10;
  static constexpr uint32_t kBadPacketLimit = 5;
  static constexpr int32_t kDropDelayTurns = 10;
  static constexpr uint32_t kDropReasonBadPackets = 16;
  static constexpr int32_t kTextBadPackets = 29;
  static constexpr int32_t kTextBadPacketsSeveral = 30;

  static bool Open();
  // The packet pool of the session core, and the core's start parameters
  // (socket type 0: no socket).
  static Z_PacketBufferPool& Pool();
  static Z_SessionParams CoreParams(uint32_t socketType, uint32_t port);
  static void Stop();
  static void Disconnect();
  static bool BeginGame();
  static void Shutdown();
  static void SetMode(int32_t mode, bool forced);
  static int32_t Mode();
  static void SetPort(uint32_t port);
  static uint32_t Port();
  static void Update();
  // Closes the local turn: the turn buffer's records and the sync word go to
  // every player, this machine included. True when sent.
  static bool EndTurn();
  // Executes the next turn when every slot's packet is there, slot by slot.
  // False when it must be tried again (or the session stopped).
  static bool ExecuteTurn();
  // Executes the next turn of the replay being played; false at its end record.
  static bool ExecuteReplayTurn();
  static int32_t GetTurnDifference();
  static bool IsOpen();

  // Sync checking: on in modes 1 and 2.
  static bool IsSyncCheckOn();
  static void SetSyncCheck(bool on);
  // Turns execute only while the session runs (Open to Stop).
  static bool IsRunning();
  // Set by the executor when a packet's sync word differs from this machine's.
  static void SetBadPacket();
  static bool BadPacket();
  static void ClearBadPacket();
  // Takes another player out of the game: the session core stops waiting for
  // it, it is defeated and a replay being recorded notes it. The local player
  // is never dropped here.
  static void DropPlayer(int32_t slot, uint32_t reason);
  // The slot this machine plays in the loopback session (0 unless set).
  static void SetLocalSlot(int32_t slot);

  // The game-in-progress test: the turn clock was started for a loaded level.
  static bool IsGameInProgress();
  static void StartTurnClock(uint32_t now);
  static void StopTurnClock();
  static void IdleStep();

  // The game mode word: 0 when no multiplayer or replay game runs.
  static uint32_t gameMode;
  // Turns executed since the program started (for tests and the trace).
  static uint32_t executedTurns;
  // The sync word each slot's packet carried in the last executed turn, and
  // the slots (bit per slot) that had a packet run in it (for the trace).
  static uint32_t lastTurnSyncWords[kMaxPlayers];
  static uint32_t lastTurnSlots;
};
