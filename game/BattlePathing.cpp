#include "game/BattlePathing.h"

#include <cstdio>

#include "game/Trace.h"
#include "game/World.h"
#include "pathing/RegionMap.h"
#include "pathing/Regions.h"
#include "pathing/RoadblockManager.h"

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
  const Regions* walkers = world.GetPathRegions(0);
  RoadblockManager::Init(walkers ? walkers->RegionCount() : 0);
  if (walkers && !RoadblockManager::Build(*walkers)) {
    trace::Line("pathing", "more roadblocks than the pool of 200 holds");
    Free(world);
    return false;
  }
  return true;
}

void BattlePathing::Free(World& world) {
  const bool walkers = RegionMap::Global(0)->Free();
  const bool buildings = RegionMap::Global(1)->Free();
  if (walkers || buildings) trace::Line("pathing", "region maps freed");
  RoadblockManager::Clear();
  for (int32_t c = 0; c < 2; ++c)
    if (Regions* set = world.GetPathRegions(c)) set->Clear();
}
