#pragma once
// A battle's pathing for the path benches, made from a cell bitmap (row by
// row, non-zero = open): the ground bits and region set of both categories,
// the cell grids, the connectivity table and roadblocks, the path manager and
// the path finder over them.
#include <cstdint>
#include <vector>

#include "foundation/Z_BitGrid.h"
#include "foundation/Z_ByteReader.h"
#include "pathing/DynamicConnectivity.h"
#include "pathing/PathFinder.h"
#include "pathing/PathManager.h"
#include "pathing/PathingCellGrid.h"
#include "pathing/PathingWorld.h"
#include "pathing/RegionMap.h"
#include "pathing/Regions.h"
#include "pathing/RoadblockManager.h"
#include "tools/kit/KitPathing.h"

inline void BuildBenchPathing(const std::vector<uint8_t>& passable, uint32_t columns, uint32_t rows, float cell,
                              uint32_t blockSize, const std::vector<kit::RoadblockAreaDesc>& roadblocks,
                              Z_BitGrid& bits, Regions& set) {
  bits.Allocate(columns, rows);
  for (uint32_t i = 0; i < columns * rows; ++i) bits.Bits().Set(i, passable[i] != 0);
  RegionGrid grid;
  grid.cellSize = cell;
  grid.invCellSize = 1.0f / cell;
  grid.columns = columns;
  grid.rows = rows;
  grid.width = cell * float(columns);
  grid.depth = cell * float(rows);
  const std::vector<uint8_t> bytes =
      kit::BuildRegionSet(kit::BuildRegionsFromBitmap(passable, columns, rows, cell, blockSize, roadblocks).set);
  set.AttachGrid(grid);
  Z_ByteReader in(bytes.data(), bytes.size());
  set.Load(in);
  PathingWorld::SetGrid(grid);
  for (uint32_t c = 0; c < 2; ++c) {
    PathingWorld::SetGroundBits(c, &bits);
    RegionMap::Global(c)->Build(&set, false);
    PathingCellGrid::Global(c)->Init(columns, rows);
  }
  DynamicConnectivity::Init();
  DynamicConnectivity::SizeMatrices(set.MetaRegionCount());
  RoadblockManager::Init(set.RegionCount());
  RoadblockManager::Build(set);
  PathManager::Init();
  PathFinder::Global()->Init(PathingCellGrid::Global(0), PathingCellGrid::Global(1), RegionMap::Global(0),
                             RegionMap::Global(1));
}
