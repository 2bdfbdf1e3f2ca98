#pragma once
#include <cstdint>

#include "terrain/Z_DecalPool.h"

class GroundDecal;
class GroundDecalPool;

// One ground decal from a private pool of one, for a marker the view lays
// over the ground: it shows at once, fully grown, and stays until released.
// View-side only: it never touches the global decal pool that saved games carry.
class SingleGroundDecal {
 public:
  // Makes the pool (false when it cannot), and frees it with the decal. The
  // vertex capacity bounds the decal's size: one vertex each terrain cell
  // across the decal's square of cells (cells of half a unit: 4096 holds a
  // decal of about 31 units across). Grow makes room for a wider one.
  bool Init(uint32_t vertexCapacity = 4096);
  // Room for the held decal as it is now sized and turned. A pool too small
  // for it is made anew with room enough and the decal is gone: true then,
  // and the caller takes and sizes it again. False when it fits, when
  // nothing is held, or when no pool can hold it.
  bool Grow();
  uint32_t VertexCapacity() const { return capacity_; }
  // The vertices a decal reaching halfExtent from its centre on every side
  // needs on terrain of this cell size (0 for no size).
  static uint32_t VerticesFor(float halfExtent, float cellSize);
  void Shutdown();
  // Takes a decal of this type at this time in place of any held one (false
  // without a pool or for a type the pool cannot make).
  bool Take(int32_t type, uint32_t time);
  // The held decal goes back to the pool.
  void Release();
  // The held decal, or null.
  GroundDecal* Held() const;
  GroundDecalPool* Pool() const { return pool_; }
  bool Holds() const { return decal_ != nullptr; }
  // The pool's decals advanced to this time.
  void Update(uint32_t time);
  // Blended over the ground like the other ground decals, hiding nothing.
  void Draw();
  // The pool's active decal at this slot becomes the held one (a saved game's
  // indicator taken again); false when the slot holds no active decal.
  bool Adopt(int32_t slot);
  // The held decal's slot in the pool, or -1.
  int32_t Slot() const;

 private:
  GroundDecalPool* pool_ = nullptr;
  Z_DecalPool::Handle decal_ = nullptr;
  uint32_t capacity_ = 0;
};
