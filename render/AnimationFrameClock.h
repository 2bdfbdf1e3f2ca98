#pragma once
#include <cstdint>

// The frame modes both animation players share: moves a position in
// milliseconds through a sequence of frames and reports the frame it shows.
// Positions are 64-bit: a frame count times a frame time overflows 32 bits,
// and every wrap takes one remainder however long the step.
class AnimationFrameClock {
 public:
  // Moves position by elapsed (backwards when the flag is set) in play mode
  // 0 once, 1 loop, 2 ping-pong, 3 once backwards, 4 loop backwards; true
  // when the current frame changed. Nothing for fewer than two frames or a
  // frame time of 0.
  static bool Advance(uint32_t playMode, uint32_t frameCount, uint32_t frameTime, uint32_t elapsed,
                      uint8_t& backwards, int64_t& position, uint32_t& currentFrame);
};
