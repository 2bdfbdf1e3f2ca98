#include "game/BattlePathing.h"

#include <cstdio>
#include <vector>

#include "foundation/Z_BitGrid.h"

#include "game/Trace.h"
#include "game/World.h"
#include "pathing/RegionMap.h"
#include "pathing/Regions.h"
#include "pathing/RoadblockManager.h"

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
  return true;
}

void BattlePathing::Free(World& world) {
  FreeScratch();
  const bool walkers = RegionMap::Global(0)->Free();
  const bool buildings = RegionMap::Global(1)->Free();
  if (walkers || buildings) trace::Line("pathing", "region maps freed");
  RoadblockManager::Clear();
  for (int32_t c = 0; c < 2; ++c)
    if (Regions* set = world.GetPathRegions(c)) set->Clear();
}
