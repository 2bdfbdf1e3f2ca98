#pragma once
#include <cstdint>
#include <vector>

#include "ui/ScreenPrimitive.h"

using HZVERTEXBUFFER = uint32_t;
using HZINDEXBUFFER = uint32_t;
using HZMATERIAL = uint32_t;

// The global batch of screen primitives: owners queue them each frame, and
// the frame draws and empties both queues at fixed points, triangles first,
// then lines, each in queue order, with one draw call per run of primitives
// that share a texture and translucency. Draw records come from one fixed
// pool; queues keep their storage, so a frame allocates nothing.
class ScreenQuadBatch {
 public:
  static constexpr uint32_t kRecordCount = 256;
  static constexpr uint32_t kVertexCapacity = 1000;
  static constexpr uint32_t kIndexCapacity = 1200;
  static constexpr uint32_t kVertexFormat = 0x144;

  struct DrawRecord {
    HZTEXTURE texture = 0;
    bool translucent = false;
    uint32_t startIndex = 0;
    uint32_t triangleCount = 0;
    uint32_t lineCount = 0;
  };

  static ScreenQuadBatch& Instance();

  // Buffers and material (again after a shutdown); false when one cannot be
  // made (what was made stays until Shutdown).
  bool Init();
  void Shutdown();

  void Queue(const ScreenPrimitive* primitive);
  // For an owner that knows its primitive draws triangles (a quad).
  void QueueTriangles(const ScreenPrimitive* primitive) { triangles_.push_back(primitive); }
  // A primitive going away: every occurrence leaves the queues.
  void Forget(const ScreenPrimitive* primitive);
  void DrawQueued();

  uint32_t QueuedCount() const { return uint32_t(triangles_.size() + lines_.size()); }
  uint32_t FreeRecordCount() const { return ready_ ? kRecordCount - activeCount_ : 0; }

 private:
  bool Lock(ScreenVertex*& vertices, uint16_t*& indices);
  void Unlock();
  DrawRecord* TakeRecord(const ScreenBatchKey& key, uint32_t startIndex);
  void DrawQueue(std::vector<const ScreenPrimitive*>& queue, bool lines);
  void Flush(bool lines);

  std::vector<const ScreenPrimitive*> triangles_, lines_;
  DrawRecord records_[kRecordCount];
  uint32_t activeCount_ = 0;
  bool ready_ = false;
  HZVERTEXBUFFER vertexBuffer_ = 0;
  HZINDEXBUFFER indexBuffer_ = 0;
  HZMATERIAL material_ = 0;
};
