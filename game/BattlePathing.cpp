#include "game/BattlePathing.h"

#include <cstdio>

#include "buildings/Building.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "database/DatabaseRecords.h"
#include "game/Object.h"
#include "game/Trace.h"
#include "game/PathCategory.h"
#include "game/WalkableObjects.h"
#include "game/World.h"
#include "pathing/ConnectionRecord.h"
#include "pathing/DynamicConnectivity.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/PathFinder.h"
#include "pathing/UnitPathingHooks.h"
#include "pathing/PathRequest.h"
#include "pathing/PathManager.h"
#include "pathing/PathingCellGrid.h"
#include "pathing/PathingWorld.h"
#include "pathing/PlacementSearch.h"
#include "pathing/RegionMap.h"
#include "pathing/Regions.h"
#include "pathing/RoadblockManager.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/UnitGroup.h"
#include "foundation/Z_BitGrid.h"
#include "scene/HandleLookups.h"
#include "terrain/Z_Terrain.h"
#include "units/UnitMovementServices.h"

bool BattlePathing::Build(World& world) {
  for (int32_t c = 0; c < 2; ++c) {
    const PathCategory* category = world.GetPathCategory(c);
    const Regions* set = category && category->enabled ? world.GetPathRegions(c) : nullptr;
    RegionMap& map = *RegionMap::Global(c);
    // The debug view's buffers come from the device's pools; the loader thread
    // may create them, the render thread fills the GL objects at first use.
    map.Build(set, true);
    if (trace::Enabled()) {
      char text[96];
      std::snprintf(text, sizeof text, "category %d regions %u metaregions %u", c, unsigned(map.RegionCount()),
                    map.MetaRegionCount());
      trace::Line("pathing", text);
    }
  }
  // The metaregion links of walkable surfaces and roadblocks, over category 0's metaregions.
  if (!DynamicConnectivity::IsInitialised()) DynamicConnectivity::Init();
  DynamicConnectivity::LevelReset();
  DynamicConnectivity::SizeMatrices(RegionMap::Global(0)->MetaRegionCount());
  const Regions* walkers = world.GetPathRegions(0);
  RoadblockManager::Init(walkers ? walkers->RegionCount() : 0);
  if (walkers && !RoadblockManager::Build(*walkers)) {
    trace::Line("pathing", "more roadblocks than the pool of 200 holds");
    Free(world);
    return false;
  }
  BuildCellGrids(world);
  return true;
}

void BattlePathing::BuildCellGrids(World& world) {
  const Z_Terrain* terrain = world.GetTerrain();
  PathingWorld::AttachTerrain(terrain);
  for (int32_t c = 0; c < 2; ++c) {
    const PathCategory* category = world.GetPathCategory(c);
    const Z_BitGrid* bits = category && category->enabled ? world.GetPassabilityGrid(c) : nullptr;
    PathingWorld::SetGroundBits(static_cast<uint32_t>(c), bits);
    // A grid for every category whose ground bits came with the map.
    PathingCellGrid& grid = *PathingCellGrid::Global(static_cast<uint32_t>(c));
    if (terrain && bits && bits->Width() != 0) grid.Init(terrain->CellsX(), terrain->CellsY());
    else grid.Free();
  }
  PathFinder::Global()->Init(PathingCellGrid::Global(0), PathingCellGrid::Global(1), RegionMap::Global(0),
                             RegionMap::Global(1));
  WalkableSurfaceManager::InstallPathingHooks();
  UnitPathingHooks::Install();
  InstallBuildingBoxes();
  // Steering units go round standing world objects whose type marks them as
  // avoidance obstacles, by their collision box (set 6) and their type's radius.
  UnitMovementServices::Get().avoidanceObstacle = [](uint32_t value, Z_Vector& centre, float& radius,
                                                     Z_OrientedBox& box) {
    const Object* o = GetObjectSlotByHandle(value | (object_handle::kMapObject << object_handle::kKindShift));
    const ObjectTypeRecord* type = o ? o->GetType() : nullptr;
    if (!type || type->avoidanceObstacle == 0 || o->IsDead() || !o->GetAttachmentPoint(6, 0, box)) return false;
    Z_Matrix world;
    o->GetWorldMatrix(world);
    box.Transform(world);
    centre = o->position;
    radius = type->radius;
    return true;
  };
}

void BattlePathing::InstallBuildingBoxes() {
  // Units keep out of a building's footprint box (its model's, or its
  // bounding box where the model has none), turned with the building as
  // placement and the work slots see it; a building without a model has no
  // box to keep out of.
  UnitPathingHooks::SetCollisionBoxSource(
      [](const Building& building, Z_OrientedBox& out) { return building.GetFootprintBox(out); });
  // Obstacle groups take a building's collision box alone, turned with the
  // building: a model without one stands in no group.
  DynamicObstacleManager::SetCollisionBoxSource(
      [](Building& building, Z_OrientedBox& out) { return building.GetCollisionBox(out); });
}

void BattlePathing::Free(World& world) {
  // Every group, formation, path and waypoint of the battle goes back to
  // the pools.
  UnitGroup::LevelReset();
  PathManager::LevelReset();
  DynamicObstacleManager::LevelReset();
  // The surfaces' region items go while the regions still exist.
  WalkableObjects::Reset();
  DynamicConnectivity::LevelReset();
  PathFinder::Global()->Release();
  for (uint32_t c = 0; c < 2; ++c) PathingCellGrid::Global(c)->Free();
  PathingWorld::Clear();
  const bool walkers = RegionMap::Global(0)->Free();
  const bool buildings = RegionMap::Global(1)->Free();
  if (walkers || buildings) trace::Line("pathing", "region maps freed");
  RoadblockManager::Clear();
  for (int32_t c = 0; c < 2; ++c)
    if (Regions* set = world.GetPathRegions(c)) set->Clear();
}

void BattlePathing::TraceConnectivity() {
  if (!trace::Enabled()) return;
  const uint32_t count = DynamicConnectivity::UsedCount();
  char text[128];
  std::snprintf(text, sizeof text, "connectivity records %u over %u metaregions", count,
                DynamicConnectivity::MetaregionCount());
  trace::Line("pathing", text);
  static const char* const kTypes[4] = {"", "", "surface", "roadblock"};
  for (uint32_t i = 0; i < count; ++i) {
    const ConnectionRecord* r = DynamicConnectivity::UsedRecord(i);
    const char* type = r->type == ConnectionRecord::kSurface || r->type == ConnectionRecord::kRoadblock ? kTypes[r->type] : "other";
    std::snprintf(text, sizeof text, "link %d -> %d %s %d index %d layer %d", r->from, r->to, type, r->key, r->index,
                  r->layer);
    trace::Line("pathing", text);
  }
}

void BattlePathing::TraceObstacles() {
  if (!trace::Enabled()) return;
  char text[96];
  std::snprintf(text, sizeof text, "obstacle groups %u footprints %u", DynamicObstacleManager::UsedGroupCount(),
                DynamicObstacleManager::UsedFootprintCount());
  trace::Line("pathing", text);
}

bool BattlePathing::FindStartSpot(const Z_Vector& point, float maxRadius, Z_Vector& out) {
  constexpr float kStartUnitSize = 2.0f;
  constexpr uint32_t kStartUnitFlags = PlacementFlags::kBuildings | PlacementFlags::kUnits | PlacementFlags::kObjects |
                                       PlacementFlags::kThirdMarkers;
  return PlacementSearch::FindFreePositionNear(point, kStartUnitSize, out, maxRadius, PathRequest{}.movementMask,
                                               nullptr, kStartUnitFlags, false, false, nullptr, false);
}
