#pragma once
#include <cstdint>
#include <memory>

#include "effects/EffectModelSource.h"
#include "render/Z_RenderContext.h"

class Z_ModelInstance;

// The model instances that effect particles show: 256 of them on a render
// context of their own, whose two generators are the effect generator (what
// they draw is only seen). The effect definition reader takes one for every
// sprite key that shows a model and gives it back when the definition goes.
class EffectModelPool : public EffectModelSource {
 public:
  static constexpr uint32_t kCapacity = 256;

  static EffectModelPool& Instance();

  // The effect render context over the given archive set and settings, with
  // the material set new instances take; false when either is missing or the
  // context cannot be made.
  bool InitRenderContext(const Z_RenderContext::Archives* archives, const Z_RenderContext::Settings* settings,
                         int32_t materialSet);
  // Every instance on the free list.
  void Init();
  // Every used instance released; both lists empty.
  void Clear();
  // The render context back to its start-up state.
  void Reset();
  // The render context draws what it has queued.
  void Flush();

  // An instance of the model, built on the effect render context; null when
  // none is free or the model cannot be built.
  Z_ModelInstance* Create(uint32_t modelId);
  void Release(Z_ModelInstance* model);

  Z_ModelInstance* Take(uint32_t modelId) override { return Create(modelId); }
  void GiveBack(Z_ModelInstance* model) override { Release(model); }

  Z_RenderContext& Context() { return context_; }
  bool HasContext() const { return contextReady_; }
  uint32_t FreeCount() const { return freeCount_; }
  uint32_t UsedCount() const { return usedCount_; }
  // The model id an instance was built from, -1 when free or not the pool's.
  int32_t ModelIdOf(const Z_ModelInstance* model) const;

 private:
  EffectModelPool();
  int32_t SlotOf(const Z_ModelInstance* model) const;

  std::unique_ptr<Z_ModelInstance[]> instances_;
  int32_t modelIds_[kCapacity];
  // Free slots: a ring taken from its head; a failed build goes back to the head.
  uint32_t free_[kCapacity];
  uint32_t freeHead_ = 0;
  uint32_t freeCount_ = 0;
  uint32_t usedCount_ = 0;
  Z_RenderContext context_;
  bool contextReady_ = false;
  int32_t materialSet_ = 0;
};
