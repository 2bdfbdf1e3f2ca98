/*
 * Keeps the listener's place and facing under the device lock, which the mixer also holds while
 * computing gains from them.
 */
#include "platform/SndListener.h"

#include <mutex>

#include "platform/SndDevice.h"

namespace platform {

using Guard = std::lock_guard<std::recursive_mutex>;

void SndListener::SetPosition(const SndVector& p) {
  Guard g(device_->DeviceLock());
  position_ = p;
}

// Both vectors change under one hold, so the mixer never derives its right axis from a mismatched
// pair.
void SndListener::SetOrientation(const SndVector& front, const SndVector& top) {
  Guard g(device_->DeviceLock());
  front_ = front;
  top_ = top;
}

SndVector SndListener::Position() const {
  Guard g(device_->DeviceLock());
  return position_;
}

void SndListener::GetOrientation(SndVector& front, SndVector& top) const {
  Guard g(device_->DeviceLock());
  front = front_;
  top = top_;
}

}  // namespace platform
