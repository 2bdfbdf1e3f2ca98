#pragma once
// Shared pieces of the pathing tests: region sets written by the kit and
// loaded over a grid of the given size.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "pathing/Regions.h"
#include "tools/kit/KitPathing.h"

namespace pathing_test {

constexpr uint16_t F = 0xFFFF;

inline RegionGrid Grid(uint32_t columns, uint32_t rows, float cellSize) {
  RegionGrid g;
  g.cellSize = cellSize;
  g.invCellSize = 1.0f / cellSize;
  g.columns = columns;
  g.rows = rows;
  g.width = cellSize * float(columns);
  g.depth = cellSize * float(rows);
  return g;
}

inline bool LoadSet(Regions& set, const kit::RegionSetDesc& d, const RegionGrid& g) {
  const std::vector<uint8_t> bytes = kit::BuildRegionSet(d);
  set.AttachGrid(g);
  Z_ByteReader in(bytes.data(), bytes.size());
  return set.Load(in);
}

// A set from a cell array (row 0 first, ids or F): each region's cell range
// from its cells, one metaregion holding every region, the runs of each row
// with its trailing cells without a region left out (a short row).
inline kit::RegionSetDesc SetFromCells(uint32_t columns, const std::vector<uint16_t>& cells, uint32_t regionCount) {
  kit::RegionSetDesc d;
  const uint32_t rows = static_cast<uint32_t>(cells.size() / columns);
  d.regions.resize(regionCount);
  for (uint32_t i = 0; i < regionCount; ++i) {
    d.regions[i].id = i;
    d.regions[i].minColumn = d.regions[i].minRow = UINT32_MAX;
  }
  d.rows.resize(rows);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      const uint16_t id = cells[r * columns + c];
      auto& row = d.rows[r];
      if (!row.empty() && row.back().regionId == id) ++row.back().length;
      else row.push_back({id, 1});
      if (id == F) continue;
      kit::RegionDesc& region = d.regions[id];
      region.minColumn = std::min(region.minColumn, c);
      region.maxColumn = std::max(region.maxColumn, c);
      region.minRow = std::min(region.minRow, r);
      region.maxRow = std::max(region.maxRow, r);
    }
    if (!d.rows[r].empty() && d.rows[r].back().regionId == F) d.rows[r].pop_back();
  }
  kit::MetaRegionDesc all;
  for (uint32_t i = 0; i < regionCount; ++i) all.regionIds.push_back(i);
  d.metaregions = {all};
  return d;
}

}  // namespace pathing_test
