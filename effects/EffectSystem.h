#pragma once
#include <cstdint>
#include <vector>

#include "effects/EffectDrawList.h"
#include "foundation/Z_Vector.h"
#include "render/Z_EffectSystemBase.h"

class Effect;
class EffectDefinition;
class EffectParticle;

// A render list of effects: every effect created in it, the ones running,
// and the point the scene is viewed from. Its effects come from the runtime's
// shared effect pool (EffectVisuals).
//
// It also hands the render contexts their effects by 32-bit handles (the
// effect's pool slot + 1; 0 is none) and serves as the effects manager of the
// render contexts that create effects through it.
class EffectSystem : public Z_EffectSystemBase {
 public:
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
  // exactly at the run's end; drops idle ones from the running list. The draw
  // list starts empty and collects the live particles of the visible effects.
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

  // An effect of a cache index (a reference taken), started at the system's
  // time when asked; 0 when the definition or the pool refuses.
  uint32_t CreateEffect(int32_t definition, bool startNow) override;
  void DestroyEffect(uint32_t handle) override;
  // Only effects of this system answer.
  Effect* GetEffect(uint32_t handle) override;
  // Finished once idle: stopped and every emitter played out.
  bool IsEffectFinished(uint32_t handle) override;
  void ReleaseAllEffects() override { DestroyAll(); }
  uint32_t HandleOf(const Effect* effect) const;

  // A particle to draw this frame with its sort key (the squared distance
  // from the view point, kept as the particle's camera distance); refused
  // when the list is full.
  bool AddToDrawList(EffectParticle* particle, float key);
  void ClearDrawList() { drawList_.Clear(); }
  uint32_t GetDrawCount() const { return drawList_.Count(); }
  // The draw list in its current order.
  template <typename Fn>
  void ForEachDrawn(Fn fn) const {
    for (const EffectDrawList::Entry& e : drawList_) fn(drawList_.ParticleOf(e));
  }
  // Sorts the draw list farthest first and draws it through the effect batch
  // renderer in as few calls as the render states allow; the list is empty
  // afterwards and every render state it touched is restored. Models in the
  // list update to time.
  void Draw(uint32_t time);

  // ---- model attachments and the manager's reset ----
  void StartEffect(uint32_t handle, uint32_t time) override;
  void StopEffect(uint32_t handle, uint32_t time) override;
  void KillEffect(uint32_t handle) override;
  bool IsEffectRunning(uint32_t handle) override;
  void SetEffectSizeFactors(uint32_t handle, float size, float spawnInterval) override;
  void SetEffectColour(uint32_t handle, uint32_t index, uint32_t argb) override;
  void SetEffectOpacity(uint32_t handle, float opacity) override;
  void SetEffectPlacement(uint32_t handle, const Z_Vector& position, const Z_Quaternion& q) override;
  Effect* GetRunning(uint32_t i) const { return i < running_.size() ? running_[i] : nullptr; }

  // The game time a start-now effect starts at.
  void SetTime(uint32_t time) { time_ = time; }
  uint32_t GetTime() const { return time_; }

 private:
  void SizeLists();

  Z_Vector viewPoint_{0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<Effect*> effects_;
  std::vector<Effect*> running_;
  uint32_t listCapacity_ = 0;
  EffectDrawList drawList_;
  uint32_t time_ = 0;
};
