/*
 * Creates, locks, binds and frees one device vertex buffer through the rasterizer state that all
 * buffers share. Create stores the parameters that Recreate passes back in after ReleaseBuffer has
 * dropped the device buffer. R.streamCache records which object each of the 16 streams holds:
 * SetStreamSource uses it to skip repeated binds and SetFVFFlags to find the format, so releasing
 * a buffer clears its entries.
 */
#include "render/Z_VertexBuffer.h"

#include "platform/GfxDevice.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerState.h"

using namespace platform;

namespace {
auto& R = g_rasterizer;
}

// Also clears the parameters, which ReleaseBuffer alone keeps; a Recreate after Reset therefore
// gives false.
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
  // Multiplied in 64 bits: 65536 vertices of 65536 bytes would wrap to 0 in 32 bits. Too large a
  // length skips the device call and is reported as out of memory.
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

// The arguments go by value, so they survive the Reset that Create runs when a buffer still
// exists.
bool Z_VertexBuffer::Recreate() { return Create(count, formatCode, stride, dynamic != 0, writeOnly != 0); }

void Z_VertexBuffer::ReleaseBuffer() {
  ReleaseMapping();
  if (!buffer) return;
  // A released buffer must not be taken as still bound: its replacement is a
  // different device buffer.
  for (Z_VertexBuffer*& slot : R.streamCache)
    if (slot == this) slot = nullptr;
  ReleaseDeviceBuffer(153);
}

void* Z_VertexBuffer::LockBuffer(uint32_t flags, uint32_t first, uint32_t lockCount) {
  // (A buffer is never bound while mapped: binding lets the mapping go.)
  if (!BeginLock(first, lockCount)) return nullptr;
  // Forgetting stream 0 makes the next SetStreamSource(0) bind again instead of returning early.
  if (R.streamCache[0] == this) R.streamCache[0] = nullptr;
  return MapRange(flags, first, lockCount, stride, 158);
}

void Z_VertexBuffer::SetStreamSource(int stream) {
  if (stream < 0 || stream >= 16) return;
  // Comes before the cache test, so a buffer that is already bound loses its mapping too.
  ReleaseMapping();
  if (R.streamCache[stream] == this) return;
  R.streamCache[stream] = this;
  if (!R.device) return;
  GfxResult r = R.device->SetStreamSource(uint32_t(stream), buffer, 0, stride);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(155, r);
}

// Reads the format from stream 0, so that stream must be bound first; with none bound the code is
// 0. R.vertexFormat holds the last code sent and saves sending it twice.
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
