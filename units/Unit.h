#pragma once
#include <cstdint>

#include "foundation/Z_List.h"
#include "foundation/Z_Vector.h"
#include "scene/SightRecord.h"
#include "scene/SceneObject.h"

class DynamicModelAttachment;
class Z_ModelInstance;

// The unit as the renderer's dynamic attachments and the world's damage see
// it: a scene object with its owner, type, health, whether it is dead or
// dying, its model instance and its list of dynamic model attachments. The
// unit subsystem grows this class; until its manager exists nothing places
// units in the world, and the damage calls only keep what they were given.
class Unit : public SceneObject {
 public:
  Unit() { attachments_.Init(4, 4); }

  bool IsDeadOrDying() const { return deadOrDying_; }
  void SetDeadOrDying(bool v) { deadOrDying_ = v; }
  int32_t GetHandle() const { return static_cast<int32_t>(handle); }
  void SetHandle(int32_t h) { handle = static_cast<ObjectHandle>(h); }
  Z_ModelInstance* GetModel() const { return model_; }
  void SetModel(Z_ModelInstance* m) { model_ = m; }
  Z_List<DynamicModelAttachment>& GetDynamicAttachments() { return attachments_; }

  int32_t GetOwner() const { return owner; }
  void SetOwner(int32_t p) { owner = p; }
  int32_t GetTypeId() const { return typeId_; }
  void SetTypeId(int32_t t) { typeId_ = t; }
  float GetHealth() const { return health_; }
  void SetHealth(float h) { health_ = h; }

  // Takes the damage off the health; a unit whose health runs out is dying.
  void TakeDamage(SceneObject* /*attacker*/, float damage, int32_t /*weapon*/, const Z_Vector& /*at*/,
                  const Z_Vector& /*from*/, int32_t /*passThrough*/, int32_t, int32_t, int32_t) {
    health_ -= damage;
    ++damageCount_;
    if (health_ <= 0.0f) deadOrDying_ = true;
  }
  // Raises the alarm against an attacker: remembered for the unit's orders.
  void CallForHelp(SceneObject* attacker, int32_t /*mode*/) {
    alarmRaisedAgainst_ = attacker ? attacker->GetHandle() : object_handle::kNone;
  }
  uint32_t DamageCount() const { return damageCount_; }
  ObjectHandle AlarmRaisedAgainst() const { return alarmRaisedAgainst_; }

  // The owner's slot (0..9) and what the unit sees.
  int32_t owner = -1;
  SightRecord sight;

  void SetScale(const Z_Vector& s) override { scale = s; }
  void SetScaleModifier(const Z_Vector& s) override { scaleModifier = s; }
  void UpdateCullerCell() override {}
  void UpdateSpatialIndex() override {}
  bool IsDying() const override { return deadOrDying_; }

 protected:
  void RemoveFromCuller() override { cullerCell = -1; }
  void RemoveFromSpatialIndex() override { spatialIndexEntry = kNoIndexEntry; }

 private:
  bool deadOrDying_ = false;
  int32_t typeId_ = -1;
  float health_ = 100.0f;
  uint32_t damageCount_ = 0;
  ObjectHandle alarmRaisedAgainst_ = object_handle::kNone;
  Z_ModelInstance* model_ = nullptr;
  Z_List<DynamicModelAttachment> attachments_;
};
