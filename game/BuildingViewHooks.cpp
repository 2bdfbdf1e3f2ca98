#include "game/BuildingViewHooks.h"

#include "buildings/Building.h"
#include "buildings/BuildingServices.h"
#include "buildings/BuildingViewServices.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuildingManager.h"
#include "control/GameCamera.h"
#include "control/ScriptCamera.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GroundDecalPool.h"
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
  if (ScriptCamera::IsActive()) ScriptCamera::GetEye(out);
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

}  // namespace

void BuildingViewHooks::Install() {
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

void BuildingViewHooks::Uninstall() { BuildingViewServices::Clear(); }
