#include "game/PlacementFootprintDecal.h"

#include <cmath>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/GameMouse.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Vector.h"
#include "game/GameClock.h"
#include "game/GroundDecal.h"
#include "game/GroundDecalPool.h"
#include "game/World.h"
#include "render/Z_Rasterizer.h"
#include "terrain/Z_Terrain.h"

namespace {

GroundDecalPool* g_pool = nullptr;
Z_DecalPool::Handle g_decal = nullptr;

constexpr uint32_t kBlocked = 0x00FF0000u, kFree = 0x00000000u;

uint32_t DecalColour(const Z_Decal& decal, float x, float y, uintptr_t) {
  return PlacementFootprintDecal::ColourAt(x, y, decal.terrain ? decal.terrain->CellSize() : 0.0f);
}

GroundDecal* Held() { return g_pool ? g_pool->GetGroundDecal(g_decal) : nullptr; }

bool Take(uint32_t time) {
  const int32_t type = PlacementFootprintDecal::DecalType();
  if (!g_pool || type < 0) return false;
  g_decal = g_pool->CreateByType(time, type);
  GroundDecal* d = Held();
  if (!d) {
    g_decal = nullptr;
    return false;
  }
  // The type gives the look; the footprint shows at once and stays until
  // placement ends, its cells coloured by the validator's marks.
  d->SetFadeInDelay(0, 0);
  d->SetFadeInTime(0, 0);
  d->SetLifetime(-1, 0);
  d->SetGrowDelay(0, 0);
  d->SetGrowTime(0, 0);
  d->diffuseFromTerrain = 0;
  d->diffuseCallback = &DecalColour;
  d->diffuseUser = 0;
  return true;
}

}  // namespace

bool PlacementFootprintDecal::Init() {
  Shutdown();
  g_pool = new GroundDecalPool();
  if (!g_pool->Init(1, 722, 4096, World::IsWaterAtStatic, World::GetWaterHeightAt, 0)) {
    delete g_pool;
    g_pool = nullptr;
    return false;
  }
  return true;
}

void PlacementFootprintDecal::Shutdown() {
  Release();
  if (g_pool) g_pool->Free();
  delete g_pool;
  g_pool = nullptr;
}

int32_t PlacementFootprintDecal::DecalType() {
  const Player* local = PlayerManager::GetLocalPlayer();
  const PlayerSideRecord* side = local ? GetPlayerSideRecord(local->side) : nullptr;
  const int32_t type = side && side->present ? side->footprintDecalType.Int() : -1;
  const GroundDecalTypeRecord* r = type >= 0 ? GetGroundDecalTypeRecord(type) : nullptr;
  return r && r->present ? type : -1;
}

void PlacementFootprintDecal::Draw(const Z_Vector& at, float angle, float width, float depth) {
  const uint32_t now = GameClock::Instance().renderTime.current;
  if (!Held() && !Take(now)) return;
  GroundDecal* d = Held();
  constexpr float kTwoPi = 6.2831855f;
  // The decal turns the other way round from the building.
  float heading = kTwoPi - std::fmod(angle, kTwoPi);
  if (heading >= kTwoPi) heading -= kTwoPi;
  d->SetRotation(heading);
  d->SetStartScaleX(width, 0.0f);
  d->SetEndScaleX(width, 0.0f);
  d->SetStartScaleY(depth, 0.0f);
  d->SetEndScaleY(depth, 0.0f);
  // The point keeps its height only while the placement is valid: the
  // decal stands on the ground either way.
  Z_Vector ground = at;
  if (d->terrain) ground.z = d->terrain->GetHeight(at.x, at.y);
  d->SetPosition(ground);
  g_pool->Update(now);
  // Drawn only from the placement's own step, which runs while it shows: no
  // culler pass decides for it.
  if (GroundDecal* shown = Held()) shown->visibleThisFrame = 1;
  // Like the other ground decals: blended over the ground, hiding nothing.
  const bool writes = Z_Rasterizer::EnableZWrites(false);
  g_pool->Draw();
  Z_Rasterizer::EnableZWrites(writes);
}

void PlacementFootprintDecal::Release() {
  if (g_pool && g_decal) g_pool->Release(g_decal);
  g_decal = nullptr;
}

GroundDecal* PlacementFootprintDecal::Decal() { return Held(); }

uint32_t PlacementFootprintDecal::ColourAt(float x, float y, float cellSize) {
  if (!(cellSize > 0.0f)) return kFree;
  // A vertex sits on the corner of four cells; it is red when any of them is
  // blocked, so a blocked cell is red all over.
  const float fc = std::floor(x / cellSize + 0.5f), fr = std::floor(y / cellSize + 0.5f);
  if (!(std::fabs(fc) < 1.0e6f && std::fabs(fr) < 1.0e6f)) return kFree;
  const int32_t c = int32_t(fc), r = int32_t(fr);
  for (int32_t dr = -1; dr <= 0; ++dr)
    for (int32_t dc = -1; dc <= 0; ++dc)
      if (GameMouse::DecalCellBlocked(c + dc, r + dr)) return kBlocked;
  return kFree;
}
