/*
 * Lets the effect code ask about the battle through plain functions, which forward to the unit
 * lookup, terrain, fog, settings and clock at the moment of the call. Install gathers them in one
 * hook table and hands it over; Uninstall withdraws it. No answer is cached here, so a battle may
 * start or end between calls.
 */
#include "game/EffectWorldServices.h"

#include "buildings/PlayerManager.h"
#include "database/DatabaseRecords.h"
#include "effects/EffectWorldHooks.h"
#include "effects/ProjectileManager.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GameRenderContexts.h"
#include "game/GameSettings.h"
#include "game/World.h"
#include "pathing/Passability.h"
#include "render/Z_RenderContext.h"
#include "scene/HandleLookups.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"

namespace {

// On false the view is left as it was, so the result must be tested before the view is read.
bool FindUnit(ObjectHandle handle, EffectUnitView& out) {
  const Unit* unit = GetUnitByHandle(handle);
  if (!unit) return false;
  out.position = unit->position;
  out.orientation = unit->rotation;
  out.model = unit->GetModel();
  out.pathMask = unit->unitType ? unit->unitType->pathingCategory : 0;
  // Hidden from the local player, or inside a building.
  out.concealed = (unit->IsHidden() && !unit->IsRevealedToPlayer(PlayerManager::GetLocalPlayerIndex())) ||
                  unit->garrisonBuilding != object_handle::kNone;
  return true;
}

float WalkableHeight(const Z_Vector& position, int32_t mask) {
  return Passability::GetWalkableHeightAt(position, mask);
}

// Without a terrain this gives 0, which looks the same as real ground at height 0; MapSize reports
// the absence in its result.
float TerrainHeight(float x, float y) {
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  return terrain ? terrain->GetHeight(x, y) : 0.0f;
}

bool MapSize(float& width, float& height) {
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  if (!terrain) return false;
  width = terrain->Width();
  height = terrain->Depth();
  return true;
}

// The enabled flag can be switched on without a level, so it does not prove that a fog grid
// exists.
bool FogShroudOn() {
  const FogOfWar& fog = FogOfWar::Instance();
  return fog.IsSetUp() && fog.IsEnabled();
}
bool IsUnrevealedAt(float x, float y) { return FogOfWar::Instance().IsPositionUnexplored(x, y); }
float VisibilityAt(float x, float y) { return FogOfWar::Instance().GetVisibilityAt(x, y); }
// Shade lifts visibility onto the level's fog floor: with floor 0.4 and visibility 0.5 it is 0.4 +
// 0.5 * 0.6 = 0.7. Unexplored ground keeps the bare visibility.
float ShadeAt(float x, float y) { return FogOfWar::Instance().GetBrightnessAt(x, y); }

bool MatureContentOn() { return GameSettings::Instance().GetMaturity() != 0; }

uint32_t GameTime() { return GameClock::Instance().renderTime.current; }

void PurgeContextEffects() {
  GameRenderContexts::Main().PurgeFinishedEffects();
  GameRenderContexts::Second().PurgeFinishedEffects();
}

}  // namespace

namespace EffectWorldServices {

void Install() {
  EffectWorldHooks hooks;
  hooks.findUnit = FindUnit;
  hooks.walkableHeight = WalkableHeight;
  hooks.terrainHeight = TerrainHeight;
  hooks.mapSize = MapSize;
  hooks.fogShroudOn = FogShroudOn;
  hooks.isUnrevealedAt = IsUnrevealedAt;
  hooks.visibilityAt = VisibilityAt;
  hooks.shadeAt = ShadeAt;
  hooks.matureContentOn = MatureContentOn;
  hooks.gameTime = GameTime;
  hooks.purgeContextEffects = PurgeContextEffects;
  hooks.projectileMatrix = ProjectileManager::ProjectileMatrix;
  EffectWorldHooks::Install(hooks);
}

void Uninstall() { EffectWorldHooks::Uninstall(); }

}  // namespace EffectWorldServices
