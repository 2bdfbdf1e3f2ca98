#pragma once
// A pooled buffer of 16-bit indexes.
#include <cstdint>

#include "render/Z_DeviceBuffer.h"

class Z_IndexBuffer : public Z_DeviceBuffer {
 public:
  Z_IndexBuffer() : Z_DeviceBuffer(161) { Reset(); }

  bool Create(uint32_t count, bool dynamic, bool writeOnly);
  bool Recreate();
  void ReleaseBuffer();
  void Reset();
  uint16_t* Lock(uint32_t flags, uint32_t first, uint32_t lockCount) {
    if (uint8_t* kept = LockKept(flags, first, lockCount, sizeof(uint16_t))) return reinterpret_cast<uint16_t*>(kept);
    return LockBuffer(flags, first, lockCount);
  }
  // Makes this the device's index buffer unless it already is.
  void SetIndices();

 private:
  uint16_t* LockBuffer(uint32_t flags, uint32_t first, uint32_t count);
};
