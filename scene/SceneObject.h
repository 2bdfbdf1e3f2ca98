#pragma once
#include <cstdint>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class Z_ByteReader;
class Z_ByteWriter;

// Everything that stands in the battle world: a pooled object with a
// transform, culling and footprint bounds, a place in the visibility culler
// and in a spatial index, and the handle others refer to it by.
class SceneObject {
 public:
  SceneObject() = default;
  virtual ~SceneObject() = default;
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  // ---- virtual operations, in slot order ----
  virtual void SetScale(const Z_Vector& s) = 0;
  virtual void SetScaleModifier(const Z_Vector& s) = 0;
  // Nothing when the object is in no culler cell; else the culler that holds it
  // moves it to its current cell.
  virtual void UpdateCullerCell() = 0;
  // Nothing when the object is in no index; else the index that holds it updates it.
  virtual void UpdateSpatialIndex() = 0;
  virtual bool IsDying() const { return false; }
  virtual bool IsHiddenFrom(int32_t /*player*/) const { return true; }
  virtual void GetPosition(Z_Vector& out) const { out = position; }
  // A yes/no query nothing overrides yet.
  virtual bool TestFlag(uint32_t /*value*/) const { return false; }

  // ---- handle ----
  // Slot and kind with generation 0 and the inactive bit set; pools call it for
  // every slot when they are set up and when they are cleared for a new battle.
  void InitHandle(uint32_t slot, uint32_t kind);
  // Next generation (14 wraps to 0), inactive bit cleared: the slot is handed out.
  void ActivateHandle();
  ObjectHandle GetHandle() const { return handle; }

  // ---- geometry ----
  // Centre = position + culling offset; half extents = culling half extents ×
  // scale × scale modifier. No rotation.
  void GetCullBounds(Z_AxisBox& out) const {
    out.centre = Z_Vector{position.x + cullOffset.x, position.y + cullOffset.y, position.z + cullOffset.z, 1.0f};
    out.halfExtents = Z_Vector{cullHalfExtents.x * scale.x * scaleModifier.x, cullHalfExtents.y * scale.y * scaleModifier.y,
                               cullHalfExtents.z * scale.z * scaleModifier.z, 1.0f};
  }
  // Centre = position; half extents = footprint half extents × scale × modifier.
  void GetBounds(Z_AxisBox& out) const;
  // The sphere about the culling box against the current camera frustum.
  bool IsInView() const;

  // ---- life cycle ----
  // Clears the placement and transform; the handle is kept.
  void ResetPlacement();
  // Back to the pool: takes the object out of its culler cell and its spatial
  // index first (a reused slot must not stay linked in their lists), then sets
  // the inactive bit and clears the placement and transform.
  void Reset();
  // Marker 498, position 445, second vector 446, rotation 447 into the turn's
  // sync-check buffer.
  void AddSyncCheck() const;

  // ---- fields, in this order; the culler and the spatial index write theirs ----
  int32_t cullerCell = -1;
  SceneObject* nextInCullerCell = nullptr;
  uint32_t spatialIndexEntry = kNoIndexEntry;
  uint8_t placementFlag = 0;
  Z_Quaternion rotation;
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector secondVector{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector cullOffset{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector cullHalfExtents{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector footprintHalfExtents{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector scale{1.0f, 1.0f, 1.0f, 1.0f};
  Z_Vector scaleModifier{1.0f, 1.0f, 1.0f, 1.0f};
  ObjectHandle handle = object_handle::kNone;
  int32_t classNumber = -1;

  static constexpr uint32_t kNoIndexEntry = 0xFFFF;

  // ---- saved games: the scene-object record every placed thing starts with ----
  // Eleven fields: 137 bytes; version 1, without the scale modifier, 121.
  static constexpr uint32_t kSavedVersion = 2;
  static constexpr uint32_t kSavedSize = 137;
  static constexpr uint32_t kSavedSizeVersion1 = 121;
  // The stored fields, read apart from any object so that a damaged record
  // changes nothing. Read fails on a short read, on a value that is not
  // finite (the culler and the indexes would take it) and on an unknown
  // version.
  struct Record {
    uint8_t placementFlag = 0;
    Z_Quaternion rotation;
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
    Z_Vector secondVector{0.0f, 0.0f, 0.0f, 1.0f};
    Z_Vector cullOffset{0.0f, 0.0f, 0.0f, 1.0f};
    Z_Vector cullHalfExtents{0.0f, 0.0f, 0.0f, 1.0f};
    Z_Vector footprintHalfExtents{0.0f, 0.0f, 0.0f, 1.0f};
    Z_Vector scale{1.0f, 1.0f, 1.0f, 1.0f};
    Z_Vector scaleModifier{1.0f, 1.0f, 1.0f, 1.0f};
    ObjectHandle handle = object_handle::kNone;
    int32_t classNumber = -1;
    bool Read(Z_ByteReader& in, uint32_t version);
  };
  static uint32_t SavedSize(uint32_t version);
  // Always the current version.
  void Save(Z_ByteWriter& out) const;
  // The object leaves no culler cell or index entry behind (it must be in
  // none: its owner registers it again) and takes the record's fields. The
  // handle is taken as stored, generation bits included.
  void Apply(const Record& record);
  // Read, then Apply; nothing changes on failure.
  bool Load(Z_ByteReader& in, uint32_t version);
  // The record version of the saved game being read: the source the saved
  // game installs, or the current version without one.
  static void SetLoadingVersionSource(uint32_t (*source)());
  static uint32_t LoadingVersion();

 protected:
  // Called by Reset only while the object is linked: removes it from the culler
  // and from the spatial index that its update operations use.
  virtual void RemoveFromCuller() = 0;
  virtual void RemoveFromSpatialIndex() = 0;

 private:
  void ClearTransform();
};

// The effect kind of the first surface (records 0..31 of the surface table,
// one per set bit of the mask, in rising order) that has one; -1 when none.
// A missing or absent record counts as none.
int32_t GetSurfaceEffectKind(uint32_t mask);
