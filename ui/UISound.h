#pragma once
#include <cstdint>

// The interface's way to the sound system, which sits above it: start-up
// installs the two calls, tests install recorders. Until then both do nothing.
class UISound {
 public:
  // Plays sound effect id without a position; a volume below 0 keeps the
  // sound's own volume. Answers the playing sound's handle, 0 when none started.
  using PlayFn = uint32_t (*)(int32_t id, float volume, uint32_t value);
  using StopAllFn = void (*)(float fadeTime);

  static void Install(PlayFn play, StopAllFn stopAll);
  static uint32_t PlaySound(int32_t id, float volume, uint32_t value);
  static void StopAllSounds(float fadeTime);

 private:
  static PlayFn play_;
  static StopAllFn stopAll_;
};
