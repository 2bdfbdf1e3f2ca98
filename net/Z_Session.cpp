#include "net/Z_Session.h"

Z_Session& Z_Session::Instance() {
  static Z_Session session;
  return session;
}

void Z_Session::Enter(int32_t localPlayer) {
  inSession_ = true;
  localPlayer_ = localPlayer;
  sentTurn_ = 0;
  executedTurn_ = 0;
}

void Z_Session::Leave() {
  inSession_ = false;
  inGame_ = false;
  localPlayer_ = -1;
  sentTurn_ = 0;
  executedTurn_ = 0;
}

void Z_Session::SetInGame(bool flag, uint32_t now) {
  if (flag && !inGame_) inGameSince_ = now;
  inGame_ = flag;
}

bool Z_Session::SendTurn() {
  if (!inSession_) return false;
  ++sentTurn_;
  return true;
}

bool Z_Session::TakeNextTurn() {
  if (!inSession_ || executedTurn_ >= sentTurn_) return false;
  ++executedTurn_;
  return true;
}
