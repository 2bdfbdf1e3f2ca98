#pragma once
// Collects the geometry of many decals in one shared pair of dynamic buffers
// and draws it in as few calls as the materials allow: each piece becomes a
// record (a range of indices or vertices with its material, sort value and
// blend), and a flush sorts the records by sort value, then material, so equal
// materials draw one after another with a single material change. Indices are
// gathered in memory and written to the index buffer in sorted order, so each
// run of indexed records with one material and blend is one draw call.
#include <cstdint>
#include <memory>

#include "foundation/Z_List.h"
#include "render/Z_VertexFormat.h"

class Z_Material;
using HZVERTEXBUFFER = uint32_t;
using HZINDEXBUFFER = uint32_t;

class Z_DecalBatch {
 public:
  struct Record {
    uint32_t first = 0;  // first index when indexed, else first vertex
    uint32_t count = 0;  // indices or vertices
    int32_t material = -1;
    int32_t sortValue = 0;
    uint8_t additive = 0;
    uint8_t indexed = 0;
  };
  // Where a reserved piece is written: vertices from firstVertex on in the
  // locked vertex buffer (laid out in Format()), indices from `indices` on
  // (until the next reserve or flush).
  struct Reservation {
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    uint32_t firstVertex = 0;
  };

  Z_DecalBatch();
  ~Z_DecalBatch();
  Z_DecalBatch(const Z_DecalBatch&) = delete;
  Z_DecalBatch& operator=(const Z_DecalBatch&) = delete;

  // The index capacity follows from the vertex capacity: k x k x 6 with
  // k = trunc(sqrt(vertices)) less one. Creates the buffers unless deferred.
  bool Init(uint32_t vertexCapacity, uint32_t recordCapacity, uint32_t fvf, bool defer);
  bool CreateBuffers();
  void Free();

  // Room for v vertices and n indices (n = 0: a plain triangle list), flushing
  // what is collected while it does not fit. A request larger than the whole
  // batch can never fit: it is refused (false) and the batch is left as it
  // was, so the caller skips that piece for the frame. False too when the
  // buffers cannot be locked.
  // A caller that reserves with one material object many times may pass a
  // stamp it changes whenever that object's contents change: an equal
  // material and stamp reuse their copy without comparing contents.
  bool Reserve(uint32_t v, uint32_t n, const Z_Material* material, int32_t sortValue, bool additive,
               Reservation& out, uint32_t materialStamp = 0);
  // Draws every record, sorted, and empties the batch.
  void Flush();

  const Z_VertexFormat& Format() const { return format_; }
  uint32_t VertexCapacity() const { return vertexCapacity_; }
  uint32_t IndexCapacity() const { return indexCapacity_; }
  uint32_t RecordCapacity() const { return recordCapacity_; }
  uint32_t RecordCount() const { return recordCount_; }
  uint32_t UsedVertices() const { return usedVertices_; }
  uint32_t UsedIndices() const { return usedIndices_; }
  uint32_t MaterialCount() const { return materialCount_; }
  // Record i of those collected since the last flush (i below RecordCount()).
  const Record& RecordAt(uint32_t i) const { return records_[i]; }
  HZVERTEXBUFFER VertexBuffer() const { return vertexBuffer_; }
  HZINDEXBUFFER IndexBuffer() const { return indexBuffer_; }

  static uint32_t IndexCapacityFor(uint32_t vertexCapacity);

 private:
  void Unlock();
  int32_t MaterialIndex(const Z_Material* material, uint32_t stamp);
  // Same material and blend: drawn with one call when both are indexed.
  static bool SameRun(const Record& a, const Record& b);

  Z_VertexFormat format_;
  HZVERTEXBUFFER vertexBuffer_ = 0;
  HZINDEXBUFFER indexBuffer_ = 0;
  uint8_t* vertexWrite_ = nullptr;
  std::unique_ptr<uint16_t[]> indices_;  // gathered here, copied in sorted order at a flush
  uint32_t vertexCapacity_ = 0, indexCapacity_ = 0;
  uint32_t usedVertices_ = 0, usedIndices_ = 0;
  std::unique_ptr<Z_Material[]> materials_;
  uint32_t materialCount_ = 0;
  int32_t currentMaterial_ = -1;
  // What each copy was last matched with: the caller's material object and stamp.
  std::unique_ptr<const Z_Material*[]> copyFrom_;
  std::unique_ptr<uint32_t[]> copyStamp_;
  uint32_t recordCapacity_ = 0;
  std::unique_ptr<Record[]> records_;
  uint32_t recordCount_ = 0;
  Z_List<Record> sortList_;
  bool created_ = false;
};
