#pragma once
#include <cstdint>

#include "render/Z_DrawQueue.h"
#include "render/Z_MeshDrawTarget.h"

// A render context's sorted draw queue as the skinned meshes see it: draws
// go into the queue, dynamic vertex buffers come from the vertex-buffer pool,
// and a mesh's shared streams and index buffer are the ones it made at load.
class Z_DrawQueueTarget : public Z_MeshDrawTarget {
 public:
  Z_DrawQueue& Queue() { return queue_; }

  bool Setup(uint32_t capacity, uint32_t fvf, bool deferAllocation) override;
  void Clear() override;
  void Flush() override;
  uint32_t CreateDynamicVertexBuffer(uint32_t fvf, uint32_t stride, uint32_t vertexCount, bool writeOnly) override;
  void DeleteVertexBuffer(uint32_t buffer) override;
  void* LockVertexBuffer(uint32_t buffer, uint32_t flags) override;
  void UnlockVertexBuffer(uint32_t buffer) override;
  uint32_t MeshVertexBuffer(const Z_Mesh& mesh, int stream) override;
  Z_StreamSet* AddDraw(uint32_t primitiveCount, float fogScale, const uint32_t* textureFactor,
                       const Z_Material* material, const Z_Matrix& world, const Z_Mesh& mesh,
                       uint32_t primitiveType) override;

 private:
  Z_DrawQueue queue_;
};
