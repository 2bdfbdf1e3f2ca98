// Stopping a child game's battle between turns and letting it go on, as the
// single player's pause does it but without its message.
#pragma once

#include <cstdint>

#include "game/GameClock.h"
#include "net/GamePause.h"
#include "net/MultiplayerSession.h"
#include "net/Z_Session.h"

namespace childgame {

// The session hands out no turns, and the ticks of the turn under way run
// out: frames are drawn (oneFrame) until the tick count and the frames' game
// time have stood still for stillFrames of them. What is drawn then stands
// still too (the units, and the effects, which follow the frames' game time).
// The number of ticks that ran meanwhile.
template <class OneFrame>
uint32_t HoldTicks(OneFrame oneFrame, int stillFrames = 8) {
  MultiplayerSession::RequestInGame(false);
  GameClock& clock = GameClock::Instance();
  const uint32_t from = clock.tickCount;
  for (int still = 0, guard = 0; still < stillFrames && guard < 400; ++guard) {
    const uint32_t at = clock.tickCount, time = clock.renderTime.current;
    oneFrame();
    still = clock.tickCount == at && clock.renderTime.current == time ? still + 1 : 0;
  }
  return clock.tickCount - from;
}

inline void ReleaseTicks() {
  Z_Session::Instance().SetInGame(true);
  MultiplayerSession::RequestInGame(true);
}

// Paused as well: the battle's own pause, which also stops what the player's
// pause stops.
template <class OneFrame>
uint32_t FreezeBattle(OneFrame oneFrame) {
  GamePause::SetPaused(true);
  return HoldTicks(oneFrame);
}

inline void ThawBattle() {
  GamePause::SetPaused(false);
  ReleaseTicks();
}

}  // namespace childgame
