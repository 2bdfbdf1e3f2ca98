#pragma once
#include <cstdint>

#include "foundation/Z_RunningAverage.h"

// The game time for drawing: the tick-start game time advanced by the tick
// length, interpolated between two ticks by real time. Frozen while the game is
// paused (the frozen flag is the game's paused flag).
class RenderTime {
 public:
  void Init();
  void Start(uint32_t time, uint32_t length, bool keep);
  void AdvanceTick(uint32_t time);
  uint32_t Update(uint32_t time);

  uint32_t begin = 0;
  uint32_t end = 0;
  uint32_t tickLength = 100;
  uint32_t tickStart = 0;
  uint32_t current = 0;
  Z_RunningAverage spacing{5};
  uint32_t previous = 0;
  uint8_t frozen = 0;
};
