#pragma once
#include "platform/SndTypes.h"

namespace platform {

class SndDevice;

// The one listener of a device: where the 3-D buffers are heard from. Front and
// top orient the listener; right is top x front (x right, y up, z front by default).
class SndListener {
 public:
  explicit SndListener(SndDevice* device) : device_(device) {}

  void SetPosition(const SndVector& p);
  void SetOrientation(const SndVector& front, const SndVector& top);
  SndVector Position() const;
  void GetOrientation(SndVector& front, SndVector& top) const;

 private:
  friend class SndMixer;
  SndDevice* device_;
  // Guarded by the device lock.
  SndVector position_;
  SndVector front_{0.0f, 0.0f, 1.0f};
  SndVector top_{0.0f, 1.0f, 0.0f};
};

}  // namespace platform
