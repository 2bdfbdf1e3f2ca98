/*
 * Answers the building placement test from the current battle and runs that test for a builder on
 * arrival. The installed callbacks look up the terrain, region map, objects and fog of war at each
 * call, so they hold no battle pointers of their own. Validation turns a type, site and heading
 * into a placement with a footprint, then hands it to the owner's validator, which gives the
 * verdict.
 */
#include "game/GamePlacementServices.h"

#include "buildings/CorruptionManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingPlacement.h"
#include "buildings/BuildingPlacementServices.h"
#include "buildings/BuildingPlacementValidator.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "game/FogOfWar.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/World.h"
#include "pathing/RegionMap.h"
#include "pathing/RegionNode.h"
#include "scene/ObjectHandle.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"

namespace {

// Buildings are kept off ground the building pathing category closes.
constexpr int32_t kBuildingCategory = 1;

// On false the three outputs are left untouched, so the caller must not read them.
bool Terrain(float& width, float& height, float& inverseCell) {
  const Z_Terrain* t = World::Battle().GetTerrain();
  if (!t) return false;
  width = t->Width();
  height = t->Depth();
  inverseCell = t->InvCellSize();
  return true;
}

float TerrainHeight(float x, float y) {
  const Z_Terrain* t = World::Battle().GetTerrain();
  return t ? t->GetHeight(x, y) : 0.0f;
}

// False means only that there is no built region map. A region id without a node still succeeds
// and counts as not blocked.
bool RegionAt(float x, float y, uint16_t& region, uint8_t& blocked) {
  RegionMap* map = RegionMap::Global(0);
  if (!map || !map->IsBuilt()) return false;
  region = map->RegionIdAt(x, y);
  const RegionNode* node = map->GetRegionById(region);
  blocked = node ? node->blocked : 0;
  return true;
}

// The value is a slot number, not a handle. Empty slots, inactive objects and objects without a
// type are refused, but a dead object is still reported, with alive set to false.
bool ObjectAt(uint32_t value, BuildingPlacementServices::ObjectView& out) {
  const Object* o = ObjectManager::Instance().GetSlot(value);
  if (!o || object_handle::IsInactive(o->handle) || !o->GetType()) return false;
  const ObjectTypeRecord& type = *o->GetType();
  out.type = o->GetTypeId();
  out.alive = !o->IsDead();
  out.position = o->position;
  out.transparent = type.placementTransparent != 0;
  out.exclusionRadius = type.exclusionRadius;
  out.amount = o->GetContainedResource();
  out.occupant = static_cast<const Building*>(o->owningBuilding);
  Z_OrientedBox local;
  // The attachment point gives a box in the object's own space, which the world matrix then moves
  // onto the map. Without that point the footprint is not written, so hasFootprint must be tested
  // first.
  out.hasFootprint = o->GetAttachmentPoint(6, 0, local);
  if (out.hasFootprint) {
    Z_Matrix world;
    o->GetWorldMatrix(world);
    local.Transform(world);
    out.footprint = local;
  }
  return true;
}

// Takes no player: it answers for the local one, and a building counts if it is marked as seen or
// is in sight right now.
bool Remembered(const Building& b) {
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  return BuildingManager::IsSeen(object_handle::SlotOf(b.GetHandle())) ||
         FogOfWar::Instance().IsBuildingInLOS(local, &b);
}

// The unsigned compare also catches negative ids: -1 arrives as 4294967295 and is refused before
// the record lookup.
const BuildingTypeRecord* PlacedTypeRecord(uint32_t type) {
  if (type >= uint32_t(BuildingManager::kTypeCount)) return nullptr;
  const BuildingTypeRecord* r = GetBuildingTypeRecord(int32_t(type));
  return r && r->present ? r : nullptr;
}

}  // namespace

bool ValidateBuildingPlacement(uint32_t type, int32_t owner, const Z_Vector& site, float heading,
                               const Z_Vector& halfExtents) {
  Player* p = PlayerManager::GetPlayer(owner);
  const BuildingTypeRecord* r = PlacedTypeRecord(type);
  if (!r || owner < 0 || owner >= Player::kPlayerCount || !p || !p->placementValidator) return false;
  BuildingPlacement placement;
  if (!placement.Init(int32_t(type), site, heading, false)) {
    // Without the footprint point the building will stand on the square of
    // its bounding radius (or, without one, on the order's box).
    const float radius = r->boundingRadius;
    placement.footprint.SetEmpty();
    // These are half sizes: a bounding radius of 5 gives a footprint 10 by 10, while a radius of 0
    // takes the order's half extents instead.
    placement.footprint.halfExtents = radius > 0.0f ? Z_Vector{radius, radius, radius, 0.0f}
                                                    : Z_Vector{halfExtents.x, halfExtents.y, halfExtents.z, 0.0f};
  }
  return p->placementValidator->Validate(placement);
}

void InstallGamePlacementServices() {
  BuildingPlacementServices& s = BuildingPlacementServices::Installed();
  s.terrain = Terrain;
  s.terrainHeight = TerrainHeight;
  s.passability = []() -> const Z_BitGrid* { return World::Battle().GetPassabilityGrid(kBuildingCategory); };
  s.waterDepth = [](float x, float y) { return World::Battle().GetWaterDepthAt(x, y); };
  // A cell is corrupted when the corruption holds its first vertex.
  s.cellCorrupted = [](uint32_t column, uint32_t row) { return CorruptionManager::IsCellCorrupted(column, row); };
  s.regionAt = RegionAt;
  s.object = ObjectAt;
  s.largestExclusionRadius = [] { return ObjectManager::Instance().LargestExclusionRadius(); };
  s.unitInSight = [](int32_t player, const Unit& unit) { return FogOfWar::Instance().IsUnitInLOS(player, &unit); };
  s.buildingInSight = [](int32_t player, const Building& b) {
    return FogOfWar::Instance().IsBuildingInLOS(player, &b);
  };
  s.buildingRemembered = Remembered;
}
