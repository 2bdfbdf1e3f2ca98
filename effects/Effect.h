#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

class EffectDefinition;
class EffectEmitterBase;
class EffectSystem;
struct Z_Matrix;

// One playing effect visual: a definition placed in the world with a start
// time and a run duration, owning up to 64 emitters.
class Effect {
 public:
  static constexpr uint32_t kMaxEmitters = 64;

  // Binds a definition; false (and nothing bound) without one.
  bool Init(EffectDefinition* definition, bool cullBySphere);
  // Leaves the owner's running list and resets.
  void Release();
  // Clears every emitter and restores every field's initial value.
  void Reset();

  void Start(uint32_t time);
  void Stop(uint32_t time);
  void StopAtEmitterTimes();
  void Update(uint32_t time);
  bool IsDone(uint32_t time) const;
  void Restart(uint32_t time);
  bool MayRespawnEmitter(uint32_t record) const;

  void SetTransformFromMatrix(const Z_Matrix& m);
  void SetSizeScale(float s) {
    if (s > 0.0f) sizeScale_ = s;
  }
  void SetSpawnIntervalScale(float s) {
    if (s > 0.0f) spawnIntervalScale_ = s;
  }

  EffectDefinition* GetDefinition() const { return definition_; }
  int32_t GetEffectType() const { return effectType_; }
  int32_t GetCacheIndex() const { return cacheIndex_; }
  void SetCacheIndex(int32_t index) { cacheIndex_ = index; }
  bool IsCullBySphere() const { return cullBySphere_ != 0; }
  bool IsIdle() const { return idle_ != 0; }
  void SetIdle() { idle_ = 1; }
  bool IsRunning() const { return running_ != 0; }
  bool IsDrawn() const { return drawn_ != 0; }
  void SetDrawn(bool d) { drawn_ = d ? 1 : 0; }
  bool IsVisible() const { return visible_ != 0; }
  void SetVisible(bool v) { visible_ = v ? 1 : 0; }
  uint32_t GetRunDuration() const { return runDuration_; }
  uint32_t GetStartTime() const { return startTime_; }
  float GetSizeScale() const { return sizeScale_; }
  float GetSpawnIntervalScale() const { return spawnIntervalScale_; }
  uint32_t GetEmitterCount() const { return emitterCount_; }
  EffectEmitterBase* GetEmitter(uint32_t i) const { return i < emitterCount_ ? emitters_[i] : nullptr; }
  // Appends an emitter made elsewhere (a sub-emitter); false when all 64 are used.
  bool AddEmitter(EffectEmitterBase* emitter);
  // Emitters that are not the definition's own.
  uint32_t GetSubEmitterCount() const;
  EffectSystem* GetOwner() const { return owner_; }
  void SetOwner(EffectSystem* owner) { owner_ = owner; }
  // Clamped to 0..1.
  void SetInstanceOpacity(float opacity);
  float GetOpacity() const { return opacity_; }

  Z_Color tint = Z_Color(0xFFFFFFFFu);
  Z_Color fog = Z_Color(0xFF000000u);
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Quaternion orientation;
  Z_Vector wind{0.0f, 0.0f, 0.0f, 0.0f};
  Z_Vector target{0.0f, 0.0f, 0.0f, 0.0f};
  float targetRadius = 0.1f;

 private:
  void ClearEmitters(uint32_t time);
  void StartEmitter(uint32_t record, uint32_t time);
  void RemoveEmitterAt(uint32_t i);
  // The running duration with a duration of 0 counted as 1 ms.
  uint32_t Duration() const { return runDuration_ ? runDuration_ : 1; }
  bool PastRun(uint32_t time) const;

  EffectDefinition* definition_ = nullptr;
  int32_t effectType_ = -1;
  int32_t cacheIndex_ = -1;
  uint8_t cullBySphere_ = 0;
  uint8_t idle_ = 1;
  uint8_t running_ = 0;
  uint8_t visible_ = 1;
  uint8_t drawn_ = 1;
  uint32_t runDuration_ = 0;
  float sizeScale_ = 1.0f;
  float spawnIntervalScale_ = 1.0f;
  uint32_t startTime_ = 0;
  float opacity_ = 1.0f;
  EffectEmitterBase* emitters_[kMaxEmitters] = {};
  uint32_t emitterCount_ = 0;
  EffectSystem* owner_ = nullptr;
};
