#include "game/BattlePathing.h"

#include <cstdio>
#include <vector>

#include "foundation/Z_BitGrid.h"

#include "game/Trace.h"
#include "game/PathCategory.h"
#include "game/WalkableObjects.h"
#include "game/World.h"
#include "pathing/PathFinder.h"
#include "pathing/PathRequest.h"
#include "pathing/PathManager.h"
#include "pathing/PathingCellGrid.h"
#include "pathing/PathingWorld.h"
#include "pathing/PlacementSearch.h"
#include "pathing/RegionMap.h"
#include "pathing/Regions.h"
#include "pathing/RoadblockManager.h"
#include "pathing/WalkableSurfaceManager.h"
#include "foundation/Z_BitGrid.h"
#include "terrain/Z_Terrain.h"

namespace {

struct Scratch {
  uint32_t side = 0;
  std::vector<uint8_t> open, closed;  // n x n bits each
  std::vector<uint8_t> cells;         // n x n cells of 12 bytes
};
Scratch gScratch[2];

void FreeScratch() {
  for (Scratch& s : gScratch) s = Scratch{};
}

// Sized anew for every map from the walkers' grid (nothing without one).
void SizeScratch(const World& world) {
  FreeScratch();
  const Z_BitGrid* grid = const_cast<World&>(world).GetPassabilityGrid(0);
  if (!grid) return;
  const uint64_t n = grid->Width() > grid->Height() ? grid->Width() : grid->Height();
  for (Scratch& s : gScratch) {
    s.side = static_cast<uint32_t>(n);
    s.open.assign((n * n + 7) / 8, 0);
    s.closed.assign((n * n + 7) / 8, 0);
    s.cells.assign(n * n * 12, 0);
  }
}

}  // namespace

uint32_t BattlePathing::ScratchSide(int32_t c) { return c == 0 || c == 1 ? gScratch[c].side : 0; }

uint64_t BattlePathing::ScratchBytes(int32_t c) {
  if (c != 0 && c != 1) return 0;
  return gScratch[c].open.size() + gScratch[c].closed.size() + gScratch[c].cells.size();
}

bool BattlePathing::Build(World& world) {
  SizeScratch(world);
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
}

void BattlePathing::Free(World& world) {
  // Every path and waypoint of the battle goes back to the pools.
  PathManager::LevelReset();
  // The surfaces' region items go while the regions still exist.
  WalkableObjects::Reset();
  PathFinder::Global()->Release();
  for (uint32_t c = 0; c < 2; ++c) PathingCellGrid::Global(c)->Free();
  PathingWorld::Clear();
  FreeScratch();
  const bool walkers = RegionMap::Global(0)->Free();
  const bool buildings = RegionMap::Global(1)->Free();
  if (walkers || buildings) trace::Line("pathing", "region maps freed");
  RoadblockManager::Clear();
  for (int32_t c = 0; c < 2; ++c)
    if (Regions* set = world.GetPathRegions(c)) set->Clear();
}

bool BattlePathing::FindStartSpot(const Z_Vector& point, float maxRadius, Z_Vector& out) {
  constexpr float kStartUnitSize = 2.0f;
  constexpr uint32_t kStartUnitFlags = PlacementFlags::kBuildings | PlacementFlags::kUnits | PlacementFlags::kObjects |
                                       PlacementFlags::kThirdMarkers;
  return PlacementSearch::FindFreePositionNear(point, kStartUnitSize, out, maxRadius, PathRequest{}.movementMask,
                                               nullptr, kStartUnitFlags, false, false, nullptr, false);
}
