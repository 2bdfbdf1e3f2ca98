#pragma once
#include <cstdint>

#include "audio/SoundEffectDescription.h"

class Z_Archive;
struct Z_Vector;

// Sound effects by id: each request becomes a source that asks the game for the
// effect's description, applies its probability, picks one of its samples and a
// volume at random and plays it as a voice counted under the effect's id. A
// repeating effect plays again after a random delay each time its voice ends,
// until it is stopped; the handle names the source, so it stays valid across
// repetitions. Main thread (and the battle loader while the main thread does not
// update); no lock of its own. Every draw is the sound generator's.
class SoundSourcePool {
 public:
  using DescribeFn = bool (*)(int32_t id, SoundEffectDescription& out);

  static bool Init(uint32_t count, Z_Archive* archive, DescribeFn describe);
  static void Shutdown();
  static bool IsInitialised() { return initialised_ != 0; }

  // A sound handle or 0. A volume of 0 or more replaces the effect's own.
  static uint32_t Play(int32_t id, float volume, float fadeIn);
  static uint32_t PlayAtPosition(int32_t id, float volume, float fadeIn, const Z_Vector& position, float inner,
                                 float outer);
  // The points are not copied: they must live as long as the source.
  static uint32_t PlayAlongPath(int32_t id, float volume, float fadeIn, uint32_t pointCount, const Z_Vector* points,
                                float inner, float outer);

  // Stops the voice and ends the repetition; the source is freed once its voice
  // has ended (at the next update when it has none).
  static void Stop(uint32_t handle, float fade);
  static void Pause(uint32_t handle, float fade);
  static void Resume(uint32_t handle, float fade);
  static void SetPosition(uint32_t handle, const Z_Vector& position);
  // The source's volume from now on: its voice's and its repetitions' (0..1;
  // not a number counts as 0).
  static void SetVolume(uint32_t handle, float volume);
  // The source and its voice forget their path (heard from its first point
  // from then on), so that its owner may free it while they still run.
  static void DetachPath(uint32_t handle);
  // The source's voice is still in the voice pool (false between repetitions).
  static bool IsPlaying(uint32_t handle);
  static bool IsLooping(uint32_t handle);
  // Once per battle frame: frees ended sources and starts repetitions.
  static void Update();

  // Tests: the voice a source plays now (0 none), and the active sources.
  static uint32_t VoiceOf(uint32_t handle);
  static uint32_t ActiveCount();

 private:
  static uint8_t initialised_;
};
