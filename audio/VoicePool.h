#pragma once
#include <cstdint>
#include <mutex>

#include "audio/SoundVoice.h"
#include "foundation/Z_Vector.h"

class Z_Archive;

// Every short sound plays as a voice: a fixed pool of them over the streams, with
// the instance limit of each sound effect, stealing from voices of lower priority,
// and virtual voices for positional sounds the listener cannot hear, whose play
// time runs on so that they start again at the right point.
//
// Locks: the voice lock guards the voices and is taken before the stream lock,
// never after; it is recursive, so Update may set a voice's volume while it holds
// it. The ended-queue lock guards only the queue of ended streams: the stream end
// callback takes it, and Update takes it (under the voice lock) without calling
// the streams.
class VoicePool {
 public:
  // How a positional voice is heard: volume in (the base volume) and out, pan in
  // (the current pan) and out, and the fade time out.
  using HearingFn = void (*)(const SoundVoice& voice, const Z_Vector& listener, const Z_Vector& direction,
                             const Z_Vector& second, float& volume, float& pan, float& fade);

  // The voices (all free), the instance counters and the sample cache with its
  // arena. Nothing when already initialised; false when the cache refuses.
  static bool Init(uint32_t voiceCount, uint32_t counterCount, uint32_t arenaBytes, HearingFn hearing);
  // Ends every voice, then frees everything.
  static void Shutdown();
  static bool IsInitialised() { return initialised_ != 0; }

  // A voice handle, or 0 (see the failure cases in the source).
  static uint32_t Play(const SoundPlayParams& params, int32_t entry, Z_Archive* archive, int32_t limit,
                       int32_t counter, float fadeIn, bool positional);
  static void StopVoice(uint32_t handle, float fade);
  static void PauseVoice(uint32_t handle, float fade);
  static void ResumeVoice(uint32_t handle, float fade);
  static bool IsVoicePlaying(uint32_t handle);
  static bool AnyVoiceActive();
  static void StopAll(float fade);
  static void PauseAll(float fade);
  static void ResumeAll(float fade);

  static void SetVoiceVolume(uint32_t handle, float volume, float fade, bool storeAsBase);
  static void SetVoicePan(uint32_t handle, float pan);
  static void SetVoicePosition(uint32_t handle, const Z_Vector& position);
  // The voice forgets its path and is heard from the path's first point.
  static void DetachPath(uint32_t handle);
  static void SetSoundEffectVolume(float volume, float fade);
  static float GetSoundEffectVolume();
  static void MuteSoundEffects(bool on, float fade);
  static void SetListenerPosition(const Z_Vector& position);
  static void SetListenerOrientation(const Z_Vector& direction, const Z_Vector& second);

  // Once per battle frame: retires ended voices, runs play time, hearing, virtual
  // and blocked voices.
  static void Update();

  // The stream layer's end callback: data carries the voice handle.
  static void OnStreamEnded(uint32_t stream, void* data);

  // Tests: the voice of a handle among the active ones (a copy), and counters.
  static bool GetVoice(uint32_t handle, SoundVoice& out);
  static uint32_t InstanceCount(int32_t counter);
  static uint32_t ActiveCount();

 private:
  static SoundVoice* Find(uint32_t handle);
  static uint32_t StartVoice(SoundVoice& voice);
  static bool IsInstanceLimitReached(const SoundVoice& voice);
  static void ResetVoice(SoundVoice& voice);
  static void ReleaseSample(SoundVoice& voice);
  static void Uncount(SoundVoice& voice);
  static void ApplyEffectVolume(float volume, float fade);
  static void RetireEnded();
  static void UpdateVoice(SoundVoice& voice, float dt, uint32_t now);

  static uint8_t initialised_;
};
