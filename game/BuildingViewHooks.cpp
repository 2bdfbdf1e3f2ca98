/*
 * Connects the placing and showing of buildings to the mouse, the cameras, the fog and the ground
 * decal pool. Install fills the mouse's placementHooks and BuildingViewServices and adds the sight
 * test to BuildingServices; Uninstall frees the cursor models and empties the first two. During
 * placement, loading the ghost also loads the corner markers, and the draw functions do nothing
 * until their model is loaded. Those models live in function-local statics, with created flags
 * that drawing and release both check. Decals are handed out as object handles and looked up in
 * the pool again on each use, so callers never hold a pointer into it.
 */
#include "game/BuildingViewHooks.h"

#include <cmath>

#include "buildings/BuildingPlacementServices.h"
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
#include "game/PlacementFootprintDecal.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Quaternion.h"
#include "render/Z_Rasterizer.h"

namespace {

// Turns a handle into its decal, or null for kNone; the setters below skip their work on null, so
// a decal that is already gone does no harm.
GroundDecal* Decal(ObjectHandle h) {
  GroundDecalPool& pool = GroundDecalPool::Global();
  return h == object_handle::kNone ? nullptr : pool.GetGroundDecal(pool.FindByObjectHandle(h));
}

// Until the fog is set up everything counts as seen, and BrightnessAt likewise gives full
// brightness.
bool SeenAt(float x, float y) {
  const FogOfWar& fog = FogOfWar::Instance();
  return !fog.IsSetUp() || fog.IsPositionInLOS(PlayerManager::GetLocalPlayerIndex(), x, y);
}

float BrightnessAt(float x, float y) {
  const FogOfWar& fog = FogOfWar::Instance();
  return fog.IsSetUp() ? fog.GetObjectBrightnessAt(x, y) : 1.0f;
}

void CameraEye(Z_Vector& out) {
  // An enabled script camera takes precedence over the player's camera.
  if (ScriptCamera::Instance().enabled) out = ScriptCamera::Instance().eye;
  else GameCamera::Instance().GetEyePosition(out);
}

ObjectHandle CreateDecal(int32_t type, const Z_Vector& at, float heading, bool panning) {
  GroundDecalPool& pool = GroundDecalPool::Global();
  GroundDecal* d = pool.GetGroundDecal(pool.CreateByType(GameClock::Instance().renderTime.current, type));
  // When the pool gives no decal the caller gets kNone, which the other decal calls accept.
  if (!d) return object_handle::kNone;
  // The shared overlay material, when there is one, replaces the material the decal was created
  // with.
  if (const HZMATERIAL shared = VisualBuildingManager::OverlayMaterial()) d->SetMaterial(shared);
  if (const GroundDecalTypeRecord* r = GetGroundDecalTypeRecord(type); r && r->present)
    d->SetIndexedTexture(r->texture, 0);
  // The building's decal lies as long as the building stands.
  d->SetLifetime(-1, 0);
  if (panning) d->preDraw = &Z_Decal::SyncTerrainTexturePan;
  d->SetRotation(heading);
  d->SetPosition(at);
  // This is the scene object's handle, not the pool's own; FindByObjectHandle leads from it back
  // to the pool entry.
  return d->scene.GetHandle();
}

// Gives a strip four pixels high, placed by two opposite corners of the box's top face. Returns
// false with the outputs untouched while the rasterizer is not initialised.
bool ScreenRect(const Z_Vector& centre, const Z_Vector& half, float& left, float& top, float& right, float& bottom) {
  if (!Z_Rasterizer::IsInitialized()) return false;
  int x0, y0, x1, y1;
  const float z = centre.z + half.z;
  Z_Rasterizer::WorldToScreen(Z_Vector{centre.x - half.x, centre.y - half.y, z, 1.0f}, x0, y0);
  Z_Rasterizer::WorldToScreen(Z_Vector{centre.x + half.x, centre.y + half.y, z, 1.0f}, x1, y1);
  // Depending on the camera's heading either corner can come out further left, so the two are
  // sorted.
  left = float(x0 < x1 ? x0 : x1);
  right = float(x0 < x1 ? x1 : x0);
  const int high = y0 < y1 ? y0 : y1;
  // The strip is measured from the smaller y: corners at y 300 and 280 give a top of 274 and a
  // bottom of 278.
  top = float(high - 6);
  bottom = float(high - 2);
  return true;
}

// Falls back to opaque white when there is no local player.
Z_Color LocalColour() {
  const Player* p = PlayerManager::GetLocalPlayer();
  return Z_Color(p ? p->colour : 0xFFFFFFFFu);
}

// The building being placed, drawn at the cursor: its model, tinted in the
// local player's colour.
struct CursorGhostModel {
  Z_ModelInstance model;
  // Set only after a successful Init and cleared on release, so it tells whether the model may be
  // drawn or released.
  bool created = false;
};
CursorGhostModel& CursorGhost() {
  static CursorGhostModel ghost;
  return ghost;
}

// Declared ahead because the ghost's load and release functions, which come first, take the
// markers along with them.
void ReleaseCornerMarkers();
void LoadCornerMarkers();

// May be called at any time and more than once: the cleared flag keeps the model from being
// released twice. The footprint decal and the corner markers go with it.
void ReleaseCursorGhost() {
  PlacementFootprintDecal::Release();
  ReleaseCornerMarkers();
  CursorGhostModel& g = CursorGhost();
  if (g.created) g.model.Release();
  g.created = false;
}

// No placement for a player without a validator (an observer) or a type
// whose model cannot be had.
bool LoadCursorGhost(int32_t type, float& halfX, float& halfY) {
  // The old ghost goes before any check, so a refused type leaves nothing at the cursor instead of
  // the previous building.
  ReleaseCursorGhost();
  const Player* local = PlayerManager::GetLocalPlayer();
  const BuildingTypeRecord* t = GetBuildingTypeRecord(type);
  Z_RenderContext* context = ObjectManager::GetRenderContext();
  if (!local || !local->placementValidator || !t || !t->present || !context) return false;
  CursorGhostModel& g = CursorGhost();
  const uint8_t flags[4] = {0, 0, 0, 0};
  g.model.SetUseGameRandom(false);
  if (!g.model.Init(t->modelResource, context, 0, nullptr, flags)) return false;
  // From here on the load succeeds; missing corner markers do not make it fail.
  g.created = true;
  LoadCornerMarkers();
  if (const ModelResourceRecord* m = GetModelResourceRecord(t->modelResource); m && m->present)
    g.model.SetScale(Z_Vector{m->vectorX, m->vectorY, m->vectorZ, 1.0f}, false);
  const uint32_t now = GameClock::Instance().gameTime;
  if (g.model.HasAnimationSet(0)) g.model.PlayAnimationSet(0, now, false, false, false);
  // Scale and animation are set first, then the model is posed at the origin without a turn, so
  // that the box read below carries no placement of its own.
  g.model.Update(now, Z_Matrix());
  g.model.SetTintColor(LocalColour(), true);
  Z_OrientedBox box;
  const float r = t->boundingRadius > 0.0f ? t->boundingRadius : 1.0f;
  // The bounding radius serves as a square footprint unless the model has a box: radius 6 alone
  // gives 6 by 6, while a box with half extents 4 and 3 gives those instead. A type without a
  // radius starts from 1.
  halfX = halfY = r;
  if (g.model.GetAttachmentPoint(0, 0, box, true, false)) {
    halfX = box.halfExtents.x;
    halfY = box.halfExtents.y;
  }
  return true;
}

// Turns the model about the vertical axis only, with the angle in radians. Position, tint and
// opacity are set again on every draw.
void DrawCursorGhost(const Z_Vector& at, float angle, float opacity) {
  CursorGhostModel& g = CursorGhost();
  if (!g.created) return;
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngle(Z_Vector{0.0f, 0.0f, 1.0f, 0.0f}, q, angle);
  g.model.Update(GameClock::Instance().gameTime, Z_Matrix(at, q));
  g.model.SetTintColor(LocalColour(), true);
  g.model.SetFade(opacity);
  g.model.Render(0);
}

// The corner markers of the footprint: the model each playing side's record
// names (its sixteenth field), loaded with the ghost when placement starts
// and released with it, tinted in the local player's colour.
struct CornerMarkerModels {
  // Index 0 belongs to side 1 and index 1 to side 2.
  Z_ModelInstance model[2];
  // Kept per side, since one model may load while the other fails.
  bool created[2] = {false, false};
};
CornerMarkerModels& CornerMarkers() {
  static CornerMarkerModels markers;
  return markers;
}

void ReleaseCornerMarkers() {
  CornerMarkerModels& m = CornerMarkers();
  for (int i = 0; i < 2; ++i) {
    if (m.created[i]) m.model[i].Release();
    m.created[i] = false;
  }
}

// Loads both sides' models whatever type is being placed; DrawCornerMarkers picks between them. A
// side whose record, model or Init fails is skipped without stopping the other.
void LoadCornerMarkers() {
  ReleaseCornerMarkers();
  CornerMarkerModels& m = CornerMarkers();
  Z_RenderContext* context = ObjectManager::GetRenderContext();
  if (!context) return;
  for (int i = 0; i < 2; ++i) {
    const PlayerSideRecord* side = GetPlayerSideRecord(i + 1);
    // A missing side record gives -1, which is treated like a record that names no model.
    const int32_t resource = side && side->present ? side->cornerMarkerModel.Int() : -1;
    if (resource < 0) continue;
    const uint8_t flags[4] = {0, 0, 0, 0};
    m.model[i].SetUseGameRandom(false);
    if (!m.model[i].Init(resource, context, 0, nullptr, flags)) continue;
    m.created[i] = true;
    m.model[i].SetVisible(true);
    if (const ModelResourceRecord* r = GetModelResourceRecord(resource); r && r->present)
      m.model[i].SetScale(Z_Vector{r->vectorX, r->vectorY, r->vectorZ, 1.0f}, false);
  }
}

// Draws one model four times, once at each corner of the turned footprint; width and depth are
// full sizes, not half extents.
void DrawCornerMarkers(int32_t type, const Z_Vector& at, float angle, float width, float depth) {
  CornerMarkerModels& m = CornerMarkers();
  const BuildingTypeRecord* t = GetBuildingTypeRecord(type);
  // Only side 2 uses the second model; any other side, or a type without a usable record, uses the
  // first.
  const int i = t && t->present && t->side == 2 ? 1 : 0;
  if (!m.created[i]) return;
  const BuildingPlacementServices& p = BuildingPlacementServices::Installed();
  constexpr float kQuarter = 0.78539816f;  // 45 degrees
  // Corners are fractions of the footprint, listed in turning order; the facing of each is a
  // quarter turn on from the one before, from -45 through 45 and 135 to -135 degrees.
  const float corner[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  const float facing[4] = {-kQuarter, kQuarter, 3.0f * kQuarter, -3.0f * kQuarter};
  const float c = std::cos(angle), s = std::sin(angle);
  const uint32_t now = GameClock::Instance().gameTime;
  for (int k = 0; k < 4; ++k) {
    const float x = corner[k][0] * width, y = corner[k][1] * depth;
    // Rotates the corner about the centre. With width 8, depth 6 and a quarter turn, the second
    // corner's offset (4, -3) becomes (3, 4).
    Z_Vector point{at.x + x * c - y * s, at.y + x * s + y * c, 0.0f, 1.0f};
    // Each corner takes its own ground height, so the markers follow a slope; without a height
    // service they all use the centre's height.
    point.z = p.terrainHeight ? p.terrainHeight(point.x, point.y) : at.z;
    Z_Quaternion q;
    Z_Quaternion::FromAxisAngle(Z_Vector{0.0f, 0.0f, 1.0f, 0.0f}, q, angle + facing[k]);
    m.model[i].Update(now, Z_Matrix(point, q));
    m.model[i].SetTintColor(LocalColour(), true);
    m.model[i].SetFade(1.0f);
    // Rendering has to happen inside the loop, because the next pass moves the same model to
    // another corner.
    m.model[i].Render(0);
  }
}

// The validator's sequence for the cursor: the snapped x, y with the
// terrain's height; the angle stays the player's.
bool ValidateCursorPlacement(int32_t type, Z_Vector& point, float angle, const Z_Vector& previous) {
  // The test works on copies, so a refused spot leaves the caller's point as it was and any change
  // to the angle is dropped.
  Z_Vector at = point;
  float turned = angle;
  const bool ok = BuildingPlacementValidator::TestCursorPlacement(PlayerManager::GetLocalPlayerIndex(), type, at,
                                                                    turned, previous);
  if (ok) point = Z_Vector{at.x, at.y, at.z, 1.0f};
  return ok;
}

// Lends out the validator's own mark bits without copying them, so the grid may be used only as
// long as the validator and its marks stay unchanged. Returns false for a player without a
// validator or while the mark grid is empty.
bool CursorBlockedCells(GameMouse::PlacementGrid& out) {
  const Player* local = PlayerManager::GetLocalPlayer();
  const BuildingPlacementValidator* v = local ? local->placementValidator : nullptr;
  if (!v || v->MarkGridSide() <= 0) return false;
  out.bits = v->Marks().Data();
  out.bitCount = v->Marks().BitCount();
  // The mark grid is square, so one side length serves for both; the origin below is its first
  // column and row.
  out.width = out.height = v->MarkGridSide();
  out.originX = int32_t(v->FirstColumn());
  out.originY = int32_t(v->FirstRow());
  return true;
}

// Companion ghosts: one on every free site of the type's site object, none
// on a site under the cursor, turned like the building being placed.
void UpdateSiteGhosts(int32_t type, const Z_Vector& cursor, float angle) {
  const BuildingTypeRecord* t = GetBuildingTypeRecord(type);
  const int32_t siteType = t && t->present ? t->siteObjectType : -1;
  // A type that needs no site clears the ghosts left from a type that did.
  if (siteType == -1) {
    GhostBuildingManager::RemoveSiteGhosts();
    return;
  }
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  Z_Quaternion rotation;
  Z_Quaternion::FromAxisAngle(Z_Vector{0.0f, 0.0f, 1.0f, 0.0f}, rotation, angle);
  for (auto* n = ObjectManager::Instance().ActiveList().Head(); n; n = n->next) {
    const Object* site = n->value;
    if (site->GetTypeId() != siteType) continue;
    const float dx = site->position.x - cursor.x, dy = site->position.y - cursor.y;
    // The squared distance is compared, so the limit is 0.0001 units: the cursor has to be snapped
    // onto the site, not merely near it.
    const bool atCursor = dx * dx + dy * dy <= 1e-8f;
    // A dead site object, or a known building of this type within 1.0 of it, rules the site out.
    const bool taken = site->IsDead() || VisualBuildingManager::FindNearestKnownOfType(site->position, 1.0f, type, false);
    if (taken || atCursor) {
      GhostBuildingManager::RemoveSiteGhostsAt(*site);
      continue;
    }
    // An existing ghost is only turned, so repeated calls neither stack ghosts on a site nor
    // restart the flash.
    if (GhostBuilding* g = GhostBuildingManager::FindSiteGhostAt(*site)) {
      g->SetRotation(rotation);
    } else if (GhostBuilding* made = GhostBuildingManager::CreateGhost(type, local, site->position, rotation, true)) {
      made->StartFlash(LocalColour(), -1, 1000, 0.3f, GameClock::Instance().gameTime);
    }
  }
}

// Puts a ghost where construction was ordered, with the order's own rotation, and flashes it in
// the local player's colour; if no ghost can be made, nothing happens.
void ConstructionOrdered(int32_t type, const Z_Vector& at, const Z_Quaternion& rotation) {
  if (GhostBuilding* g =
          GhostBuildingManager::CreateGhost(type, PlayerManager::GetLocalPlayerIndex(), at, rotation, false))
    g->StartFlash(LocalColour(), 1, 1000, 0.3f, GameClock::Instance().gameTime);
}

}  // namespace

void BuildingViewHooks::Install() {
  GameMouse::PlacementHooks& cursor = GameMouse::placementHooks;
  cursor.loadGhost = &LoadCursorGhost;
  cursor.releaseGhost = &ReleaseCursorGhost;
  cursor.showAids = [](int32_t, bool show) { VisualBuildingManager::ShowTerritoryCircles(show); };
  cursor.validate = &ValidateCursorPlacement;
  cursor.blockedCells = &CursorBlockedCells;
  cursor.updateSiteGhosts = &UpdateSiteGhosts;
  cursor.clearSiteGhosts = &GhostBuildingManager::RemoveSiteGhosts;
  cursor.constructionOrdered = &ConstructionOrdered;
  // The height service is looked up at each call, so it may be installed after this hook; until
  // then the height is 0.
  cursor.terrainHeight = [](float x, float y) {
    const BuildingPlacementServices& p = BuildingPlacementServices::Installed();
    return p.terrainHeight ? p.terrainHeight(x, y) : 0.0f;
  };
  cursor.drawGhost = &DrawCursorGhost;
  cursor.drawFootprint = &PlacementFootprintDecal::Draw;
  cursor.drawCornerMarkers = &DrawCornerMarkers;
  BuildingViewServices& v = BuildingViewServices::Installed();
  v.seenAt = &SeenAt;
  v.brightnessAt = &BrightnessAt;
  v.cameraEye = &CameraEye;
  v.createDecal = &CreateDecal;
  v.decalExists = [](ObjectHandle h) { return Decal(h) != nullptr; };
  v.releaseDecal = [](ObjectHandle h) {
    GroundDecalPool& pool = GroundDecalPool::Global();
    // A handle the pool no longer knows is skipped, so releasing twice is harmless.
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
    // One size is used for both directions, which keeps the decal square.
    if (GroundDecal* d = Decal(h)) d->SetFixedScale(size, size);
  };
  v.setDecalColour = [](ObjectHandle h, float r, float g, float b, float a) {
    if (GroundDecal* d = Decal(h)) {
      d->diffuse = Z_Color(r, g, b, a);
      // Cleared along with setting the colour, so that the given colour applies and not one taken
      // from the terrain.
      d->diffuseFromTerrain = 0;
    }
  };
  v.screenRect = &ScreenRect;
  v.productionProgress = [](const Building& b, float& progress) {
    // The cast is there to reach the queue; only its running state and progress are read. With
    // nothing running the result is false and progress stays untouched.
    Building& building = const_cast<Building&>(b);
    if (!building.Queue().IsRunning()) return false;
    progress = building.Queue().GetProgress();
    return true;
  };
  BuildingServices::Installed().seenByLocalPlayer = [](const Building& b) {
    const FogOfWar& fog = FogOfWar::Instance();
    // The local player's own buildings count as seen whatever the fog says; for others the fog is
    // asked about the building itself, not about a point as in SeenAt.
    return !fog.IsSetUp() || b.GetOwner() == PlayerManager::GetLocalPlayerIndex() ||
           fog.IsBuildingInLOS(PlayerManager::GetLocalPlayerIndex(), &b);
  };
}

// The cursor models sit in statics that last until the program ends, so they are released here
// explicitly. The mouse's hooks are then replaced by an empty set, leaving no pointer to these
// functions there.
void BuildingViewHooks::Uninstall() {
  BuildingViewServices::Clear();
  ReleaseCursorGhost();
  GameMouse::placementHooks = GameMouse::PlacementHooks{};
}
