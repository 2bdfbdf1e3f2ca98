// The placement ghosts of block 13: each ghost in use by handle with its
// scene object, type, player, site flag and state, model and decal, then the
// flash (count, colour, period, start, intensity, strength) and the fade and
// wait starts. The two lists are the draw lists, which every frame builds
// again: they are written empty and the handles read are only checked.
#include <cmath>

#include "buildings/GhostBuilding.h"
#include "buildings/GhostBuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/BuildingViewServices.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SavedBuildingRecords.h"
#include "scene/SObjectVisibilityCuller.h"

namespace saved_buildings {

void WriteGhosts(Z_ByteWriter& out) {
  std::vector<const GhostBuilding*> active;
  for (uint32_t i = 0; GhostBuildingManager::IsInitialised() && i < GhostBuildingManager::kPoolSize; ++i)
    if (const GhostBuilding* g = GhostBuildingManager::Get(GhostBuildingManager::Slot(i)->GetHandle()))
      active.push_back(g);
  out.WriteU32(static_cast<uint32_t>(active.size()));
  for (const GhostBuilding* g : active) {
    out.WriteU32(g->GetHandle());
    SavedBuildingAccess::WriteGhost(*g, out);
  }
  out.WriteU32(0);
  out.WriteU32(0);
}

bool ParseGhosts(Z_ByteReader& in, Ghosts& out) {
  const uint32_t version = Version(kGhostWord);
  const uint32_t sceneVersion = SceneObject::LoadingVersion();
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (count > GhostBuildingManager::kPoolSize) return Fail("more than 500 placement ghosts");
  if (!in.CanRead(count, 4 + SceneObject::SavedSize(sceneVersion) + 16 + 4 + 32))
    return Fail("the ghost count is beyond the bytes left");
  std::vector<uint8_t> seen(GhostBuildingManager::kPoolSize, 0);
  out.ghosts.resize(count);
  for (Ghost& g : out.ghosts) {
    if (!in.ReadU32(g.handle)) return false;
    if (g.handle == kNone || !HandleOfKind(g.handle, object_handle::kGhostBuilding))
      return Fail("a ghost handle is of another kind or past the pool");
    if (object_handle::IsInactive(g.handle)) return Fail("a ghost handle is not a live one");
    if (seen[object_handle::SlotOf(g.handle)]) return Fail("a ghost slot is stored twice");
    seen[object_handle::SlotOf(g.handle)] = 1;
    if (!g.scene.Read(in, sceneVersion)) return in.Ok() ? Fail("a ghost's scene object does not read") : false;
    if (!in.ReadI32(g.type) || !in.ReadI32(g.player) || !in.ReadI32(g.site) || !in.ReadI32(g.state)) return false;
    if (g.type < 0 || g.type > 40) return Fail("a ghost's building type is outside 0..40");
    if (g.player < 0 || g.player > 9) return Fail("a ghost's player is outside 0..9");
    if (g.state < 0 || g.state > 3) return Fail("a ghost's state is outside 0..3");
    if (!ReadModel(in, g.model, "a ghost's model state does not read")) return false;
    if (!in.ReadU32(g.decal)) return false;
    if (!HandleOfKind(g.decal, object_handle::kGroundDecal) && g.decal != kNone) {
      // Ground decals have no lookup by handle: any slot word of their kind.
      if (object_handle::KindOf(g.decal) != object_handle::kGroundDecal) return Fail("a ghost's decal handle is of another kind");
    }
    if (version < 2 && !in.Skip(16)) return false;
    uint32_t intensity = 0, strength = 0;
    if (!in.ReadI32(g.flashCount) || !in.ReadU32(g.flashColour) || !in.ReadU32(g.flashPeriod) ||
        !in.ReadU32(g.flashStart) || !in.ReadU32(intensity) || !in.ReadU32(strength) || !in.ReadU32(g.fadeStart) ||
        !in.ReadU32(g.waitingSince))
      return false;
    g.flashIntensity = Float(intensity);
    g.flashStrength = Float(strength);
    if (!std::isfinite(g.flashIntensity) || !std::isfinite(g.flashStrength)) return Fail("a ghost's flash is not finite");
  }
  for (std::vector<uint32_t>& list : out.lists) {
    if (!ReadList(in, GhostBuildingManager::kPoolSize, list, "a ghost list holds more than 500 handles")) return false;
    for (uint32_t h : list)
      if (!HandleOfKind(h, object_handle::kGhostBuilding)) return Fail("a ghost list's handle is of another kind");
  }
  return true;
}

bool RestoreGhosts(const Ghosts& r) {
  const BuildingServices& services = BuildingServices::Installed();
  const uint32_t now = services.now ? services.now() : 0;
  for (const Ghost& s : r.ghosts) {
    GhostBuilding* g = GhostBuildingManager::TakeGhost(object_handle::SlotOf(s.handle));
    if (!g) return Fail("a ghost slot is not free");
    if (!SavedBuildingAccess::RestoreGhost(*g, s, now)) return Fail("a ghost's type has no record");
  }
  return true;
}

}  // namespace saved_buildings

void SavedBuildingAccess::WriteGhost(const GhostBuilding& g, Z_ByteWriter& out) {
  using saved_buildings::Bits;
  g.SceneObject::Save(out);
  out.WriteI32(g.type_);
  out.WriteI32(g.player_);
  out.WriteI32(g.site_);
  out.WriteI32(g.state_);
  saved_buildings::WriteModel(out, g.modelCreated_ ? &g.model_ : nullptr);
  out.WriteU32(saved_buildings::DecalsKept() ? g.decal_ : saved_buildings::kNone);
  out.WriteI32(g.flashCount_);
  out.WriteU32(g.flashColour_.argb);
  out.WriteU32(g.flashPeriod_);
  out.WriteU32(g.flashStart_);
  out.WriteU32(Bits(g.flashIntensity_));
  out.WriteU32(Bits(g.flashStrength_));
  out.WriteU32(g.fadeStart_);
  out.WriteU32(g.waitingSince_);
}

bool SavedBuildingAccess::RestoreGhost(GhostBuilding& g, const saved_buildings::Ghost& r, uint32_t now) {
  // The ghost is set up for its type as when it was made (its model and a
  // decal of its own: the decals are made afresh), then takes the stored state.
  if (!g.Init(r.type, r.player, r.scene.position, r.scene.rotation, r.site == 1, now)) return false;
  g.RemoveFromCuller();
  g.SceneObject::Apply(r.scene);
  if (saved_buildings::DecalsKept()) {
    // The decal pool came back from the file: the ghost's decal is the stored one.
    const BuildingViewServices& view = BuildingViewServices::Installed();
    if (g.decal_ != object_handle::kNone && view.releaseDecal) view.releaseDecal(g.decal_);
    g.decal_ = saved_buildings::KeptDecal(r.decal);
  }
  if (g.modelCreated_ && !r.model.empty()) {
    // Its events are owned by the stored handle.
    g.model_.SetEventOwner(g.GetHandle());
    Z_ByteReader in(r.model.data(), r.model.size());
    if (!g.model_.Load(in)) return false;
  }
  g.site_ = r.site;
  g.state_ = r.state;
  g.flashCount_ = r.flashCount;
  g.flashColour_.argb = r.flashColour;
  g.flashPeriod_ = r.flashPeriod;
  g.flashStart_ = r.flashStart;
  g.flashIntensity_ = r.flashIntensity;
  g.flashStrength_ = r.flashStrength;
  g.fadeStart_ = r.fadeStart;
  g.waitingSince_ = r.waitingSince;
  SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  if (culler.IsSetUp()) culler.AddObject(g);
  return true;
}
