#pragma once
#include <cstdint>

// The session core: turn counters, the in-game flag and the local player's slot.
// Only the loopback session exists so far: one local peer that receives its own
// turns at once.
class Z_Session {
 public:
  static Z_Session& Instance();

  bool InSession() const { return inSession_; }
  void Enter(int32_t localPlayer);
  void Leave();

  // The executed-turn counter while in a session, else -1.
  int32_t GetExecutedTurn() const { return inSession_ ? static_cast<int32_t>(executedTurn_) : -1; }
  uint32_t SentTurn() const { return sentTurn_; }
  uint32_t ExecutedTurn() const { return executedTurn_; }
  int32_t GetLocalPlayerId() const { return inSession_ ? localPlayer_ : -1; }
  void SetInGame(bool flag, uint32_t now);
  bool InGame() const { return inGame_; }

  // Loopback transport: a sent turn is received at once.
  bool SendTurn();
  // True when the next turn has arrived; it then counts as executed.
  bool TakeNextTurn();

 private:
  bool inSession_ = false;
  bool inGame_ = false;
  int32_t localPlayer_ = -1;
  uint32_t sentTurn_ = 0;
  uint32_t executedTurn_ = 0;
  uint32_t inGameSince_ = 0;
};
