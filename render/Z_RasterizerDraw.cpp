// Stream, index and declaration binding and the draw calls. A binding reaches
// the device only when it changes.
#include "platform/GfxDevice.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerState.h"
#include "render/Z_StreamSet.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "render/Z_VertexDeclaration.h"
#include "render/Z_VertexDeclarationManager.h"

using namespace platform;

namespace {

// Short name for the one shared state object; the binding caches below live there, not in this
// file.
auto& R = g_rasterizer;

// These numbers go to the device unchanged as the primitive type, so they must match what the
// platform layer expects.
constexpr uint32_t kLineList = 2, kTriangleList = 4, kTriangleStrip = 5, kTriangleFan = 6;

// Unindexed draw. Without a device it does nothing and reports nothing; a failed call is reported
// under the caller's own code, and the caller is not told.
void Draw(uint32_t type, uint32_t first, uint32_t count, int code) {
  if (!R.device) return;
  GfxResult r = R.device->DrawPrimitive(type, first, count);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(code, r);
}

// Indexed counterpart of Draw. The base vertex is fixed at 0, so index values count from the start
// of the bound streams; lowest and range describe the vertices the indices may touch.
void DrawIndexed(uint32_t type, uint32_t lowest, uint32_t range, uint32_t first, uint32_t count, int code) {
  if (!R.device) return;
  GfxResult r = R.device->DrawIndexedPrimitive(type, 0, lowest, range, first, count);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(code, r);
}

// Stream 0 from one buffer (and, unless told not to, no other stream), the
// index buffer, the vertex format.
bool BindSingle(HZVERTEXBUFFER vertices, HZINDEXBUFFER indices, bool clearUpper) {
  // An unknown vertex handle ends here, before any binding has changed.
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(vertices);
  if (!vb) return false;
  vb->SetStreamSource(0);
  if (clearUpper) Z_Rasterizer::ClearStreamSourcesFrom(1);
  // A zero index handle is no failure: the unindexed draws pass 0, and the index buffer bound
  // earlier stays in place. A non-zero handle that is not found returns false, but by then stream
  // 0 has already been switched.
  if (indices) {
    Z_IndexBuffer* ib = Z_IndexBufferManager::Get(indices);
    if (!ib) return false;
    ib->SetIndices();
  }
  Z_VertexBuffer::SetFVFFlags();
  return true;
}

// Binds for the multi-stream draws. The declaration describes the layout here, so SetFVFFlags is
// not called as in BindSingle. The result depends on the index buffer alone; streams and
// declaration are already changed when it is false.
bool BindSet(const Z_StreamSet& set, HZINDEXBUFFER indices) {
  Z_Rasterizer::SetStreamSources(set);
  Z_Rasterizer::SetVertexDeclaration(set.declaration);
  return Z_Rasterizer::SetIndices(indices);
}

// Gives 0 for an unknown handle, so the overloads can ask for the range before BindSingle has
// checked the buffer.
uint32_t VertexCount(HZVERTEXBUFFER handle) {
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(handle);
  return vb ? vb->count : 0;
}

}  // namespace

// An unknown or zero handle empties the stream instead of failing, so the result is true either
// way.
bool Z_Rasterizer::SetStreamSource(HZVERTEXBUFFER buffer, int stream) {
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(buffer);
  if (vb) vb->SetStreamSource(stream);
  else ClearStreamSource(stream);
  return true;
}

void Z_Rasterizer::ClearStreamSource(int stream) {
  // The range test must come first, as it guards the index into the 16-entry cache. A stream that
  // is already empty costs no device call.
  if (stream < 0 || stream >= 16 || !R.streamCache[stream]) return;
  R.streamCache[stream] = nullptr;
  if (!R.device) return;
  GfxResult r = R.device->SetStreamSource(uint32_t(stream), 0, 0, 0);
  if (GfxFailed(r)) ReportError(26, r);
}

// Stops at the first empty stream, so it relies on streams being filled from 0 up without gaps.
// With streams 0 to 3 bound, a start of 1 clears 1, 2 and 3 and stops at 4.
void Z_Rasterizer::ClearStreamSourcesFrom(int first) {
  for (int s = first < 0 ? 0 : first; s < 16 && R.streamCache[s]; ++s) ClearStreamSource(s);
}

void Z_Rasterizer::SetStreamSources(const Z_StreamSet& set) {
  // The first zero handle ends the set. With two streams given, s ends at 2, and whatever an
  // earlier draw left from stream 2 upward is cleared.
  int s = 0;
  for (; s < 16 && set.streams[s]; ++s) SetStreamSource(set.streams[s], s);
  ClearStreamSourcesFrom(s);
}

bool Z_Rasterizer::SetIndices(HZINDEXBUFFER indices) {
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(indices);
  if (!ib) return false;
  ib->SetIndices();
  return true;
}

// A zero handle leaves the declaration in force untouched, whereas a non-zero handle that is not
// found sets declaration 0.
void Z_Rasterizer::SetVertexDeclaration(HZVERTEXDECLARATION declaration) {
  if (!declaration || !R.device) return;
  Z_VertexDeclaration* d = Z_VertexDeclarationManager::Get(declaration);
  GfxResult r = R.device->SetVertexDeclaration(d ? d->declaration : 0);
  if (GfxFailed(r)) ReportError(164, r);
  R.currentDeclaration = d ? d->declaration : 0;
  // A declaration takes over from the vertex format, so the cached format goes back to -1, its
  // starting value.
  R.vertexFormat = -1;
}

// Only records the flag; nothing is sent to the device.
void Z_Rasterizer::SetVertexShaderCurrent(bool current) { R.vertexShaderCurrent = current; }
bool Z_Rasterizer::IsVertexShaderCurrent() { return R.vertexShaderCurrent; }

void Z_Rasterizer::DrawLineList(HZVERTEXBUFFER vertices, HZINDEXBUFFER indices, uint32_t firstIndex,
                                uint32_t count) {
  // Passing false leaves streams 1 and up as the previous draw left them, unlike the triangle
  // draws.
  if (count == 0 || !BindSingle(vertices, indices, false)) return;
  DrawIndexed(kLineList, 0, VertexCount(vertices), firstIndex, count, 29);
}

void Z_Rasterizer::DrawTriangleList(HZVERTEXBUFFER vertices, uint32_t firstVertex, uint32_t count) {
  if (count == 0 || !BindSingle(vertices, 0, true)) return;
  Draw(kTriangleList, firstVertex, count, 32);
}

void Z_Rasterizer::DrawTriangleList(HZVERTEXBUFFER vertices, HZINDEXBUFFER indices, uint32_t firstIndex,
                                    uint32_t count, uint32_t lowestVertex, uint32_t vertexRange) {
  if (count == 0 || !BindSingle(vertices, indices, true)) return;
  DrawIndexed(kTriangleList, lowestVertex, vertexRange, firstIndex, count, 33);
}

void Z_Rasterizer::DrawTriangleList(HZVERTEXBUFFER vertices, HZINDEXBUFFER indices, uint32_t firstIndex,
                                    uint32_t count) {
  // Without a given range, the whole vertex buffer counts as in use: lowest vertex 0, range equal
  // to its vertex count.
  DrawTriangleList(vertices, indices, firstIndex, count, 0, VertexCount(vertices));
}

void Z_Rasterizer::DrawTriangleListFromBuffers(HZVERTEXBUFFER vertices, HZINDEXBUFFER indices, uint32_t firstIndex,
                                               uint32_t count) {
  DrawTriangleList(vertices, indices, firstIndex, count, 0, VertexCount(vertices));
}

void Z_Rasterizer::DrawTriangleList(const Z_StreamSet& streams, HZINDEXBUFFER indices, uint32_t firstIndex,
                                    uint32_t count, uint32_t lowestVertex, uint32_t vertexRange) {
  if (count == 0 || !BindSet(streams, indices)) return;
  DrawIndexed(kTriangleList, lowestVertex, vertexRange, firstIndex, count, 33);
}

void Z_Rasterizer::DrawTriangleList(const Z_StreamSet& streams, HZINDEXBUFFER indices, uint32_t firstIndex,
                                    uint32_t count) {
  // The range is measured on stream 0 only, so the other streams need at least as many vertices.
  DrawTriangleList(streams, indices, firstIndex, count, 0, VertexCount(streams.streams[0]));
}

void Z_Rasterizer::DrawTriangleStrip(HZVERTEXBUFFER vertices, uint32_t firstVertex, uint32_t count) {
  if (count == 0 || !BindSingle(vertices, 0, true)) return;
  Draw(kTriangleStrip, firstVertex, count, 34);
}

void Z_Rasterizer::DrawTriangleStrip(HZVERTEXBUFFER vertices, HZINDEXBUFFER indices, uint32_t firstIndex,
                                     uint32_t count, uint32_t lowestVertex, uint32_t vertexRange) {
  if (count == 0 || !BindSingle(vertices, indices, true)) return;
  DrawIndexed(kTriangleStrip, lowestVertex, vertexRange, firstIndex, count, 35);
}

void Z_Rasterizer::DrawTriangleStrip(HZVERTEXBUFFER vertices, HZINDEXBUFFER indices, uint32_t firstIndex,
                                     uint32_t count) {
  DrawTriangleStrip(vertices, indices, firstIndex, count, 0, VertexCount(vertices));
}

void Z_Rasterizer::DrawTriangleStrip(const Z_StreamSet& streams, HZINDEXBUFFER indices, uint32_t firstIndex,
                                     uint32_t count, uint32_t lowestVertex, uint32_t vertexRange) {
  if (count == 0 || !BindSet(streams, indices)) return;
  DrawIndexed(kTriangleStrip, lowestVertex, vertexRange, firstIndex, count, 35);
}

void Z_Rasterizer::DrawTriangleStrip(const Z_StreamSet& streams, HZINDEXBUFFER indices, uint32_t firstIndex,
                                     uint32_t count) {
  DrawTriangleStrip(streams, indices, firstIndex, count, 0, VertexCount(streams.streams[0]));
}

// Draws straight from stream 0 with no index buffer. A zero handle returns before the buffer
// lookup.
void Z_Rasterizer::DrawTriangleFan(HZVERTEXBUFFER vertices, uint32_t firstVertex, uint32_t count) {
  if (!vertices || !BindSingle(vertices, 0, true)) return;
  Draw(kTriangleFan, firstVertex, count, 36);
}
