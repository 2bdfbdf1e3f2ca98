#pragma once
#include <cstdint>

// How a sound effect id plays: what the sound sources get from the game's
// description callback for a row of the sound effect records.
struct SoundEffectDescription {
  static constexpr uint32_t kSamples = 10;

  int32_t samples[kSamples] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // archive entries, -1 none
  float probability = 1.0f;  // that a request plays at all
  float lowestVolume = 0.0f;
  float highestVolume = 0.0f;
  uint8_t loop = 0;
  uint8_t repeat = 0;  // plays again after a random delay each time it ends
  int32_t priority = 0;
  float shortestDelay = 0.0f;  // seconds
  float longestDelay = 0.0f;
  int32_t instanceLimit = -1;
};
