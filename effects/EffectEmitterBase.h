#pragma once
#include <cstdint>

#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

class Effect;
class EffectParticle;
class EmitterRecordBase;
class ParticleMotion;
struct SpawnKey;

// What emitters and sub-emitters share: the spawn clock driven by the
// record's spawn keys, the emission modes, where in its shape and with which
// velocity a particle is born, the spin, stopping and finishing, and the
// list of the emitter's live particles. The two classes place it.
class EffectEmitterBase {
 public:
  static constexpr uint32_t kFrameCounters = 8;

  virtual ~EffectEmitterBase() = default;
  // The particle kind of the record; -1 without one.
  virtual int32_t GetKind() const;
  virtual void GetWorldPosition(Z_Vector& out) const = 0;
  virtual const EmitterRecordBase* GetRecord() const = 0;
  virtual bool IsTopLevel() const = 0;
  virtual void UpdateTransform(uint32_t now) = 0;
  // Position relative to the owning effect, and turn, at a time.
  virtual void GetLocalOffset(uint32_t time, Z_Vector& out) = 0;
  virtual void GetLocalOrientation(uint32_t time, Z_Quaternion& out) = 0;
  // The spin angle to apply at a time and its axis.
  virtual float GetSpin(uint32_t time, float angle, Z_Vector& axis) = 0;
  virtual void GetVelocity(Z_Vector& out) const = 0;

  void Start(uint32_t time);
  void Update(uint32_t time);
  void Stop(uint32_t time);
  // Stops and kills every particle at once, returning them to their pools.
  void Clear(uint32_t time, bool follow);

  // One spawn at time; false when nothing was made.
  bool Spawn(uint32_t time);
  bool SpawnSubEmitter(uint32_t time);
  // The index into the definition's array of the emitter's particle kind
  // that the spawn key current at time chooses; -1 for none.
  int32_t ChooseParticleRecord(uint32_t time, int32_t& choice);
  void GetShapeOffset(uint32_t time, Z_Vector& out);
  void GetInitialVelocity(uint32_t time, Z_Vector& out, const ParticleMotion& motion);
  void ComputeFirstSpawn();
  void ComputeNextSpawn();
  // Integrates the spawn keys' spin speed from a time up to the next spawn.
  void UpdateSpin(uint32_t from);
  void GetEffectPosition(Z_Vector& out) const;
  void GetEffectOrientation(Z_Quaternion& out) const;

  bool IsSpawning() const { return spawning_ != 0; }
  bool IsFinished() const { return finished_ != 0; }
  uint32_t GetLife() const { return life_; }
  uint32_t GetStartTime() const { return startTime_; }
  uint32_t GetStopTime() const { return stopTime_; }
  uint32_t GetLastUpdateTime() const { return lastUpdateTime_; }
  uint32_t GetNextSpawnTime() const { return nextSpawnTime_; }
  uint32_t GetParticleCount() const { return particleCount_; }
  uint32_t GetSpawnCount() const { return spawnCount_; }
  float GetSpinAngle() const { return spinAngle_; }
  EffectParticle* FirstParticle() const { return first_; }
  Effect* GetEffect() const { return effect_; }
  // The transform the last UpdateTransform left.
  const Z_Vector& GetLocalOffsetNow() const { return localOffset_; }
  const Z_Quaternion& GetLocalOrientationNow() const { return localOrientation_; }
  // Where this emitter's particles move from: the effect's position plus the
  // offset now turned by the effect's orientation (w 1). Every particle of
  // an update asks with the same values: the last answer is kept with them.
  const Z_Vector& ParticleOrigin(const Z_Quaternion& effectTurn, const Z_Vector& effectPosition) const;

 protected:
  // The fraction of the emitter's life that time lies at; a life of 0 counts as 1 ms.
  float LifeFraction(uint32_t time) const;
  // The spawn key current at time (the key defaults before the first key),
  // the next key and the fraction between them.
  const SpawnKey& SpawnKeysAt(uint32_t time, const SpawnKey** next, float* g) const;
  // Back to the pooled state, every particle returned.
  void ResetBase();
  // Where a newly made particle or sub-emitter is born and how it moves off.
  void Place(uint32_t time, ParticleMotion& motion);
  void Append(EffectParticle* p);
  void Unlink(EffectParticle* p);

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
  Z_Vector localOffset_{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Quaternion localOrientation_;
  uint32_t frameCounters_[kFrameCounters] = {};
  EffectParticle* first_ = nullptr;
  EffectParticle* last_ = nullptr;
  uint32_t particleCount_ = 0;
  uint32_t spawnCount_ = 0;  // particles made since the start
  // ParticleOrigin's last answer and the exact values it came from.
  mutable uint8_t originKnown_ = 0;
  mutable Z_Quaternion originTurn_;
  mutable Z_Vector originPosition_{};
  mutable Z_Vector originOffset_{};
  mutable Z_Vector origin_{};
};
