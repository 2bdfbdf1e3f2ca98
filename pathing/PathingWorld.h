#pragma once
#include <cstdint>

#include "foundation/Z_BitGrid.h"
#include "foundation/Z_Vector.h"
#include "pathing/RegionGrid.h"

class Building;
class Unit;
class Z_Terrain;
struct GridCell;
struct PathRequest;
struct Z_OrientedBox;

// A walkable object surface found under a point: its height there, the set
// it belongs to and the surface id.
struct WalkableSurfaceHit {
  float height = 0.0f;
  const void* set = nullptr;
  int32_t surfaceId = -1;
};

// Where an installed surface finder can find anything at all: a planar box
// holding the footprint of every surface it searches, or nothing when it
// searches none. A point outside the box has no surface under it, so the
// finder need not be asked. Its owner keeps it current with every change of
// the surfaces it searches.
struct SurfaceReach {
  bool any = false;
  float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;

  // False for NaN coordinates, as every footprint test answers them.
  bool Holds(float x, float y) const { return any && x >= minX && x <= maxX && y >= minY && y <= maxY; }
};

// What the path code reads of the loaded battle: the terrain's cell layout and
// heights, the ground passability bits of both pathing categories, and the
// few answers only the layers above can give (walkable object surfaces, the
// placement boxes of buildings and objects, a mover's path request), which
// the shell installs. Everything here is module state of the simulation.
class PathingWorld {
 public:
  // Walkable surface under a point within a height tolerance, for a movement mask.
  using SurfaceFinder = bool (*)(const Z_Vector& point, float tolerance, int32_t mask, WalkableSurfaceHit& out);
  // The placement box of a building (by slot) or a placement-blocking world
  // object (by category index 0..3 and the value it is indexed under); false
  // when it has none.
  using BuildingBoxSource = bool (*)(const Building& building, Z_OrientedBox& out);
  using ObjectBoxSource = bool (*)(uint32_t category, uint32_t value, Z_OrientedBox& out);
  using RequestSource = void (*)(const Unit& unit, PathRequest& out);

  // Takes the terrain's cell size, extent and cell counts (null: nothing).
  static void AttachTerrain(const Z_Terrain* terrain);
  // The same from sizes alone, heights 0 (tests, tools).
  static void SetGrid(const RegionGrid& grid);
  static void SetGroundBits(uint32_t category, const Z_BitGrid* bits);
  static const Z_BitGrid* GroundBits(uint32_t category);
  // Forgets terrain, sizes and bits; the installed sources stay.
  static void Clear();

  static const RegionGrid& Grid() { return grid_; }
  static const Z_Terrain* Terrain();
  static float CellSize() { return Grid().cellSize; }
  static float TerrainHeight(float x, float y);
  // 0 <= x < width and 0 <= y < height: the right and top borders are outside.
  static bool ContainsPoint(float x, float y) { return x >= 0.0f && y >= 0.0f && x < grid_.width && y < grid_.depth; }
  // The ground bit of a terrain cell; false outside the grid or without bits.
  static bool IsGroundPassable(uint32_t category, int32_t column, int32_t row) {
    const Z_BitGrid* bits = category < 2 ? groundBits_[category] : nullptr;
    if (!bits || column < 0 || row < 0) return false;
    if (static_cast<uint32_t>(column) >= bits->Width() || static_cast<uint32_t>(row) >= bits->Height()) return false;
    return bits->IsSet(static_cast<uint32_t>(column), static_cast<uint32_t>(row));
  }
  // A pathing cell (1-based) is passable when it lies in the grid, its cell
  // record has none of the blocking flags and its ground bit is set.
  static bool IsCellPassable(uint32_t category, const GridCell& cell);
  static bool IsCellPassable(uint32_t category, int32_t column, int32_t row);

  // With a reach, points outside it are answered "none" without the finder;
  // the reach must outlive its installation.
  static void SetSurfaceFinder(SurfaceFinder finder, const SurfaceReach* reach = nullptr);
  static void SetBuildingBoxSource(BuildingBoxSource source);
  static void SetObjectBoxSource(ObjectBoxSource source);
  static void SetRequestSource(RequestSource source);
  // Until walkable surfaces exist the answer is "none". Inline: placement
  // searches ask it for nearly every spot they try, mostly far from any surface.
  static bool FindWalkableObjectAt(const Z_Vector& point, float tolerance, int32_t mask, WalkableSurfaceHit& out) {
    out = WalkableSurfaceHit{};
    if (!surfaces_ || (surfaceReach_ && !surfaceReach_->Holds(point.x, point.y))) return false;
    return surfaces_(point, tolerance, mask, out);
  }
  static bool BuildingPlacementBox(const Building& building, Z_OrientedBox& out);
  static bool ObjectPlacementBox(uint32_t category, uint32_t value, Z_OrientedBox& out);
  // The mover's own path request; the default request when none is installed.
  static void RequestOf(const Unit& unit, PathRequest& out);

 private:
  static inline RegionGrid grid_{};
  static inline const Z_BitGrid* groundBits_[2] = {nullptr, nullptr};
  static inline SurfaceFinder surfaces_ = nullptr;
  static inline const SurfaceReach* surfaceReach_ = nullptr;
};
