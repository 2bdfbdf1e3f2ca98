#pragma once
#include <cstdint>
#include <memory>

#include "platform/SndTypes.h"

namespace platform {

class SndDevice;

// One secondary buffer of the software mixer: PCM bytes in the buffer's own format,
// a play cursor that the mixer advances while the buffer plays (always looping),
// volume and pan in hundredths of a decibel and, for 3-D buffers, a position, a
// velocity, distances and a sound cone. Made and released by SndDevice.
//
// Every call takes the device lock for a moment, so any thread may use a buffer.
// Lock holds the device lock until the matching Unlock, which must come from the
// same thread soon after: the mixer waits meanwhile.
class SndBuffer {
 public:
  SndBuffer(const SndBuffer&) = delete;
  SndBuffer& operator=(const SndBuffer&) = delete;

  const SndFormat& Format() const { return format_; }
  uint32_t Size() const { return size_; }
  uint32_t Flags() const { return flags_; }

  // Plays from the current position, looping. Lost when the buffer was lost.
  SndResult Play();
  SndResult Stop();
  // The play cursor, a byte offset on a sample frame.
  SndResult GetCurrentPosition(uint32_t* play) const;
  // Moves the play cursor (rounded down to a sample frame); InvalidParam past the end.
  SndResult SetCurrentPosition(uint32_t offset);
  // kSndPlaying, kSndLooping and kSndBufferLost bits.
  uint32_t GetStatus() const;

  // Two regions that cover bytes bytes from offset: the first up to the end of the
  // buffer, the second (null, 0 when the range does not wrap) from its start.
  SndResult Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                 uint32_t* secondBytes);
  SndResult Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes);
  // Gives a lost buffer its memory back, filled with silence; Ok on a buffer that is not lost.
  SndResult Restore();

  // Hundredths of a decibel: volume -10000 (silent) .. 0, pan -10000 (left only) .. 10000.
  SndResult SetVolume(int32_t volume);
  SndResult SetPan(int32_t pan);
  int32_t Volume() const;
  int32_t Pan() const;

  // 3-D buffers only (kSndCtrl3D); InvalidCall on others.
  SndResult SetPosition(const SndVector& p);
  SndResult SetVelocity(const SndVector& v);  // kept; the mixer applies no Doppler shift
  SndResult SetMinDistance(float d);          // > 0
  SndResult SetMaxDistance(float d);          // > 0
  SndResult SetConeAngles(uint32_t inside, uint32_t outside);  // degrees, inside <= outside <= 360
  SndResult SetConeOrientation(const SndVector& v);
  SndResult SetConeOutsideVolume(int32_t volume);
  SndVector Velocity() const;

  // Tests: the buffer loses its memory as if another program had taken the device.
  void MarkLostForTests();

 private:
  friend class SndDevice;
  friend class SndMixer;
  SndBuffer(SndDevice* device, const SndFormat& format, uint32_t bytes, uint32_t flags);
  ~SndBuffer();
  bool Is3D() const { return (flags_ & kSndCtrl3D) != 0; }
  // Sets a field of a 3-D buffer under the device lock; InvalidParam unless valid.
  template <typename T>
  SndResult Set3D(T& field, const T& value, bool valid);
  void FillSilence();

  SndDevice* device_;
  SndFormat format_;
  uint32_t size_;
  uint32_t flags_;
  std::unique_ptr<uint8_t[]> data_;

  // Guarded by the device lock.
  uint32_t playCursor_ = 0;  // bytes
  uint32_t fraction_ = 0;    // 1/65536 of a source frame past the cursor
  bool playing_ = false;
  bool lost_ = false;
  bool locked_ = false;
  int32_t volume_ = 0;
  int32_t pan_ = 0;
  SndVector position_;
  SndVector velocity_;
  float minDistance_ = 1.0f;
  float maxDistance_ = 1000000000.0f;
  uint32_t coneInside_ = 360;
  uint32_t coneOutside_ = 360;
  SndVector coneOrientation_{0.0f, 0.0f, 1.0f};
  int32_t coneOutsideVolume_ = 0;
};

}  // namespace platform
