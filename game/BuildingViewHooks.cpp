#include "game/BuildingViewHooks.h"

#include "buildings/BuildingPlacementValidator.h"
#include "buildings/Building.h"
#include "buildings/BuildingServices.h"
#include "buildings/BuildingViewServices.h"
#include "buildings/GhostBuilding.h"
#include "buildings/GhostBuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuildingManager.h"
#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/ScriptCamera.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GroundDecalPool.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "render/Z_Rasterizer.h"

namespace {

GroundDecal* Decal(ObjectHandle h) {
  GroundDecalPool& pool = GroundDecalPool::Global();
  return h == object_handle::kNone ? nullptr : pool.GetGroundDecal(pool.FindByObjectHandle(h));
}

bool SeenAt(float x, float y) {
  const FogOfWar& fog = FogOfWar::Instance();
  return !fog.IsSetUp() || fog.IsPositionInLOS(PlayerManager::GetLocalPlayerIndex(), x, y);
}

float BrightnessAt(float x, float y) {
  const FogOfWar& fog = FogOfWar::Instance();
  return fog.IsSetUp() ? fog.GetObjectBrightnessAt(x, y) : 1.0f;
}

void CameraEye(Z_Vector& out) {
  if (ScriptCamera::Instance().enabled) out = ScriptCamera::Instance().eye;
  else GameCamera::Instance().GetEyePosition(out);
}

ObjectHandle CreateDecal(int32_t type, const Z_Vector& at, float heading, bool panning) {
  GroundDecalPool& pool = GroundDecalPool::Global();
  GroundDecal* d = pool.GetGroundDecal(pool.CreateByType(GameClock::Instance().renderTime.current, type));
  if (!d) return object_handle::kNone;
  if (const HZMATERIAL shared = VisualBuildingManager::OverlayMaterial()) d->SetMaterial(shared);
  if (const GroundDecalTypeRecord* r = GetGroundDecalTypeRecord(type); r && r->present)
    d->SetIndexedTexture(r->texture, 0);
  // The building's decal lies as long as the building stands.
  d->SetLifetime(-1, 0);
  if (panning) d->preDraw = &Z_Decal::SyncTerrainTexturePan;
  d->SetRotation(heading);
  d->SetPosition(at);
  return d->scene.GetHandle();
}

bool ScreenRect(const Z_Vector& centre, const Z_Vector& half, float& left, float& top, float& right, float& bottom) {
  if (!Z_Rasterizer::IsInitialized()) return false;
  int x0, y0, x1, y1;
  const float z = centre.z + half.z;
  Z_Rasterizer::WorldToScreen(Z_Vector{centre.x - half.x, centre.y - half.y, z, 1.0f}, x0, y0);
  Z_Rasterizer::WorldToScreen(Z_Vector{centre.x + half.x, centre.y + half.y, z, 1.0f}, x1, y1);
  left = float(x0 < x1 ? x0 : x1);
  right = float(x0 < x1 ? x1 : x0);
  const int high = y0 < y1 ? y0 : y1;
  top = float(high - 6);
  bottom = float(high - 2);
  return true;
}

Z_Color LocalColour() {
  const Player* p = PlayerManager::GetLocalPlayer();
  return Z_Color(p ? p->colour : 0xFFFFFFFFu);
}

// A site is free when no building the local player knows of stands on it.
void PlaceSiteGhosts(int32_t type, int32_t siteObjectType, const Z_Quaternion& rotation) {
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  for (auto* n = ObjectManager::Instance().ActiveList().Head(); n; n = n->next) {
    const Object* site = n->value;
    if (site->GetTypeId() != siteObjectType || site->IsDead()) continue;
    if (VisualBuildingManager::FindNearestKnownOfType(site->position, 1.0f, type, false)) continue;
    if (GhostBuildingManager::FindSiteGhostAt(*site)) continue;
    if (GhostBuilding* g = GhostBuildingManager::CreateGhost(type, local, site->position, rotation, true))
      g->StartFlash(LocalColour(), -1, 1000, 0.3f, GameClock::Instance().gameTime);
  }
}

void ConstructionOrdered(int32_t type, const Z_Vector& at, const Z_Quaternion& rotation) {
  if (GhostBuilding* g =
          GhostBuildingManager::CreateGhost(type, PlayerManager::GetLocalPlayerIndex(), at, rotation, false))
    g->StartFlash(LocalColour(), 1, 1000, 0.3f, GameClock::Instance().gameTime);
}

}  // namespace

void BuildingViewHooks::Install() {
  GameMouse::PlacementHooks& cursor = GameMouse::placementHooks;
  cursor.showTerritoryCircles = &VisualBuildingManager::ShowTerritoryCircles;
  cursor.placeSiteGhosts = &PlaceSiteGhosts;
  cursor.removeSiteGhosts = &GhostBuildingManager::RemoveSiteGhosts;
  cursor.constructionOrdered = &ConstructionOrdered;
  cursor.testPlacement = [](int32_t type, Z_Vector& at, float& angle, const Z_Vector& from) {
    return BuildingPlacementValidator::TestCursorPlacement(PlayerManager::GetLocalPlayerIndex(), type, at, angle, from);
  };
  BuildingViewServices& v = BuildingViewServices::Installed();
  v.seenAt = &SeenAt;
  v.brightnessAt = &BrightnessAt;
  v.cameraEye = &CameraEye;
  v.createDecal = &CreateDecal;
  v.decalExists = [](ObjectHandle h) { return Decal(h) != nullptr; };
  v.releaseDecal = [](ObjectHandle h) {
    GroundDecalPool& pool = GroundDecalPool::Global();
    if (Z_DecalPool::Handle d = pool.FindByObjectHandle(h)) pool.Release(d);
  };
  v.placeDecal = [](ObjectHandle h, const Z_Vector& at, float heading) {
    if (GroundDecal* d = Decal(h)) {
      d->SetRotation(heading);
      d->SetPosition(at);
    }
  };
  v.showDecal = [](ObjectHandle h, bool visible) {
    if (GroundDecal* d = Decal(h)) d->enabled = visible ? 1 : 0;
  };
  v.setDecalAlpha = [](ObjectHandle h, float alpha) {
    if (GroundDecal* d = Decal(h)) d->SetAlpha(alpha, 0.0f);
  };
  v.setDecalSize = [](ObjectHandle h, float size) {
    if (GroundDecal* d = Decal(h)) {
      d->SetStartScaleX(size, 0.0f);
      d->SetStartScaleY(size, 0.0f);
      d->SetEndScaleX(size, 0.0f);
      d->SetEndScaleY(size, 0.0f);
    }
  };
  v.setDecalColour = [](ObjectHandle h, float r, float g, float b, float a) {
    if (GroundDecal* d = Decal(h)) {
      d->diffuse = Z_Color(r, g, b, a);
      d->diffuseFromTerrain = 0;
    }
  };
  v.screenRect = &ScreenRect;
  v.productionProgress = [](const Building& b, float& progress) {
    Building& building = const_cast<Building&>(b);
    if (!building.Queue().IsRunning()) return false;
    progress = building.Queue().GetProgress();
    return true;
  };
  BuildingServices::Installed().seenByLocalPlayer = [](const Building& b) {
    const FogOfWar& fog = FogOfWar::Instance();
    return !fog.IsSetUp() || b.GetOwner() == PlayerManager::GetLocalPlayerIndex() ||
           fog.IsBuildingInLOS(PlayerManager::GetLocalPlayerIndex(), &b);
  };
}

void BuildingViewHooks::Uninstall() {
  BuildingViewServices::Clear();
  GameMouse::placementHooks = GameMouse::PlacementHooks{};
}
