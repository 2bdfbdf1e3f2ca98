/*
 * Adds the step to the position, wraps or reflects it by play mode, then divides by the frame time
 * to get the frame. Only mode 2 changes the direction flag; the others use it as the caller set
 * it.
 */
#include "render/AnimationFrameClock.h"

bool AnimationFrameClock::Advance(uint32_t playMode, uint32_t frameCount, uint32_t frameTime, uint32_t elapsed,
                                  uint8_t& backwards, int64_t& position, uint32_t& currentFrame) {
  if (frameCount < 2 || frameTime == 0) return false;
  position += backwards ? -int64_t(elapsed) : int64_t(elapsed);
  const int64_t period = int64_t(frameCount) * frameTime;
  switch (playMode) {
    case 1:
      if (position >= period) position %= period;
      break;
    case 4:
      // The first value above 0 that differs by whole periods.
      if (position <= 0) position = position % period + period;
      break;
    case 2:
      if (position >= period) {
        backwards = 1;
        // With 4 frames of 100 ms, 450 becomes 400 - 50 - 100 = 250, so frame 2 follows frame 3.
        position = period - position % period - frameTime;
      } else if (position <= 0) {
        backwards = 0;
        position = int64_t(frameTime) - position;
      }
      break;
    case 3:
      if (currentFrame == 0) return false;
      break;
    default:
      if (currentFrame == frameCount - 1) return false;
      break;
  }
  // A long ping-pong step can land outside: 799 of 400 reflects to -99.
  if (position < 0) position = 0;
  if (position > period) position = period;
  int64_t frame = position / frameTime;
  // A position equal to the period would give one frame too many.
  if (frame > int64_t(frameCount) - 1) frame = int64_t(frameCount) - 1;
  if (uint32_t(frame) == currentFrame) return false;
  currentFrame = uint32_t(frame);
  return true;
}
