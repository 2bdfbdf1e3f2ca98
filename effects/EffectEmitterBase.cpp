#include "effects/EffectEmitterBase.h"

#include "effects/Effect.h"
#include "effects/EffectDefinition.h"
#include "effects/EffectRandom.h"
#include "effects/EmitterRecordBase.h"
#include "foundation/TimeUtil.h"

namespace {

// A float that may be NaN or out of range, as a tick count: NaN and
// negatives are 0, the rest saturates.
uint32_t ToTicks(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967040.0f) return UINT32_MAX;
  return uint32_t(v);
}

// time strictly after from, wrap-safe.
bool After(uint32_t time, uint32_t from) { return time != from && ElapsedTicks(time, from) < 0x80000000u; }

}  // namespace

float EffectEmitterBase::LifeFraction(uint32_t time) const {
  const uint32_t life = life_ ? life_ : 1;
  return float(int32_t(time - startTime_)) / float(life);
}

void EffectEmitterBase::Start(uint32_t time) {
  finished_ = 0;
  choiceCounter_ = 0;
  spacingCounter_ = 0;
  spawning_ = 1;
  spawnCount_ = 0;
  startTime_ = lastUpdateTime_ = time;
  ComputeFirstSpawn();
  spinAngle_ = 0.0f;
}

void EffectEmitterBase::ComputeFirstSpawn() {
  float f = 1.0f;
  const EmitterRecordBase* record = GetRecord();
  if (record) {
    for (uint32_t i = 0; i < record->spawnKeys.count; ++i) {
      if (record->spawnKeys.keys[i].spawnOn) {
        f = record->spawnKeys.keys[i].time;
        break;
      }
    }
  }
  nextSpawnTime_ = startTime_ + ToTicks(float(life_) * f);
}

void EffectEmitterBase::ComputeNextSpawn() {
  const EmitterRecordBase* record = GetRecord();
  if (!record) return;
  Z_KeyTrack& track = const_cast<Z_KeyTrack&>(record->spawnKeys.track);
  void* kp = nullptr;
  void* np = nullptr;
  const float g = track.EvaluatePair(LifeFraction(nextSpawnTime_), &kp, &np);
  // Before the first key the track has no current key: the first key's
  // interval still applies, so the clock never stalls there.
  const SpawnKey* k = static_cast<const SpawnKey*>(kp);
  if (!k && record->spawnKeys.count) k = &record->spawnKeys.keys[0];
  if (!k) return;
  const SpawnKey* n = static_cast<const SpawnKey*>(np);
  const float scale = effect_ ? effect_->GetSpawnIntervalScale() : 1.0f;
  if (kp && k->interpolate && n && n != k) {
    const float blended = float(k->spawnInterval) + (float(n->spawnInterval) - float(k->spawnInterval)) * g;
    uint32_t interval = ToTicks(blended * scale);
    nextSpawnTime_ += interval ? interval : 1;
    const SpawnKey* now = static_cast<const SpawnKey*>(track.Find(LifeFraction(nextSpawnTime_)));
    if (now && !now->spawnOn) {
      const SpawnKey* on = static_cast<const SpawnKey*>(track.Next());
      while (on && !on->spawnOn) on = static_cast<const SpawnKey*>(track.Next());
      nextSpawnTime_ = on ? startTime_ + ToTicks(float(life_) * on->time) : startTime_ + life_;
    }
    return;
  }
  const uint32_t interval = ToTicks(float(k->spawnInterval) * scale);
  nextSpawnTime_ += interval ? interval : 1;
}

int32_t EffectEmitterBase::ChooseParticleRecord(uint32_t time, int32_t& choice) {
  choice = -1;
  const EmitterRecordBase* record = GetRecord();
  const EffectDefinition* def = effect_ ? effect_->GetDefinition() : nullptr;
  if (!record || !def) return -1;
  Z_KeyTrack& track = const_cast<Z_KeyTrack&>(record->spawnKeys.track);
  const SpawnKey* key = static_cast<const SpawnKey*>(track.Find(LifeFraction(time)));
  if (!key || key->choiceCount == 0) return -1;
  const uint32_t count = key->choiceCount < SpawnKey::kMaxChoices ? key->choiceCount : SpawnKey::kMaxChoices;
  uint32_t at = 0;
  if (count > 1) {
    if (key->randomChoice) {
      at = EffectRandomInt(count - 1);
    } else {
      if (choiceCounter_ >= count) choiceCounter_ = 0;
      at = choiceCounter_++;
    }
  }
  choice = int32_t(at);
  const int32_t index = key->records[at];
  uint32_t size = 0;
  switch (record->particleKind) {
    case EmitterRecordBase::kSprites: size = def->spriteCount; break;
    case EmitterRecordBase::kTrails: size = def->trailCount; break;
    case EmitterRecordBase::kLights: size = def->lightCount; break;
    case EmitterRecordBase::kSubEmitters: size = def->subEmitterCount; break;
    default: return -1;
  }
  // Indices from the file that name no record mean none.
  if (index < 0 || uint32_t(index) >= size) return -1;
  return index;
}

bool EffectEmitterBase::Spawn(uint32_t time) {
  const EmitterRecordBase* record = GetRecord();
  if (!record) return false;
  if (particleCount_ >= record->maxLiveParticles) return false;
  int32_t choice = -1;
  if (ChooseParticleRecord(time, choice) < 0) return false;
  // The particle objects are made by their kinds; until those exist a chosen
  // record counts as the spawn.
  ++spawnCount_;
  return true;
}

void EffectEmitterBase::Stop(uint32_t time) {
  spawning_ = 0;
  stopTime_ = time;
}

void EffectEmitterBase::Clear(uint32_t, bool) {
  spawning_ = 0;
  particleCount_ = 0;
}

void EffectEmitterBase::Update(uint32_t time) {
  const EmitterRecordBase* record = GetRecord();
  if (!record) return;
  uint32_t previous = lastUpdateTime_;
  lastUpdateTime_ = time;
  if (IsTopLevel()) UpdateTransform(time);
  if (!After(time, startTime_)) return;

  const uint32_t mode = record->emissionMode;
  if (mode == 2 && spawning_) {
    if (!IsTopLevel()) UpdateTransform(time);
    // The count comes from the file: a spawn that makes nothing ends the burst.
    for (uint32_t i = 0; i < record->maxLiveParticles; ++i)
      if (!Spawn(previous)) break;
    Stop(time);
    previous = time;
  }

  uint32_t limit = time;
  bool spawn = true;
  if (!spawning_) {
    if (After(stopTime_, previous)) {
      limit = stopTime_;
    } else {
      if (particleCount_ == 0) finished_ = 1;
      spawn = false;
    }
  } else if (mode != 0) {
    if (ElapsedTicks(time, startTime_) >= life_) {
      Stop(time);
      spawn = false;
    }
  } else if (After(time, nextSpawnTime_ + life_)) {
    // Catch up at most one life of spawns.
    nextSpawnTime_ = time - life_;
    ComputeNextSpawn();
  }

  if (spawn) {
    // A refill never needs more spawns in one update than its maximum.
    uint32_t refills = 0;
    while (After(limit, nextSpawnTime_)) {
      if (!IsTopLevel()) UpdateTransform(nextSpawnTime_);
      const uint32_t at = nextSpawnTime_;
      const bool made = Spawn(at);
      if (mode == 3) {
        if (made && spawning_ && particleCount_ < record->maxLiveParticles && ++refills < record->maxLiveParticles)
          nextSpawnTime_ = time - 1;
        else
          nextSpawnTime_ = limit;
      } else {
        ComputeNextSpawn();
        if (nextSpawnTime_ == at) break;  // a stalled clock would spin forever
      }
    }
    if (limit != time) Stop(time);
  }
  if (!IsTopLevel()) UpdateTransform(time);
}
