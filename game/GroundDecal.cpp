/*
 * Joins a terrain decal to a scene object so that the visibility culler can find it, and fills it
 * from its type's record. Size changes go through the scene object, which keeps scale and modifier
 * apart and gives their product to the decal; position and animated size flow the other way, from
 * decal to scene. Whatever moves or resizes the decal must end in UpdateCullerCell, or the culler
 * works with old bounds. Saving and loading handle the decal, the scene record and the type in
 * that fixed order.
 */
#include "game/GroundDecal.h"

#include <cmath>

#include "buildings/VisualBuildingManager.h"
#include "database/DatabaseCatalogue.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "game/World.h"
#include "scene/SObjectVisibilityCuller.h"

namespace {

// Seconds from the table to whole milliseconds.
int32_t Milliseconds(float seconds) { return static_cast<int32_t>(seconds * 1000.0f); }

}  // namespace

// ---- the scene object ----

void GroundDecal::Scene::SetScale(const Z_Vector& s) {
  scale = s;
  // The qualified call is essential: GroundDecal's own SetBaseSize leads back to SetScale and
  // would recurse without end. A scale of 4 by 2 with a modifier of 1.5 on both axes gives 6 by 3.
  owner_.Z_Decal::SetBaseSize(Z_Vector{scale.x * scaleModifier.x, scale.y * scaleModifier.y, 1.0f, 1.0f});
  UpdateCullerCell();
}

void GroundDecal::Scene::SetScaleModifier(const Z_Vector& s) {
  scaleModifier = s;
  // Worked out from the stored scale, not the current size, so modifiers replace each other: scale
  // 4 with modifier 2 and then 3 ends at 12, not 24.
  owner_.Z_Decal::SetBaseSize(Z_Vector{scale.x * scaleModifier.x, scale.y * scaleModifier.y, 1.0f, 1.0f});
  UpdateCullerCell();
}

void GroundDecal::Scene::UpdateCullerCell() {
  position = owner_.position;
  // Times the scale (the base size), these give the decal's current half extents.
  cullHalfExtents = Z_Vector{owner_.scaleX * 0.5f, owner_.scaleY * 0.5f, owner_.halfHeight, 1.0f};
  SObjectVisibilityCuller::Primary().UpdateObject(*this);
}

void GroundDecal::Scene::RemoveFromCuller() {
  SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  // A decal can be reset while the culler is not set up, so removal is conditional. The cell and
  // link are cleared either way, which marks the scene as outside.
  if (culler.IsSetUp()) culler.Remove(*this);
  cullerCell = -1;
  nextInCullerCell = nullptr;
}

// ---- the decal ----

GroundDecal::GroundDecal() : scene(*this) {}

void GroundDecal::Reset() {
  // Skipped when the scene is already out of the culler with an inactive handle, so resetting a
  // free decal again does not release it twice.
  if (scene.cullerCell != -1 || !object_handle::IsInactive(scene.GetHandle())) scene.Reset();
  Z_Decal::Reset();
  type = -1;
}

void GroundDecal::Update(uint32_t time) {
  // The base update may change place or size; comparing before and after spares a resting decal
  // the culler work each frame.
  const Z_Vector before = position;
  const float sx = scaleX, sy = scaleY;
  Z_Decal::Update(time);
  if (position.x != before.x || position.y != before.y || position.z != before.z || scaleX != sx || scaleY != sy)
    scene.UpdateCullerCell();
}

void GroundDecal::SetBaseSize(const Z_Vector& size) { scene.SetScale(size); }

void GroundDecal::SetPosition(const Z_Vector& p) {
  // The decal moves first, because UpdateCullerCell reads its position from there.
  Z_Decal::SetPosition(p);
  scene.position = p;
  scene.UpdateCullerCell();
}

void GroundDecal::ApplyTypeResources() {
  const GroundDecalTypeRecord* r = GetGroundDecalTypeRecord(type);
  if (!r) return;
  SetIndexedMaterial(static_cast<uint32_t>(r->material));
  SetIndexedTexture(r->texture, 0);
  SetTexCoordGenerator(PlanarTexCoords, 0, 0);
  // An overlay type swaps the material just set for the shared overlay one and adds a second
  // texture stage with terrain coordinates. The hook brings that texture's pan up to date before
  // each draw.
  if (r->terrainOverlay) {
    SetMaterial(VisualBuildingManager::OverlayMaterial());
    preDraw = SyncTerrainTexturePan;
    preDrawUser = 0;
    SetTexCoordGenerator(TerrainTexCoords, 1, 0);
    SetTexture(VisualBuildingManager::OverlayTexture(), 1);
  }
  terrain = World::Battle().terrain;
}

void GroundDecal::ApplyType() {
  const GroundDecalTypeRecord* r = GetGroundDecalTypeRecord(type);
  if (!r) return;
  ApplyTypeResources();
  SetAlpha(r->alpha, r->alphaVariation);
  SetStartScaleX(r->startScaleX, r->startScaleXVariation);
  SetStartScaleY(r->startScaleY, r->startScaleYVariation);
  SetEndScaleX(r->endScaleX, r->endScaleXVariation);
  SetEndScaleY(r->endScaleY, r->endScaleYVariation);
  SetFadeInDelay(Milliseconds(r->fadeInDelay), Milliseconds(r->fadeInDelayVariation));
  SetFadeInTime(Milliseconds(r->fadeInTime), Milliseconds(r->fadeInTimeVariation));
  // Exactly -1 is a marker, not a time, and is passed on unscaled; converting it would give -1000.
  // Other values become whole milliseconds, so 1.5 gives 1500.
  SetLifetime(r->lifetime == -1.0f ? -1 : Milliseconds(r->lifetime), Milliseconds(r->lifetimeVariation));
  SetFadeOutTime(Milliseconds(r->fadeOutTime), Milliseconds(r->fadeOutTimeVariation));
  SetGrowDelay(Milliseconds(r->growDelay), Milliseconds(r->growDelayVariation));
  SetGrowTime(Milliseconds(r->growTime), Milliseconds(r->growTimeVariation));
  sortValue = r->sortValue;
  layer = r->layer;
  alwaysVisible = 1;
  diffuseFromTerrain = r->diffuseFromTerrain != 0;
  specularFromTerrain = r->specularFromTerrain != 0;
  allowedOverWater = r->allowedOverWater != 0;
  followWater = r->followWater != 0;
  matureContent = r->matureContent != 0;
  noHeightCheck = r->noHeightCheck != 0;
}

bool GroundDecal::Save(Z_ByteWriter& out) const {
  Z_Decal::Save(out);
  scene.SceneObject::Save(out);
  // A type of -1 is stored as 0xFFFFFFFF and turns back into -1 on loading.
  out.WriteU32(static_cast<uint32_t>(type));
  return true;
}

namespace {

// The stored handle must be a ground decal's of the slot it is loaded into.
bool HandleFitsSlot(ObjectHandle handle, uint32_t slot) {
  using namespace object_handle;
  return KindOf(handle) == kGroundDecal && SlotOf(handle) == slot;
}

}  // namespace

// Reads into throwaway objects, so no live decal or culler cell is touched. The reads must keep
// Save's order, and the first failure stops the rest.
bool GroundDecal::CheckRecord(Z_ByteReader& in, uint32_t sceneVersion, uint32_t slot) {
  Z_Decal decal;
  SceneObject::Record record;
  uint32_t savedType = 0;
  return decal.Z_Decal::Load(in) && record.Read(in, sceneVersion) && in.ReadU32(savedType) &&
         HandleFitsSlot(record.handle, slot);
}

bool GroundDecal::Load(Z_ByteReader& in) {
  // Resets first: out of the culler, the handle inactive.
  if (!Z_Decal::Load(in)) return false;
  SceneObject::Record record;
  uint32_t savedType = 0;
  if (!record.Read(in, SceneObject::LoadingVersion()) || !in.ReadU32(savedType) ||
      !HandleFitsSlot(record.handle, object_handle::SlotOf(scene.GetHandle()))) {
    // Clears what the decal part has already loaded, so a bad record leaves an empty decal, not a
    // half-filled one.
    Reset();
    return false;
  }
  // Handle and placement must be in place before the culler takes the scene, and the type before
  // its resources are looked up.
  scene.Apply(record);
  type = static_cast<int32_t>(savedType);
  // The type's material and textures; the timing and sizes stay as loaded.
  ApplyTypeResources();
  // A decal saved with an inactive handle was not in use and stays out of the culler.
  if (!object_handle::IsInactive(record.handle)) SObjectVisibilityCuller::Primary().AddObject(scene);
  return true;
}
