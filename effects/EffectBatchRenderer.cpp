/*
 * Queues blended effect draws and issues them together. Geometry is written into two shared
 * buffers through the lock and unlock pairs, AddPending queues a record that refers to a range of
 * them, and DrawPending draws the queue in the order added and then empties it. The records are a
 * fixed set made by Init that moves between the free and pending lists, so Init has to run before
 * anything is queued.
 */
#include "effects/EffectBatchRenderer.h"

#include "effects/EffectModelPool.h"
#include "effects/EffectVertex.h"
#include "foundation/Z_ColorFloat.h"
#include "platform/GfxTypes.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"

namespace {

constexpr uint32_t kWrap = 1, kMirror = 2;

}  // namespace

EffectBatchRenderer& EffectBatchRenderer::Instance() {
  static EffectBatchRenderer renderer;
  return renderer;
}

bool EffectBatchRenderer::Init() {
  // Lets Init be called again without leaking the buffers of an earlier call.
  Shutdown();
  records_.assign(kRecordCount, EffectDrawRecord{});
  free_.reserve(kRecordCount);
  pending_.reserve(kRecordCount);
  // Both lists hold pointers into records_, so the vector must not be resized while they are in
  // use.
  for (EffectDrawRecord& r : records_) free_.push_back(&r);
  material_.SetDefault();
  vertexBuffer_ = Z_VertexBufferManager::CreateDynamic(EffectVertex::kFormat, sizeof(EffectVertex), kVertexCapacity, true);
  indexBuffer_ = Z_IndexBufferManager::CreateIndexBuffer(kIndexCapacity, true);
  return HasBuffers();
}

void EffectBatchRenderer::Shutdown() {
  if (vertexBuffer_) Z_VertexBufferManager::DeleteVertexBuffer(vertexBuffer_);
  if (indexBuffer_) Z_IndexBufferManager::DeleteIndexBuffer(indexBuffer_);
  // Zero means no buffer, so a repeated Shutdown deletes nothing twice.
  vertexBuffer_ = indexBuffer_ = 0;
  free_.clear();
  pending_.clear();
  records_.clear();
}

EffectVertex* EffectBatchRenderer::LockVertices() {
  Z_VertexBuffer* b = Z_VertexBufferManager::Get(vertexBuffer_);
  // Discard gives up the previous contents, so queued draws that refer to them must be issued or
  // dropped before the next lock. The same holds for the indices.
  return b ? static_cast<EffectVertex*>(b->Lock(platform::GfxLock::Discard, 0, kVertexCapacity)) : nullptr;
}

uint16_t* EffectBatchRenderer::LockIndices() {
  Z_IndexBuffer* b = Z_IndexBufferManager::Get(indexBuffer_);
  return b ? b->Lock(platform::GfxLock::Discard, 0, kIndexCapacity) : nullptr;
}

void EffectBatchRenderer::UnlockVertices() {
  if (Z_VertexBuffer* b = Z_VertexBufferManager::Get(vertexBuffer_)) b->Unlock();
}

void EffectBatchRenderer::UnlockIndices() {
  if (Z_IndexBuffer* b = Z_IndexBufferManager::Get(indexBuffer_)) b->Unlock();
}

// Returns null when every record is already pending. The new record has no primitives yet: the
// caller raises primitiveCount through the returned pointer, which is good only until the queue is
// emptied.
EffectDrawRecord* EffectBatchRenderer::AddPending(const EffectDrawRecord& desc, uint32_t startIndex) {
  if (free_.empty()) return nullptr;
  EffectDrawRecord* r = free_.back();
  free_.pop_back();
  r->CopyState(desc);
  r->startIndex = startIndex;
  r->primitiveCount = 0;
  pending_.push_back(r);
  return r;
}

void EffectBatchRenderer::ReturnAll() {
  for (EffectDrawRecord* r : pending_) {
    // Cleared so that a free record does not keep pointing at a model from an earlier draw.
    r->model = nullptr;
    free_.push_back(r);
  }
  pending_.clear();
}

void EffectBatchRenderer::DropPending() { ReturnAll(); }

void EffectBatchRenderer::DrawPending(uint32_t time) {
  if (pending_.empty()) return;
  // The setters return the previous state, kept for the restore at the end. The saved cull mode is
  // also the one models are drawn with.
  const uint32_t cull = Z_Rasterizer::SetCullMode(platform::GfxCull::None);
  const bool lighting = Z_Rasterizer::EnableLighting(false);
  const bool blend = Z_Rasterizer::EnableAlphaBlend(true);
  const bool alphaTest = Z_Rasterizer::EnableAlphaTest(false);
  const bool normalize = Z_Rasterizer::EnableNormalizingNormals(false);
  const bool zWrite = Z_Rasterizer::EnableZWrites(false);
  const uint32_t source = Z_Rasterizer::SetSourceBlend(platform::GfxBlend::SrcAlpha);
  const uint32_t destination = Z_Rasterizer::SetDestinationBlend(platform::GfxBlend::InvSrcAlpha);
  Z_Matrix identity;
  identity.Identity();
  Z_Rasterizer::SetWorldMatrix(identity);
  for (EffectDrawRecord* r : pending_) {
    // Additive draws keep the whole background: a colour of 0.8 at alpha 0.5 over 0.4 gives 0.4 +
    // 0.4 = 0.8, while normal blending gives 0.4 + 0.2 = 0.6.
    Z_Rasterizer::SetBlendModes(platform::GfxBlend::SrcAlpha,
                                r->additive ? platform::GfxBlend::One : platform::GfxBlend::InvSrcAlpha);
    Z_Rasterizer::EnableZWrites(r->zWrite != 0);
    // modelRecord picks the path, and the model itself may still be null. Such a record draws
    // nothing rather than falling through to the triangle path.
    if (r->modelRecord) {
      Z_Rasterizer::SetCullMode(cull);
      Z_Rasterizer::EnableLighting(true);
      Z_Rasterizer::EnableNormalizingNormals(r->normalizeNormals != 0);
      if (r->model) {
        r->model->SetDiffuseColor(1, Z_ColorFloat(r->modelColour), true);
        r->model->Update(time, r->world);
        r->model->Render(0);
        // Flushed per record rather than after the loop, so models keep their place in the queue
        // and are drawn under this record's blend and depth states.
        EffectModelPool::Instance().Flush();
      }
    } else {
      // Set again for each triangle record, because a model drawn before it changes these states.
      Z_Rasterizer::SetWorldMatrix(identity);
      Z_Rasterizer::SetCullMode(platform::GfxCull::None);
      Z_Rasterizer::EnableLighting(false);
      Z_Rasterizer::EnableNormalizingNormals(false);
      material_.samplers[0].texture = r->texture;
      // Bit 0 mirrors U and bit 1 mirrors V, so 2 wraps U and mirrors V. A value above 3 leaves
      // the modes already in the shared material.
      if (r->addressMode <= 3) {
        material_.samplers[0].addressU = (r->addressMode & 1) ? kMirror : kWrap;
        material_.samplers[0].addressV = (r->addressMode & 2) ? kMirror : kWrap;
      }
      material_.SetAsCurrentMaterial();
      Z_Rasterizer::DrawTriangleListFromBuffers(vertexBuffer_, indexBuffer_, r->startIndex, r->primitiveCount);
    }
  }
  ReturnAll();
  // Puts back the states saved above. The world matrix is not among them, so later drawing has to
  // set its own.
  Z_Rasterizer::SetBlendModes(source, destination);
  Z_Rasterizer::EnableZWrites(zWrite);
  Z_Rasterizer::EnableNormalizingNormals(normalize);
  Z_Rasterizer::EnableAlphaTest(alphaTest);
  Z_Rasterizer::EnableAlphaBlend(blend);
  Z_Rasterizer::EnableLighting(lighting);
  Z_Rasterizer::SetCullMode(cull);
}
