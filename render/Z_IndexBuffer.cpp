/*
 * Carries one device buffer of 16-bit indexes through creation, locking, binding and release.
 * Create stores the size and usage, which Recreate uses to build the buffer again after a release.
 * g_rasterizer remembers the bound buffer so that SetIndices can skip a repeated bind;
 * ReleaseBuffer and LockBuffer clear that record.
 */
#include "render/Z_IndexBuffer.h"

#include "platform/GfxDevice.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerState.h"

using namespace platform;

namespace {
auto& R = g_rasterizer;
}

void Z_IndexBuffer::Reset() {
  ReleaseBuffer();
  keepMapped = 0;
  count = 0;
  dynamic = 1;
  writeOnly = 1;
  locked = false;
}

bool Z_IndexBuffer::Create(uint32_t indexCount, bool isDynamic, bool isWriteOnly) {
  if (!R.device) return false;
  // The old buffer goes before the count is checked, so a count of zero frees it and then returns
  // false.
  if (buffer) Reset();
  if (indexCount == 0) return false;
  // Computed in 64 bits: 0x80000000 indexes make 0x100000000 bytes, which skips the device call
  // and is reported as out of memory.
  uint64_t length = uint64_t(indexCount) * 2;
  GfxResult r = GFXERR_OUTOFMEMORY;
  GfxBuffer created = 0;
  if (length <= 0xFFFFFFFFu) {
    uint32_t usage = (isDynamic ? GfxBufferUsage::Dynamic : 0u) | (isWriteOnly ? GfxBufferUsage::WriteOnly : 0u);
    r = R.device->CreateIndexBuffer(uint32_t(length), usage, GfxIndexFormat::Index16,
                                    isDynamic ? GfxPool::Default : GfxPool::Managed, created);
  }
  if (GfxFailed(r)) {
    Z_Rasterizer::ReportError(159, r);
    return false;
  }
  buffer = created;
  count = indexCount;
  dynamic = isDynamic;
  writeOnly = isWriteOnly;
  locked = false;
  return true;
}

// The arguments are passed by value, so a Reset inside Create cannot wipe them.
bool Z_IndexBuffer::Recreate() { return Create(count, dynamic != 0, writeOnly != 0); }

void Z_IndexBuffer::ReleaseBuffer() {
  ReleaseMapping();
  if (!buffer) return;
  if (R.currentIndices == this) R.currentIndices = nullptr;
  ReleaseDeviceBuffer(160);
}

uint16_t* Z_IndexBuffer::LockBuffer(uint32_t flags, uint32_t first, uint32_t lockCount) {
  // (A buffer is never made current while mapped: that lets the mapping go.)
  if (!BeginLock(first, lockCount)) return nullptr;
  // Clearing the record makes the next SetIndices bind this buffer again.
  if (R.currentIndices == this) R.currentIndices = nullptr;
  return static_cast<uint16_t*>(MapRange(flags, first, lockCount, sizeof(uint16_t), 166));
}

void Z_IndexBuffer::SetIndices() {
  ReleaseMapping();
  if (R.currentIndices == this) return;
  R.currentIndices = this;
  if (!R.device) return;
  GfxResult r = R.device->SetIndices(buffer);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(165, r);
}
