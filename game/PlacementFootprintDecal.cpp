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
#include "game/SingleGroundDecal.h"
#include "terrain/Z_Terrain.h"

namespace {

SingleGroundDecal g_footprint;

constexpr uint32_t kBlocked = 0x00FF0000u, kFree = 0x00000000u;

uint32_t DecalColour(const Z_Decal& decal, float x, float y, uintptr_t) {
  return PlacementFootprintDecal::ColourAt(x, y, decal.terrain ? decal.terrain->CellSize() : 0.0f);
}

bool Take(uint32_t time) {
  const int32_t type = PlacementFootprintDecal::DecalType();
  if (type < 0 || !g_footprint.Take(type, time)) return false;
  // The footprint stays until placement ends, its cells coloured by the
  // validator's marks.
  GroundDecal* d = g_footprint.Held();
  d->diffuseFromTerrain = 0;
  d->diffuseCallback = &DecalColour;
  d->diffuseUser = 0;
  return true;
}

}  // namespace

bool PlacementFootprintDecal::Init() { return g_footprint.Init(); }

void PlacementFootprintDecal::Shutdown() { g_footprint.Shutdown(); }

int32_t PlacementFootprintDecal::DecalType() {
  const Player* local = PlayerManager::GetLocalPlayer();
  const PlayerSideRecord* side = local ? GetPlayerSideRecord(local->side) : nullptr;
  const int32_t type = side && side->present ? side->footprintDecalType.Int() : -1;
  const GroundDecalTypeRecord* r = type >= 0 ? GetGroundDecalTypeRecord(type) : nullptr;
  return r && r->present ? type : -1;
}

void PlacementFootprintDecal::Draw(const Z_Vector& at, float angle, float width, float depth) {
  const uint32_t now = GameClock::Instance().renderTime.current;
  if (!g_footprint.Held() && !Take(now)) return;
  constexpr float kTwoPi = 6.2831855f;
  // The decal turns the other way round from the building.
  float heading = kTwoPi - std::fmod(angle, kTwoPi);
  if (heading >= kTwoPi) heading -= kTwoPi;
  auto place = [&](GroundDecal& d) {
    d.SetRotation(heading);
    d.SetFixedScale(width, depth);
    // The point keeps its height only while the placement is valid: the
    // decal stands on the ground either way.
    d.SetPositionOnGround(at);
  };
  place(*g_footprint.Held());
  // A building wider than the pool was made for: a grown pool, the decal taken again.
  if (g_footprint.Grow()) {
    if (!Take(now)) return;
    place(*g_footprint.Held());
  }
  g_footprint.Update(now);
  // Drawn only from the placement's own step, which runs while it shows: no
  // culler pass decides for it.
  if (GroundDecal* shown = g_footprint.Held()) shown->visibleThisFrame = 1;
  g_footprint.Draw();
}

void PlacementFootprintDecal::Release() { g_footprint.Release(); }

GroundDecal* PlacementFootprintDecal::Decal() { return g_footprint.Held(); }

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
