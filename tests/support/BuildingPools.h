#pragma once
// The building managers and pools a saved buildings block is read into,
// made and freed together by the tests that load one.
#include "buildings/BuildingManager.h"
#include "buildings/BuildingWeaponPool.h"
#include "buildings/CatapultManager.h"
#include "buildings/GhostBuildingManager.h"
#include "buildings/VisualBuildingManager.h"

namespace testsupport {

inline bool CreateBuildingPools() {
  return BuildingManager::Create() && BuildingWeaponPool::Create() && CatapultManager::Create() &&
         GhostBuildingManager::Init() && VisualBuildingManager::Init();
}

inline void DestroyBuildingPools() {
  BuildingManager::Destroy();
  VisualBuildingManager::Shutdown();
  GhostBuildingManager::Shutdown();
  CatapultManager::Shutdown();
  BuildingWeaponPool::Destroy();
}

}  // namespace testsupport
