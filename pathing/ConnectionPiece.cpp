/*
 * Turns a straight ground segment into the grid cells it crosses and the regions and metaregion
 * under them. Create resets the piece, then hands the segment to a grid line walk whose callback
 * fills the piece's lists cell by cell, and last reads the metaregion from the first region. The
 * mask test and the point helpers work on what Create stored.
 */
#include "pathing/ConnectionPiece.h"

#include <cmath>

#include "pathing/GridLineWalk.h"
#include "pathing/PathingCellGrid.h"
#include "pathing/PathingWorld.h"
#include "pathing/RegionMap.h"

namespace {

struct Walk {
  ConnectionPiece* piece;
  RegionMap* map;
  PathingCellGrid* grid;
};

bool VisitCell(int32_t column, int32_t row, int32_t, void* user) {
  Walk& w = *static_cast<Walk*>(user);
  // Cells off the grid and cells without a region carry no connection.
  if (!w.grid->InGrid(column, row)) return true;
  // Stored cells count from 1 while the walk counts from 0, so walk cell (0, 4) is kept as (1, 5).
  const GridCell cell{static_cast<uint16_t>(column + 1), static_cast<uint16_t>(row + 1)};
  const RegionNode* region = w.map->GetRegionOfCell(cell);
  if (!region) return true;
  std::vector<uint16_t>& regions = w.piece->regions;
  const uint16_t id = static_cast<uint16_t>(region->id);
  // Compared with the last entry alone: cells in regions 4, 4, 7, 4 leave 4, 7, 4.
  if (regions.empty() || regions.back() != id) regions.push_back(id);
  w.grid->At(column, row)->flags |= PathingCell::kConnection;
  w.piece->cells.push_back(cell);
  return true;
}

}  // namespace

bool ConnectionPiece::Create(const Z_Vector& a, const Z_Vector& b, uint32_t pieceMask, int32_t pathingCategory) {
  Clear();
  category = pathingCategory;
  start = a;
  end = b;
  mask = pieceMask;
  RegionMap* map = RegionMap::Global(static_cast<uint32_t>(pathingCategory));
  PathingCellGrid* grid = PathingCellGrid::Global(static_cast<uint32_t>(pathingCategory));
  if (!map || !grid || !map->IsBuilt()) return false;
  // Goes in before the walk, so a start point with a region decides the piece's metaregion.
  const uint16_t first = map->RegionIdAt(a.x, a.y);
  if (first != RegionMap::kNone && map->GetRegionById(first)) regions.push_back(first);
  Walk walk{this, map, grid};
  const float size = PathingWorld::CellSize();
  if (size > 0.0f) GridLineWalk(a.x, a.y, b.x, b.y, size, size, VisitCell, &walk);
  if (regions.empty()) return false;
  // Both places that add an id have found its region first, so this lookup has a node to read.
  metaregionId = map->GetRegionById(regions.front())->metaregionId;
  return true;
}

void ConnectionPiece::Clear() {
  metaregionId = 0xFFFF;
  regions.clear();
  cells.clear();
  start = end = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  mask = 0;
  disabled = 0;
  category = 0;
}

bool ConnectionPiece::AcceptsMask(int32_t movementMask) const {
  // The unsigned remainder keeps the shift within 0 to 31: 39 gives bit 7, and -1 gives bit 31,
  // which is refused.
  const uint32_t t = (1u << (static_cast<uint32_t>(movementMask) % 32u)) & mask;
  return disabled == 0 && (t & ((1u << 7) | (1u << 9))) != 0;
}

Z_Vector ConnectionPiece::Centre() const {
  return Z_Vector{(start.x + end.x) * 0.5f, (start.y + end.y) * 0.5f, (start.z + end.z) * 0.5f, 1.0f};
}

Z_Vector ConnectionPiece::Midpoint() const {
  return Z_Vector{std::fabs(start.x + end.x) * 0.5f, std::fabs(start.y + end.y) * 0.5f, (start.z + end.z) * 0.5f,
                  1.0f};
}

bool ConnectionPiece::ContainsCell(const GridCell& cell) const {
  for (const GridCell& c : cells)
    if (c.column == cell.column && c.row == cell.row) return true;
  return false;
}
