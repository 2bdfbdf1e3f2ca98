#include "net/MultiplayerSession.h"

#include "net/Z_Session.h"

uint32_t MultiplayerSession::gameMode = 0;
uint32_t MultiplayerSession::executedTurns = 0;

namespace {
bool gOpen = false;
bool gTurnClock = false;
int32_t gMode = 0;
uint32_t gPort = 7175;
}  // namespace

bool MultiplayerSession::Open() {
  gOpen = true;
  return true;
}

void MultiplayerSession::Stop() {
  Z_Session::Instance().Leave();
  gTurnClock = false;
}

void MultiplayerSession::Disconnect() { Z_Session::Instance().Leave(); }

bool MultiplayerSession::BeginGame() {
  if (!gOpen) return false;
  // A local game: the session core holds the one local peer in slot 0.
  if (gMode == 0 || gMode == 1) Z_Session::Instance().Enter(0);
  return true;
}

void MultiplayerSession::Shutdown() {
  Stop();
  gOpen = false;
}

void MultiplayerSession::SetMode(int32_t mode, bool forced) {
  if (mode == gMode && !forced) return;
  gMode = mode;
  Disconnect();
  Stop();
  if (Open() && (mode == 0 || mode == 1)) BeginGame();
}

int32_t MultiplayerSession::Mode() { return gMode; }
void MultiplayerSession::SetPort(uint32_t port) { gPort = port; }
uint32_t MultiplayerSession::Port() { return gPort; }
bool MultiplayerSession::IsOpen() { return gOpen; }
void MultiplayerSession::Update() {}
void MultiplayerSession::IdleStep() {}

bool MultiplayerSession::EndTurn() { return Z_Session::Instance().SendTurn(); }

bool MultiplayerSession::ExecuteTurn() {
  if (!Z_Session::Instance().TakeNextTurn()) return false;
  ++executedTurns;
  return true;
}

bool MultiplayerSession::ExecuteReplayTurn() { return false; }

int32_t MultiplayerSession::GetTurnDifference() {
  // The loopback session has no other peer to be ahead of.
  return Z_Session::Instance().InSession() ? 0 : 1;
}

bool MultiplayerSession::IsGameInProgress() { return gTurnClock && Z_Session::Instance().InSession(); }
void MultiplayerSession::StartTurnClock(uint32_t) { gTurnClock = true; }
void MultiplayerSession::StopTurnClock() { gTurnClock = false; }
