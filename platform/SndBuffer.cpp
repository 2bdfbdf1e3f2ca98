/*
 * Holds one sound's sample memory and the playback state that the mixer reads and advances. The
 * setters and getters here work under the owning device's recursive lock, so a change falls
 * between mixed chunks and never inside one. Lock is the exception in shape: it returns with that
 * lock still held, and a successful Unlock gives it back. A lost buffer refuses Play and Lock
 * until Restore clears the mark.
 */
#include "platform/SndBuffer.h"

#include <cstring>
#include <mutex>

#include "platform/SndDevice.h"

namespace platform {

using Guard = std::lock_guard<std::recursive_mutex>;

// Leaves data_ null; SndDevice::CreateBuffer attaches the memory and fills it before the mixer can
// see the buffer.
SndBuffer::SndBuffer(SndDevice* device, const SndFormat& format, uint32_t bytes, uint32_t flags)
    : device_(device), format_(format), size_(bytes), flags_(flags) {}

SndBuffer::~SndBuffer() = default;

// 8-bit samples are unsigned with their midpoint at 0x80, while 16-bit samples are signed and rest
// at 0.
void SndBuffer::FillSilence() { std::memset(data_.get(), format_.bitsPerSample == 8 ? 0x80 : 0, size_); }

SndResult SndBuffer::Play() {
  Guard g(device_->DeviceLock());
  if (lost_) return SndResult::Lost;
  playing_ = true;
  return SndResult::Ok;
}

SndResult SndBuffer::Stop() {
  Guard g(device_->DeviceLock());
  // The cursor and fraction stay where they are, so a later Play resumes from the same point.
  playing_ = false;
  return SndResult::Ok;
}

SndResult SndBuffer::GetCurrentPosition(uint32_t* play) const {
  if (!play) return SndResult::InvalidParam;
  Guard g(device_->DeviceLock());
  *play = playCursor_;
  return SndResult::Ok;
}

SndResult SndBuffer::SetCurrentPosition(uint32_t offset) {
  if (offset >= size_) return SndResult::InvalidParam;
  Guard g(device_->DeviceLock());
  // With a blockAlign of 4, offset 10 becomes 8. The mixer divides the cursor by blockAlign, so it
  // must stay on a frame, and the old fraction would not belong to the new place.
  playCursor_ = offset - offset % format_.blockAlign;
  fraction_ = 0;
  return SndResult::Ok;
}

uint32_t SndBuffer::GetStatus() const {
  Guard g(device_->DeviceLock());
  uint32_t s = 0;
  if (playing_) s |= kSndPlaying | kSndLooping;
  if (lost_) s |= kSndBufferLost;
  return s;
}

SndResult SndBuffer::Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                          uint32_t* secondBytes) {
  if (!first || !firstBytes || !second || !secondBytes) return SndResult::InvalidParam;
  if (offset >= size_ || bytes == 0 || bytes > size_) return SndResult::InvalidParam;
  device_->DeviceLock().lock();
  // The recursive mutex lets the same thread in again, so locked_ is what refuses a nested Lock.
  // Both refusals drop the hold just taken.
  if (lost_ || locked_) {
    const SndResult r = lost_ ? SndResult::Lost : SndResult::InvalidCall;
    device_->DeviceLock().unlock();
    return r;
  }
  locked_ = true;
  // In a 1000-byte buffer, offset 900 with 300 bytes gives a first region of 100 bytes and a
  // second of 200 from the start.
  const uint32_t head = size_ - offset < bytes ? size_ - offset : bytes;
  *first = data_.get() + offset;
  *firstBytes = head;
  *second = bytes > head ? data_.get() : nullptr;
  *secondBytes = bytes - head;
  return SndResult::Ok;  // the device lock stays held until Unlock
}

SndResult SndBuffer::Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) {
  // Only this buffer's memory may come back.
  const uint8_t* begin = data_.get();
  const auto inside = [&](const void* p, uint32_t n) {
    // A null pointer passes only with size 0, which is what Lock hands out as the second region
    // when the range does not wrap.
    if (!p) return n == 0;
    const uint8_t* q = static_cast<const uint8_t*>(p);
    return q >= begin && q <= begin + size_ && n <= static_cast<uint32_t>(begin + size_ - q);
  };
  Guard g(device_->DeviceLock());
  // A refused call leaves locked_ set and the hold from Lock in place, so the caller still owes a
  // valid Unlock.
  if (!locked_ || !inside(first, firstBytes) || !inside(second, secondBytes)) return SndResult::InvalidCall;
  locked_ = false;
  device_->DeviceLock().unlock();  // the hold taken by Lock
  return SndResult::Ok;
}

SndResult SndBuffer::Restore() {
  Guard g(device_->DeviceLock());
  if (!lost_) return SndResult::Ok;
  FillSilence();
  playCursor_ = 0;
  fraction_ = 0;
  // Playback does not resume by itself, since losing the buffer cleared playing_; Play must be
  // called again.
  lost_ = false;
  return SndResult::Ok;
}

void SndBuffer::MarkLostForTests() {
  Guard g(device_->DeviceLock());
  lost_ = true;
  playing_ = false;
}

SndResult SndBuffer::SetVolume(int32_t volume) {
  if (!(flags_ & kSndCtrlVolume)) return SndResult::InvalidCall;
  if (volume < kSndVolumeMin || volume > kSndVolumeMax) return SndResult::InvalidParam;
  Guard g(device_->DeviceLock());
  volume_ = volume;
  return SndResult::Ok;
}

SndResult SndBuffer::SetPan(int32_t pan) {
  if (!(flags_ & kSndCtrlPan)) return SndResult::InvalidCall;
  if (pan < kSndPanLeft || pan > kSndPanRight) return SndResult::InvalidParam;
  Guard g(device_->DeviceLock());
  pan_ = pan;
  return SndResult::Ok;
}

int32_t SndBuffer::Volume() const {
  Guard g(device_->DeviceLock());
  return volume_;
}

int32_t SndBuffer::Pan() const {
  Guard g(device_->DeviceLock());
  return pan_;
}

template <typename T>
SndResult SndBuffer::Set3D(T& field, const T& value, bool valid) {
  // The capability is checked before the value, so a buffer without kSndCtrl3D reports InvalidCall
  // even for a bad argument.
  if (!Is3D()) return SndResult::InvalidCall;
  if (!valid) return SndResult::InvalidParam;
  Guard g(device_->DeviceLock());
  field = value;
  return SndResult::Ok;
}

SndResult SndBuffer::SetPosition(const SndVector& p) { return Set3D(position_, p, true); }
SndResult SndBuffer::SetVelocity(const SndVector& v) { return Set3D(velocity_, v, true); }

SndVector SndBuffer::Velocity() const {
  Guard g(device_->DeviceLock());
  return velocity_;
}

// The comparison is also false for not-a-number, so that is refused along with zero and negatives.
SndResult SndBuffer::SetMinDistance(float d) { return Set3D(minDistance_, d, d > 0.0f); }
SndResult SndBuffer::SetMaxDistance(float d) { return Set3D(maxDistance_, d, d > 0.0f); }

SndResult SndBuffer::SetConeAngles(uint32_t inside, uint32_t outside) {
  if (!Is3D()) return SndResult::InvalidCall;
  if (inside > outside || outside > 360) return SndResult::InvalidParam;
  // Both angles change under one hold, so the mixer never sees an inside angle larger than the
  // outside one.
  Guard g(device_->DeviceLock());
  coneInside_ = inside;
  coneOutside_ = outside;
  return SndResult::Ok;
}

SndResult SndBuffer::SetConeOrientation(const SndVector& v) { return Set3D(coneOrientation_, v, true); }

SndResult SndBuffer::SetConeOutsideVolume(int32_t volume) {
  return Set3D(coneOutsideVolume_, volume, volume >= kSndVolumeMin && volume <= kSndVolumeMax);
}

}  // namespace platform
