// Any bytes given to the region-set reader load or fail cleanly over a map of
// 40 x 24 cells of 2 units; a loaded set builds a region map whose ids, neighbours
// and lookups stay inside its counts.
#include <cstddef>
#include <cstdint>

#include "foundation/Z_ByteReader.h"
#include "pathing/RegionMap.h"
#include "pathing/Regions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RegionGrid grid;
  grid.cellSize = 2.0f;
  grid.invCellSize = 0.5f;
  grid.columns = 40;
  grid.rows = 24;
  grid.width = 80.0f;
  grid.depth = 48.0f;
  Regions set;
  set.AttachGrid(grid);
  Z_ByteReader in(data, size);
  if (!set.Load(in)) return 0;
  RegionMap map;
  map.Build(&set, false);
  const uint32_t count = set.RegionCount();
  for (uint32_t i = 0; i < count; ++i) {
    const RegionNode* node = map.GetRegionById(i);
    if (!node) __builtin_trap();
    for (const RegionNeighbour& n : node->neighbours)
      if (n.regionId >= count) __builtin_trap();
  }
  // Every cell centre, every cell corner and points past the edges.
  for (float y = -2.0f; y <= 50.0f; y += 1.0f)
    for (float x = -2.0f; x <= 82.0f; x += 1.0f) {
      const uint16_t id = map.RegionIdAt(x, y);
      if (id != RegionMap::kNone && id >= count) __builtin_trap();
      if (map.GetRegion(x, y, 0) && id == RegionMap::kNone) __builtin_trap();
    }
  map.Free();
  return 0;
}
