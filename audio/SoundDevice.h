#pragma once
#include <cstdint>

#include "platform/SndTypes.h"

namespace platform {
class SndDevice;
class SndListener;
}  // namespace platform
class SoundBuffer;

// What the sound device is opened with: the stream timer's period and resolution in
// milliseconds, and per stream kind (a kind word) the number of buffers to make.
struct SoundDeviceConfig {
  void* window = nullptr;  // kept for the record; the mixer needs no window
  uint32_t timerPeriod = 0;
  uint32_t timerResolution = 0;
  uint32_t kindCount = 0;
  const uint32_t* kinds = nullptr;
  const uint32_t* counts = nullptr;
  uint8_t globalFocus = 0;  // buffers heard while the window is inactive
};

// The sound device and every secondary buffer the streams will use, made once at
// start-up: counts[i] buffers of kinds[i], in that order, on the free list until
// a stream takes one. Also owns the sound code's random generator.
class SoundDevice {
 public:
  // Fails when already open, on a bad record, when the device cannot be opened or
  // when any buffer cannot be made; a failed Init releases all it obtained.
  static bool Init(const SoundDeviceConfig& config);
  // Ends the output first, so the mixer never reads a released buffer.
  static void Shutdown();
  static bool IsInitialised() { return initialised_ != 0; }

  // The first free buffer of exactly that kind, moved to the taken list; null when none.
  static SoundBuffer* TakeBuffer(uint32_t kind);

  static uint32_t BufferCount() { return bufferCount_; }
  static SoundBuffer* BufferAt(uint32_t i);
  static uint32_t FreeCount();
  static bool IsThreeDimensional() { return threeD_ != 0; }
  static platform::SndDevice* Device() { return device_; }
  // Null unless some kind is three-dimensional.
  static platform::SndListener* Listener() { return listener_; }

  // The game window's activation, from the shell.
  static void SetAppActive(bool active);

  // The backend the next Init opens (tests choose the capture backend).
  static platform::SndBackend backend;
  static void SeedRandomForTests(uint32_t seed);

 private:
  static void ReleaseAll();

  static uint8_t initialised_;
  static uint8_t threeD_;
  static platform::SndDevice* device_;
  static platform::SndListener* listener_;
  static SoundBuffer* buffers_;
  static uint32_t bufferCount_;
};

// The sound code's own generator (never the simulation's).
float SoundRandomRange(float a, float b);
uint32_t SoundRandomBelow(uint32_t n);
