#pragma once
#include <cstdint>
#include <vector>

#include "effects/EffectDrawRecord.h"
#include "render/Z_Material.h"

struct EffectVertex;

// The one pair of dynamic buffers and the pool of draw records with which
// every effect system draws its sorted particles. Buffers are locked whole
// with DISCARD per batch; the records pending for the batch are drawn in the
// order they were opened. The buffers live in the renderer's pools, which
// keep them across a device loss.
class EffectBatchRenderer {
 public:
  static constexpr uint32_t kRecordCount = 512;
  static constexpr uint32_t kVertexCapacity = 1024;
  static constexpr uint32_t kIndexCapacity = 2048;

  static EffectBatchRenderer& Instance();

  // Every record free, then both buffers made; false when a buffer cannot be
  // made (no device yet): the effects then run undrawn.
  bool Init();
  void Shutdown();

  // Null when the buffer is missing or refuses the lock.
  EffectVertex* LockVertices();
  uint16_t* LockIndices();
  void UnlockVertices();
  void UnlockIndices();
  // A free record with the description's state and an empty range at
  // startIndex, appended to the pending list; null when none is free.
  EffectDrawRecord* AddPending(const EffectDrawRecord& desc, uint32_t startIndex);
  // Draws the pending records in order at time (models update to it), every
  // render state it touches restored afterwards; all records go back free.
  void DrawPending(uint32_t time);
  // The pending records back to the free list undrawn.
  void DropPending();

  uint32_t FreeRecordCount() const { return uint32_t(free_.size()); }
  uint32_t PendingCount() const { return uint32_t(pending_.size()); }
  bool HasBuffers() const { return vertexBuffer_ != 0 && indexBuffer_ != 0; }

 private:
  EffectBatchRenderer() = default;
  void ReturnAll();

  std::vector<EffectDrawRecord> records_;
  std::vector<EffectDrawRecord*> free_;
  std::vector<EffectDrawRecord*> pending_;
  uint32_t vertexBuffer_ = 0;
  uint32_t indexBuffer_ = 0;
  Z_Material material_;
};
