#pragma once
#include <cstdint>

#include "scene/SceneObject.h"
#include "scene/SightRecord.h"

// The building as the world's queries and damage see it until the building
// subsystem lands: a scene object with its owner, health, destroyed and immune
// flags, its reference point and what it sees. Until its manager exists nothing
// places buildings in the world, and the damage call only keeps what it was
// given.
class Building : public SceneObject {
 public:
  virtual int32_t GetOwner() const { return owner; }
  void SetOwner(int32_t p) { owner = p; }
  bool IsDestroyed() const { return destroyed; }
  void SetDestroyed(bool v) { destroyed = v; }
  // A building that reports itself immune takes no area damage.
  bool IsImmune() const { return immune_; }
  void SetImmune(bool v) { immune_ = v; }
  float GetHealth() const { return health_; }
  void SetHealth(float h) { health_ = h; }
  const Z_Vector& GetReferencePoint() const { return position; }
  bool IsInactive() const { return object_handle::IsInactive(handle); }

  void TakeDamage(SceneObject* /*attacker*/, float damage, int32_t /*weapon*/, const Z_Vector& /*at*/,
                  const Z_Vector& /*reference*/, int32_t /*passThrough*/) {
    health_ -= damage;
    if (health_ <= 0.0f) destroyed = true;
  }

  void SetScale(const Z_Vector& s) override { scale = s; }
  void SetScaleModifier(const Z_Vector& s) override { scaleModifier = s; }
  void UpdateCullerCell() override {}
  void UpdateSpatialIndex() override {}
  bool IsDying() const override { return destroyed; }

  // The owner's slot (0..9), the building type (-1 none), whether it is
  // destroyed and what it sees.
  int32_t owner = -1;
  int32_t typeNumber = -1;
  bool destroyed = false;
  SightRecord sight;
  // Construction state (0 being built, 1 standing, 2 and 3 collapsing) and the
  // game time it began; the box of the model's growth attachment point in the
  // world, which the vegetation gives way to.
  int32_t constructionState = 1;
  uint32_t constructionStateStart = 0;
  Z_Vector growthBoxCentre{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector growthBoxHalfExtents{0.0f, 0.0f, 0.0f, 0.0f};

 protected:
  void RemoveFromCuller() override { cullerCell = -1; }
  void RemoveFromSpatialIndex() override { spatialIndexEntry = kNoIndexEntry; }

 private:
  bool immune_ = false;
  float health_ = 100.0f;
};
