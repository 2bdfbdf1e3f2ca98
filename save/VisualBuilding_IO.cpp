// The visual buildings of block 13: each visual in use by handle with its
// scene object, type, owner and state, its building, model and two decals
// (the type's decal and the territory circle), then its flags (shown, owner
// change pending, decals dropped), the fade-in start, the flash count, the
// fading-in and fade-at-first-sight flags and six words: the flash colour,
// period, start, intensity and strength and the alpha. The manager's first
// list is the remembered visuals, its second (the translucent list, which
// every frame builds again) is written empty; its flag is whether the
// territory circles show.
#include <cmath>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/VisualBuilding.h"
#include "buildings/VisualBuildingManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SavedBuildingRecords.h"
#include "scene/SObjectVisibilityCuller.h"

namespace saved_buildings {

void WriteVisuals(Z_ByteWriter& out) {
  std::vector<const VisualBuilding*> active;
  std::vector<uint32_t> remembered;
  for (uint32_t i = 0; VisualBuildingManager::IsInitialised() && i < VisualBuildingManager::kPoolSize; ++i)
    if (const VisualBuilding* v = VisualBuildingManager::Get(VisualBuildingManager::Slot(i)->GetHandle())) {
      active.push_back(v);
      if (VisualBuildingManager::IsRemembered(*v)) remembered.push_back(v->GetHandle());
    }
  out.WriteU32(static_cast<uint32_t>(active.size()));
  for (const VisualBuilding* v : active) {
    out.WriteU32(v->GetHandle());
    SavedBuildingAccess::WriteVisual(*v, out);
  }
  WriteList(out, remembered);
  out.WriteU32(0);
  out.WriteU8(VisualBuildingManager::TerritoryCirclesShown() ? 1 : 0);
}

bool ParseVisuals(Z_ByteReader& in, Visuals& out) {
  const uint32_t version = Version(kVisualWord);
  const uint32_t sceneVersion = SceneObject::LoadingVersion();
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (count > VisualBuildingManager::kPoolSize) return Fail("more than 500 visual buildings");
  if (!in.CanRead(count, 4 + SceneObject::SavedSize(sceneVersion) + 20 + 8 + 3 + 8 + 2 + 24))
    return Fail("the visual-building count is beyond the bytes left");
  std::vector<uint8_t> seen(VisualBuildingManager::kPoolSize, 0);
  out.visuals.resize(count);
  for (Visual& v : out.visuals) {
    if (!in.ReadU32(v.handle)) return false;
    if (v.handle == kNone || !HandleOfKind(v.handle, object_handle::kVisualBuilding))
      return Fail("a visual-building handle is of another kind or past the pool");
    if (object_handle::IsInactive(v.handle)) return Fail("a visual-building handle is not a live one");
    if (seen[object_handle::SlotOf(v.handle)]) return Fail("a visual-building slot is stored twice");
    seen[object_handle::SlotOf(v.handle)] = 1;
    if (!v.scene.Read(in, sceneVersion)) return in.Ok() ? Fail("a visual building's scene object does not read") : false;
    if (!in.ReadI32(v.type) || !in.ReadI32(v.owner)) return false;
    if (version < 2 && !in.Skip(16)) return false;
    if (!in.ReadI32(v.state)) return false;
    if (version < 2 && !in.Skip(4)) return false;
    if (!in.ReadU32(v.building)) return false;
    const BuildingTypeRecord* type = v.type >= 0 && v.type <= 40 ? GetBuildingTypeRecord(v.type) : nullptr;
    if (!type || !type->present) return Fail("a visual building's type has no record");
    if (v.owner < 0 || v.owner > 9) return Fail("a visual building's owner is outside 0..9");
    if (v.state < Building::kUnderConstruction || v.state > Building::kDestroyedUnbuilt)
      return Fail("a visual building's state is unknown");
    if (!HandleOfKind(v.building, object_handle::kBuilding)) return Fail("a visual building's building handle is of another kind");
    if (!ReadModel(in, v.model, "a visual building's model state does not read")) return false;
    if (!in.ReadU32(v.decals[0]) || !in.ReadU32(v.decals[1])) return false;
    for (uint32_t d : v.decals)
      if (d != kNone && object_handle::KindOf(d) != object_handle::kGroundDecal)
        return Fail("a visual building's decal handle is of another kind");
    uint32_t colour = 0, intensity = 0, strength = 0, alpha = 0;
    if (!in.ReadU8(v.shown) || !in.ReadU8(v.ownerChanged) || !in.ReadU8(v.decalsDropped) || !in.ReadU32(v.fadeInStart) ||
        !in.ReadI32(v.flashCount) || !in.ReadU8(v.fadingIn) || !in.ReadU8(v.fadeInAtFirstSight) ||
        !in.ReadU32(colour) || !in.ReadU32(v.flashPeriod) || !in.ReadU32(v.flashStart) || !in.ReadU32(intensity) ||
        !in.ReadU32(strength) || !in.ReadU32(alpha))
      return false;
    v.flashColour = colour;
    v.flashIntensity = Float(intensity);
    v.flashStrength = Float(strength);
    v.alpha = Float(alpha);
    if (!std::isfinite(v.flashIntensity) || !std::isfinite(v.flashStrength) || !std::isfinite(v.alpha))
      return Fail("a visual building's flash or alpha is not finite");
  }
  for (std::vector<uint32_t>& list : out.lists) {
    if (!ReadList(in, VisualBuildingManager::kPoolSize, list, "a visual-building list holds more than 500 handles"))
      return false;
    for (uint32_t h : list)
      if (!HandleOfKind(h, object_handle::kVisualBuilding)) return Fail("a visual-building list's handle is of another kind");
  }
  return in.ReadU8(out.flag);
}

bool RestoreVisuals(const Visuals& r) {
  const BuildingServices& services = BuildingServices::Installed();
  const uint32_t now = services.now ? services.now() : 0;
  for (const Visual& s : r.visuals) {
    VisualBuilding* v = VisualBuildingManager::TakeVisual(object_handle::SlotOf(s.handle));
    if (!v) return Fail("a visual-building slot is not free");
    // The building is looked up with the liveness test and an equal handle:
    // a visual whose building has gone keeps none.
    Building* b = nullptr;
    if (s.building != kNone && BuildingManager::IsSetUp()) {
      Building* slot = BuildingManager::Slot(object_handle::SlotOf(s.building));
      if (slot && slot->GetHandle() == s.building && slot->GetState() != Building::kFree) b = slot;
    }
    if (!SavedBuildingAccess::RestoreVisual(*v, b, s, now)) return Fail("a visual building's model state does not restore");
  }
  for (uint32_t h : r.lists[0]) {
    VisualBuilding* v = VisualBuildingManager::Get(h);
    if (v && v->GetHandle() == h) VisualBuildingManager::Remember(v);
  }
  VisualBuildingManager::ShowTerritoryCircles(r.flag != 0);
  return true;
}

}  // namespace saved_buildings

void SavedBuildingAccess::WriteVisual(const VisualBuilding& v, Z_ByteWriter& out) {
  using saved_buildings::Bits;
  v.SceneObject::Save(out);
  out.WriteI32(v.type_);
  out.WriteI32(v.owner_);
  out.WriteI32(v.state_);
  out.WriteU32(v.building_);
  saved_buildings::WriteModel(out, v.modelCreated_ ? &v.model_ : nullptr);
  const bool decals = saved_buildings::DecalsKept();
  out.WriteU32(decals ? v.typeDecal_ : saved_buildings::kNone);
  out.WriteU32(decals ? v.territoryCircle_ : saved_buildings::kNone);
  out.WriteU8(v.shown_);
  out.WriteU8(v.ownerChanged_);
  out.WriteU8(v.decalsDropped_);
  out.WriteU32(v.fadeInStart_);
  out.WriteI32(v.flashCount_);
  out.WriteU8(v.fadingIn_);
  out.WriteU8(v.fadeInAtFirstSight_);
  out.WriteU32(v.flashColour_.argb);
  out.WriteU32(v.flashPeriod_);
  out.WriteU32(v.flashStart_);
  out.WriteU32(Bits(v.flashIntensity_));
  out.WriteU32(Bits(v.flashStrength_));
  out.WriteU32(Bits(v.alpha_));
}

bool SavedBuildingAccess::RestoreVisual(VisualBuilding& v, Building* building, const saved_buildings::Visual& r,
                                        uint32_t now) {
  if (building) {
    // Set up for its building as when it was made (its model, the weapons'
    // turrets and its decals made afresh), then the stored state.
    v.InitFor(*building, now);
    v.RemoveFromCuller();
    building->visual = r.handle;
  } else {
    // A remembered building: only its model, set up for its type.
    v.typeRecord_ = GetBuildingTypeRecord(r.type);
    v.modelResourceId_ = v.typeRecord_ ? v.typeRecord_->modelResource : -1;
    const BuildingServices& services = BuildingServices::Installed();
    Z_RenderContext* context = services.renderContext ? services.renderContext() : nullptr;
    v.modelCreated_ = 0;
    if (context && v.modelResourceId_ != -1) {
      const uint8_t flags[4] = {0, 0, 0, 0};
      v.model_.SetUseGameRandom(false);
      if (!v.model_.Init(v.modelResourceId_, context, VisualBuildingManager::DetailLevel(), nullptr, flags)) return false;
      v.modelCreated_ = 1;
    }
  }
  v.SceneObject::Apply(r.scene);
  if (v.modelCreated_) {
    v.model_.SetEventOwner(v.GetHandle());
    Z_ByteReader in(r.model.data(), r.model.size());
    if (!r.model.empty() && !v.model_.Load(in)) return false;
  }
  v.type_ = r.type;
  v.typeRecord_ = GetBuildingTypeRecord(r.type);
  v.owner_ = r.owner;
  v.state_ = r.state;
  v.building_ = building ? r.building : object_handle::kNone;
  v.shown_ = r.shown;
  v.ownerChanged_ = r.ownerChanged;
  v.decalsDropped_ = 0;
  if (saved_buildings::DecalsKept()) {
    // The decal pool came back from the file: the stored decals are the
    // visual's, placed where it stands.
    v.ReleaseDecals(false);
    v.typeDecal_ = saved_buildings::KeptDecal(r.decals[0]);
    v.territoryCircle_ = saved_buildings::KeptDecal(r.decals[1]);
    v.decalsDropped_ = r.decalsDropped;
    v.PlaceDecals();
  } else if (r.decalsDropped) {
    v.DropDecals();
  }
  v.fadeInStart_ = r.fadeInStart;
  v.flashCount_ = r.flashCount;
  v.fadingIn_ = r.fadingIn;
  v.fadeInAtFirstSight_ = r.fadeInAtFirstSight;
  v.flashColour_.argb = r.flashColour;
  v.flashPeriod_ = r.flashPeriod;
  v.flashStart_ = r.flashStart;
  v.flashIntensity_ = r.flashIntensity;
  v.flashStrength_ = r.flashStrength;
  v.alpha_ = r.alpha;
  v.colourSet_ = 0;
  v.EnterCuller();
  // The model is updated once where the visual stands, with its weapons'
  // turret callbacks on it. Its update takes the game time rather than a
  // step: it runs at the time its clocks were saved at, so its pose and
  // placement are set and its clocks stay where they were (a step forward
  // would move them, and a second save would differ from the first). A model
  // whose animation started after its last update is only placed: its first
  // frame in view poses it, as in the battle that was saved.
  if (v.modelCreated_) {
    const Z_Matrix placement(v.position, v.rotation);
    const uint32_t at = v.model_.GetUpdateTime();
    if (at >= v.model_.GetAnimationTime()) v.model_.Update(at, placement);
    else v.model_.SetWorldTransform(placement);
  }
  return true;
}
