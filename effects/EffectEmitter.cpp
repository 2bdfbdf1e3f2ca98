/*
 * Places an emitter by evaluating its record's transform keys over the effect's run. Init sets the
 * start time and effect that RunFraction measures against; UpdateTransform then stores the local
 * offset and orientation for later reads.
 */
#include "effects/EffectEmitter.h"

#include "effects/Effect.h"
#include "effects/EffectRandom.h"
#include "effects/EffectTime.h"
#include "effects/EmitterRecord.h"

void EffectEmitter::Init(const EmitterRecord* record, uint32_t time, Effect* effect) {
  Reset();
  record_ = record;
  effect_ = effect;
  emitterStart_ = startTime_ = lastUpdateTime_ = time;
  if (record) life_ = record->life + EffectRandomInt(record->lifeVariance);
}

void EffectEmitter::Reset() {
  ResetBase();
  record_ = nullptr;
  emitterStart_ = 0;
}

const EmitterRecordBase* EffectEmitter::GetRecord() const { return record_; }

bool EffectEmitter::IsTopLevel() const { return record_ && record_->IsTopLevel(); }

// Measured over the effect's run duration, not this emitter's life_; without an effect the
// duration passed is 0.
float EffectEmitter::RunFraction(uint32_t time) const {
  return EffectTime::Fraction(time, emitterStart_, effect_ ? effect_->GetRunDuration() : 0);
}

void EffectEmitter::UpdateTransform(uint32_t now) {
  if (!record_) return;
  // A time not after the start is replaced by the start itself.
  const uint32_t at = EffectTime::After(now, emitterStart_) ? now : emitterStart_;
  auto& keys = const_cast<Z_KeySet<Z_TransformKey>&>(record_->transformKeys);
  EvaluateTransformPosition(keys, RunFraction(at), localOffset_);
  EvaluateTransformOrientation(keys, RunFraction(at), localOrientation_);
}

void EffectEmitter::GetLocalOffset(uint32_t time, Z_Vector& out) {
  // This stored offset is the answer without a record; with one, the keys are evaluated at the
  // given time and nothing is stored.
  out = localOffset_;
  if (record_)
    EvaluateTransformPosition(const_cast<Z_KeySet<Z_TransformKey>&>(record_->transformKeys), RunFraction(time), out);
}

void EffectEmitter::GetLocalOrientation(uint32_t time, Z_Quaternion& out) {
  out = localOrientation_;
  if (record_)
    EvaluateTransformOrientation(const_cast<Z_KeySet<Z_TransformKey>&>(record_->transformKeys), RunFraction(time),
                                 out);
}

void EffectEmitter::GetWorldPosition(Z_Vector& out) const {
  // Uses the offset from the last UpdateTransform, turned by the effect's orientation before the
  // effect's position is added.
  Z_Vector local = localOffset_;
  Z_Quaternion turn;
  GetEffectOrientation(turn);
  Z_Quaternion::RotateVector(turn, local);
  GetEffectPosition(out);
  out = Z_Vector{out.x + local.x, out.y + local.y, out.z + local.z, 1.0f};
}

float EffectEmitter::GetSpin(uint32_t time, float angle, Z_Vector& axis) {
  // On this path axis is left unwritten.
  if (!record_ || record_->spinMode == 0) return 0.0f;
  const SpawnKey* n = nullptr;
  float g = 0.0f;
  const SpawnKey& k = SpawnKeysAt(time, &n, &g);
  axis = k.direction;
  if (k.interpolate && n) VectorLerpClamped(k.direction, n->direction, axis, g);
  // An angle of 0.5 gives -0.5 in mode 1 and 0.5 in any other non-zero mode.
  return record_->spinMode == 1 ? -angle : angle;
}
