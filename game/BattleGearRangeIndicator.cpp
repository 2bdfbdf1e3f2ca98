#include "game/BattleGearRangeIndicator.h"

#include "control/GameMouse.h"
#include "foundation/Z_Vector.h"
#include "game/GroundDecal.h"
#include "game/GroundDecalPool.h"
#include "game/World.h"
#include "powers/BattleGearManager.h"
#include "render/Z_Rasterizer.h"

namespace {

GroundDecalPool* g_indicatorPool = nullptr;
Z_DecalPool::Handle g_indicatorDecal = nullptr;

void ReleaseIndicator() {
  if (g_indicatorPool && g_indicatorDecal) g_indicatorPool->Release(g_indicatorDecal);
  g_indicatorDecal = nullptr;
}

bool TakeIndicator(int32_t decalType, uint32_t time) {
  ReleaseIndicator();
  if (!g_indicatorPool) return false;
  g_indicatorDecal = g_indicatorPool->CreateByType(time, decalType);
  GroundDecal* d = g_indicatorPool->GetGroundDecal(g_indicatorDecal);
  if (!d) {
    g_indicatorDecal = nullptr;
    return false;
  }
  // The type gives the look; the indicator stays, fully grown, until released.
  d->SetAlpha(0.99f, 0.0f);
  d->SetFadeInDelay(0, 0);
  d->SetFadeInTime(0, 0);
  d->SetLifetime(-1, 0);
  d->SetGrowDelay(0, 0);
  d->SetGrowTime(0, 0);
  return true;
}

void PlaceIndicatorDecal(const Z_Vector& position, float size, float alpha) {
  GroundDecal* d = g_indicatorPool ? g_indicatorPool->GetGroundDecal(g_indicatorDecal) : nullptr;
  if (!d) return;
  d->SetStartScaleX(size, 0.0f);
  d->SetStartScaleY(size, 0.0f);
  d->SetEndScaleX(size, 0.0f);
  d->SetEndScaleY(size, 0.0f);
  d->SetAlpha(alpha, 0.0f);
  d->SetPosition(position);
}

void AdvanceIndicator(uint32_t time) {
  if (g_indicatorPool) g_indicatorPool->Update(time);
}

void DrawIndicator() {
  if (!g_indicatorPool || !g_indicatorDecal) return;
  // Like the other ground decals: blended over the ground, hiding nothing.
  const bool writes = Z_Rasterizer::EnableZWrites(false);
  g_indicatorPool->Draw();
  Z_Rasterizer::EnableZWrites(writes);
}

bool IndicatorMousePoint(Z_Vector& out) { return GameMouse::GroundPoint(out); }

}  // namespace

bool BattleGearRangeIndicator::Init() {
  Shutdown();
  g_indicatorPool = new GroundDecalPool();
  if (!g_indicatorPool->Init(1, 722, 4096, World::IsWaterAtStatic, World::GetWaterHeightAt, 0)) {
    delete g_indicatorPool;
    g_indicatorPool = nullptr;
    return false;
  }
  BattleGearRangeDecal hooks;
  hooks.take = TakeIndicator;
  hooks.release = ReleaseIndicator;
  hooks.place = PlaceIndicatorDecal;
  hooks.advance = AdvanceIndicator;
  hooks.draw = DrawIndicator;
  hooks.mouseGroundPoint = IndicatorMousePoint;
  BattleGearManager::SetRangeDecal(hooks);
  return true;
}

void BattleGearRangeIndicator::Shutdown() {
  BattleGearManager::SetRangeDecal(BattleGearRangeDecal{});
  ReleaseIndicator();
  if (g_indicatorPool) g_indicatorPool->Free();
  delete g_indicatorPool;
  g_indicatorPool = nullptr;
}

GroundDecal* BattleGearRangeIndicator::Decal() { return g_indicatorPool ? g_indicatorPool->GetGroundDecal(g_indicatorDecal) : nullptr; }

GroundDecalPool* BattleGearRangeIndicator::Pool() { return g_indicatorPool; }

int32_t BattleGearRangeIndicator::DecalSlot() {
  const GroundDecal* d = Decal();
  if (!d) return -1;
  for (uint32_t i = 0; i < g_indicatorPool->Capacity(); ++i)
    if (g_indicatorPool->DecalAt(i) == d) return int32_t(i);
  return -1;
}

bool BattleGearRangeIndicator::AdoptDecal(int32_t slot) {
  const GroundDecal* d = g_indicatorPool && slot >= 0 ? g_indicatorPool->DecalAt(uint32_t(slot)) : nullptr;
  if (!d) return false;
  for (auto* n = g_indicatorPool->ActiveList().Head(); n; n = n->next)
    if (static_cast<const GroundDecal*>(n->value) == d) {
      g_indicatorDecal = n;
      return true;
    }
  return false;
}
