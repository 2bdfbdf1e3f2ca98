/*
 * Keeps each vertex stream of a cloth twice: as a vector in memory and as a device buffer known by
 * its handle. Create sizes both, the cloth then writes into the vectors, and the upload methods
 * copy them to the device. FillStreamSet finally places the handles at the element numbers a
 * vertex description asks for. An absent stream is an empty vector with handle 0, and the methods
 * here rely on that pairing.
 */
#include "render/Z_ClothBuffers.h"

#include <cstring>

#include "platform/GfxTypes.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_StreamSet.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "render/Z_VertexFormat.h"

namespace {

// One-element vertex format codes of the fixed streams, and of a
// texture-coordinate set of 1 to 4 floats.
constexpr uint32_t kStreamCodes[Z_ClothBuffers::kFixedStreams] = {0x2, 0x10, 0x40, 0x80};
// Bytes per vertex: three floats make 12, one packed 32-bit value makes 4.
constexpr uint32_t kStreamStrides[Z_ClothBuffers::kFixedStreams] = {12, 12, 4, 4};
// Indexed by the number of floats, 1 to 4; entry 0 is a filler, as stages without coordinates are
// skipped before the lookup.
constexpr uint32_t kTexCoordCodes[5] = {0, 0x30100, 0x100, 0x10100, 0x20100};

// Discard gives up the old contents, so the copy starts at the beginning of the buffer. The size
// is cut to the smaller of data and buffer: 100 vertices of stride 12 take at most 1200 bytes.
// Empty streams leave before the lock.
void Upload(uint32_t handle, const void* data, uint64_t bytes) {
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(handle);
  if (!vb || bytes == 0) return;
  void* out = vb->Lock(platform::GfxLock::Discard, 0, vb->count);
  if (!out) return;
  const uint64_t size = uint64_t(vb->count) * vb->stride;
  std::memcpy(out, data, bytes < size ? bytes : size);
  vb->Unlock();
}

}  // namespace

void Z_ClothBuffers::Create(uint32_t vertexCount, uint32_t indexCount, bool hasNormals, bool hasColour0,
                            bool hasColour1, const int32_t floats[kStages]) {
  // Drops the handles of an earlier Create, which would otherwise be overwritten and their buffers
  // lost.
  Release();
  vertexCount_ = vertexCount;
  positions.assign(uint64_t(vertexCount) * 3, 0.0f);
  if (hasNormals) normals.assign(uint64_t(vertexCount) * 3, 0.0f);
  if (hasColour0) colour0.assign(vertexCount, 0xFFFFFFFFu);
  if (hasColour1) colour1.assign(vertexCount, 0xFFFFFFFFu);
  for (int s = 0; s < kStages; ++s) {
    // A count outside 1 to 4 becomes 0, meaning no stream, which also keeps the index into
    // kTexCoordCodes within its five entries.
    texCoordFloats[s] = floats[s] > 0 && floats[s] <= 4 ? floats[s] : 0;
    if (texCoordFloats[s]) texCoords[s].assign(uint64_t(vertexCount) * uint32_t(texCoordFloats[s]), 0.0f);
  }
  indices.assign(indexCount, 0);
  created_ = true;

  // Device buffers: rewritten every frame, so dynamic and write-only.
  const bool present[kFixedStreams] = {true, hasNormals, hasColour0, hasColour1};
  for (int i = 0; i < kFixedStreams; ++i)
    if (present[i])
      vertexBuffers[i] = Z_VertexBufferManager::CreateDynamic(kStreamCodes[i], kStreamStrides[i], vertexCount, true);
  for (int s = 0; s < kStages; ++s)
    if (texCoordFloats[s])
      texCoordBuffers[s] = Z_VertexBufferManager::CreateDynamic(kTexCoordCodes[texCoordFloats[s]],
                                                                uint32_t(texCoordFloats[s]) * 4, vertexCount, true);
  indexBuffer = Z_IndexBufferManager::CreateIndexBuffer(indexCount, true);
  // Sends the starting zeros and opaque white colours only; texture coordinates and indices wait
  // for their own upload calls.
  UploadVertices();
}

// Handles are plain numbers that free nothing by themselves, so this must run before they are
// forgotten. Each is zeroed after deletion, so a second call does not pass on a stale handle.
void Z_ClothBuffers::Release() {
  for (uint32_t& b : vertexBuffers) {
    Z_VertexBufferManager::DeleteVertexBuffer(b);
    b = 0;
  }
  for (uint32_t& b : texCoordBuffers) {
    Z_VertexBufferManager::DeleteVertexBuffer(b);
    b = 0;
  }
  Z_IndexBufferManager::DeleteIndexBuffer(indexBuffer);
  indexBuffer = 0;
  positions = {};
  normals = {};
  colour0 = {};
  colour1 = {};
  for (int s = 0; s < kStages; ++s) {
    texCoords[s] = {};
    texCoordFloats[s] = 0;
  }
  indices = {};
  vertexCount_ = 0;
  created_ = false;
}

void Z_ClothBuffers::UploadVertices() {
  Upload(vertexBuffers[0], positions.data(), positions.size() * sizeof(float));
  Upload(vertexBuffers[1], normals.data(), normals.size() * sizeof(float));
  Upload(vertexBuffers[2], colour0.data(), colour0.size() * sizeof(uint32_t));
  Upload(vertexBuffers[3], colour1.data(), colour1.size() * sizeof(uint32_t));
}

void Z_ClothBuffers::UploadTexCoords() {
  for (int s = 0; s < kStages; ++s) Upload(texCoordBuffers[s], texCoords[s].data(), texCoords[s].size() * sizeof(float));
}

void Z_ClothBuffers::UploadIndices() {
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(indexBuffer);
  if (!ib || indices.empty()) return;
  uint16_t* out = ib->Lock(platform::GfxLock::Discard, 0, ib->count);
  if (!out) return;
  // Counted in indices, not bytes; the smaller count keeps both the read and the write within
  // bounds.
  const uint64_t n = indices.size() < ib->count ? indices.size() : ib->count;
  std::memcpy(out, indices.data(), n * sizeof(uint16_t));
  ib->Unlock();
}

bool Z_ClothBuffers::FillStreamSet(Z_StreamSet& set, const Z_VertexFormat* d) const {
  for (uint32_t& s : set.streams) s = 0;
  // A stream the cloth lacks counts as success and leaves its slot at 0. A wanted one fails if its
  // element is outside 0 to 15 or it has no device buffer.
  auto put = [&](int32_t element, uint32_t handle, bool wanted) {
    if (!wanted) return true;
    if (element < 0 || element >= 16 || handle == 0) return false;
    set.streams[element] = handle;
    return true;
  };
  bool ok = true;
  if (!d) {
    ok = put(0, vertexBuffers[0], true) && put(1, vertexBuffers[1], !normals.empty()) &&
         put(2, texCoordBuffers[0], texCoordFloats[0] != 0);
    return ok;
  }
  // Calling put before testing ok means a failure does not stop the later streams from being
  // placed; the result is still false.
  ok = put(d->positionElement, vertexBuffers[0], true) && ok;
  ok = put(d->normalElement, vertexBuffers[1], !normals.empty()) && ok;
  ok = put(d->diffuseElement, vertexBuffers[2], !colour0.empty()) && ok;
  ok = put(d->specularElement, vertexBuffers[3], !colour1.empty()) && ok;
  for (int s = 0; s < kStages; ++s) ok = put(d->texCoordElement[s], texCoordBuffers[s], texCoordFloats[s] != 0) && ok;
  return ok;
}
