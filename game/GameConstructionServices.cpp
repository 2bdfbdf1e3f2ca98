/*
 * Answers the questions and carries out the actions that units' construction, garrison and work
 * orders need from the buildings. Orders name a building by handle and a kind by type number; the
 * adapters look both up anew on each call, through LiveBuilding and TypeRecord, so a building that
 * has gone gives false, kNone or no action instead of a stale pointer.
 * InstallGameConstructionServices puts the adapters into the unit service tables, shares the
 * instant-build rule with the buildings, and gives the path finder the boxes that placements must
 * avoid.
 */
#include "game/GameConstructionServices.h"
#include "game/GamePlacementServices.h"

#include <cmath>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/GhostBuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/ConstructionRules.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_BitGrid.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Quaternion.h"
#include "game/GameRenderContexts.h"
#include "game/World.h"
#include "pathing/PathingWorld.h"
#include "pathing/PlacementSearch.h"
#include "render/Z_ModelInstance.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitConstructionServices.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"

namespace {

constexpr uint32_t kNone = UnitConstructionServices::kNone;
// A rally point moved out of a new building lands in this ring beyond the
// footprint, on a spot free for a tiny object.
constexpr float kRallyRing = 10.0f;
constexpr float kRallyObjectSize = 0.01f;
constexpr uint32_t kRallyFlags = 5;

// The unsigned compare also turns away negative types, which become huge when cast. A record that
// exists but is not marked present counts as no type at all.
const BuildingTypeRecord* TypeRecord(uint32_t type) {
  if (type >= uint32_t(Building::kTypeCount)) return nullptr;
  const BuildingTypeRecord* r = GetBuildingTypeRecord(int32_t(type));
  return r && r->present ? r : nullptr;
}

// The footprint box of a type from its model: point 0 of attachment set 6,
// scaled by the model resource's scale. A model made only to be measured
// draws nothing from the synchronised generators.
bool TypeFootprint(const BuildingTypeRecord& r, Z_Vector& half) {
  Z_ModelInstance model;
  const uint8_t skip[4] = {1, 1, 1, 1};
  if (!model.Init(r.modelResource, &GameRenderContexts::Main(), 0, nullptr, skip)) return false;
  Z_OrientedBox box;
  const bool found = model.GetAttachmentPoint(6, 0, box, true, false);
  // Released before the result is looked at, so the measuring model is freed whether or not the
  // point was found.
  model.Release();
  if (!found) return false;
  half = box.halfExtents;
  // The attachment box is in the model's own units. Each axis has its own factor: a half extent of
  // 4 with vectorX 1.5 becomes 6. Without a present model record the box stays unscaled.
  if (const ModelResourceRecord* m = GetModelResourceRecord(r.modelResource); m && m->present) {
    half.x *= m->vectorX;
    half.y *= m->vectorY;
    half.z *= m->vectorZ;
  }
  return true;
}

// False means the type is unknown. A known type whose model gives no footprint still returns true,
// with hasFootprint false and the half extents not filled in, so test hasFootprint before using
// them.
bool TypeSite(uint32_t type, UnitConstructionServices::TypeSite& out) {
  const BuildingTypeRecord* r = TypeRecord(type);
  if (!r) return false;
  out.constructible = r->constructible != 0;
  out.hasFootprint = TypeFootprint(*r, out.halfExtents);
  return true;
}

// The half extents come from TypeFootprint with the model's scale already in them, so sx and sy
// stay 1. On false none of the four outputs is written.
bool SitePoint(uint32_t type, float& ax, float& ay, float& sx, float& sy) {
  UnitConstructionServices::TypeSite site;
  if (!TypeSite(type, site) || !site.hasFootprint) return false;
  ax = site.halfExtents.x;
  ay = site.halfExtents.y;
  sx = sy = 1.0f;
  return true;
}

// A slot counts once it is active and not free. Dead buildings still pass, so a caller that must
// not act on one also has to ask IsDeadOrRemoved, as BuildingAt does.
bool CreatedBuilding(const Building* b) { return b && !b->IsInactive() && b->GetState() != Building::kFree; }

Building* LiveBuilding(uint32_t handle) {
  Building* b = GetBuildingByHandle(handle);
  return CreatedBuilding(b) ? b : nullptr;
}

// The type is written only together with a handle; on kNone the caller's value stays as it was.
uint32_t BuildingAt(float x, float y, int32_t& type) {
  const Building* b = BuildingManager::BuildingAtPoint(x, y);
  if (!CreatedBuilding(b) || b->IsDeadOrRemoved()) return kNone;
  type = b->GetType();
  return b->handle;
}

// Neither checks the site nor takes payment: those are the separate services placementValid and
// payForBuilding.
uint32_t CreateBuilding(uint32_t type, int32_t owner, const Z_Vector& site, const Z_Quaternion& rotation,
                        int32_t groupTag) {
  if (type >= uint32_t(Building::kTypeCount)) return kNone;
  Building* b = BuildingManager::CreateBuilding(int32_t(type), owner, site, rotation, false);
  if (!b) return kNone;
  // Construction has started at the spot: the owner's ghost of it fades. The
  // ghost stands on the ground as the building does, so the building's own
  // position is the one it is compared with (the order's site may carry
  // another height).
  GhostBuildingManager::FadeGhostsAt(b->position, int32_t(type), owner);
  b->groupTag = groupTag;
  return b->handle;
}

void MoveRallyPoints(uint32_t handle) {
  if (Building* b = LiveBuilding(handle)) MoveRallyPointsOutOfBuilding(*b);
}

// Fills the whole snapshot or, for a handle without a created building, leaves it untouched and
// returns false.
bool State(uint32_t handle, UnitConstructionServices::BuildingState& out) {
  const Building* b = LiveBuilding(handle);
  if (!b) return false;
  const BuildingTypeRecord* r = b->GetTypeRecord();
  out.type = b->GetType();
  out.owner = b->GetOwner();
  // Every state other than complete is reported as 0, not just construction.
  out.state = b->GetState() == Building::kComplete ? 1 : 0;
  // Can be true because LiveBuilding lets dead buildings through; the order learns of the loss
  // here and not by a failed lookup.
  out.destroyed = b->IsDeadOrRemoved();
  out.constructible = r && r->constructible != 0;
  out.workable = r && r->workFlag != 0;
  out.farm = r && r->harvestFlag != 0;
  out.mine = r && r->mineFlag != 0;
  out.hitPointFraction = b->GetHitPointFraction();
  out.maxHitPoints = float(b->GetMaxHitPoints());
  // The same fire value that the addToTimedValue service raises through AddFire.
  out.timedValue = b->GetFireValue();
  out.position = b->position;
  return true;
}

// Both steps must succeed. The slot may already be written when its position then fails, so use
// the outputs only on true.
bool NearestFreeSlot(uint32_t handle, const Z_Vector& from, int32_t& slot, Z_Vector& at) {
  const Building* b = LiveBuilding(handle);
  float distance = 0.0f;
  return b && b->FindNearestWorkSlot(from, true, slot, distance) && b->GetWorkSlotPosition(slot, at);
}

// Walks the owner's buildings and keeps the nearest one still under construction. Distances are
// squared and planar, so no root is taken and height plays no part.
uint32_t NearestOwnUnfinished(const Unit& unit, float range) {
  BuildingManager::Cursor cursor = nullptr;
  const Building* best = nullptr;
  float bestSquared = range * range;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(unit.owner, cursor); b;
       b = BuildingManager::NextBuildingOfPlayer(unit.owner, cursor)) {
    if (b->GetState() != Building::kUnderConstruction || b->IsDeadOrRemoved()) continue;
    const float dx = b->position.x - unit.position.x, dy = b->position.y - unit.position.y;
    const float d = dx * dx + dy * dy;
    // The range itself is included, but a tie does not replace an earlier find. With range 10, a
    // site 6 and 8 away gives 100 and is taken; a second at 100 is not nearer, so the first in the
    // owner's list stays.
    if (d <= bestSquared && (!best || d < bestSquared)) {
      best = b;
      bestSquared = d;
    }
  }
  return best ? best->handle : kNone;
}

// The bone's position is relative to the unit, so it is turned by the unit's orientation first and
// moved to its place after; the other way round would swing the unit's map position too. The index
// is tested for negatives before the unsigned compare.
bool Bone(const Unit& unit, int32_t index, Z_Vector& at, float&) {
  const Z_ModelInstance* model = unit.GetModel();
  if (!model || index < 0 || uint32_t(index) >= model->GetBoneCount()) return false;
  Z_Vector local = model->GetBonePosition(uint32_t(index), true);
  Z_Quaternion::RotateVector(unit.orientation, local);
  at = Z_Vector{unit.position.x + local.x, unit.position.y + local.y, unit.position.z + local.z, 1.0f};
  return true;
}

}  // namespace

bool BuildingPlacementBox(const Building& building, Z_OrientedBox& out) { return building.GetCollisionBox(out); }

void MoveRallyPointsOutOfBuilding(Building& building) {
  const BuildingTypeRecord* r = building.GetTypeRecord();
  if (!r || r->harvestFlag != 0 || r->mineFlag != 0) return;
  // The outline rally points must leave: the model's first point of set 0
  // carried to the building's place and turning; a building without one
  // stands on its footprint box.
  Z_OrientedBox box;
  // A point with no planar size cannot hold a rally point and counts as missing. One side above
  // zero is enough to use it.
  if (building.GetModel().GetAttachmentPoint(0, 0, box, true, false) &&
      (box.halfExtents.x != 0.0f || box.halfExtents.y != 0.0f)) {
    // The attachment box is still in model space, while rally points are map positions; they can
    // be compared only after this.
    box.Transform(Z_Matrix(building.position, building.rotation));
  } else {
    building.GetFootprintBox(box);
  }
  // Half extents of 3 and 4 give 5, so the search below runs from 5 to 15 around the old rally
  // point, not around the building's centre.
  const float ring = std::sqrt(box.halfExtents.x * box.halfExtents.x + box.halfExtents.y * box.halfExtents.y);
  BuildingManager::Cursor cursor = nullptr;
  const int32_t owner = building.GetOwner();
  for (Building* other = BuildingManager::FirstBuildingOfPlayer(owner, cursor); other;
       other = BuildingManager::NextBuildingOfPlayer(owner, cursor)) {
    if (other == &building) continue;
    for (int32_t i = 0; i < other->GetRallyPointCount(); ++i) {
      Z_Vector point;
      if (!other->GetRallyPointPosition(i, point) || !box.ContainsPointXY(point.x, point.y, 0.0f, false)) continue;
      // If the search finds no free spot, the rally point keeps its old position.
      Z_Vector free;
      if (PlacementSearch::FindFreePositionInAnnulus(point, kRallyObjectSize, free, ring, ring + kRallyRing, 0,
                                                     nullptr, kRallyFlags, false, true))
        other->SetRallyPointPosition(i, free);
    }
  }
}

void InstallGameConstructionServices() {
  UnitConstructionServices& s = UnitConstructionServices::Get();
  s.typeSite = TypeSite;
  s.placementValid = ValidateBuildingPlacement;
  s.buildingAt = BuildingAt;
  // The range test comes first, so an unknown type is refused before any payment is tried.
  s.payForBuilding = [](int32_t owner, uint32_t type) {
    return type < uint32_t(Building::kTypeCount) && ConstructionRules::PayForBuilding(owner, int32_t(type));
  };
  s.createBuilding = CreateBuilding;
  s.moveRallyPointsOut = MoveRallyPoints;
  s.buildingState = State;
  s.nearestFreeWorkSlot = NearestFreeSlot;
  s.addBuilder = [](uint32_t building, Unit& unit) {
    if (Building* b = LiveBuilding(building)) b->AddWorker(unit.handle);
  };
  s.isBuilder = [](uint32_t building, const Unit& unit) {
    const Building* b = LiveBuilding(building);
    return b && b->HasWorker(&unit);
  };
  s.changeHitPoints = [](uint32_t building, float amount) {
    if (Building* b = LiveBuilding(building)) b->ChangeHitPoints(amount, false);
  };
  s.addToTimedValue = [](uint32_t building, float rate, uint32_t ms) {
    if (Building* b = LiveBuilding(building)) b->AddFire(-1, rate, ms, false);
  };
  s.nearestOwnUnfinished = NearestOwnUnfinished;
  s.canGarrison = [](uint32_t building, const Unit& unit) {
    const Building* b = LiveBuilding(building);
    return b && b->CanGarrisonUnit(&unit);
  };
  // Looks the building up again, so one that went after canGarrison said yes gives false here.
  s.garrison = [](uint32_t building, Unit& unit) {
    Building* b = LiveBuilding(building);
    return b && b->GarrisonUnit(&unit);
  };
  s.instantBuild = ConstructionRules::InstantBuild;
  s.bone = Bone;

  UnitOrderServices& o = UnitOrderServices::Get();
  o.buildingSitePoint = SitePoint;
  // Counterpart of addBuilder: takes out the same unit handle that was put in.
  o.leaveBuilders = [](Unit& unit, uint32_t building) {
    if (Building* b = LiveBuilding(building)) b->RemoveWorker(unit.handle);
  };
  // The same rule the orders get as instantBuild, so units and buildings agree on it.
  BuildingServices::Installed().instantConstruction = ConstructionRules::InstantBuild;
  // Without it every placement test took buildings for open ground: a
  // worker's spot at a new site could lie inside the site, where it never
  // arrived.
  PathingWorld::SetBuildingBoxSource(BuildingPlacementBox);
}
