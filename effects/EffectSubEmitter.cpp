/*
 * Runs an emitter whose place, orientation, spin and velocity all come from its own motion.
 * UpdateTransform advances that motion and the getters only read it, so they answer for the last
 * update, whatever time they are passed.
 */
#include "effects/EffectSubEmitter.h"

#include "effects/EffectRandom.h"
#include "effects/EffectTime.h"
#include "effects/MotionRecord.h"
#include "effects/SubEmitterRecord.h"

void EffectSubEmitter::Init(const SubEmitterRecord* record, uint32_t time, Effect* effect) {
  Reset();
  record_ = record;
  effect_ = effect;
  emitterStart_ = startTime_ = lastUpdateTime_ = time;
  if (!record) return;
  // Settled before the motion starts, which is given the final life: 1000 with a variance of 200
  // lies in 1000..1200.
  life_ = record->life + EffectRandomInt(record->lifeVariance);
  motion_.Start(&record->motion, life_, time, false, true);
  motion_.effect = effect;
  ParticleMotion::StartOrientationFromRecord(record->motion, motion_.startOrientation, false);
}

void EffectSubEmitter::Reset() {
  ResetBase();
  record_ = nullptr;
  emitterStart_ = 0;
  motion_.Reset();
}

const EmitterRecordBase* EffectSubEmitter::GetRecord() const { return record_; }

bool EffectSubEmitter::IsTopLevel() const { return record_ && record_->IsTopLevel(); }

void EffectSubEmitter::UpdateTransform(uint32_t now) {
  Z_Vector normal{0.0f, 0.0f, 1.0f, 0.0f};
  // An earlier time is raised to the emitter's start.
  motion_.Update(EffectTime::After(now, emitterStart_) ? now : emitterStart_, 0.0f, normal, nullptr);
}

void EffectSubEmitter::GetLocalOffset(uint32_t, Z_Vector& out) {
  Z_Vector effectPosition;
  GetEffectPosition(effectPosition);
  // A plain difference along the world axes; the effect's orientation is not undone.
  out = Z_Vector{motion_.worldPosition.x - effectPosition.x, motion_.worldPosition.y - effectPosition.y,
                 motion_.worldPosition.z - effectPosition.z, 1.0f};
}

float EffectSubEmitter::GetSpin(uint32_t, float, Z_Vector& axis) {
  axis = motion_.direction;
  return motion_.spinAngle1;
}
