#pragma once
// Shared pieces of the pathing tests: region sets written by the kit and
// loaded over a grid of the given size.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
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

// A loaded battle's pathing from a bitmap (row 0 first, '#' blocked, any
// other character passable): both categories get the same ground bits,
// region maps made by the kit (regions of blockSize cells), empty cell
// grids, and the path manager and the path finder are brought up.
class PathingMap {
 public:
  PathingMap(const std::vector<std::string>& rows, float cellSize = 16.0f, uint32_t blockSize = 8,
             uint32_t paths = PathManager::kPathCount, uint32_t waypoints = 20000, bool wholeComponents = false) {
    Build(Bitmap(rows), uint32_t(rows[0].size()), uint32_t(rows.size()), cellSize, blockSize, paths, waypoints, {},
          wholeComponents);
  }
  // With roadblock areas (open, as a battle starts) and their connectivity links.
  PathingMap(const std::vector<std::string>& rows, float cellSize, uint32_t blockSize,
             const std::vector<kit::RoadblockAreaDesc>& roadblocks) {
    Build(Bitmap(rows), uint32_t(rows[0].size()), uint32_t(rows.size()), cellSize, blockSize, PathManager::kPathCount,
          20000, roadblocks);
  }
  PathingMap(const std::vector<uint8_t>& passable, uint32_t w, uint32_t h, float cellSize, uint32_t blockSize) {
    Build(passable, w, h, cellSize, blockSize, PathManager::kPathCount, 20000, {});
  }
  ~PathingMap() {
    DynamicConnectivity::LevelReset();
    RoadblockManager::Clear();
    PathFinder::Global()->Release();
    PathManager::Shutdown();
    for (uint32_t c = 0; c < 2; ++c) {
      RegionMap::Global(c)->Free();
      PathingCellGrid::Global(c)->Free();
      PathingWorld::SetGroundBits(c, nullptr);
    }
    PathingWorld::Clear();
  }
  PathingMap(const PathingMap&) = delete;
  PathingMap& operator=(const PathingMap&) = delete;

  // Clears or sets a cell's ground bit (terrain column and row) in both categories.
  void SetPassable(uint32_t column, uint32_t row, bool on) {
    bits_.Bits().Set(column + row * bits_.Width(), on);
  }
  // The region id of terrain cell (column, row), F for none.
  uint16_t RegionOfCell(uint32_t column, uint32_t row) const { return regions.cellRegion[row * grid.columns + column]; }
  RegionGrid grid;
  Regions set;
  kit::RegionBuild regions;

 private:
  static std::vector<uint8_t> Bitmap(const std::vector<std::string>& rows) {
    const size_t h = rows.size(), w = rows[0].size();
    std::vector<uint8_t> passable(w * h);
    for (size_t r = 0; r < h; ++r)
      for (size_t c = 0; c < w; ++c) passable[r * w + c] = rows[r][c] == '#' ? 0 : 1;
    return passable;
  }
  void Build(const std::vector<uint8_t>& passable, uint32_t w, uint32_t h, float cellSize, uint32_t blockSize,
             uint32_t paths, uint32_t waypoints, const std::vector<kit::RoadblockAreaDesc>& roadblocks,
             bool wholeComponents = false) {
    grid = Grid(w, h, cellSize);
    PathingWorld::SetGrid(grid);
    bits_.Allocate(w, h);
    for (uint32_t i = 0; i < w * h; ++i) bits_.Bits().Set(i, passable[i] != 0);
    regions = kit::BuildRegionsFromBitmap(passable, w, h, cellSize, blockSize, roadblocks, wholeComponents);
    LoadSet(set, regions.set, grid);
    for (uint32_t c = 0; c < 2; ++c) {
      PathingWorld::SetGroundBits(c, &bits_);
      RegionMap::Global(c)->Build(&set, false);
      PathingCellGrid::Global(c)->Init(w, h);
    }
    DynamicConnectivity::Init();
    DynamicConnectivity::SizeMatrices(set.MetaRegionCount());
    RoadblockManager::Init(set.RegionCount());
    RoadblockManager::Build(set);
    PathManager::Init(paths, waypoints);
    PathFinder::Global()->Init(PathingCellGrid::Global(0), PathingCellGrid::Global(1), RegionMap::Global(0),
                               RegionMap::Global(1));
  }
  Z_BitGrid bits_;
};

inline Z_Vector At(float x, float y, float z = 0.0f) { return Z_Vector{x, y, z, 1.0f}; }

// Runs the digest in a forked child and here, the parent with its heap
// shifted so that its records sit at other addresses; both answers go out.
inline bool DigestsInTwoProcesses(uint64_t (*digest)(), uint64_t& mine, uint64_t& theirs) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const uint64_t h = digest();
    const ssize_t n = write(fds[1], &h, sizeof h);
    _exit(n == sizeof h ? 0 : 1);
  }
  std::vector<char> shift(1 << 20, 1);
  mine = digest() + uint64_t(shift[0] - 1);
  const bool got = read(fds[0], &theirs, sizeof theirs) == ssize_t(sizeof theirs);
  int status = 0;
  waitpid(child, &status, 0);
  close(fds[0]);
  close(fds[1]);
  return got;
}

}  // namespace pathing_test
