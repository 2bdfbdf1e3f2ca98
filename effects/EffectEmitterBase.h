#pragma once
#include <cstdint>

class Effect;
class EmitterRecordBase;
struct SpawnKey;

// What emitters and sub-emitters share: the spawn clock driven by the
// record's spawn keys, the emission modes, stopping and finishing. Particles
// are counted here; the particle kinds hang their objects on the spawns.
class EffectEmitterBase {
 public:
  virtual ~EffectEmitterBase() = default;
  virtual const EmitterRecordBase* GetRecord() const = 0;
  virtual bool IsTopLevel() const = 0;
  virtual void UpdateTransform(uint32_t time) = 0;

  void Start(uint32_t time);
  void Update(uint32_t time);
  void Stop(uint32_t time);
  void Clear(uint32_t time, bool flag);

  // One spawn at time; false when nothing was made.
  bool Spawn(uint32_t time);
  // The index into the definition's array of the emitter's particle kind
  // that the spawn key current at time chooses; -1 for none.
  int32_t ChooseParticleRecord(uint32_t time, int32_t& choice);
  void ComputeFirstSpawn();
  void ComputeNextSpawn();

  bool IsSpawning() const { return spawning_ != 0; }
  bool IsFinished() const { return finished_ != 0; }
  uint32_t GetLife() const { return life_; }
  uint32_t GetStartTime() const { return startTime_; }
  uint32_t GetStopTime() const { return stopTime_; }
  uint32_t GetLastUpdateTime() const { return lastUpdateTime_; }
  uint32_t GetNextSpawnTime() const { return nextSpawnTime_; }
  uint32_t GetParticleCount() const { return particleCount_; }
  uint32_t GetSpawnCount() const { return spawnCount_; }
  Effect* GetEffect() const { return effect_; }

 protected:
  // The fraction of the emitter's life that time lies at; a life of 0 counts as 1 ms.
  float LifeFraction(uint32_t time) const;

  Effect* effect_ = nullptr;
  uint8_t spawning_ = 0;
  uint8_t finished_ = 1;
  uint32_t life_ = 1;
  uint32_t startTime_ = 0;
  uint32_t stopTime_ = 0;
  uint32_t lastUpdateTime_ = 0;
  uint32_t nextSpawnTime_ = 0;
  float spinAngle_ = 0.0f;
  uint32_t choiceCounter_ = 0;
  uint32_t spacingCounter_ = 0;
  uint32_t particleCount_ = 0;
  uint32_t spawnCount_ = 0;  // spawns made since the start
};
