#pragma once
#include <cstdint>

#include "effects/EffectEmitterBase.h"
#include "effects/ParticleMotion.h"

class SubEmitterRecord;

// An emitter spawned by another emitter or by a particle: it moves by its
// own motion and spawns from where it is.
class EffectSubEmitter : public EffectEmitterBase {
 public:
  // life = the record's life plus a random share of its variance; the
  // motion starts and takes its start orientation.
  void Init(const SubEmitterRecord* record, uint32_t time, Effect* effect);
  void Reset();

  void GetWorldPosition(Z_Vector& out) const override { out = motion_.worldPosition; }
  const EmitterRecordBase* GetRecord() const override;
  bool IsTopLevel() const override;
  void UpdateTransform(uint32_t now) override;
  void GetLocalOffset(uint32_t time, Z_Vector& out) override;
  void GetLocalOrientation(uint32_t, Z_Quaternion& out) override { out = motion_.worldOrientation; }
  float GetSpin(uint32_t time, float angle, Z_Vector& axis) override;
  void GetVelocity(Z_Vector& out) const override { out = motion_.velocity; }

  ParticleMotion& Motion() { return motion_; }

 private:
  const SubEmitterRecord* record_ = nullptr;
  uint32_t emitterStart_ = 0;
  ParticleMotion motion_;
};
