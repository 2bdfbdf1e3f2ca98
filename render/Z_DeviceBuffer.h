#pragma once
// What the pooled index and vertex buffers share: the device buffer, its lock
// and the kept mapping. The two differ only in their element size, their
// error codes and the binding a lock or release must forget.
#include <cstddef>
#include <cstdint>

class Z_DeviceBuffer {
 public:
  static constexpr uint32_t kNoOverwrite = 0x1000;  // the device's no-overwrite lock flag

  void Unlock() {
    if (mapped) locked = false;
    else UnlockBuffer();
  }
  // For a dynamic buffer filled a few elements at a time (one lock per
  // item): a lock that is not a no-overwrite lock maps the whole device
  // buffer and keeps it mapped; the no-overwrite locks after it write
  // through that mapping without asking the device, and Unlock lets the
  // device buffer go only when the buffer is bound for drawing, locked in
  // another way or released (ReleaseMapping).
  void KeepMapped(bool keep);
  void ReleaseMapping();

  uint32_t buffer = 0;  // the device buffer, 0 when released
  uint32_t count;
  uint8_t dynamic;
  uint8_t writeOnly;
  // Not a byte type: a byte store may alias any object, so the inline locks
  // made callers read everything they held again after each lock.
  bool locked;
  uint8_t keepMapped = 0;
  uint8_t* mapped = nullptr;  // the whole device buffer while a kept mapping lasts

 protected:
  explicit Z_DeviceBuffer(int unlockErrorCode) : unlockError(unlockErrorCode) {}

  // A kept mapping serves no-overwrite locks without a call; null when it
  // cannot, and the caller asks the device.
  uint8_t* LockKept(uint32_t flags, uint32_t first, uint32_t lockCount, size_t elementSize) {
    if (mapped && (flags & kNoOverwrite) && !locked && lockCount != 0 && uint64_t(first) + lockCount <= count) {
      locked = true;
      return mapped + size_t(first) * elementSize;
    }
    return nullptr;
  }
  // The first half of a device lock: false when the lock fails (no buffer,
  // already locked, a range the buffer does not hold, no device). A range
  // outside a kept mapping fails without letting the mapping go.
  bool BeginLock(uint32_t first, uint32_t lockCount);
  // The second half, after the caller has forgotten its binding: locks the
  // range (the whole buffer when it is kept mapped) and reports a failure
  // under lockErrorCode.
  void* MapRange(uint32_t flags, uint32_t first, uint32_t lockCount, uint32_t elementSize, int lockErrorCode);
  void UnlockBuffer();
  // Lets the device buffer go, reporting a failure under releaseErrorCode.
  void ReleaseDeviceBuffer(int releaseErrorCode);

 private:
  void UnlockDevice();

  int unlockError;
};
