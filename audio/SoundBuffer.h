#pragma once
#include <cstdint>

#include "platform/SndTypes.h"

namespace platform {
class SndBuffer;
class SndDevice;
}  // namespace platform

// Bits of a kind word: the format of a stream, of its buffer and of a sound.
constexpr uint32_t kSoundKindMono = 0x0001;
constexpr uint32_t kSoundKindStereo = 0x0002;
constexpr uint32_t kSoundKind11025 = 0x0010;
constexpr uint32_t kSoundKind22050 = 0x0020;
constexpr uint32_t kSoundKind44100 = 0x0040;
constexpr uint32_t kSoundKind8Bit = 0x0100;
constexpr uint32_t kSoundKind16Bit = 0x0200;
constexpr uint32_t kSoundKind3D = 0x1000;

// The channel and rate bits of a sound's format; none for counts and rates
// the device does not play.
inline uint32_t SoundKindFormatBits(uint32_t channels, uint32_t rate) {
  uint32_t kind = channels == 1 ? kSoundKindMono : channels == 2 ? kSoundKindStereo : 0;
  if (rate == 44100) kind |= kSoundKind44100;
  if (rate == 22050) kind |= kSoundKind22050;
  if (rate == 11025) kind |= kSoundKind11025;
  return kind;
}

// One looping secondary buffer of 32768 bytes in the format of its kind word, with
// the write cursor of the stream that feeds it. Writes wrap around the end; a lost
// buffer is restored once and the call tried again.
class SoundBuffer {
 public:
  static constexpr uint32_t kBytes = 32768;

  SoundBuffer() = default;
  ~SoundBuffer() { Release(); }
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  // The PCM format a kind word names; a kind without a channel, rate or sample-size
  // bit gives 0 in that field.
  static platform::SndFormat FormatOfKind(uint32_t kind);

  // Releases what the wrapper held, then makes a buffer of the kind on the device.
  // False (and no buffer) when the kind names no playable format or the device refuses.
  bool Create(platform::SndDevice* device, uint32_t kind, bool globalFocus);
  void Release();

  bool Play();
  void Stop();
  // The buffer's position and the write cursor back to 0.
  void Rewind();
  uint32_t GetPlayCursor() const;

  // n bytes at the write cursor, wrapping; false (cursor kept) when the lock fails or
  // n is more than the buffer holds.
  bool Write(const void* bytes, uint32_t n);
  // The same with silence: 0x80 for an 8-bit kind, 0 otherwise.
  bool WriteSilence(uint32_t n);

  // Hundredths of a decibel.
  void SetVolume(int32_t attenuation);
  void SetPan(int32_t pan);

  // Three-dimensional kinds only; applied at once.
  void SetPosition(float x, float y, float z);
  void SetVelocity(float x, float y, float z);
  void SetMinDistance(float d);
  void SetMaxDistance(float d);
  void SetConeAngles(uint32_t inside, uint32_t outside);
  void SetConeOrientation(float x, float y, float z);
  void SetConeOutsideVolume(int32_t attenuation);

  bool HasBuffer() const { return buffer_ != nullptr; }
  platform::SndBuffer* Buffer() const { return buffer_; }
  uint32_t Size() const { return size_; }
  uint32_t Kind() const { return kind_; }
  const platform::SndFormat& Format() const { return format_; }
  uint32_t WriteCursor() const { return writeCursor_; }

 private:
  // Copies n bytes from bytes (silence when null) at the write cursor.
  bool Put(const void* bytes, uint32_t n);
  bool Is3D() const { return buffer3D_; }

  platform::SndDevice* device_ = nullptr;
  platform::SndBuffer* buffer_ = nullptr;
  bool buffer3D_ = false;
  uint32_t size_ = kBytes;
  uint32_t kind_ = 0;
  platform::SndFormat format_;
  uint32_t writeCursor_ = 0;
};
