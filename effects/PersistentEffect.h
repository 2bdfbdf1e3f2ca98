#pragma once
#include <cstdint>

#include "scene/SceneObject.h"

// An effect the effects manager keeps running for its owner (a burning point,
// a placed map effect) until the owner stops it: a scene object of kind 3
// whose visual is an instance of the effect system. Owners keep its handle and
// look it up before each use, since the manager may have removed it since.
class PersistentEffect : public SceneObject {
 public:
  void SetScale(const Z_Vector&) override {}
  void SetScaleModifier(const Z_Vector&) override {}
  void UpdateCullerCell() override {}
  void UpdateSpatialIndex() override {}

  void SetPosition(const Z_Vector& p);
  void SetOrientation(const Z_Quaternion& q) { rotation = q; }
  // Kept only when above 0.
  void SetParameter(float value);
  // The visual stops emitting (live particles die out) and the instance is
  // marked for removal.
  void Stop();
  // True when its visual has ended or it has none.
  bool IsFinished() const;

  int32_t GetEffectType() const { return effectType_; }
  uint32_t GetVisual() const { return visual_; }
  float GetParameter() const { return parameter_; }
  bool IsMarkedForRemoval() const { return markedForRemoval_; }

 protected:
  void RemoveFromCuller() override {}
  void RemoveFromSpatialIndex() override {}

 private:
  friend class EffectManager;
  int32_t effectType_ = -1;
  uint32_t visual_ = 0;  // effect-system handle, 0 none
  float parameter_ = 0.0f;
  bool inUse_ = false;
  bool markedForRemoval_ = false;
};
