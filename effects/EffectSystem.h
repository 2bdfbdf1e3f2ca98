#pragma once
#include <cstdint>
#include <vector>

#include "effects/EffectInstance.h"
#include "render/Z_EffectSystemBase.h"

// The visual-effects manager: a fixed pool of effect instances handed out by
// 32-bit handles (slot + 1; 0 is none). It sets itself as the effects
// manager of the render contexts that create effects through it.
class EffectSystem : public Z_EffectSystemBase {
 public:
  static constexpr uint32_t kDefaultPoolSize = 2048;

  static EffectSystem& Instance();

  bool Init(uint32_t poolSize = kDefaultPoolSize);
  void Shutdown();

  uint32_t CreateEffect(int32_t definition, bool startNow) override;
  void DestroyEffect(uint32_t handle) override;
  EffectInstance* GetEffect(uint32_t handle) override;
  bool IsEffectFinished(uint32_t handle) override;
  void ReleaseAllEffects() override;

  // The game time a start-now effect starts at.
  void SetTime(uint32_t time) { time_ = time; }
  uint32_t GetTime() const { return time_; }
  uint32_t GetLiveCount() const { return live_; }
  uint32_t GetPoolSize() const { return uint32_t(pool_.size()); }

 private:
  std::vector<EffectInstance> pool_;
  std::vector<uint32_t> free_;  // free slots, the next one last
  uint32_t live_ = 0;
  uint32_t time_ = 0;
};
