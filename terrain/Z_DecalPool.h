#pragma once
// Hands out decals from a free list and keeps the active ones. Each frame
// Update runs every active decal's timing and recycles the finished ones,
// and Draw writes the visible ones into the pool's batch and draws it.
#include <cstdint>
#include <memory>

#include "foundation/Z_List.h"
#include "terrain/Z_Decal.h"

class Z_DecalBatch;

class Z_DecalPool {
 public:
  // A decal's handle is its node in the active list.
  using Handle = Z_List<Z_Decal>::Node*;

  Z_DecalPool();
  virtual ~Z_DecalPool();
  Z_DecalPool(const Z_DecalPool&) = delete;
  Z_DecalPool& operator=(const Z_DecalPool&) = delete;

  // Starts again from nothing. A capacity of 0 leaves the pool uninitialised.
  // An owning pool makes its own decals; otherwise the owner adds them with
  // AddFreeDecal. The water functions become those of every decal.
  bool Init(bool ownsObjects, uint32_t capacity, uint32_t fvf, uint32_t vertexCapacity, Z_Decal::WaterTest waterTest,
            Z_Decal::WaterDepth waterDepth, bool deferBuffers);
  // Only for a pool that does not own its decals.
  bool AddFreeDecal(Z_Decal* decal);
  // A reset decal with the start time; null when every decal is in use.
  Handle Allocate(uint32_t startTime);
  // Null for a null handle or while nothing is active.
  Z_Decal* GetDecal(Handle handle) const;
  void Release(Handle handle);
  void ReleaseAll();
  void Update(uint32_t time);
  void Draw();
  void Shutdown();

  bool IsInitialised() const { return initialised_ != 0; }
  uint32_t Capacity() const { return capacity_; }
  uint32_t ActiveCount() const { return active_.Count(); }
  uint32_t FreeCount() const { return free_.Count(); }
  Z_List<Z_Decal>& ActiveList() { return active_; }
  Z_List<Z_Decal>& FreeList() { return free_; }
  Z_DecalBatch* Batch() const { return batch_.get(); }
  void SetLayerThreshold(int32_t threshold) { layerThreshold_ = threshold; }
  int32_t LayerThreshold() const { return layerThreshold_; }
  void SetClearVisibilityAfterPass(bool on) { clearVisibility_ = on ? 1 : 0; }

 private:
  Z_List<Z_Decal> active_;
  Z_List<Z_Decal> free_;
  std::unique_ptr<Z_DecalBatch> batch_;
  std::unique_ptr<Z_Decal[]> owned_;
  uint32_t capacity_ = 0;
  uint8_t ownsObjects_ = 1;
  uint8_t deferBuffers_ = 0;
  int32_t layerThreshold_ = 0;
  uint8_t initialised_ = 0;
  uint8_t clearVisibility_ = 0;
};
