#pragma once
#include <cstdint>
#include <vector>

#include "effects/EffectInstance.h"
#include "foundation/Z_Vector.h"
#include "render/Z_EffectSystemBase.h"

class Effect;
class EffectDefinition;

// A render list of effects: every effect created in it, the ones running,
// and the point the scene is viewed from. Its effects come from the runtime's
// shared effect pool (EffectVisuals).
//
// It also hands out the render contexts' effect instances by 32-bit handles
// (slot + 1; 0 is none) and sets itself as the effects manager of the render
// contexts that create effects through it.
class EffectSystem : public Z_EffectSystemBase {
 public:
  static constexpr uint32_t kDefaultPoolSize = 2048;
  // Radius of the sphere a self-culling effect is tested with.
  static constexpr float kCullRadius = 5.0f;

  EffectSystem() = default;
  ~EffectSystem() override;
  EffectSystem(const EffectSystem&) = delete;
  EffectSystem& operator=(const EffectSystem&) = delete;

  // An effect bound to the definition, idle, in this system; null when the
  // pool is empty or there is no definition.
  Effect* CreateEffect(EffectDefinition* definition, bool cullBySphere);
  // The same with the definition of a cache index (a reference is taken and
  // given back when the effect is destroyed).
  Effect* CreateEffectByIndex(uint32_t index, bool cullBySphere);
  void DestroyEffect(Effect* effect);
  void DestroyAll();
  // Runs every running effect that is visible; stops effects whose run is over
  // exactly at the run's end; drops idle ones from the running list.
  void Update(uint32_t time);

  // Refused when the list is full (the effect then runs unattended).
  bool AddToRunning(Effect* effect);
  void RemoveFromRunning(Effect* effect);
  uint32_t GetRunningCount() const { return uint32_t(running_.size()); }
  uint32_t GetEffectCount() const { return uint32_t(effects_.size()); }
  bool IsRunningListed(const Effect* effect) const;
  const Z_Vector& GetViewPoint() const { return viewPoint_; }

  // Where the camera is and whether a sphere is in view; the renderer's by
  // default, replaceable for tests and tools.
  using ViewPointFn = void (*)(Z_Vector& eye);
  using SphereTestFn = bool (*)(const Z_Vector& centre, float radius);
  static void SetViewServices(ViewPointFn viewPoint, SphereTestFn sphereTest);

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
  void SizeLists();

  Z_Vector viewPoint_{0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<Effect*> effects_;
  std::vector<Effect*> running_;
  uint32_t listCapacity_ = 0;

  std::vector<EffectInstance> pool_;
  std::vector<uint32_t> free_;  // free slots, the next one last
  uint32_t live_ = 0;
  uint32_t time_ = 0;
};
