#include "effects/EffectManager.h"

#include <memory>
#include <vector>

#include "effects/EffectSystem.h"
#include "effects/PersistentEffect.h"
#include "scene/HandleLookups.h"

namespace {

std::unique_ptr<PersistentEffect[]> gPool;
std::vector<uint32_t> gFree;  // free slots, the next one last
uint32_t gLive = 0;

}  // namespace

bool EffectManager::Init() {
  Shutdown();
  gPool = std::make_unique<PersistentEffect[]>(kPoolSize);
  for (uint32_t i = 0; i < kPoolSize; ++i) gPool[i].InitHandle(i, object_handle::kEffectInstance);
  for (uint32_t i = kPoolSize; i > 0; --i) gFree.push_back(i - 1);
  return RegisterHandlePoolArray(object_handle::kEffectInstance, gPool.get(), kPoolSize);
}

void EffectManager::Shutdown() {
  if (gPool) LevelReset();
  UnregisterHandlePool(object_handle::kEffectInstance);
  gPool.reset();
  gFree.clear();
  gLive = 0;
}

PersistentEffect* EffectManager::CreateEffect(int32_t effectType) {
  if (!gPool || gFree.empty()) return nullptr;
  PersistentEffect& e = gPool[gFree.back()];
  gFree.pop_back();
  e.ActivateHandle();
  e.effectType_ = effectType;
  e.visual_ = EffectSystem::Instance().CreateEffect(effectType, true);
  e.parameter_ = 0.0f;
  e.markedForRemoval_ = false;
  e.inUse_ = true;
  ++gLive;
  return &e;
}

void EffectManager::ReleaseEffect(PersistentEffect* e) {
  if (!e || !e->inUse_) return;
  EffectSystem::Instance().DestroyEffect(e->visual_);
  e->visual_ = 0;
  e->effectType_ = -1;
  e->inUse_ = false;
  e->markedForRemoval_ = false;
  e->Reset();
  gFree.push_back(object_handle::SlotOf(e->GetHandle()));
  --gLive;
}

void EffectManager::Update() {
  if (!gPool) return;
  for (uint32_t i = 0; i < kPoolSize; ++i)
    if (gPool[i].inUse_ && gPool[i].markedForRemoval_) ReleaseEffect(&gPool[i]);
}

void EffectManager::LevelReset() {
  if (!gPool) return;
  for (uint32_t i = 0; i < kPoolSize; ++i) ReleaseEffect(&gPool[i]);
}

uint32_t EffectManager::LiveCount() { return gLive; }

namespace {
Z_Vector gWind{0.0f, 0.0f, 0.0f, 0.0f};
}  // namespace

void EffectManager::SetWind(const Z_Vector& wind) { gWind = wind; }
const Z_Vector& EffectManager::Wind() { return gWind; }
