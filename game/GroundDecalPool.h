#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/GroundDecal.h"
#include "scene/ObjectHandle.h"
#include "terrain/Z_DecalPool.h"

class SObjectVisibilityCuller;
class Z_ByteReader;
class Z_ByteWriter;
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

  // ---- saved games ----
  // One decal of a parsed block: its slot and its record's bytes.
  struct ParsedDecal {
    uint32_t slot = 0;
    std::vector<uint8_t> record;
  };
  // The active decal count, then per active decal (in list order) its slot
  // and its ground-decal record.
  void Save(Z_ByteWriter& out);
  // Reads a block written by Save without touching the pool: every slot
  // inside this pool and none twice, every record whole with its own slot's
  // handle. Names the failed check through fail when given.
  bool Parse(Z_ByteReader& in, std::vector<ParsedDecal>& out, void (*fail)(const char*) = nullptr) const;
  // Empties the pool (every active decal reset and freed), then claims each
  // parsed decal's slot and loads it there.
  bool Restore(const std::vector<ParsedDecal>& decals);
  // Parse, then Restore.
  bool Load(Z_ByteReader& in);
  // The slots of the active and the free list, in list order.
  uint32_t ActiveSlots(uint32_t* out, uint32_t capacity);
  uint32_t FreeSlots(uint32_t* out, uint32_t capacity);
  // Puts the free list in the given order with each free decal's handle word
  // (the handle its next activation builds on); false (nothing changed) when
  // the slots are not exactly the free ones or a word is not an inactive
  // ground-decal handle of its slot.
  bool RestoreFreeOrder(const uint32_t* slots, const uint32_t* words, uint32_t count);

 private:
  std::unique_ptr<GroundDecal[]> decals_;
  uint32_t count_ = 0;
};
