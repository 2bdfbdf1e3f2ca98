/*
 * Decides whether a point can be stood on, how high and of what kind the surface there is, and
 * where a move into blocked ground must end. Point queries compare a walkable object's height with
 * the terrain's and take whichever is nearer to the point in z. Ground queries need both a
 * passable grid cell and a region usable for the movement mask. The slide and the clip share one
 * loop, which walks the grid from the start towards a target, finds the cell border that blocks
 * it, and retries with the border point as the new target.
 */
#include "pathing/Passability.h"

#include "buildings/Building.h"
#include "foundation/Z_Truncate.h"
#include "pathing/GridLineWalk.h"
#include "pathing/PathFinder.h"
#include "pathing/PathRequest.h"
#include "pathing/PathingWorld.h"
#include "pathing/PlacementSearch.h"
#include "pathing/RegionMap.h"
#include "pathing/RegionNode.h"
#include "scene/HandleLookups.h"

namespace {

constexpr float kSurfaceReach = 1.0f;
// Serves twice: as the distance a clamped point is set back from the border, and as the slack
// allowed on the line fraction t.
constexpr float kBorderBack = 0.005f;
// A clamp that keeps landing on impassable cells gives up after this many
// rounds even when each round moves the point a little.
constexpr int kMaxClampRounds = 64;

float Abs(float v) { return v < 0.0f ? -v : v; }

// The bounds test comes first, so only points inside the world are turned into cell indexes.
bool GroundCellPassable(float x, float y) {
  const RegionGrid& g = PathingWorld::Grid();
  if (!PathingWorld::ContainsPoint(x, y)) return false;
  return PathingWorld::IsGroundPassable(0, TruncateToInt(x * g.invCellSize), TruncateToInt(y * g.invCellSize));
}

// Each column and row pair means something only once its flag is set.
struct BorderWalk {
  bool sawPassable = false;
  bool sawBlocked = false;
  int32_t passableColumn = 0, passableRow = 0;
  int32_t blockedColumn = 0, blockedRow = 0;
};

bool RecordLineWalkCell(int32_t column, int32_t row, int32_t, void* user) {
  BorderWalk& w = *static_cast<BorderWalk*>(user);
  if (PathingWorld::IsGroundPassable(0, column, row)) {
    w.sawPassable = true;
    w.passableColumn = column;
    w.passableRow = row;
    return true;
  }
  w.sawBlocked = true;
  w.blockedColumn = column;
  w.blockedRow = row;
  return false;
}

// One round of either clamp; false when the line has no border to clamp to.
bool ClampOnce(const Z_Vector& start, const Z_Vector& end, bool slide, Z_Vector& out) {
  const float size = PathingWorld::CellSize();
  if (!(size > 0.0f)) return false;
  BorderWalk w;
  GridLineWalk(start.x, start.y, end.x, end.y, size, size, RecordLineWalkCell, &w);
  // A line that meets no blocked cell fails here too, so false does not by itself mean that the
  // way is barred.
  if (!w.sawBlocked || !w.sawPassable) return false;
  const int32_t dc = w.blockedColumn - w.passableColumn;
  const int32_t dr = w.blockedRow - w.passableRow;
  const float dx = end.x - start.x, dy = end.y - start.y;
  // Whatever the branches below leave alone, z included, comes from the target.
  out = end;
  if ((dc == 1 || dc == -1) && dr == 0) {
    if (dx == 0.0f) return false;
    // With size 2, passable column 3 and blocked column 4, the border is x = 8 and the point lands
    // at 7.995; going left into column 2, the border is 6 and the point 6.005.
    const float borderX = static_cast<float>(dc > 0 ? w.blockedColumn : w.passableColumn) * size;
    const float t = (borderX - start.x) / dx;
    if (t < -kBorderBack || t > 1.0f + kBorderBack) return false;
    out.x = borderX - static_cast<float>(dc) * kBorderBack;
    // From (5, 1) to (9, 5) with the border at x = 8, t is 0.75: a clip gives y = 4, a slide keeps
    // the target's y = 5.
    if (!slide) out.y = start.y + t * dy;
    return true;
  }
  if ((dr == 1 || dr == -1) && dc == 0) {
    if (dy == 0.0f) return false;
    const float borderY = static_cast<float>(dr > 0 ? w.blockedRow : w.passableRow) * size;
    const float t = (borderY - start.y) / dy;
    if (t < -kBorderBack || t > 1.0f + kBorderBack) return false;
    out.y = borderY - static_cast<float>(dr) * kBorderBack;
    if (!slide) out.x = start.x + t * dx;
    return true;
  }
  if (!slide && (dc == 1 || dc == -1) && (dr == 1 || dr == -1) && dx != 0.0f) {
    // Through a cell corner: the crossing of the column border, moved back on both axes.
    const float borderX = static_cast<float>(dc > 0 ? w.blockedColumn : w.passableColumn) * size;
    const float t = (borderX - start.x) / dx;
    if (t < -kBorderBack || t > 1.0f + kBorderBack) return false;
    out.x = borderX - static_cast<float>(dc) * kBorderBack;
    out.y = start.y + t * dy - static_cast<float>(dr) * kBorderBack;
    return true;
  }
  return false;  // the slide has no border to follow at a corner
}

// The start stays fixed while the target moves, because a slide that keeps the target's other
// coordinate can land in another blocked cell. On failure, out may already hold a point from an
// earlier round.
bool Clamp(const Z_Vector& start, const Z_Vector& end, bool slide, Z_Vector& out) {
  Z_Vector target = end;
  for (int round = 0; round < kMaxClampRounds; ++round) {
    Z_Vector next;
    if (!ClampOnce(start, target, slide, next)) return false;
    out = next;
    if (GroundCellPassable(next.x, next.y)) return true;
    // A round that lands where it began would repeat forever.
    if (next.x == target.x && next.y == target.y) return false;
    target = next;
  }
  return false;
}

}  // namespace

// An accepted object surface passes without asking about the ground cell beneath it. A tie with
// the terrain, or a surface beyond reach, falls through to the ground test.
bool Passability::IsPointPassable(const PathFinder* finder, int32_t mask, const Z_Vector& point) {
  WalkableSurfaceHit hit;
  if (PathingWorld::FindWalkableObjectAt(point, kSurfaceReach, mask, hit)) {
    const float terrain = PathingWorld::TerrainHeight(point.x, point.y);
    const float toSurface = Abs(point.z - hit.height);
    if (toSurface < Abs(point.z - terrain) && toSurface <= kSurfaceReach) return true;
  }
  return IsGroundPointPassable(finder, point);
}

// Ignores z. A null finder means the global region map and a default request's mask; an
// uninitialised one also uses the global map but keeps its own mask.
bool Passability::IsGroundPointPassable(const PathFinder* finder, const Z_Vector& point) {
  if (!GroundCellPassable(point.x, point.y)) return false;
  RegionMap* map = finder && finder->IsInitialised() ? finder->GetRegionMap(0) : RegionMap::Global(0);
  const int32_t movementMask = finder ? finder->request.movementMask : PathRequest{}.movementMask;
  const RegionNode* region = map ? map->GetRegion(point.x, point.y) : nullptr;
  return region && region->IsUsable(static_cast<uint32_t>(movementMask));
}

// The reach is the largest float, so height alone rules out no surface. With terrain at 0 and a
// surface at 6, a point at z 4 gets 6 and one at z 2 gets 0.
float Passability::GetWalkableHeightAt(const Z_Vector& point, int32_t mask) {
  const float terrain = PathingWorld::TerrainHeight(point.x, point.y);
  WalkableSurfaceHit hit;
  if (PathingWorld::FindWalkableObjectAt(point, 3.40282347e+38f, mask, hit) &&
      Abs(hit.height - point.z) < Abs(terrain - point.z))
    return hit.height;
  return terrain;
}

// Makes the same choice as GetWalkableHeightAt, so for equal arguments 3 goes with an object's
// height and 4 with the terrain's.
int32_t Passability::GetSurfaceKindAt(const Z_Vector& point, int32_t mask) {
  const float terrain = PathingWorld::TerrainHeight(point.x, point.y);
  WalkableSurfaceHit hit;
  if (PathingWorld::FindWalkableObjectAt(point, 3.40282347e+38f, mask, hit) &&
      Abs(hit.height - point.z) < Abs(terrain - point.z))
    return 3;
  return 4;
}

bool Passability::IsPointClearOfObjects(const Z_Vector& point, int32_t mask) {
  if (!IsPointPassable(PathFinder::Global(), mask, point)) return false;
  return PlacementSearch::TestBuildingsAt(point) == object_handle::kNone;
}

Building* Passability::GetBuildingAtPoint(const Z_Vector& point) {
  const ObjectHandle found = PlacementSearch::TestBuildingsAt(point);
  return found == object_handle::kNone ? nullptr : GetBuildingByHandle(found);
}

// Keeps the target's coordinate along the border, and fails where the line passes diagonally
// between cells.
bool Passability::SlideToPassableBorder(const Z_Vector& start, const Z_Vector& end, Z_Vector& out) {
  return Clamp(start, end, true, out);
}

// Keeps to the line from start to end, apart from the small step back off the border.
bool Passability::ClipToPassableBorder(const Z_Vector& start, const Z_Vector& end, Z_Vector& out) {
  return Clamp(start, end, false, out);
}
