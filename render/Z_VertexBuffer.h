#pragma once
// A pooled vertex buffer of one flexible vertex format. The device buffer is
// released around a device re-creation and made again, empty, from the stored
// parameters; its owner refills it.
#include <cstdint>

#include "render/Z_DeviceBuffer.h"

class Z_VertexBuffer : public Z_DeviceBuffer {
 public:
  Z_VertexBuffer() : Z_DeviceBuffer(154) { Reset(); }

  // A zero format code, stride or count gives false without a report.
  bool Create(uint32_t count, uint32_t formatCode, uint32_t stride, bool dynamic, bool writeOnly);
  bool Recreate();
  void ReleaseBuffer();
  void Reset();
  // Locks vertices first..first+count-1; null when there is no buffer, it is
  // already locked, the range leaves the buffer or count is 0. A static buffer
  // ignores the caller's flags.
  void* Lock(uint32_t flags, uint32_t first, uint32_t lockCount) {
    if (uint8_t* kept = LockKept(flags, first, lockCount, stride)) return kept;
    return LockBuffer(flags, first, lockCount);
  }
  // Binds the buffer to a stream (0..15) unless that stream already holds it.
  void SetStreamSource(int stream);
  // Sends the fixed-function vertex format of stream 0 (nothing while a vertex shader is current).
  static void SetFVFFlags();

  uint32_t formatCode;
  uint32_t stride;

 private:
  void* LockBuffer(uint32_t flags, uint32_t first, uint32_t count);
};
