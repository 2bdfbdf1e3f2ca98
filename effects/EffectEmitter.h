#pragma once
#include <cstdint>

#include "effects/EffectEmitterBase.h"

class EmitterRecord;

// The emitter an effect starts for each of its definition's emitter records:
// it follows the record's transform keys relative to the effect over the
// effect's run.
class EffectEmitter : public EffectEmitterBase {
 public:
  // life = the record's life plus a random share of its variance.
  void Init(const EmitterRecord* record, uint32_t time, Effect* effect);
  void Reset();

  void GetWorldPosition(Z_Vector& out) const override;
  const EmitterRecordBase* GetRecord() const override;
  bool IsTopLevel() const override;
  void UpdateTransform(uint32_t now) override;
  void GetLocalOffset(uint32_t time, Z_Vector& out) override;
  void GetLocalOrientation(uint32_t time, Z_Quaternion& out) override;
  float GetSpin(uint32_t time, float angle, Z_Vector& axis) override;
  void GetVelocity(Z_Vector& out) const override { out = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f}; }

 private:
  // The share of the effect's run at time; a run of 0 counts as 1 ms.
  float RunFraction(uint32_t time) const;

  const EmitterRecord* record_ = nullptr;
  uint32_t emitterStart_ = 0;
};
