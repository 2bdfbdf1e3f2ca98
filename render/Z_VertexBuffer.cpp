#include "render/Z_VertexBuffer.h"

#include "platform/GfxDevice.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerState.h"

using namespace platform;

namespace {
auto& R = g_rasterizer;
}

void Z_VertexBuffer::Reset() {
  ReleaseBuffer();
  keepMapped = 0;
  formatCode = stride = count = 0;
  dynamic = 1;
  writeOnly = 1;
  locked = false;
}

bool Z_VertexBuffer::Create(uint32_t vertexCount, uint32_t code, uint32_t vertexStride, bool isDynamic,
                            bool isWriteOnly) {
  if (!R.device) return false;
  if (buffer) Reset();
  if (code == 0 || vertexStride == 0 || vertexCount == 0) return false;
  uint64_t length = uint64_t(vertexCount) * vertexStride;
  GfxResult r = GFXERR_OUTOFMEMORY;
  GfxBuffer created = 0;
  if (length <= 0xFFFFFFFFu) {
    uint32_t usage = (isDynamic ? GfxBufferUsage::Dynamic : 0u) | (isWriteOnly ? GfxBufferUsage::WriteOnly : 0u);
    r = R.device->CreateVertexBuffer(uint32_t(length), usage, code, isDynamic ? GfxPool::Default : GfxPool::Managed,
                                     created);
  }
  if (GfxFailed(r)) {
    Z_Rasterizer::ReportError(152, r);
    return false;
  }
  buffer = created;
  formatCode = code;
  stride = vertexStride;
  count = vertexCount;
  dynamic = isDynamic;
  writeOnly = isWriteOnly;
  locked = false;
  return true;
}

bool Z_VertexBuffer::Recreate() { return Create(count, formatCode, stride, dynamic != 0, writeOnly != 0); }

void Z_VertexBuffer::ReleaseBuffer() {
  ReleaseMapping();
  if (!buffer) return;
  // A released buffer must not be taken as still bound: its replacement is a
  // different device buffer.
  for (Z_VertexBuffer*& slot : R.streamCache)
    if (slot == this) slot = nullptr;
  if (R.device) {
    GfxResult r = R.device->ReleaseBuffer(buffer);
    if (GfxFailed(r)) Z_Rasterizer::ReportError(153, r);
  }
  buffer = 0;
  locked = false;
}

static_assert(Z_VertexBuffer::kNoOverwrite == GfxLock::NoOverwrite);

void* Z_VertexBuffer::LockBuffer(uint32_t flags, uint32_t first, uint32_t lockCount) {
  if (!buffer || locked) return nullptr;
  // A range the buffer does not hold fails without letting a mapping go.
  if (mapped && (lockCount == 0 || uint64_t(first) + lockCount > count)) return nullptr;
  // (A buffer is never bound while mapped: binding lets the mapping go.)
  ReleaseMapping();
  Z_Rasterizer::WaitForDeviceReset();
  if (!buffer || !R.device) return nullptr;
  uint32_t sent = dynamic ? (flags | GfxLock::NoSysLock) : 0u;
  if (uint64_t(first) + lockCount > count) return nullptr;
  if (R.streamCache[0] == this) R.streamCache[0] = nullptr;
  if (lockCount == 0) return nullptr;
  const bool keep = keepMapped && dynamic;
  void* data = nullptr;
  GfxResult r = keep ? R.device->LockBuffer(buffer, 0, count * stride, &data, sent)
                     : R.device->LockBuffer(buffer, first * stride, lockCount * stride, &data, sent);
  if (GfxFailed(r) || !data) {
    Z_Rasterizer::ReportError(158, r);
    return nullptr;
  }
  locked = true;
  if (!keep) return data;
  mapped = static_cast<uint8_t*>(data);
  return mapped + size_t(first) * stride;
}

void Z_VertexBuffer::KeepMapped(bool keep) {
  if (!keep) ReleaseMapping();
  keepMapped = keep;
}

void Z_VertexBuffer::ReleaseMapping() {
  if (!mapped) return;
  mapped = nullptr;
  locked = false;
  if (!R.device || !buffer) return;
  GfxResult r = R.device->UnlockBuffer(buffer);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(154, r);
}

void Z_VertexBuffer::UnlockBuffer() {
  if (!locked) return;
  locked = false;
  if (!R.device || !buffer) return;
  GfxResult r = R.device->UnlockBuffer(buffer);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(154, r);
}

void Z_VertexBuffer::SetStreamSource(int stream) {
  if (stream < 0 || stream >= 16) return;
  ReleaseMapping();
  if (R.streamCache[stream] == this) return;
  R.streamCache[stream] = this;
  if (!R.device) return;
  GfxResult r = R.device->SetStreamSource(uint32_t(stream), buffer, 0, stride);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(155, r);
}

void Z_VertexBuffer::SetFVFFlags() {
  if (R.vertexShaderCurrent || !R.device) return;
  GfxResult r = R.device->SetVertexShader(0);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(156, r);
  int32_t code = R.streamCache[0] ? int32_t(R.streamCache[0]->formatCode) : 0;
  if (code != R.vertexFormat) {
    r = R.device->SetFVF(uint32_t(code));
    if (GfxFailed(r)) Z_Rasterizer::ReportError(157, r);
    R.vertexFormat = code;
  }
}
