// Stopping a child game's battle between turns and letting it go on, as the
// single player's pause does it but without its message.
#pragma once

#include <cstdint>

#include "game/GameClock.h"
#include "net/GamePause.h"
#include "net/MultiplayerSession.h"
#include "net/Z_Session.h"

namespace childgame {

// Paused, the session hands out no turns, and the ticks of the turn under way
// run out: frames are drawn (oneFrame) until the tick count has stood still for
// eight of them. The number of ticks that ran meanwhile.
template <class OneFrame>
uint32_t FreezeBattle(OneFrame oneFrame) {
  GamePause::SetPaused(true);
  MultiplayerSession::RequestInGame(false);
  GameClock& clock = GameClock::Instance();
  const uint32_t from = clock.tickCount;
  for (int still = 0, guard = 0; still < 8 && guard < 400; ++guard) {
    const uint32_t at = clock.tickCount;
    oneFrame();
    still = clock.tickCount == at ? still + 1 : 0;
  }
  return clock.tickCount - from;
}

inline void ThawBattle() {
  GamePause::SetPaused(false);
  Z_Session::Instance().SetInGame(true);
  MultiplayerSession::RequestInGame(true);
}

}  // namespace childgame
