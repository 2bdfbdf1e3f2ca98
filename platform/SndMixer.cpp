#include "platform/SndMixer.h"

#include <algorithm>
#include <cmath>

#include "platform/SndBuffer.h"
#include "platform/SndListener.h"

namespace platform {
namespace {

constexpr float kPi = 3.14159265358979f;

float Dot(const SndVector& a, const SndVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
SndVector Sub(const SndVector& a, const SndVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
SndVector Cross(const SndVector& a, const SndVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const SndVector& v) { return std::sqrt(Dot(v, v)); }

// Not-a-number (a position made of infinities) is silence.
int32_t ToQ15(float gain) {
  if (!(gain > 0.0f)) return 0;
  return static_cast<int32_t>(std::lround(std::min(gain, 1.0f) * 32768.0f));
}

// Attenuates the channel opposite the pan's side: pan < 0 quietens the right, pan > 0 the left.
void ApplyPan(int32_t pan, float& left, float& right) {
  if (pan < 0) right *= SndMixer::GainOf(pan);
  else if (pan > 0) left *= SndMixer::GainOf(-pan);
}

// Samples are little-endian, as the host is; a buffer's bytes are read as 16-bit
// samples through an alias-safe type.
typedef int16_t __attribute__((may_alias)) Sample16;

template <int Bits>
inline int32_t SampleAt(const uint8_t* data, size_t index) {
  if constexpr (Bits == 8) return (static_cast<int32_t>(data[index]) - 128) * 256;
  else return reinterpret_cast<const Sample16*>(data)[index];
}

inline int32_t Scale(int32_t s, int32_t gain) { return (s * gain + 16384) >> 15; }

// Linear interpolation between the frame under the cursor and the next (the first
// after the last). frame: source frame under the cursor; fraction: 1/65536 of a
// frame past it; step: source frames per output frame in 1/65536.
template <int Bits, int Channels>
void RunInterpolated(const uint8_t* data, uint32_t frameCount, uint32_t& frame, uint32_t& fraction, uint32_t step,
                     SndMixer::Gains g, int32_t* left, int32_t* right, uint32_t frames) {
  for (uint32_t i = 0; i < frames; ++i) {
    int32_t l, r;
    const uint32_t next = frame + 1 == frameCount ? 0 : frame + 1;
    const int32_t f = static_cast<int32_t>(fraction >> 1);  // Q15, so the product fits
    if constexpr (Channels == 1) {
      const int32_t a = SampleAt<Bits>(data, frame), b = SampleAt<Bits>(data, next);
      l = r = a + (((b - a) * f) >> 15);
    } else {
      const int32_t al = SampleAt<Bits>(data, 2 * size_t{frame}), bl = SampleAt<Bits>(data, 2 * size_t{next});
      const int32_t ar = SampleAt<Bits>(data, 2 * size_t{frame} + 1), br = SampleAt<Bits>(data, 2 * size_t{next} + 1);
      l = al + (((bl - al) * f) >> 15);
      r = ar + (((br - ar) * f) >> 15);
    }
    fraction += step;
    frame += fraction >> 16;
    fraction &= 0xFFFF;
    if (frame >= frameCount) frame -= frameCount;
    left[i] += Scale(l, g.left);
    right[i] += Scale(r, g.right);
  }
}

// A run of frames at the output rate that does not wrap: one sample per output
// frame, a loop the compiler vectorises.
template <int Bits, int Channels>
void Straight(const uint8_t* __restrict src, SndMixer::Gains g, int32_t* __restrict left, int32_t* __restrict right,
              size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int32_t l = SampleAt<Bits>(src, Channels * i);
    const int32_t r = Channels == 1 ? l : SampleAt<Bits>(src, Channels * i + 1);
    left[i] += Scale(l, g.left);
    right[i] += Scale(r, g.right);
  }
}

template <int Bits, int Channels>
void RunAtOutputRate(const uint8_t* data, uint32_t frameCount, uint32_t& frame, SndMixer::Gains g, int32_t* left,
                     int32_t* right, uint32_t frames) {
  while (frames > 0) {
    const uint32_t n = std::min(frames, frameCount - frame);
    Straight<Bits, Channels>(data + static_cast<size_t>(frame) * Channels * (Bits / 8), g, left, right, n);
    frame += n;
    if (frame == frameCount) frame = 0;
    left += n;
    right += n;
    frames -= n;
  }
}

template <int Bits, int Channels>
void RunFormat(const uint8_t* data, uint32_t frameCount, uint32_t& frame, uint32_t& fraction, uint32_t step,
               SndMixer::Gains g, int32_t* left, int32_t* right, uint32_t frames) {
  if (step == 0x10000 && fraction == 0) RunAtOutputRate<Bits, Channels>(data, frameCount, frame, g, left, right, frames);
  else RunInterpolated<Bits, Channels>(data, frameCount, frame, fraction, step, g, left, right, frames);
}

}  // namespace

void SndMixer::Apply3D(const SndBuffer& b, const SndListener& l, float& left, float& right) {
  const SndVector toSource = Sub(b.position_, l.position_);
  const float d = Length(toSource);
  if ((b.flags_ & kSndMuteAtMaxDistance) && d > b.maxDistance_) {
    left = right = 0.0f;
    return;
  }
  // Beyond the maximum distance a sound gets no quieter.
  const float heard = std::min(d, b.maxDistance_);
  const float distanceGain = b.minDistance_ / std::max(heard, b.minDistance_);
  left *= distanceGain;
  right *= distanceGain;
  if (d <= 0.0f) return;  // at the listener: inside any cone, no side

  // The cone: full volume within half the inside angle of the cone's axis, the
  // outside volume beyond half the outside angle, interpolated in decibels between.
  const float axisLength = Length(b.coneOrientation_);
  if (axisLength > 0.0f && b.coneInside_ < 360) {
    const float cosine = std::clamp(-Dot(toSource, b.coneOrientation_) / (d * axisLength), -1.0f, 1.0f);
    const float angle = std::acos(cosine) * 180.0f / kPi;
    const float inner = b.coneInside_ * 0.5f, outer = b.coneOutside_ * 0.5f;
    float att = 0.0f;
    if (angle >= outer) att = static_cast<float>(b.coneOutsideVolume_);
    else if (angle > inner) att = b.coneOutsideVolume_ * (angle - inner) / (outer - inner);
    const float coneGain = SndMixer::GainOf(static_cast<int32_t>(std::lround(att)));
    left *= coneGain;
    right *= coneGain;
  }

  // The side: how far the source lies along the listener's right.
  const SndVector rightAxis = Cross(l.top_, l.front_);
  const float rightLength = Length(rightAxis);
  if (rightLength <= 0.0f) return;
  const float side = std::clamp(Dot(toSource, rightAxis) / (d * rightLength), -1.0f, 1.0f);
  ApplyPan(static_cast<int32_t>(std::lround(side * SndMixer::k3DSidePan)), left, right);
}

float SndMixer::GainOf(int32_t hundredthsDb) {
  if (hundredthsDb <= kSndVolumeMin) return 0.0f;
  if (hundredthsDb >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

SndMixer::Gains SndMixer::ComputeGains(const SndBuffer& b, const SndListener& l, bool appActive) {
  Gains g;
  if (!appActive && !(b.flags_ & kSndGlobalFocus)) return g;
  float left = GainOf(b.volume_), right = left;
  if (b.Is3D()) Apply3D(b, l, left, right);
  else ApplyPan(b.pan_, left, right);
  g.left = ToQ15(left);
  g.right = ToQ15(right);
  return g;
}

void SndMixer::MixBuffer(SndBuffer& b, Gains g, int32_t* left, int32_t* right, uint32_t frames) {
  const SndFormat& f = b.format_;
  const uint32_t frameCount = b.size_ / f.blockAlign;
  uint32_t frame = b.playCursor_ / f.blockAlign;
  uint32_t fraction = b.fraction_;
  const uint32_t step = static_cast<uint32_t>((static_cast<uint64_t>(f.samplesPerSecond) << 16) / kSndOutputRate);
  const uint8_t* data = b.data_.get();
  if (g.left == 0 && g.right == 0) {
    // Nothing to hear: only the cursor moves.
    const uint64_t total = fraction + static_cast<uint64_t>(step) * frames;
    frame = static_cast<uint32_t>((frame + (total >> 16)) % frameCount);
    fraction = static_cast<uint32_t>(total & 0xFFFF);
  } else if (f.bitsPerSample == 8) {
    if (f.channels == 1) RunFormat<8, 1>(data, frameCount, frame, fraction, step, g, left, right, frames);
    else RunFormat<8, 2>(data, frameCount, frame, fraction, step, g, left, right, frames);
  } else {
    if (f.channels == 1) RunFormat<16, 1>(data, frameCount, frame, fraction, step, g, left, right, frames);
    else RunFormat<16, 2>(data, frameCount, frame, fraction, step, g, left, right, frames);
  }
  b.playCursor_ = frame * f.blockAlign;
  b.fraction_ = fraction;
}

void SndMixer::Saturate(const int32_t* __restrict left, const int32_t* __restrict right, int16_t* __restrict out,
                        size_t frames) {
  for (size_t i = 0; i < frames; ++i) {
    out[2 * i] = static_cast<int16_t>(std::clamp(left[i], -32768, 32767));
    out[2 * i + 1] = static_cast<int16_t>(std::clamp(right[i], -32768, 32767));
  }
}

}  // namespace platform
