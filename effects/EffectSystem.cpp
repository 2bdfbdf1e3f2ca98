#include "effects/EffectSystem.h"

#include <algorithm>

#include "effects/Effect.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectVisuals.h"
#include "render/Z_Rasterizer.h"

namespace {

void RendererViewPoint(Z_Vector& eye) {
  Z_Vector target, up;
  Z_Rasterizer::GetViewParameters(eye, target, up);
}
bool RendererSphereTest(const Z_Vector& centre, float radius) { return Z_Rasterizer::IsSphereInView(centre, radius); }

EffectSystem::ViewPointFn g_viewPoint = RendererViewPoint;
EffectSystem::SphereTestFn g_sphereTest = RendererSphereTest;

}  // namespace

void EffectSystem::SetViewServices(ViewPointFn viewPoint, SphereTestFn sphereTest) {
  g_viewPoint = viewPoint ? viewPoint : RendererViewPoint;
  g_sphereTest = sphereTest ? sphereTest : RendererSphereTest;
}

EffectSystem::~EffectSystem() { DestroyAll(); }

void EffectSystem::SizeLists() {
  // The running list holds as many as the pool: an effect refused by it would
  // never be updated, so never go idle, so never be freed.
  const uint32_t capacity = std::max(EffectVisuals::EffectCapacity(), 1u);
  if (listCapacity_ >= capacity) return;
  effects_.reserve(capacity);
  running_.reserve(capacity);
  listCapacity_ = capacity;
}

Effect* EffectSystem::CreateEffect(EffectDefinition* definition, bool cullBySphere) {
  SizeLists();
  Effect* e = EffectVisuals::TakeEffect();
  if (!e) return nullptr;
  if (!e->Init(definition, cullBySphere)) {
    EffectVisuals::ReturnEffect(e);
    return nullptr;
  }
  e->SetOwner(this);
  effects_.push_back(e);
  return e;
}

Effect* EffectSystem::CreateEffectByIndex(uint32_t index, bool cullBySphere) {
  EffectDefinitionCache& cache = EffectDefinitionCache::Instance();
  EffectDefinition* d = cache.Acquire(index);
  if (!d) return nullptr;
  Effect* e = CreateEffect(d, cullBySphere);
  if (!e) {
    cache.Release(d);
    return nullptr;
  }
  e->SetCacheIndex(int32_t(index));
  return e;
}

void EffectSystem::DestroyEffect(Effect* effect) {
  auto it = std::find(effects_.begin(), effects_.end(), effect);
  if (!effect || it == effects_.end()) return;
  RemoveFromRunning(effect);
  effect->SetOwner(nullptr);
  const int32_t index = effect->GetCacheIndex();
  effect->Release();
  EffectVisuals::ReturnEffect(effect);
  if (index != -1) EffectDefinitionCache::Instance().ReleaseIndex(uint32_t(index));
  effects_.erase(it);
}

void EffectSystem::DestroyAll() {
  while (!effects_.empty()) DestroyEffect(effects_.back());
  running_.clear();
}

bool EffectSystem::AddToRunning(Effect* effect) {
  if (!effect || running_.size() >= listCapacity_ || IsRunningListed(effect)) return false;
  running_.push_back(effect);
  return true;
}

void EffectSystem::RemoveFromRunning(Effect* effect) {
  auto it = std::find(running_.begin(), running_.end(), effect);
  if (it != running_.end()) running_.erase(it);
}

bool EffectSystem::IsRunningListed(const Effect* effect) const {
  return std::find(running_.begin(), running_.end(), effect) != running_.end();
}

void EffectSystem::Update(uint32_t time) {
  g_viewPoint(viewPoint_);
  for (size_t i = 0; i < running_.size();) {
    Effect* e = running_[i];
    const bool visible = e->IsCullBySphere() ? g_sphereTest(e->position, kCullRadius) : e->IsVisible();
    e->SetVisible(visible);
    // Stopped at the run's end exactly, whatever the frame time.
    if (e->IsDone(time)) e->Stop(e->GetStartTime() + e->GetRunDuration());
    if (visible) {
      e->Update(time);
      e->SetDrawn(true);
    } else {
      e->SetDrawn(false);
      if (!e->IsRunning()) e->SetIdle();
    }
    if (e->IsIdle())
      running_.erase(running_.begin() + long(i));
    else
      ++i;
  }
}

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
