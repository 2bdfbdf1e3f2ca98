#pragma once
#include <cstdint>

// The animation events that play sounds and speech and switch a unit's
// looped sound. A sound event whose sound is already playing does not start
// it again.
class SoundEventHandlers {
 public:
  static constexpr uint32_t kSoundAtObject = 9;
  static constexpr uint32_t kLoopSoundOn = 22;
  static constexpr uint32_t kLoopSoundOff = 23;
  static constexpr uint32_t kSound = 26;
  static constexpr uint32_t kSpeech = 27;
  static constexpr uint32_t kSoundAtProjectile = 46;
  // Positional sounds are heard fully within 20 and not past 40.
  static constexpr float kMinimumDistance = 20.0f;
  static constexpr float kMaximumDistance = 40.0f;

  static void Register();

  static int32_t SoundAtObject(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t LoopSoundOn(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t LoopSoundOff(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t Sound(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t Speech(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t SoundAtProjectile(const uint8_t* bytes, uint32_t count, uint32_t owner);
};
