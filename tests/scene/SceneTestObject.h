#pragma once
// A scene object for tests that records what Reset asks of the culler and the
// spatial index, and unlinks itself the way they would.
#include <string>
#include <vector>

#include "scene/SceneObject.h"

class TestSceneObject : public SceneObject {
 public:
  void SetScale(const Z_Vector& s) override { scale = s; }
  void SetScaleModifier(const Z_Vector& s) override { scaleModifier = s; }
  void UpdateCullerCell() override {}
  void UpdateSpatialIndex() override {}

  std::vector<std::string> calls;

 protected:
  void RemoveFromCuller() override {
    calls.push_back("culler " + std::to_string(cullerCell) + (IsInactiveNow() ? " inactive" : " active"));
    cullerCell = -1;
    nextInCullerCell = nullptr;
  }
  void RemoveFromSpatialIndex() override {
    calls.push_back("index " + std::to_string(spatialIndexEntry));
    spatialIndexEntry = kNoIndexEntry;
  }

 private:
  bool IsInactiveNow() const { return object_handle::IsInactive(GetHandle()); }
};
