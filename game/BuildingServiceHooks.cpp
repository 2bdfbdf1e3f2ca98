#include "game/BuildingServiceHooks.h"

#include "buildings/Building.h"
#include "buildings/BuildingServices.h"
#include "buildings/PlayerManager.h"
#include "effects/EffectManager.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GameRenderContexts.h"
#include "game/PlayerFactors.h"
#include "game/World.h"
#include "pathing/DynamicObstacleManager.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"

namespace {

void BuildingGone(Building& building) {
  FogOfWar& fog = FogOfWar::Instance();
  for (int32_t p = 0; p < Building::kPlayerCount; ++p) fog.RemovePlayerBuilding(p, &building);
  fog.BuildingDisableLOS(&building);
}

float TerrainHeight(float x, float y) {
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  return terrain ? terrain->GetHeight(x, y) : 0.0f;
}

// The map's size as the players' services give it.
void MapSize(float& width, float& height) {
  if (PlayerServices::Get().mapSize) PlayerServices::Get().mapSize(width, height);
}

}  // namespace

void BuildingServiceHooks::Install() {
  BuildingServices& s = BuildingServices::Installed();
  s.now = [] { return GameClock::Instance().gameTime; };
  s.renderContext = [] { return &GameRenderContexts::Main(); };
  s.terrainHeight = &TerrainHeight;
  s.mapSize = &MapSize;
  s.invalidateBuildingSight = [](int32_t p) { FogOfWar::Instance().InvalidatePlayerBuildingLOS(p); };
  s.buildingGone = &BuildingGone;
  s.playEffect = [](int32_t effect, const Z_Vector& at, const Z_Quaternion&) {
    EffectManager::PlayEffectAtPosition(uint32_t(effect), at);
  };
  // Each placed building stands in an obstacle group of its own.
  s.registerObstacle = [](Building& b) { DynamicObstacleManager::PlaceBuilding(b); };
  s.releaseObstacle = [](Building& b) { DynamicObstacleManager::RemoveBuilding(b); };
  s.unitDamageFactor = [](const Unit& u) {
    return GetDifficultyFactorFor(u.GetOwner()) * GetPlayerSlotLevelFactor(u.GetOwner());
  };
}
