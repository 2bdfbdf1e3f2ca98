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
    map.Build(set);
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
  RegionMap::Global(0)->Free();
  RegionMap::Global(1)->Free();
  RoadblockManager::Clear();
  for (int32_t c = 0; c < 2; ++c)
    if (Regions* set = world.GetPathRegions(c)) set->Clear();
}
