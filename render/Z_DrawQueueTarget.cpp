/*
 * Connects mesh drawing to a sorted draw queue and the pooled vertex buffers. Setup gives the
 * queue its format and capacity, AddDraw queues draws, and Flush issues them. Buffer calls go by
 * handle to the vertex-buffer manager.
 */
#include "render/Z_DrawQueueTarget.h"

#include "render/Z_Mesh.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"

bool Z_DrawQueueTarget::Setup(uint32_t capacity, uint32_t fvf, bool deferAllocation) {
  queue_.Init(fvf, capacity, deferAllocation);
  return true;
}

// Drops queued draws without drawing them, along with the format and capacity, so Setup is needed
// before the next AddDraw.
void Z_DrawQueueTarget::Clear() { queue_.Reset(); }

void Z_DrawQueueTarget::Flush() { queue_.Flush(); }

uint32_t Z_DrawQueueTarget::CreateDynamicVertexBuffer(uint32_t fvf, uint32_t stride, uint32_t vertexCount,
                                                      bool writeOnly) {
  return Z_VertexBufferManager::CreateDynamic(fvf, stride, vertexCount, writeOnly);
}

void Z_DrawQueueTarget::DeleteVertexBuffer(uint32_t buffer) { Z_VertexBufferManager::DeleteVertexBuffer(buffer); }

void* Z_DrawQueueTarget::LockVertexBuffer(uint32_t buffer, uint32_t flags) {
  Z_VertexBuffer* b = Z_VertexBufferManager::Get(buffer);
  // Locks the whole buffer; an unknown handle gives null.
  return b ? b->Lock(flags, 0, b->count) : nullptr;
}

void Z_DrawQueueTarget::UnlockVertexBuffer(uint32_t buffer) {
  if (Z_VertexBuffer* b = Z_VertexBufferManager::Get(buffer)) b->Unlock();
}

uint32_t Z_DrawQueueTarget::MeshVertexBuffer(const Z_Mesh& mesh, int stream) {
  // A stream index out of range gives 0, no buffer.
  return stream >= 0 && stream < Z_Mesh::kStreamCount ? mesh.GetBuffer(stream) : 0;
}

Z_StreamSet* Z_DrawQueueTarget::AddDraw(uint32_t primitiveCount, float fogScale, const uint32_t* textureFactor,
                                        const Z_Material* material, const Z_Matrix& world, const Z_Mesh& mesh,
                                        uint32_t primitiveType) {
  Z_StreamSet* streams = nullptr;
  // The returned stream set belongs to the queue's item, and is null when the queue has no items
  // allocated. A missing texture factor counts as 0.
  queue_.Add(primitiveCount, fogScale, textureFactor ? *textureFactor : 0u, material, world, mesh.GetIndexBuffer(), &streams,
             primitiveType);
  return streams;
}
