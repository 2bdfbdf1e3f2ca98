#pragma once
#include <cstdint>

#include "scene/SceneObject.h"

class Effect;

// One playing effect in the battle world: a scene object of kind 3 that owns
// an Effect of one of the effect manager's systems and drives its transform,
// visibility, opacity and fog every frame. It may follow a unit, one bone of
// a unit's model or a projectile.
//
// Instances come only from the EffectManager's fixed array; owners keep the
// handle and look it up before each use, since the manager frees an instance
// whose effect has played out (auto release) or whose unit is gone.
class EffectInstance : public SceneObject {
 public:
  // Half extents of the box the object culler sees an instance with.
  static constexpr float kCullHalfExtent = 5.0f;

  // ---- scene-object operations ----
  // The effect's size scale and spawn-interval scale become s.z (each only
  // when above 0).
  void SetScale(const Z_Vector& s) override;
  // Effects do not turn with their scene object's second slot.
  void SetScaleModifier(const Z_Vector&) override {}
  void UpdateCullerCell() override;
  void UpdateSpatialIndex() override {}

  // ---- placement ----
  // x and y are clamped into the map (0.01 from each edge); nothing without
  // an effect.
  void SetPosition(const Z_Vector& p);
  void SetPositionXYZ(float x, float y, float z);
  void SetOrientation(const Z_Quaternion& q);

  // ---- attachment: each setter applies it at once ----
  void AttachToObject(ObjectHandle unit);
  // A bone the unit's model lacks is not followed: the instance follows the unit.
  void AttachToObjectBone(ObjectHandle unit, uint32_t bone, uint8_t flag);
  void AttachToProjectile(int32_t id);
  void SetAttachOffset(const Z_Vector& offset);
  void SetAttachOrientation(const Z_Quaternion& q);
  void SetSnapToGround(bool on) { snapToGround_ = on ? 1 : 0; }
  void ClearAttachment();
  // Follows what it is attached to; false without an effect or when the unit
  // or projectile is gone (the attachment is then cleared).
  bool UpdateAttachment();

  // ---- the effect ----
  void Start(uint32_t time);
  // Stops at the current game time; live particles play out.
  void Stop();
  // True without an effect.
  bool IsIdle() const;
  bool IsNotRunning() const;
  // The effect's size scale (kept only above 0).
  void SetParameter(float value);
  // x times the opacity scale, clamped to 0..1.
  void SetOpacity(float x);
  // The alpha of the effect's fog colour, clamped to 0..1.
  void SetFogFactor(float x);
  void SetOpacityScale(float s) { opacityScale_ = s; }
  // The manager frees the instance once its effect is idle.
  void SetAutoRelease(bool on) { autoRelease_ = on ? 1 : 0; }
  bool IsAutoRelease() const { return autoRelease_ != 0; }

  // The culler found it in view this frame.
  void MarkVisible();

  Effect* GetEffect() const { return effect_; }
  int32_t GetEffectType() const { return effectType_; }
  ObjectHandle GetAttachedUnit() const { return attachedUnit_; }
  int32_t GetAttachedProjectile() const { return attachedProjectile_; }
  int32_t GetBone() const { return attachToBone_ ? bone_ : -1; }
  bool IsActive() const { return effect_ != nullptr; }

  // ---- the manager's bookkeeping; only the EffectManager writes these ----
  // The system (1..4) that holds the effect, whether the slot is a pooled
  // one, and the links of the free or active list the slot is on.
  uint8_t system = 0;
  uint8_t pooled = 0;
  int32_t listPrev = -1, listNext = -1;

 protected:
  void RemoveFromCuller() override;
  void RemoveFromSpatialIndex() override { spatialIndexEntry = kNoIndexEntry; }

 private:
  friend class EffectManager;
  // Back to the free state: out of the culler, handle inactive, no effect.
  void Clear();

  int32_t effectType_ = -1;
  Effect* effect_ = nullptr;
  uint8_t alternateSystem_ = 0, lastSystem_ = 0;
  uint8_t autoRelease_ = 0;
  float opacityScale_ = 1.0f;
  ObjectHandle attachedUnit_ = object_handle::kNone;
  int32_t attachedProjectile_ = -1;
  uint8_t snapToGround_ = 0;
  uint8_t attachToBone_ = 0;
  int32_t bone_ = -1;
  Z_Vector attachOffset_{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Quaternion attachOrientation_;
};
