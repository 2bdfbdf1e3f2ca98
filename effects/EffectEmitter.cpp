#include "effects/EffectEmitter.h"

#include "effects/EffectRandom.h"
#include "effects/EmitterRecord.h"

void EffectEmitter::Init(const EmitterRecord* record, uint32_t time, Effect* effect) {
  Reset();
  record_ = record;
  effect_ = effect;
  startTime_ = lastUpdateTime_ = time;
  if (record) life_ = record->life + EffectRandomInt(record->lifeVariance);
}

void EffectEmitter::Reset() {
  record_ = nullptr;
  effect_ = nullptr;
  spawning_ = 0;
  finished_ = 1;
  life_ = 1;
  startTime_ = stopTime_ = lastUpdateTime_ = nextSpawnTime_ = 0;
  spinAngle_ = 0.0f;
  choiceCounter_ = spacingCounter_ = particleCount_ = spawnCount_ = 0;
}

const EmitterRecordBase* EffectEmitter::GetRecord() const { return record_; }
