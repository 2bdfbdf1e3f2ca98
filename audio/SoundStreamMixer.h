#pragma once
#include <cstdint>
#include <mutex>

#include "audio/SoundStream.h"

class Z_Archive;
struct SoundDeviceConfig;
struct SoundPlayParams;
struct Z_Vector;

// Every sound plays as a stream: a fixed set of streams, each bound for life to
// one buffer of the sound device, serviced every period on the timer's thread.
// Owns the master volume.
//
// Locks: the stream lock guards the streams and their lists; the timer callback
// holds it for a whole service. Layers above take their own locks before it,
// never after. End callbacks run with it held.
class SoundStreamMixer {
 public:
  // Streams per kind as the record gives them, each with a free buffer of the
  // device (the device must be open), and the timer. Fails when already up, on a
  // bad record, when a stream gets no buffer or no timer can be started.
  static bool Init(const SoundDeviceConfig& config);
  // Kills the timer first (not under the stream lock: the callback may be waiting
  // for it), then stops every stream at once and frees them.
  static void Shutdown();
  static bool IsInitialised() { return initialised_ != 0; }

  // A stream handle, 0 when the sound cannot be read or no stream of its kind can
  // be had. The params' kind word gets the sound's format bits.
  static uint32_t PlaySample(SoundPlayParams& params, const void* memory, uint32_t size,
                             SoundStream::EndCallback callback, void* data, float fadeIn, float start);
  static uint32_t PlayEntry(SoundPlayParams& params, int32_t entry, Z_Archive* archive,
                            SoundStream::EndCallback callback, void* data, float fadeIn, float start);

  static void Pause(uint32_t handle, float fade);
  static void Resume(uint32_t handle, float fade);
  static void Stop(uint32_t handle, float fade);
  static void SetVolume(uint32_t handle, float volume, float fade);
  static void SetBaseVolume(uint32_t handle, float volume);
  static float GetBaseVolume(uint32_t handle);
  static void SetPan(uint32_t handle, float pan);
  static void SetPosition(uint32_t handle, const Z_Vector& position);
  static float GetLength(uint32_t handle);
  static float GetPosition(uint32_t handle);
  static int32_t GetPriority(uint32_t handle);
  // Playing, stopping or paused.
  static bool IsActive(uint32_t handle);

  // Seconds; 0 when the sound cannot be opened.
  static float GetEntryLength(int32_t entry, Z_Archive* archive);
  static float GetSampleLength(const void* memory, uint32_t size);

  static void SetMasterVolume(float volume, float fade);
  static float GetMasterVolume();
  static void MuteMaster(bool on);

  // One service of every playing and stopping stream (the timer's work).
  static void OnTimer();

  // Milliseconds for the fades, from tickSource.
  static uint32_t Now();

  // Tests: without the timer the caller services the streams with OnTimer; the
  // fades read the injected tick source. Set before Init.
  static bool runTimer;
  static uint32_t (*tickSource)();

  static std::recursive_mutex& StreamLock();
  static uint32_t StreamCount() { return streamCount_; }
  static SoundStream* StreamAt(uint32_t i);
  static uint32_t ActiveCount();

 private:
  static SoundStream* FindStream(uint32_t kind, int32_t priority);
  // The active stream with that handle, null when none. Call under the stream lock.
  static SoundStream* Active(uint32_t handle);
  // Probes the sound, finds a stream of its kind and opens it there; then Begin.
  template <typename Probe, typename Open>
  static uint32_t Play(SoundPlayParams& params, Probe probe, Open open, SoundStream::EndCallback callback,
                       void* data, float fadeIn, float start);
  // A handle, the seek to start and the start; the stream moves to the active list.
  static uint32_t Begin(SoundStream* stream, SoundStream::EndCallback callback, void* data, float fadeIn,
                        float start);
  // A stream stopped at once goes from the active list to the free list.
  static void FreeIfIdle(SoundStream* stream);
  static void ApplyMaster(float volume, float fade);
  static void TimerCallback(uint32_t id, void* user);

  static uint8_t initialised_;
  static SoundStream* streams_;
  static uint32_t streamCount_;
  static float masterVolume_;
  static float rememberedVolume_;
  static uint8_t masterMuted_;
  static uint32_t timerId_;
  static uint32_t timerPeriod_;
  static uint32_t nextHandle_;
};
