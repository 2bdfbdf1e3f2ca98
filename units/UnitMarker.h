#pragma once
#include "scene/SceneObject.h"

// A placed marker that belongs to a unit: its avoidance disc and the three
// spots it reserves (movement goal, attack position, work position). It
// carries the unit's handle, scale and extent; the movement code registers it
// in its own index while it is placed.
class UnitMarker : public SceneObject {
 public:
  void SetScale(const Z_Vector& s) override {
    scale = s;
    UpdateCullerCell();
    UpdateSpatialIndex();
  }
  void SetScaleModifier(const Z_Vector& s) override {
    scaleModifier = s;
    UpdateCullerCell();
    UpdateSpatialIndex();
  }
  void UpdateCullerCell() override {}
  void UpdateSpatialIndex() override {}
  bool IsHiddenFrom(int32_t) const override { return true; }

  // The avoidance disc's two words; -1 while not registered.
  int32_t registeredA = -1;
  int32_t registeredB = -1;

 protected:
  void RemoveFromCuller() override { cullerCell = -1; }
  void RemoveFromSpatialIndex() override { spatialIndexEntry = kNoIndexEntry; }
};
