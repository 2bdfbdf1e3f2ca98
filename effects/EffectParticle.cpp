/*
 * Supplies what a particle kind falls back on when it overrides nothing: a kill only marks the
 * particle dead, while linked spawns and drawing do nothing.
 */
#include "effects/EffectParticle.h"

#include "effects/ParticleRecord.h"

void EffectParticle::Kill(uint32_t, uint32_t, uint32_t, bool) { dead = true; }

void EffectParticle::SpawnLinked(uint32_t, uint32_t, uint32_t) {}

void EffectParticle::FillDrawDesc(uint32_t, EffectDrawRecord&) {}
void EffectParticle::WriteGeometry(EffectVertex*, uint16_t*, uint16_t) {}
void EffectParticle::WriteModelRecord(EffectDrawRecord&) {}

void EffectParticle::ResetParticle() {
  effect = nullptr;
  emitter = nullptr;
  dead = true;
  life = startTime = lastUpdateTime = 0;
  cameraDistance = 0.0f;
  motion.Reset();
}

int32_t EffectParticle::LinkedRecord(const ParticleRecord& record, uint32_t linkIndex, uint32_t count) {
  // The index is unsigned, so -1 arrives as 4294967295, fails the test and takes entry 0; 3 takes
  // entry 4.
  const int32_t index = linkIndex <= 14 ? record.linked[linkIndex + 1] : record.linked[0];
  // Indices from the file that name no record mean none.
  if (index < 0 || uint32_t(index) >= count) return -1;
  return index;
}
