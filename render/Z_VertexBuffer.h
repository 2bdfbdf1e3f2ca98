#pragma once
// A pooled vertex buffer of one flexible vertex format. The device buffer is
// released around a device re-creation and made again, empty, from the stored
// parameters; its owner refills it.
#include <cstdint>

class Z_VertexBuffer {
 public:
  Z_VertexBuffer() { Reset(); }

  // A zero format code, stride or count gives false without a report.
  bool Create(uint32_t count, uint32_t formatCode, uint32_t stride, bool dynamic, bool writeOnly);
  bool Recreate();
  void ReleaseBuffer();
  void Reset();
  // Locks vertices first..first+count-1; null when there is no buffer, it is
  // already locked, the range leaves the buffer or count is 0. A static buffer
  // ignores the caller's flags.
  void* Lock(uint32_t flags, uint32_t first, uint32_t count);
  void Unlock();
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
  uint8_t locked;
  uint8_t keepMapped = 0;
  uint8_t* mapped = nullptr;  // the whole device buffer while a kept mapping lasts
};
