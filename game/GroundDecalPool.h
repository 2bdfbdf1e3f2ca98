#pragma once
#include <cstdint>
#include <memory>

#include "game/GroundDecal.h"
#include "scene/ObjectHandle.h"
#include "terrain/Z_DecalPool.h"

class SObjectVisibilityCuller;
class WalkableSurfaceSource;

// A decal pool whose decals are ground decals, made and owned here. The game
// keeps one global pool from start-up to shutdown. Its draw pass draws only
// the decals the culler found visible this frame.
class GroundDecalPool : public Z_DecalPool {
 public:
  static GroundDecalPool& Global();

  GroundDecalPool();
  ~GroundDecalPool() override;

  // Frees any previous decals, makes count of them (slot i is decal i, handle
  // kind 6) and installs the walkable-surface projection as the decal fill hook.
  bool Init(uint32_t count, uint32_t fvf, uint32_t vertexCapacity, Z_Decal::WaterTest waterTest,
            Z_Decal::WaterDepth waterHeight, uint32_t option);
  void Free();

  // A decal of the type with the start time, in the culler; null when the
  // pool is not set up or exhausted, or the type is mature content while that
  // is off. The caller places and sizes it.
  Handle CreateByType(uint32_t startTime, int32_t type);
  // Out of the culler and back to the free list.
  void Release(Handle handle);
  GroundDecal* GetGroundDecal(Handle handle) const { return static_cast<GroundDecal*>(GetDecal(handle)); }
  // The active decal whose scene object has the handle; null for none.
  Handle FindByObjectHandle(ObjectHandle handle);
  // Takes decal `index` off the free list onto the active list (a saved game
  // restoring the pool); null when the index is outside the pool or not free.
  GroundDecal* ClaimByIndex(uint32_t index);
  GroundDecal* DecalAt(uint32_t index) const { return index < count_ ? &decals_[index] : nullptr; }
  uint32_t Count() const { return count_; }

  // Sets the visible-this-frame flag of every ground decal in the culler's
  // visible list of ground decals.
  static void MarkVisible(SObjectVisibilityCuller& culler);
  // The "Maturity" option within the "AllowMaturity" setting: mature-content
  // types are refused while it is off.
  static bool IsMatureContentAllowed();
  // The objects' walkable surfaces; null: decals lie on the terrain only.
  static void SetWalkableSurfaceSource(WalkableSurfaceSource* source);
  // The fill hook: projects the decal onto the walkable surfaces under it.
  static bool ProjectOntoWalkableSurfaces(Z_Decal& decal, Z_DecalBatch& batch);

 private:
  std::unique_ptr<GroundDecal[]> decals_;
  uint32_t count_ = 0;
};
