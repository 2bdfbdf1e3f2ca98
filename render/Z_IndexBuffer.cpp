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
  if (buffer) Reset();
  if (indexCount == 0) return false;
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

bool Z_IndexBuffer::Recreate() { return Create(count, dynamic != 0, writeOnly != 0); }

void Z_IndexBuffer::ReleaseBuffer() {
  ReleaseMapping();
  if (!buffer) return;
  if (R.currentIndices == this) R.currentIndices = nullptr;
  if (R.device) {
    GfxResult r = R.device->ReleaseBuffer(buffer);
    if (GfxFailed(r)) Z_Rasterizer::ReportError(160, r);
  }
  buffer = 0;
  locked = false;
}

static_assert(Z_IndexBuffer::kNoOverwrite == GfxLock::NoOverwrite);

uint16_t* Z_IndexBuffer::LockBuffer(uint32_t flags, uint32_t first, uint32_t lockCount) {
  if (!buffer || locked) return nullptr;
  // A range the buffer does not hold fails without letting a mapping go.
  if (mapped && (lockCount == 0 || uint64_t(first) + lockCount > count)) return nullptr;
  // (A buffer is never made current while mapped: that lets the mapping go.)
  ReleaseMapping();
  Z_Rasterizer::WaitForDeviceReset();
  if (!buffer || !R.device) return nullptr;
  uint32_t sent = dynamic ? (flags | GfxLock::NoSysLock) : 0u;
  if (uint64_t(first) + lockCount > count) return nullptr;
  if (R.currentIndices == this) R.currentIndices = nullptr;
  if (lockCount == 0) return nullptr;
  const bool keep = keepMapped && dynamic;
  void* data = nullptr;
  GfxResult r = keep ? R.device->LockBuffer(buffer, 0, count * 2, &data, sent)
                     : R.device->LockBuffer(buffer, first * 2, lockCount * 2, &data, sent);
  if (GfxFailed(r) || !data) {
    Z_Rasterizer::ReportError(166, r);
    return nullptr;
  }
  locked = true;
  if (!keep) return static_cast<uint16_t*>(data);
  mapped = static_cast<uint16_t*>(data);
  return mapped + first;
}

void Z_IndexBuffer::KeepMapped(bool keep) {
  if (!keep) ReleaseMapping();
  keepMapped = keep;
}

void Z_IndexBuffer::ReleaseMapping() {
  if (!mapped) return;
  mapped = nullptr;
  locked = false;
  if (!R.device || !buffer) return;
  GfxResult r = R.device->UnlockBuffer(buffer);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(161, r);
}

void Z_IndexBuffer::UnlockBuffer() {
  if (!locked) return;
  locked = false;
  if (!R.device || !buffer) return;
  GfxResult r = R.device->UnlockBuffer(buffer);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(161, r);
}

void Z_IndexBuffer::SetIndices() {
  ReleaseMapping();
  if (R.currentIndices == this) return;
  R.currentIndices = this;
  if (!R.device) return;
  GfxResult r = R.device->SetIndices(buffer);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(165, r);
}
