#pragma once
#include <cstdint>

#include "audio/SoundPlayParams.h"

// One playing of one sound file: its own volume, pan, optional position and the
// handle the game stops or moves it by. Kept by the voice pool; the hearing
// callback reads it.
struct SoundVoice {
  enum State : int32_t {
    kFinished = 0,  // waiting to be moved to the free list
    kPlaying = 1,
    kStopping = 2,  // its stream fades out
    kSilenced = 3,  // inaudible: its stream fades to 0, then stops
    kVirtual = 4,   // inaudible, no stream; its play time runs on
    kBlocked = 5,   // a looping voice that could not start yet
  };

  uint32_t handle = 0;
  uint32_t stream = 0;
  uint32_t sample = 0;  // sample cache key
  uint8_t positional = 0;
  int32_t state = kFinished;
  float baseVolume = 0.0f;  // what the game asked for
  float elapsed = 0.0f;     // seconds of play time, also while virtual
  float length = 0.0f;
  int32_t limit = -1;
  int32_t counter = -1;  // the sound effect whose instances are counted, -1 none
  float fadeIn = 0.0f;
  uint32_t created = 0;
  uint32_t silenceTick = 0;
  uint32_t silenceTimeout = 0;
  // Volume and base volume are the asked ones times the sound-effect volume; pan
  // is the current pan.
  SoundPlayParams params;
  // The voice holds one use of its sample (while it has a stream).
  uint8_t holdsSample = 0;
  // The voice is counted in its effect's instance counter.
  uint8_t counted = 0;
};
