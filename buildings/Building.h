#pragma once
#include <cstdint>

#include "scene/SceneObject.h"

// The building as the world's damage sees it: a scene object with its owner,
// health, destroyed and immune flags and its reference point. The buildings
// subsystem grows this class; until its manager exists nothing places
// buildings in the world, and the damage call only keeps what it was given.
class Building : public SceneObject {
 public:
  virtual int32_t GetOwner() const { return owner_; }
  void SetOwner(int32_t p) { owner_ = p; }
  bool IsDestroyed() const { return destroyed_; }
  void SetDestroyed(bool v) { destroyed_ = v; }
  // A building that reports itself immune takes no area damage.
  bool IsImmune() const { return immune_; }
  void SetImmune(bool v) { immune_ = v; }
  float GetHealth() const { return health_; }
  void SetHealth(float h) { health_ = h; }
  const Z_Vector& GetReferencePoint() const { return position; }

  void TakeDamage(SceneObject* /*attacker*/, float damage, int32_t /*weapon*/, const Z_Vector& /*at*/,
                  const Z_Vector& /*reference*/, int32_t /*passThrough*/) {
    health_ -= damage;
    if (health_ <= 0.0f) destroyed_ = true;
  }

  void SetScale(const Z_Vector& s) override { scale = s; }
  void SetScaleModifier(const Z_Vector& s) override { scaleModifier = s; }
  void UpdateCullerCell() override {}
  void UpdateSpatialIndex() override {}
  bool IsDying() const override { return destroyed_; }

 protected:
  void RemoveFromCuller() override { cullerCell = -1; }
  void RemoveFromSpatialIndex() override { spatialIndexEntry = kNoIndexEntry; }

 private:
  int32_t owner_ = -1;
  bool destroyed_ = false;
  bool immune_ = false;
  float health_ = 100.0f;
};
