#include "audio/SoundStream.h"

#include <algorithm>
#include <cmath>

#include "audio/SoundBuffer.h"
#include "audio/SoundPlayParams.h"
#include "audio/SoundStreamMixer.h"
#include "foundation/TimeUtil.h"

namespace {

// Decoded bytes on their way into a buffer; one for every stream, used only under
// the stream lock. A service never writes more than a buffer holds.
uint8_t g_scratch[SoundBuffer::kBytes];

// 1200 / log10 (2): hundredths of a decibel per decade, the 1200 x log2 curve.
// Worked in single precision, where the halvings come out whole (0.5 is -1200).
constexpr float kHundredthsPerDecade = 3986.3137f;

// A fade of no length, or of none that can be told (NaN, infinite), acts at once.
bool Fades(float seconds) { return seconds > 0.0f && std::isfinite(seconds); }

}  // namespace

SoundStream::SoundStream() = default;

int32_t SoundStream::VolumeToAttenuation(float volume) {
  if (!(volume > 0.0f)) return -10000;  // NaN too
  if (volume >= 1.0f) return 0;
  const float a = kHundredthsPerDecade * std::log10(volume);
  return a <= -10000.0f ? -10000 : static_cast<int32_t>(a);
}

int32_t SoundStream::PanToHundredths(float pan) {
  if (std::isnan(pan)) return 0;
  if (pan <= -1.0f) return -10000;
  if (pan >= 1.0f) return 10000;
  const float h = pan < 0.0f ? kHundredthsPerDecade * std::log10(1.0f + pan)
                             : -kHundredthsPerDecade * std::log10(1.0f - pan);
  return static_cast<int32_t>(std::clamp(h, -10000.0f, 10000.0f));
}

void SoundStream::Bind(SoundBuffer* buffer) {
  buffer_ = buffer;
  kind_ = buffer ? buffer->Kind() : 0;
  state_ = kIdle;
  GoIdle();
}

bool SoundStream::Is3D() const { return (kind_ & kSoundKind3D) != 0; }

void SoundStream::ApplyParams(const SoundPlayParams& params) {
  fadeMode_ = kFadeNone;
  kind_ = params.kind;
  decoderType_ = params.decoder;
  priority_ = params.priority;
  loop_ = params.loop;
  baseVolume_ = params.baseVolume;
  SetVolume(params.volume, 0.0f);
  if (Is3D()) {
    position3D_ = params.position;
    velocity_ = params.velocity;
    minDistance_ = params.innerDistance;
    maxDistance_ = params.outerDistance;
    coneInside_ = params.coneInside;
    coneOutside_ = params.coneOutside;
    coneOrientation_ = params.coneOrientation;
    coneOutsideVolume_ = params.coneOutsideVolume;
    buffer_->SetPosition(position3D_.x, position3D_.y, position3D_.z);
    buffer_->SetVelocity(velocity_.x, velocity_.y, velocity_.z);
    buffer_->SetMinDistance(minDistance_);
    buffer_->SetMaxDistance(maxDistance_);
    buffer_->SetConeAngles(coneInside_, coneOutside_);
    buffer_->SetConeOrientation(coneOrientation_.x, coneOrientation_.y, coneOrientation_.z);
    buffer_->SetConeOutsideVolume(VolumeToAttenuation(coneOutsideVolume_));
  } else {
    SetPan(params.pan);
  }
}

bool SoundStream::OpenSample(const SoundPlayParams& params, const void* memory, uint32_t size) {
  ApplyParams(params);
  if (!decoder_.OpenMemory(memory, size, decoderType_, &buffer_->Format(), false)) return false;
  length_ = decoder_.GetLength();
  return true;
}

bool SoundStream::OpenEntry(const SoundPlayParams& params, int32_t entry, Z_Archive* archive) {
  ApplyParams(params);
  if (!decoder_.OpenEntry(entry, archive, decoderType_, &buffer_->Format(), false)) return false;
  length_ = decoder_.GetLength();
  return true;
}

bool SoundStream::Start(float fadeIn, EndCallback callback, void* data) {
  callback_ = callback;
  callbackData_ = data;
  bool ok = Fill();
  if (ok && Fades(fadeIn)) {
    const float target = volume_;
    ApplyVolume(0.0f);
    StartFade(kFadeIn, 0.0f, target, fadeIn);
  }
  ok = ok && buffer_->Play();
  if (!ok) {
    // The caller learns of the failure from the result, not from the callback.
    callback_ = nullptr;
    callbackData_ = nullptr;
    GoIdle();
    return false;
  }
  state_ = kPlaying;
  return true;
}

void SoundStream::StartFade(int32_t mode, float from, float to, float seconds) {
  fadeMode_ = mode;
  fadeStart_ = SoundStreamMixer::Now();
  fadeSeconds_ = seconds;
  fadeFrom_ = from;
  fadeTo_ = to;
}

void SoundStream::Stop(float fade) {
  if (Fades(fade) && state_ != kPaused) {
    state_ = kStopping;
    StartFade(kFadeOutToStop, volume_, 0.0f, fade);
    return;
  }
  const EndCallback callback = callback_;
  void* const data = callbackData_;
  GoIdle();
  if (callback) callback(handle_, data);
}

void SoundStream::GoIdle() {
  if (buffer_) {
    buffer_->Stop();
    // Silence over the whole buffer: whatever the next sound leaves unwritten
    // must not replay a fragment of this one.
    buffer_->Rewind();
    buffer_->WriteSilence(buffer_->Size());
    buffer_->Rewind();
  }
  decoder_.Close();
  fadeMode_ = kFadeNone;
  exhausted_ = 0;
  rewound_ = 0;
  position_ = 0.0f;
  bytesWritten_ = silenceBytes_ = bytesPlayed_ = 0;
  lastCursor_ = 0;
  callback_ = nullptr;
  callbackData_ = nullptr;
  state_ = kIdle;
}

void SoundStream::Pause(float fade) {
  if (state_ == kStopping) return;
  if (Fades(fade)) {
    StartFade(kFadeOutToPause, volume_, 0.0f, fade);
    return;
  }
  buffer_->Stop();
  state_ = kPaused;
}

void SoundStream::Resume(float fade) {
  if (state_ == kStopping) return;
  if (Fades(fade)) StartFade(kFadeInResume, volume_, baseVolume_, fade);
  if (state_ == kPaused && !buffer_->Play()) {
    Stop(0.0f);
    return;
  }
  state_ = kPlaying;
}

void SoundStream::SetVolume(float volume, float fade) {
  // A stream fading out to its stop takes no new ramp, but a new level still
  // becomes the one it fades from.
  if (state_ == kStopping && fadeMode_ != kFadeOutToStop) return;
  if (Fades(fade) && state_ != kPaused && state_ != kStopping) {
    StartFade(kFadeRamp, volume_, volume, fade);
    return;
  }
  switch (fadeMode_) {
    case kFadeIn:
    case kFadeInResume:
    case kFadeRamp:
      fadeTo_ = volume;
      break;
    case kFadeOutToStop:
    case kFadeOutToPause:
      fadeFrom_ = volume;
      break;
    default:
      ApplyVolume(volume);
  }
}

void SoundStream::ApplyVolume(float volume) {
  volume_ = volume;
  if (buffer_) buffer_->SetVolume(VolumeToAttenuation(volume * groupVolume_));
}

void SoundStream::Seek(float seconds) {
  const uint64_t b = decoder_.Seek(seconds);
  bytesWritten_ = bytesPlayed_ = b;
  silenceBytes_ = 0;
  position_ = seconds;
}

void SoundStream::SetPan(float pan) {
  pan_ = pan;
  if (buffer_ && !Is3D()) buffer_->SetPan(PanToHundredths(pan));
}

void SoundStream::SetPosition(const Z_Vector& position) {
  position3D_ = position;
  if (buffer_ && Is3D()) buffer_->SetPosition(position.x, position.y, position.z);
}

bool SoundStream::Fill() {
  const uint32_t size = buffer_->Size();
  const uint32_t cursor = buffer_->GetPlayCursor();
  if (cursor > lastCursor_) bytesPlayed_ += cursor - lastCursor_;
  else if (cursor < lastCursor_) bytesPlayed_ += size - lastCursor_ + cursor;
  position_ = decoder_.TimeAt(bytesPlayed_, loop_ != 0);

  // Played up to the last decoded byte. Only a decoder that has ended ends the
  // sound: a cursor that caught up with a slow decoder is a gap, not the end.
  if (!loop_ && exhausted_ && bytesPlayed_ > 0 && bytesPlayed_ >= bytesWritten_) return false;

  const uint64_t ahead = bytesWritten_ + silenceBytes_;
  const uint64_t queued = ahead > bytesPlayed_ ? ahead - bytesPlayed_ : 0;
  uint32_t free = queued >= size ? 0 : size - static_cast<uint32_t>(queued);

  if (exhausted_) {
    if (free > 0 && !buffer_->WriteSilence(free)) return false;
    silenceBytes_ += free;
  } else {
    while (free > 0) {
      uint32_t n = std::min<uint32_t>(free, sizeof g_scratch);
      const uint32_t wanted = n;
      // PCM in memory goes straight from the sound into the buffer.
      const uint8_t* bytes = g_scratch;
      const bool ended = decoder_.CanView() ? decoder_.ReadView(bytes, n) : decoder_.Read(g_scratch, n);
      n = std::min(n, wanted);
      bool rewound = false;
      if (n > 0) rewound_ = 0;
      if (ended) {
        if (loop_ && !(rewound_ && n == 0)) {
          decoder_.Rewind();
          rewound_ = 1;
          rewound = true;
        } else {
          // The end, or a looping sound that has nothing to loop: it ends like
          // one that does not loop.
          exhausted_ = 1;
          loop_ = 0;
        }
      }
      if (n > 0) {
        if (!buffer_->Write(bytes, n)) return false;
        bytesWritten_ += n;
        free -= n;
      }
      if (exhausted_) {
        // Pad at once, however the last read went, so nothing older plays after the end.
        if (free > 0 && !buffer_->WriteSilence(free)) return false;
        silenceBytes_ += free;
        break;
      }
      if (n == 0 && !rewound) break;
    }
  }
  lastCursor_ = cursor;
  return true;
}

void SoundStream::FadeStep(uint32_t now) {
  if (fadeMode_ == kFadeNone) return;
  const float t = static_cast<float>(ElapsedTicks(now, fadeStart_)) / 1000.0f;
  const bool done = !(t < fadeSeconds_);
  const float v = fadeFrom_ + t / fadeSeconds_ * (fadeTo_ - fadeFrom_);
  switch (fadeMode_) {
    case kFadeIn:
    case kFadeInResume:
    case kFadeRamp:
      if (done) {
        fadeMode_ = kFadeNone;
        ApplyVolume(fadeTo_);
      } else {
        ApplyVolume(v);
      }
      break;
    case kFadeOutToStop:
      if (done) {
        fadeMode_ = kFadeNone;
        Stop(0.0f);
      } else {
        ApplyVolume(v);
      }
      break;
    case kFadeOutToPause:
      if (done) {
        fadeMode_ = kFadeNone;
        Pause(0.0f);
      } else {
        ApplyVolume(v);
      }
      break;
    default:
      fadeMode_ = kFadeNone;
  }
}
