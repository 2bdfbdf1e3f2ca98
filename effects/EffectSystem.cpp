#include "effects/EffectSystem.h"

EffectSystem& EffectSystem::Instance() {
  static EffectSystem system;
  return system;
}

bool EffectSystem::Init(uint32_t poolSize) {
  pool_.assign(poolSize, EffectInstance{});
  free_.clear();
  for (uint32_t i = poolSize; i > 0; --i) free_.push_back(i - 1);  // slot 0 first
  live_ = 0;
  return true;
}

void EffectSystem::Shutdown() {
  pool_.clear();
  free_.clear();
  live_ = 0;
}

uint32_t EffectSystem::CreateEffect(int32_t definition, bool startNow) {
  if (free_.empty()) return 0;
  const uint32_t slot = free_.back();
  free_.pop_back();
  EffectInstance& e = pool_[slot];
  e.Reset();
  e.inUse_ = 1;
  e.definition_ = definition;
  if (startNow) e.Start(time_);
  ++live_;
  return slot + 1;
}

EffectInstance* EffectSystem::GetEffect(uint32_t handle) {
  if (handle == 0 || handle > pool_.size()) return nullptr;
  EffectInstance& e = pool_[handle - 1];
  return e.inUse_ ? &e : nullptr;
}

void EffectSystem::DestroyEffect(uint32_t handle) {
  EffectInstance* e = GetEffect(handle);
  if (!e) return;
  e->Reset();
  e->inUse_ = 0;
  free_.push_back(handle - 1);
  --live_;
}

bool EffectSystem::IsEffectFinished(uint32_t handle) {
  EffectInstance* e = GetEffect(handle);
  return !e || e->IsFinished();
}

void EffectSystem::ReleaseAllEffects() {
  for (uint32_t i = 0; i < pool_.size(); ++i)
    if (pool_[i].inUse_) DestroyEffect(i + 1);
}
