#pragma once
#include <cstdint>

#include "scene/SceneObject.h"

struct UnitTypeRecord;

// The scene object every unit is: the pointer to its unit-type record on top
// of the placed object. The unit replaces the operations that move it in the
// culler and the indexes; a bare base only answers the queries.
class UnitBase : public SceneObject {
 public:
  UnitBase() = default;

  void SetScale(const Z_Vector&) override {}
  void SetScaleModifier(const Z_Vector&) override {}
  void UpdateCullerCell() override {}
  void UpdateSpatialIndex() override {}
  bool IsHiddenFrom(int32_t) const override { return true; }
  bool TestFlag(uint32_t) const override { return false; }
  // The object radius (the sight range of a unit) and its size in cells.
  float radius = 0.0f;

  const UnitTypeRecord* unitType = nullptr;

 protected:
  void RemoveFromCuller() override { cullerCell = -1; }
  void RemoveFromSpatialIndex() override { spatialIndexEntry = kNoIndexEntry; }
};
