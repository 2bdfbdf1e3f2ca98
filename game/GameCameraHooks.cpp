#include "game/GameCameraHooks.h"

#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "game/BattleLoader.h"
#include "game/FogOfWar.h"
#include "game/World.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "scene/HandleLookups.h"
#include "terrain/WaterSurfaces.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

// A unit the local player may watch: alive, in the world, in sight and not
// hidden from the local player.
bool FollowPosition(uint32_t handle, Z_Vector& position) {
  const Unit* unit = GetUnitByHandle(ObjectHandle(handle));
  if (!unit || unit->IsDeadOrDying() || UnitManager::IsInLimbo(unit)) return false;
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  if (!FogOfWar::Instance().IsUnitInLOS(local, unit) || unit->IsHiddenFromPlayer(local)) return false;
  position = unit->renderPosition;
  return true;
}

// The frame refreshes the tiles and the water itself on the camera's first
// frame; while a battle loads nothing of it is drawn yet.
void ViewChangedAtOnce() {
  if (BattleLoader::loadingInProgress.load() != 0) return;
  if (Z_Terrain* terrain = World::Battle().GetTerrain()) terrain->Reset();
  WaterSurfaces::UpdateAll();
}

bool RotationAllowed() {
  const PlayerProfile* profile = ProfileManager::GetCurrentProfile();
  return profile && profile->info.cameraOption != 0;
}

}  // namespace

namespace GameCameraHooks {

void Install() {
  GameCameraServices& s = GameCamera::services;
  s.followPosition = &FollowPosition;
  s.groundHeight = World::BattleGroundHeight;
  s.viewChangedAtOnce = &ViewChangedAtOnce;
  s.rotationAllowed = &RotationAllowed;
}

}  // namespace GameCameraHooks
