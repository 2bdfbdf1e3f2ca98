#pragma once
// A pooled buffer of 16-bit indexes.
#include <cstdint>

class Z_IndexBuffer {
 public:
  static constexpr uint32_t kNoOverwrite = 0x1000;  // the device's no-overwrite lock flag
  Z_IndexBuffer() { Reset(); }

  bool Create(uint32_t count, bool dynamic, bool writeOnly);
  bool Recreate();
  void ReleaseBuffer();
  void Reset();
  // A kept mapping serves no-overwrite locks here, without a call.
  uint16_t* Lock(uint32_t flags, uint32_t first, uint32_t lockCount) {
    if (mapped && (flags & kNoOverwrite) && !locked && lockCount != 0 && uint64_t(first) + lockCount <= count) {
      locked = true;
      return mapped + first;
    }
    return LockBuffer(flags, first, lockCount);
  }
  void Unlock() {
    if (mapped) locked = false;
    else UnlockBuffer();
  }
  // As Z_VertexBuffer's: no-overwrite locks after another lock write through
  // the whole buffer's mapping, let go when the buffer is bound for drawing.
  void KeepMapped(bool keep);
  void ReleaseMapping();
  // Makes this the device's index buffer unless it already is.
  void SetIndices();

  uint32_t buffer = 0;  // the device buffer, 0 when released
  uint32_t count;
  uint8_t dynamic;
  uint8_t writeOnly;
  // Not a byte type: a byte store may alias any object, so the inline locks
  // made callers read everything they held again after each lock.
  bool locked;
  uint8_t keepMapped = 0;
  uint16_t* mapped = nullptr;  // the whole device buffer while a kept mapping lasts

 private:
  uint16_t* LockBuffer(uint32_t flags, uint32_t first, uint32_t count);
  void UnlockBuffer();
};
