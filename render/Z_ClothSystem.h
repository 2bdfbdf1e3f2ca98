#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_List.h"
#include "foundation/Z_Vector.h"
#include "render/ClothParticle.h"

class Z_Archive;
class Z_Cloth;
class Z_DrawQueue;
class Z_ClothCollider;
class Z_String;
class Z_VertexFormat;

// Pools the cloth objects (300), loads them from the cloth archive or from
// files, queues them for drawing and holds what every cloth step shares: the
// enable flag, the wind vector, the active colliders and one scratch buffer
// of particles.
class Z_ClothSystem {
 public:
  static constexpr uint32_t kPoolSize = 300;

  // Items the cloth draw queue holds before it flushes by itself.
  static constexpr uint32_t kDrawQueueItems = 10;

  // Shuts down first, then builds the pool, the collider pools, the draw list
  // and the cloth draw queue; wind zero, cloth enabled. The draw queue takes
  // drawQueueFormat as its vertex format (the start-up passes 530: positions,
  // normals and two coordinate sets), kDrawQueueItems items, and the flag as
  // its deferred-allocation flag. Start it after the rasterizer so that the
  // queue's vertex declaration can be made.
  static void Init(Z_Archive* cloths, Z_Archive* materials, uint32_t drawQueueFormat, bool flag);
  static void Shutdown();

  // The head of the free list loaded from a file or a cloth-archive entry;
  // null when the pool is exhausted or the load fails (the cloth then goes
  // back to the free list).
  static Z_Cloth* CreateFromFile(const Z_String& path, const Z_VertexFormat* description);
  static Z_Cloth* CreateFromArchive(int32_t entry, const Z_VertexFormat* description);
  static Z_Cloth* CreateFromBytes(const uint8_t* data, uint64_t size, const Z_VertexFormat* description);
  // An unloaded cloth from the free list, put on the active list; null when
  // the pool is exhausted.
  static Z_Cloth* Allocate();
  static void ReleaseCloth(Z_Cloth* cloth);
  // After the device was re-created: texture coordinates again, indices
  // marked for rebuilding.
  static void RefreshAll();

  static void QueueForDrawing(Z_Cloth* cloth);
  // Draws every queued cloth and empties the list; with cloth disabled the
  // list is only emptied.
  static void DrawQueued();
  // The cloth draw queue the cloths add themselves to.
  static Z_DrawQueue& Queue();
  static uint32_t QueuedCount() { return queued_.Count(); }

  static uint32_t ActiveCount() { return active_.Count(); }
  // Whether a model still holds a cloth, a cloth link or a collider: the
  // system cannot be rebuilt under it.
  static bool InUse();
  static uint32_t FreeCount() { return free_.Count(); }

  // Shared by the cloths' steps.
  static ClothParticle* Scratch(uint32_t count);
  static Z_List<Z_ClothCollider>& ActiveColliders() { return activeColliders_; }
  static uint32_t NextClothNumber() { return clothCounter_++; }

  // The "Cloth" graphics option (0 stops all stepping and drawing) and the
  // weather's wind, written by the game every frame.
  static uint8_t enabled;
  static Z_Vector wind;

 private:
  static Z_Cloth* TakeFree();
  static Z_Cloth* Finish(Z_Cloth* cloth, bool loaded);

  static std::vector<Z_Cloth*> pool_;
  static Z_List<Z_Cloth> active_;
  static Z_List<Z_Cloth> free_;
  static Z_List<Z_Cloth> queued_;
  static Z_List<Z_ClothCollider> activeColliders_;
  static std::vector<ClothParticle> scratch_;
  static Z_Archive* clothArchive_;
  static Z_Archive* materialsArchive_;
  static uint32_t clothCounter_;
};
