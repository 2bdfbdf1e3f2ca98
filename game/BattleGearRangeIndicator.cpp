#include "game/BattleGearRangeIndicator.h"

#include "control/GameMouse.h"
#include "foundation/Z_Vector.h"
#include "game/GroundDecal.h"
#include "game/GroundDecalPool.h"
#include "game/World.h"
#include "powers/BattleGearManager.h"
#include "render/Z_Rasterizer.h"

namespace {

GroundDecalPool* g_pool = nullptr;
Z_DecalPool::Handle g_decal = nullptr;

void ReleaseIndicator() {
  if (g_pool && g_decal) g_pool->Release(g_decal);
  g_decal = nullptr;
}

bool Take(int32_t decalType, uint32_t time) {
  ReleaseIndicator();
  if (!g_pool) return false;
  g_decal = g_pool->CreateByType(time, decalType);
  GroundDecal* d = g_pool->GetGroundDecal(g_decal);
  if (!d) {
    g_decal = nullptr;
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

void Place(const Z_Vector& position, float size, float alpha) {
  GroundDecal* d = g_pool ? g_pool->GetGroundDecal(g_decal) : nullptr;
  if (!d) return;
  d->SetStartScaleX(size, 0.0f);
  d->SetStartScaleY(size, 0.0f);
  d->SetEndScaleX(size, 0.0f);
  d->SetEndScaleY(size, 0.0f);
  d->SetAlpha(alpha, 0.0f);
  d->SetPosition(position);
}

void Advance(uint32_t time) {
  if (g_pool) g_pool->Update(time);
}

void Draw() {
  if (!g_pool || !g_decal) return;
  // Like the other ground decals: blended over the ground, hiding nothing.
  const bool writes = Z_Rasterizer::EnableZWrites(false);
  g_pool->Draw();
  Z_Rasterizer::EnableZWrites(writes);
}

bool MousePoint(Z_Vector& out) { return GameMouse::GroundPoint(out); }

}  // namespace

bool BattleGearRangeIndicator::Init() {
  Shutdown();
  g_pool = new GroundDecalPool();
  if (!g_pool->Init(1, 722, 4096, World::IsWaterAtStatic, World::GetWaterHeightAt, 0)) {
    delete g_pool;
    g_pool = nullptr;
    return false;
  }
  BattleGearRangeDecal hooks;
  hooks.take = Take;
  hooks.release = ReleaseIndicator;
  hooks.place = Place;
  hooks.advance = Advance;
  hooks.draw = Draw;
  hooks.mouseGroundPoint = MousePoint;
  BattleGearManager::SetRangeDecal(hooks);
  return true;
}

void BattleGearRangeIndicator::Shutdown() {
  BattleGearManager::SetRangeDecal(BattleGearRangeDecal{});
  ReleaseIndicator();
  if (g_pool) g_pool->Free();
  delete g_pool;
  g_pool = nullptr;
}

GroundDecal* BattleGearRangeIndicator::Decal() { return g_pool ? g_pool->GetGroundDecal(g_decal) : nullptr; }
