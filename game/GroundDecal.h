#pragma once
#include <cstdint>

#include "scene/SceneObject.h"
#include "terrain/Z_Decal.h"

// A decal laid on the ground of the battle world: scorch marks, the marks of
// units and buildings, the map's decals. It is a terrain decal with a scene
// object of its own, so the visibility culler sees it like any placed thing,
// and a type from the ground decal table that supplies its settings.
class GroundDecal : public Z_Decal {
 public:
  // The decal's place in the culler (kind 6; its slot is the decal's index in
  // its pool). Its scale is the decal's base size.
  class Scene : public SceneObject {
   public:
    explicit Scene(GroundDecal& owner) : owner_(owner) {}
    // The scale times the modifier becomes the decal's base size.
    void SetScale(const Z_Vector& s) override;
    void SetScaleModifier(const Z_Vector& s) override;
    // Takes the decal's position and current extents, then moves the culler cell.
    void UpdateCullerCell() override;
    void UpdateSpatialIndex() override {}
    GroundDecal& Owner() const { return owner_; }

   protected:
    void RemoveFromCuller() override;
    void RemoveFromSpatialIndex() override {}

   private:
    GroundDecal& owner_;
  };

  // The ground-decal record: the decal's own saved form, the scene object's
  // record, then the type (u32).

  GroundDecal();

  // Leaves the culler, gives the handle back and forgets the type.
  void Reset() override;
  bool Save(Z_ByteWriter& out) const override;
  // Takes back the type's material and textures and re-enters the culler.
  // The stored handle must be a ground decal's of this decal's own slot.
  bool Load(Z_ByteReader& in) override;
  // The record read apart from any decal (the saved game's parse), for slot.
  static bool CheckRecord(Z_ByteReader& in, uint32_t sceneVersion, uint32_t slot);
  // Moves the culler cell when the position or the current size changed.
  void Update(uint32_t time) override;
  void SetBaseSize(const Z_Vector& size) override;
  void SetPosition(const Z_Vector& position) override;

  // Everything the type's record gives: resources, sizes, times and flags.
  // A type without a record leaves the defaults.
  void ApplyType();
  // Only the material, textures, coordinate generators and the terrain.
  void ApplyTypeResources();

  Scene scene;
  int32_t type = -1;
};
