#pragma once
#include <cstdint>

// The game's audio facade as the game flow uses it. Init opens the sound device
// with every stream buffer and starts the streams and their timer; nothing plays
// on them yet: the facade keeps its enabled flag and volumes, and every call that
// would play does nothing, as it does when audio is off.
class GameAudio {
 public:
  static bool Init();
  static void Shutdown();
  static void Update() {}
  static void StopAllAudio() {}
  static void DrainAudio() {}
  static void PauseAllSounds(float) {}
  static void ResumeAllSounds(float) {}
  static void MuteSoundEffects(bool mute, float fade);

  static uint8_t enabled;  // cleared by the "NoSound" option
  static uint8_t up;       // initialised: the device is open
  static uint8_t effectsMuted;
};
