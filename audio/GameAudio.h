#pragma once
#include <cstdint>

struct SoundDeviceConfig;

// The game's audio facade as the game flow uses it. Init opens the sound device
// with every stream buffer and starts the streams and their timer; nothing plays
// on them yet: the facade keeps its enabled flag and volumes, and every call that
// would play does nothing, as it does when audio is off.
class GameAudio {
 public:
  static bool Init();
  // The record the device and the streams start with: a 40 ms stream timer at
  // 5 ms resolution, 16 mono and 8 stereo streams of 16-bit 44100 Hz (no window).
  static SoundDeviceConfig StreamConfig();
  static void Shutdown();
  static void Update() {}
  static void StopAllAudio() {}
  static void DrainAudio() {}
  static void PauseAllSounds(float) {}
  static void ResumeAllSounds(float) {}
  static void MuteSoundEffects(bool mute, float fade);
  // Non-positional sounds by sound id at a volume 0..1 (the weather's thunder
  // and its rain and wind loops). Nothing plays yet: the handles are 0, so
  // nothing is ever playing.
  static uint32_t PlaySound(int32_t, float) { return 0; }
  static uint32_t PlaySoundLooped(int32_t, float) { return 0; }
  static void SetSoundVolume(uint32_t, float) {}
  static void FadeOutSound(uint32_t, float) {}
  static bool IsSoundPlaying(uint32_t) { return false; }

  static uint8_t enabled;  // cleared by the "NoSound" option
  static uint8_t up;       // initialised: the device is open
  static uint8_t effectsMuted;
};
