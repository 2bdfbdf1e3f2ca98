#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Truncate.h"
#include "foundation/Z_Vector.h"
#include "pathing/RegionNode.h"
#include "pathing/RegionRunMap.h"

class Regions;
struct GridCell;

// The runtime region map of one pathing category, built from the map's
// region set at battle load: a node per region, a copy of the run map, and
// the lookups of the region at a point. There are two, one per category.
class RegionMap {
 public:
  static constexpr uint16_t kNone = 0xFFFF;
  static constexpr uint32_t kDebugVertices = 4096;
  static constexpr uint32_t kDebugIndices = 24576;
  static constexpr uint32_t kDebugVertexFormat = 66;

  RegionMap() = default;
  // The buffers are the rasterizer's: Free gives them back while it exists.
  ~RegionMap() = default;
  RegionMap(const RegionMap&) = delete;
  RegionMap& operator=(const RegionMap&) = delete;

  // The map of category 0 or 1; null for any other.
  static RegionMap* Global(uint32_t category);

  // Frees an earlier build; with a set, takes its counts, one node per region
  // and a copy of its run map; then, when asked and a device exists, the
  // debug buffers. Always true.
  bool Build(const Regions* set, bool debugBuffers = true);
  // Frees nodes, run map and buffers; false when not built.
  bool Free();
  bool IsBuilt() const { return built_ != 0; }

  // The region at a point, 0xFFFF for none. A point on a cell border line
  // also looks half a cell to either side (see GetRegion). Inline: most
  // points lie inside a cell, which one truncation of each coordinate tells.
  uint16_t RegionIdAt(float x, float y) const {
    if (IsWhole(x) || IsWhole(y)) return RegionIdAtWhole(x, y);
    return CellRegionAt(x, y);
  }
  // The region at a point, null for none. A point exactly on a cell border
  // line looks half a cell to either side of each line it lies on: a side
  // whose region is `preferred` wins at once, else the first side that has a
  // region, else the region of the point itself. A side is looked at only
  // when it lies inside the map by more than half a cell.
  RegionNode* GetRegion(float x, float y, int32_t preferred = -1) {
    if (!IsWhole(x) && !IsWhole(y)) return GetRegionById(CellRegionAt(x, y));
    return GetRegionOnBorder(x, y, preferred);
  }
  // Null for 0xFFFF and ids past the count.
  RegionNode* GetRegionById(uint32_t id) { return id < nodes_.size() ? &nodes_[id] : nullptr; }
  const RegionNode* GetRegionById(uint32_t id) const { return id < nodes_.size() ? &nodes_[id] : nullptr; }
  // The region at the centre of a pathing cell.
  RegionNode* GetRegionOfCell(const GridCell& cell);
  // Tries the point, then half a cell right, left, up, down and to the four
  // diagonals; writes the first that lies in the region (z and w kept).
  bool FindPointInRegion(const RegionNode& region, const Z_Vector& point, Z_Vector& out) const;

  uint32_t MetaRegionCount() const { return metaregionCount_; }
  uint16_t RegionCount() const { return regionCount_; }
  const RegionRunMap& RunMap() const { return runMap_; }
  // The region id of every cell of the run map's grid, row after row (the
  // run map's answers laid out flat for the path searches' line walks, which
  // ask it of every cell they cross); CellColumns() x CellRows() entries.
  const uint16_t* CellRegions() const { return cellRegions_.data(); }
  uint32_t CellColumns() const { return cellColumns_; }
  uint32_t CellRows() const { return cellRows_; }
  float CellSize() const { return runMap_.Grid().cellSize; }
  uint32_t DebugVertexBuffer() const { return debugVertices_; }
  uint32_t DebugIndexBuffer() const { return debugIndices_; }

 private:
  // The region of the border retry, or kNone when the point is inside a cell
  // or no retry point has a region; stops at `preferred`.
  uint16_t BorderRetry(float x, float y, int32_t preferred) const;
  uint16_t RegionIdAtWhole(float x, float y) const;
  // GetRegion for a point with a whole coordinate.
  RegionNode* GetRegionOnBorder(float x, float y, int32_t preferred);
  // The run map's answer for the cell under the point (RegionRunMap::RegionIdAt),
  // read from the flat copy: the same truncation, the same bounds.
  uint16_t CellRegionAt(float x, float y) const {
    if (!(x >= 0.0f && y >= 0.0f)) return kNone;
    const float inv = runMap_.Grid().invCellSize;
    const int32_t column = TruncateToInt(x * inv);
    const int32_t row = TruncateToInt(y * inv);
    if (column < 0 || row < 0 || static_cast<uint32_t>(column) >= cellColumns_ ||
        static_cast<uint32_t>(row) >= cellRows_)
      return kNone;
    return cellRegions_[size_t{static_cast<uint32_t>(row)} * cellColumns_ + static_cast<uint32_t>(column)];
  }
  static bool IsWhole(float v) {
    const int32_t whole = TruncateToInt(v);
    return whole != INT32_MIN && static_cast<float>(whole) == v;
  }

  // The last point with a whole coordinate looked up without a preferred
  // side, by its coordinates' bits, and its region id: units standing still
  // on whole coordinates are asked about again and again, and the border
  // retry costs far more than the compare. What it reads (the cell table)
  // changes only in Build and Free, which forget it.
  struct LastWhole {
    bool held = false;
    uint32_t x = 0, y = 0;
    uint16_t id = kNone;
  };
  mutable LastWhole lastWhole_;

  uint32_t metaregionCount_ = 0;
  uint16_t regionCount_ = 0;
  std::vector<RegionNode> nodes_;
  RegionRunMap runMap_;
  std::vector<uint16_t> cellRegions_;
  uint32_t cellColumns_ = 0;
  uint32_t cellRows_ = 0;
  uint8_t built_ = 0;
  uint32_t debugVertices_ = 0;
  uint32_t debugIndices_ = 0;
};
