#pragma once
// A pooled vertex buffer of one flexible vertex format. The device buffer is
// released around a device re-creation and made again, empty, from the stored
// parameters; its owner refills it.
#include <cstddef>
#include <cstdint>

class Z_VertexBuffer {
 public:
  static constexpr uint32_t kNoOverwrite = 0x1000;  // the device's no-overwrite lock flag
  Z_VertexBuffer() { Reset(); }

  // A zero format code, stride or count gives false without a report.
  bool Create(uint32_t count, uint32_t formatCode, uint32_t stride, bool dynamic, bool writeOnly);
  bool Recreate();
  void ReleaseBuffer();
  void Reset();
  // Locks vertices first..first+count-1; null when there is no buffer, it is
  // already locked, the range leaves the buffer or count is 0. A static buffer
  // ignores the caller's flags.
  // A kept mapping serves no-overwrite locks here, without a call.
  void* Lock(uint32_t flags, uint32_t first, uint32_t lockCount) {
    if (mapped && (flags & kNoOverwrite) && !locked && lockCount != 0 && uint64_t(first) + lockCount <= count) {
      locked = true;
      return mapped + size_t(first) * stride;
    }
    return LockBuffer(flags, first, lockCount);
  }
  void Unlock() {
    if (mapped) locked = false;
    else UnlockBuffer();
  }
  // For a dynamic buffer filled a few vertices at a time (one lock per
  // item): a lock that is not a no-overwrite lock maps the whole device
  // buffer and keeps it mapped; the no-overwrite locks after it write
  // through that mapping without asking the device, and Unlock lets the
  // device buffer go only when the buffer is bound for drawing, locked in
  // another way or released (ReleaseMapping).
  void KeepMapped(bool keep);
  void ReleaseMapping();
  // Binds the buffer to a stream (0..15) unless that stream already holds it.
  void SetStreamSource(int stream);
  // Sends the fixed-function vertex format of stream 0 (nothing while a vertex shader is current).
  static void SetFVFFlags();

  uint32_t buffer = 0;  // the device buffer, 0 when released
  uint32_t formatCode;
  uint32_t stride;
  uint32_t count;
  uint8_t dynamic;
  uint8_t writeOnly;
  // Not a byte type: a byte store may alias any object, so the inline locks
  // made callers read everything they held again after each lock.
  bool locked;
  uint8_t keepMapped = 0;
  uint8_t* mapped = nullptr;  // the whole device buffer while a kept mapping lasts

 private:
  void* LockBuffer(uint32_t flags, uint32_t first, uint32_t count);
  void UnlockBuffer();
};
