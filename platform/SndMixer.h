#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

class SndBuffer;
class SndListener;

// The arithmetic of the software mixer. Gains are Q15 (32768 = 0 dB); a buffer is
// read at its play cursor in its own format, linearly resampled to the output
// rate, scaled per output channel and added to 32-bit accumulators, which are
// saturated to 16 bits once every buffer is in.
class SndMixer {
 public:
  struct Gains {
    int32_t left = 0;
    int32_t right = 0;
  };

  // Gain of an attenuation in hundredths of a decibel: 10^(v / 2000); 0 at -10000
  // and below, 1 at 0 and above.
  static float GainOf(int32_t hundredthsDb);
  // The far ear of a 3-D source straight to one side hears it this much quieter
  // (hundredths of a decibel): a stereo pan stands in for head-related filtering.
  static constexpr int32_t k3DSidePan = 1000;

  // The buffer's per-channel gains from its volume, its pan or its 3-D place
  // relative to the listener, and the window's focus. Call under the device lock.
  static Gains ComputeGains(const SndBuffer& buffer, const SndListener& listener, bool appActive);

  // Adds frames output frames of a playing buffer to the left and right
  // accumulators and advances its play cursor by exactly the source bytes
  // consumed, wrapping. Call under the device lock.
  static void MixBuffer(SndBuffer& buffer, Gains gains, int32_t* left, int32_t* right, uint32_t frames);

  // Interleaves the accumulators into 16-bit output frames, saturating.
  static void Saturate(const int32_t* left, const int32_t* right, int16_t* out, size_t frames);

 private:
  // Distance, cone and side of a 3-D buffer as the listener hears it.
  static void Apply3D(const SndBuffer& buffer, const SndListener& listener, float& left, float& right);
};

}  // namespace platform
