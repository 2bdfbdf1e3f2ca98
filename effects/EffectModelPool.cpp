/*
 * Hands out model instances from a fixed array, keeping free slots in a ring of indices and a
 * model id for each slot, where -1 means free. InitRenderContext and Init must both have run, in
 * either order, before Create can succeed. Clear leaves the ring empty, so nothing can be taken
 * until Init fills it again.
 */
#include "effects/EffectModelPool.h"

#include "effects/EffectRandom.h"
#include "render/Z_ModelInstance.h"

EffectModelPool& EffectModelPool::Instance() {
  static EffectModelPool pool;
  return pool;
}

EffectModelPool::EffectModelPool() : instances_(new Z_ModelInstance[kCapacity]) {
  // Init runs Clear first, which must find these slots marked free and skip them.
  for (int32_t& id : modelIds_) id = -1;
}

bool EffectModelPool::InitRenderContext(const Z_RenderContext::Archives* archives,
                                        const Z_RenderContext::Settings* settings, int32_t materialSet) {
  if (!archives || !settings) return false;
  materialSet_ = materialSet;
  Z_Random* random = &EffectRandomGenerator();
  contextReady_ = context_.Init(*settings, *archives, random, random, false);
  return contextReady_;
}

void EffectModelPool::Init() {
  Clear();
  for (uint32_t i = 0; i < kCapacity; ++i) free_[i] = i;
  freeHead_ = 0;
  freeCount_ = kCapacity;
}

void EffectModelPool::Clear() {
  for (uint32_t i = 0; i < kCapacity; ++i) {
    if (modelIds_[i] == -1) continue;
    instances_[i].Release();
    modelIds_[i] = -1;
  }
  freeHead_ = freeCount_ = usedCount_ = 0;
}

void EffectModelPool::Reset() { context_.Reset(); }

void EffectModelPool::Flush() {
  if (contextReady_) context_.Flush();
}

int32_t EffectModelPool::SlotOf(const Z_ModelInstance* model) const {
  if (!model || model < &instances_[0] || model >= &instances_[0] + kCapacity) return -1;
  return int32_t(model - &instances_[0]);
}

int32_t EffectModelPool::ModelIdOf(const Z_ModelInstance* model) const {
  const int32_t slot = SlotOf(model);
  return slot < 0 ? -1 : modelIds_[slot];
}

Z_ModelInstance* EffectModelPool::Create(uint32_t modelId) {
  if (freeCount_ == 0 || !contextReady_) return nullptr;
  const uint32_t slot = free_[freeHead_];
  freeHead_ = (freeHead_ + 1) % kCapacity;
  --freeCount_;
  Z_ModelInstance& m = instances_[slot];
  if (!m.Init(int32_t(modelId), &context_, 0, nullptr, nullptr)) {
    m.Release();
    // Back to the head: the next request takes it again.
    freeHead_ = (freeHead_ + kCapacity - 1) % kCapacity;
    // The head has stepped back, for example from 1 to (1 + 255) % 256 = 0, so this is the entry
    // the slot came from.
    free_[freeHead_] = slot;
    ++freeCount_;
    return nullptr;
  }
  if (materialSet_ != 0) m.SetMaterialSet(materialSet_, false, true);
  // A particle shows the model alone: nothing it carries comes with it.
  m.SetAllClothAttachmentsEnabled(true, false);
  m.SetAllEffectAttachmentsEnabled(true, false);
  m.SetAllSubModelsVisible(true, false, true);
  modelIds_[slot] = int32_t(modelId);
  ++usedCount_;
  return &m;
}

void EffectModelPool::Release(Z_ModelInstance* model) {
  const int32_t slot = SlotOf(model);
  // A second release of the same instance stops here; otherwise its slot would enter the ring
  // twice and be handed to two owners.
  if (slot < 0 || modelIds_[slot] == -1) return;
  instances_[slot].Release();
  modelIds_[slot] = -1;
  // The tail follows from head and count: head 3 with 253 free gives 256 % 256 = 0.
  free_[(freeHead_ + freeCount_) % kCapacity] = uint32_t(slot);
  ++freeCount_;
  --usedCount_;
}
