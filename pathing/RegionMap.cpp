/*
 * Copies a region set into nodes, a run map and a flat table of region ids per cell, then answers
 * which region a point or cell belongs to. Points on cell border lines are settled by looking half
 * a cell to the sides. The last such answer without a preferred region is remembered, so even
 * const lookups write to the map, and both Build and Free drop it.
 */
#include "pathing/RegionMap.h"

#include <bit>
#include <cmath>

#include "foundation/Z_Truncate.h"
#include "pathing/GridCell.h"
#include "pathing/Regions.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBufferManager.h"

RegionMap* RegionMap::Global(uint32_t category) {
  static RegionMap maps[2];
  return category < 2 ? &maps[category] : nullptr;
}

// A null set still gives a built map, only an empty one.
bool RegionMap::Build(const Regions* set, bool debugBuffers) {
  Free();
  // Free() returns early on a map that is not built and leaves the remembered answer alone, so it
  // is dropped here as well.
  lastWhole_ = LastWhole{};
  if (set) {
    metaregionCount_ = set->MetaRegionCount();
    regionCount_ = static_cast<uint16_t>(set->RegionCount());
    nodes_.resize(regionCount_);
    const float cellSize = set->RunMap().Grid().cellSize;
    for (uint32_t i = 0; i < regionCount_; ++i) nodes_[i].InitFrom(*set->GetRegion(i), cellSize);
    runMap_.CopyFrom(set->RunMap());
    cellColumns_ = runMap_.Grid().columns;
    cellRows_ = runMap_.RowCount();
    // Stored row by row: with 100 columns, column 5 of row 2 is entry 2 * 100 + 5 = 205.
    cellRegions_.resize(size_t{cellColumns_} * cellRows_);
    for (uint32_t r = 0; r < cellRows_; ++r)
      for (uint32_t c = 0; c < cellColumns_; ++c) cellRegions_[size_t{r} * cellColumns_ + c] = runMap_.RegionIdOfCell(c, r);
  }
  // A debug view of the regions; nothing in the path code draws it.
  if (debugBuffers && Z_Rasterizer::GetDevice()) {
    debugVertices_ = Z_VertexBufferManager::CreateDynamic(kDebugVertexFormat, 16, kDebugVertices, true);
    debugIndices_ = Z_IndexBufferManager::CreateIndexBuffer(kDebugIndices, true);
  }
  built_ = 1;
  return true;
}

bool RegionMap::Free() {
  if (!built_) return false;
  lastWhole_ = LastWhole{};
  nodes_.clear();
  runMap_.Clear();
  cellRegions_.clear();
  cellRegions_.shrink_to_fit();
  cellColumns_ = cellRows_ = 0;
  metaregionCount_ = 0;
  regionCount_ = 0;
  if (debugVertices_) Z_VertexBufferManager::DeleteVertexBuffer(debugVertices_);
  if (debugIndices_) Z_IndexBufferManager::DeleteIndexBuffer(debugIndices_);
  debugVertices_ = debugIndices_ = 0;
  built_ = 0;
  return true;
}

// The preferred region wins if any retry point lies in it, otherwise the first region found does.
// With cell size 2, the point (4, 5) tries (3, 5) and then (5, 5); if those hold regions 7 and 9,
// preferring 9 gives 9, and -1 gives 7.
uint16_t RegionMap::BorderRetry(float x, float y, int32_t preferred) const {
  const RegionGrid& g = runMap_.Grid();
  if (!g.IsSet()) return kNone;
  float points[4][2];
  const int n = g.BorderRetryPoints(x, y, points);
  uint16_t first = kNone;
  for (int i = 0; i < n; ++i) {
    const uint16_t id = CellRegionAt(points[i][0], points[i][1]);
    if (id == kNone) continue;
    if (preferred >= 0 && id == static_cast<uint32_t>(preferred)) return id;
    if (first == kNone) first = id;
  }
  return first;
}

uint16_t RegionMap::RegionIdAtWhole(float x, float y) const {
  const uint32_t xBits = std::bit_cast<uint32_t>(x), yBits = std::bit_cast<uint32_t>(y);
  // The held flag is needed because zero bits are also the valid point (0, 0).
  if (lastWhole_.held && lastWhole_.x == xBits && lastWhole_.y == yBits) return lastWhole_.id;
  const uint16_t retry = BorderRetry(x, y, -1);
  const uint16_t id = retry != kNone ? retry : CellRegionAt(x, y);
  lastWhole_ = LastWhole{true, xBits, yBits, id};
  return id;
}

RegionNode* RegionMap::GetRegionOnBorder(float x, float y, int32_t preferred) {
  // Without a preferred side the retry answers as for -1.
  if (preferred < 0) return GetRegionById(RegionIdAtWhole(x, y));
  // The remembered answer is not keyed by the preferred region, so this path must neither read nor
  // write it.
  const uint16_t retry = BorderRetry(x, y, preferred);
  return GetRegionById(retry != kNone ? retry : CellRegionAt(x, y));
}

RegionNode* RegionMap::GetRegionOfCell(const GridCell& cell) {
  // A cell's centre lies on no border line: the region is the cell's own.
  if (cell.column == 0 || cell.row == 0) return nullptr;
  // Grid cells count from 1 and the run map from 0: cell (1, 1) reads column 0, row 0.
  return GetRegionById(runMap_.RegionIdOfCell(cell.column - 1u, cell.row - 1u));
}

bool RegionMap::FindPointInRegion(const RegionNode& region, const Z_Vector& point, Z_Vector& out) const {
  const float h = CellSize() * 0.5f;
  // The point itself comes first, then its four sides, then the diagonals; the first hit wins. On
  // failure out stays untouched.
  const float offsets[9][2] = {{0, 0}, {h, 0}, {-h, 0}, {0, h}, {0, -h}, {-h, h}, {-h, -h}, {h, h}, {h, -h}};
  for (const auto& o : offsets) {
    const float x = point.x + o[0], y = point.y + o[1];
    if (RegionIdAt(x, y) == region.id) {
      out = Z_Vector{x, y, point.z, point.w};
      return true;
    }
  }
  return false;
}
