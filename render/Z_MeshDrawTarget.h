#pragma once
#include <cstdint>

#include "render/Z_StreamSet.h"

struct Z_Matrix;
class Z_Material;
class Z_Mesh;

// What a skinned mesh needs of the vertex-buffer pool and of the render
// context's sorted draw queue: dynamic vertex buffers it can lock whole, and
// a queued draw whose stream table it fills. The queue implements it; tests
// use a recording stand-in. Handles are pool handles, 0 is none.
class Z_MeshDrawTarget {
 public:
  virtual ~Z_MeshDrawTarget() = default;

  // The queue's own life: sized for a format and an item count, emptied,
  // and drawn and emptied after a pass.
  virtual bool Setup(uint32_t capacity, uint32_t fvf, bool deferAllocation) = 0;
  virtual void Clear() = 0;
  virtual void Flush() = 0;

  virtual uint32_t CreateDynamicVertexBuffer(uint32_t fvf, uint32_t stride, uint32_t vertexCount, bool writeOnly) = 0;
  virtual void DeleteVertexBuffer(uint32_t buffer) = 0;
  // The whole buffer; null when the lock fails.
  virtual void* LockVertexBuffer(uint32_t buffer, uint32_t flags) = 0;
  virtual void UnlockVertexBuffer(uint32_t buffer) = 0;
  // The shared buffer a mesh holds for one of its streams (Z_Mesh::Stream), 0 when none.
  virtual uint32_t MeshVertexBuffer(const Z_Mesh& mesh, int stream) = 0;

  // Queues one draw of the mesh's index buffer with a copy of the material
  // (the queue draws and empties itself first when it is full); returns the
  // new record's streams (the declaration, then the buffer of each stream),
  // or null when nothing was queued.
  virtual Z_StreamSet* AddDraw(uint32_t primitiveCount, float fogScale, const uint32_t* textureFactor,
                               const Z_Material* material, const Z_Matrix& world, const Z_Mesh& mesh,
                               uint32_t primitiveType) = 0;
};
