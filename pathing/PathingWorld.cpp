/*
 * Keeps the battle data that path queries read: the terrain pointer, the grid sizes, the ground
 * bits per category and the installed callbacks. Terrain and bits are stored as plain pointers, so
 * their owners must keep them alive until they are replaced or cleared. Passability combines the
 * cell records of PathingCellGrid with the ground bits, and queries to a missing callback fall
 * back to a default answer.
 */
#include "pathing/PathingWorld.h"

#include "foundation/Z_BitGrid.h"
#include "foundation/Z_OrientedBox.h"
#include "pathing/GridCell.h"
#include "pathing/PathRequest.h"
#include "pathing/PathingCellGrid.h"
#include "terrain/Z_Terrain.h"

namespace {
const Z_Terrain* g_terrain = nullptr;
PathingWorld::BuildingBoxSource g_buildingBoxes = nullptr;
PathingWorld::ObjectBoxSource g_objectBoxes = nullptr;
PathingWorld::RequestSource g_requests = nullptr;
}  // namespace

// The ground bits stay as they were, so a new terrain needs its own SetGroundBits calls.
void PathingWorld::AttachTerrain(const Z_Terrain* terrain) {
  g_terrain = terrain;
  grid_ = terrain ? RegionGrid::Of(*terrain) : RegionGrid{};
}

void PathingWorld::SetGrid(const RegionGrid& grid) {
  // Dropping the terrain makes TerrainHeight answer 0, so heights never come from a terrain that
  // does not match the sizes.
  g_terrain = nullptr;
  grid_ = grid;
}

void PathingWorld::SetGroundBits(uint32_t category, const Z_BitGrid* bits) {
  if (category < 2) groundBits_[category] = bits;
}

const Z_BitGrid* PathingWorld::GroundBits(uint32_t category) { return category < 2 ? groundBits_[category] : nullptr; }

void PathingWorld::Clear() {
  g_terrain = nullptr;
  grid_ = RegionGrid{};
  groundBits_[0] = groundBits_[1] = nullptr;
}

const Z_Terrain* PathingWorld::Terrain() { return g_terrain; }

float PathingWorld::TerrainHeight(float x, float y) { return g_terrain ? g_terrain->GetHeight(x, y) : 0.0f; }

bool PathingWorld::IsCellPassable(uint32_t category, int32_t column, int32_t row) {
  const PathingCellGrid* grid = PathingCellGrid::Global(category);
  // Pathing cells count from 1 and the records from 0: cell (1, 1) reads record (0, 0), while
  // column 0 becomes -1, gets null from At and is impassable.
  const PathingCell* cell = grid ? grid->At(column - 1, row - 1) : nullptr;
  return cell && !cell->IsBlocked() && IsGroundPassable(category, column - 1, row - 1);
}

bool PathingWorld::IsCellPassable(uint32_t category, const GridCell& cell) {
  return IsCellPassable(category, cell.column, cell.row);
}

void PathingWorld::SetSurfaceFinder(SurfaceFinder finder, const SurfaceReach* reach) {
  surfaces_ = finder;
  // Without a finder the reach is dropped as well, so no pointer to it is kept after the finder is
  // removed.
  surfaceReach_ = finder ? reach : nullptr;
}
void PathingWorld::SetBuildingBoxSource(BuildingBoxSource source) { g_buildingBoxes = source; }
void PathingWorld::SetObjectBoxSource(ObjectBoxSource source) { g_objectBoxes = source; }
void PathingWorld::SetRequestSource(RequestSource source) { g_requests = source; }

bool PathingWorld::BuildingPlacementBox(const Building& building, Z_OrientedBox& out) {
  return g_buildingBoxes && g_buildingBoxes(building, out);
}

bool PathingWorld::ObjectPlacementBox(uint32_t category, uint32_t value, Z_OrientedBox& out) {
  return g_objectBoxes && g_objectBoxes(category, value, out);
}

void PathingWorld::RequestOf(const Unit& unit, PathRequest& out) {
  // Defaults are written first, so fields the source does not set never keep the caller's old
  // values.
  out = PathRequest{};
  if (g_requests) g_requests(unit, out);
}
