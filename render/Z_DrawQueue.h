#pragma once
// Indexed primitives queued with their own copies of materials, world
// matrices and draw settings, drawn later in one pass ordered so that items
// with the same material follow one another. Arrays are sized once by the
// capacity; nothing is allocated per item.
#include <cstdint>
#include <memory>

#include "foundation/Z_List.h"
#include "foundation/Z_Matrix.h"
#include "render/Z_StreamSet.h"
#include "render/Z_VertexFormat.h"

class Z_Material;
using HZINDEXBUFFER = uint32_t;

class Z_DrawQueue {
 public:
  struct Item {
    Item();
    Z_Matrix world;
    uint32_t primitive = 0;  // 4 indexed triangle list, 5 indexed triangle strip
    uint32_t primitiveCount = 0;
    float key = 0.0f;  // third sort criterion and the fog distance
    uint32_t textureFactor = 0;
    int32_t material = -1;
    HZINDEXBUFFER indices = 0;
    Z_StreamSet streams;
    // Less only when material, texture factor and key are all less.
    bool operator<(const Item& o) const {
      return uint32_t(material) < uint32_t(o.material) && textureFactor < o.textureFactor && key < o.key;
    }
  };

  Z_DrawQueue();
  ~Z_DrawQueue();
  Z_DrawQueue(const Z_DrawQueue&) = delete;
  Z_DrawQueue& operator=(const Z_DrawQueue&) = delete;

  void Init(uint32_t formatCode, uint32_t capacity, bool deferAllocation);
  void Reset();
  // Queues one draw; the caller fills *streams' vertex buffers afterwards.
  // A full queue is flushed first.
  Item* Add(uint32_t primitiveCount, float key, uint32_t textureFactor, const Z_Material* material,
            const Z_Matrix& world, HZINDEXBUFFER indices, Z_StreamSet** streams, uint32_t primitive);
  int32_t FindMaterial(const Z_Material* material);
  void Flush();
  void Free();

  Z_VertexFormat format;
  uint32_t declaration = 0;
  uint32_t capacity = 0;
  uint32_t count = 0;
  uint32_t materialCount = 0;
  int32_t currentMaterial = -1;
  std::unique_ptr<Item[]> items;
  std::unique_ptr<Z_Material[]> materials;
  Z_List<Item> order;

 private:
  void Allocate();
};
