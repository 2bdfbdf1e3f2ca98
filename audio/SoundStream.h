#pragma once
#include <cstdint>

#include "audio/SoundDecoder.h"
#include "foundation/Z_Vector.h"

class SoundBuffer;
class Z_Archive;
struct SoundPlayParams;

// One sound playing from its decoder into the looping buffer it is bound to for
// life, refilled a little ahead of the play cursor on every service. Carries the
// fades, the pan or 3-D settings and the end callback. Every call is made with
// the stream lock held (see SoundStreamMixer).
class SoundStream {
 public:
  enum State : int32_t { kUnconstructed = -1, kIdle = 0, kPlaying = 1, kStopping = 2, kPaused = 3 };
  enum FadeMode : int32_t {
    kFadeNone = 0,
    kFadeIn = 1,         // after start
    kFadeOutToStop = 2,
    kFadeInResume = 3,
    kFadeOutToPause = 4,
    kFadeRamp = 5,
  };
  // Runs with the stream lock held: it records the end and never calls back into
  // the streams.
  using EndCallback = void (*)(uint32_t handle, void* data);

  SoundStream();
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;

  // Idle on buffer, whose kind the stream takes.
  void Bind(SoundBuffer* buffer);

  void ApplyParams(const SoundPlayParams& params);
  bool OpenSample(const SoundPlayParams& params, const void* memory, uint32_t size);
  bool OpenEntry(const SoundPlayParams& params, int32_t entry, Z_Archive* archive);
  // Fills the buffer and plays it; idle again (without the callback) on failure.
  bool Start(float fadeIn, EndCallback callback, void* data);
  void Stop(float fade);
  void Pause(float fade);
  void Resume(float fade);
  void SetVolume(float volume, float fade);
  void ApplyVolume(float volume);
  void Seek(float seconds);
  void SetPan(float pan);
  void SetPosition(const Z_Vector& position);

  // Moves the counters on by what the cursor played and writes ahead of it through
  // the streams' shared scratch; false when the sound has been heard to its end or
  // the buffer cannot be written.
  bool Fill();
  // One step of the running fade at tick now (milliseconds).
  void FadeStep(uint32_t now);

  // 1/100 dB: -10000 (silence, also for NaN) .. 0, 1200 x log2 (volume).
  static int32_t VolumeToAttenuation(float volume);
  // 1/100 dB: -10000 (left) .. 10000 (right); NaN is the centre.
  static int32_t PanToHundredths(float pan);

  int32_t State() const { return state_; }
  uint32_t Handle() const { return handle_; }
  void SetHandle(uint32_t h) { handle_ = h; }
  uint32_t Kind() const { return kind_; }
  int32_t Priority() const { return priority_; }
  float Length() const { return length_; }
  float Position() const { return position_; }
  float Volume() const { return volume_; }
  float BaseVolume() const { return baseVolume_; }
  void SetBaseVolume(float v) { baseVolume_ = v; }
  void SetGroupVolume(float v) { groupVolume_ = v; }
  int32_t Fade() const { return fadeMode_; }
  SoundBuffer* Buffer() const { return buffer_; }
  bool Is3D() const;
  uint64_t BytesWritten() const { return bytesWritten_; }
  uint64_t BytesPlayed() const { return bytesPlayed_; }
  uint64_t SilenceBytes() const { return silenceBytes_; }

 private:
  // Stops the buffer, clears it to silence and forgets the sound.
  void GoIdle();
  void StartFade(int32_t mode, float from, float to, float seconds);

  Z_Vector position3D_{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector velocity_{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector coneOrientation_{0.0f, 0.0f, 0.0f, 1.0f};
  SoundDecoder decoder_;
  SoundBuffer* buffer_ = nullptr;
  uint8_t exhausted_ = 0;
  uint8_t loop_ = 0;
  // A rewind has given no byte yet: the next end means the sound has no data at all.
  uint8_t rewound_ = 0;
  float position_ = 0.0f;
  // 64-bit: a looping ambience passes 4 GiB within hours.
  uint64_t bytesWritten_ = 0;
  uint64_t silenceBytes_ = 0;
  uint64_t bytesPlayed_ = 0;
  uint32_t lastCursor_ = 0;
  EndCallback callback_ = nullptr;
  void* callbackData_ = nullptr;
  int32_t priority_ = 50;
  uint32_t kind_ = 0;
  int32_t state_ = kUnconstructed;
  int32_t decoderType_ = -1;
  float length_ = 0.0f;
  int32_t fadeMode_ = kFadeNone;
  uint32_t fadeStart_ = 0;
  float fadeSeconds_ = 0.0f;
  float fadeFrom_ = 0.0f;
  float fadeTo_ = 0.0f;
  float volume_ = 1.0f;
  float baseVolume_ = 1.0f;
  float groupVolume_ = 1.0f;
  float pan_ = 0.0f;
  float minDistance_ = 0.0f;
  float maxDistance_ = 0.0f;
  uint32_t coneInside_ = 0;
  uint32_t coneOutside_ = 0;
  float coneOutsideVolume_ = 0.0f;
  uint32_t handle_ = 0;
};
