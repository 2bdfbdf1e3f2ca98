/*
 * Holds one object's triangles in world space and finds those under a point or along a ray. Build
 * makes the triangles, links their neighbours, takes the planar bounds and fills the grid, whose
 * cells list indices into the triangle array. Most queries take candidates from the grid and then
 * test each against the ray and the mask. LoadRouteTables checks against the triangle count and
 * FindGroundPieces reads the neighbour links, so Build has to come before both.
 */
#include "pathing/WalkableSurfaceSet.h"

#include <cmath>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_FileHeader.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "pathing/PathingWorld.h"
#include "pathing/WalkableSurfaceManager.h"
#include "render/MeshTriangleGrid.h"
#include "render/SurfaceTriangle.h"

namespace {

constexpr uint32_t kRouteTag = Z_FileTag("WSRT");
constexpr float kRouteVersion = 1.0f;
constexpr float kRayBelow = -1000.0f;
// Also a limit: FindTriangleAt ignores a hit whose height differs from z by this much or more.
constexpr float kNoBest = 10000.0f;
constexpr uint32_t kTrianglesPerCell = 4;
// The grid holds world-space positions, so every query poses it at rest.
const Z_Vector kAtRest{0.0f, 0.0f, 0.0f, 1.0f};
const Z_Quaternion kNoTurn{};

bool Near(const Z_Vector& a, const Z_Vector& b, float tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

Z_LineSegment UpwardRay(float x, float y) {
  return Z_LineSegment(Z_Vector{x, y, kRayBelow, 1.0f}, Z_Vector{0.0f, 0.0f, 1.0f, 1.0f});
}

// Where the vertical ray through (x, y) meets the triangle's plane: the
// plane's height there, which stays exact where the crossing computed from
// the ray's far start would lose the low bits.
float HitHeight(const SurfaceTriangle& t, const Z_Vector& point) { return t.plane.GetZAt(point.x, point.y); }

}  // namespace

// The grid object is made here and kept for the set's life, so queries ask only whether it has
// cells, never whether it exists.
WalkableSurfaceSet::WalkableSurfaceSet() : grid_(std::make_unique<MeshTriangleGrid>()) {}
// Defined here because the header only declares the grid and triangle types, and freeing them
// needs their full definitions.
WalkableSurfaceSet::~WalkableSurfaceSet() = default;

bool WalkableSurfaceSet::Build(const Z_Vector* vertices, uint32_t vertexCount, const uint32_t* corners,
                               const uint32_t* masks, uint32_t triangleCount, const Z_Matrix& transform) {
  if (!vertices || !corners || triangleCount == 0 || vertexCount == 0) return false;
  // Counted in 64 bits, since three times a large triangle count can pass the 32-bit limit. The
  // checks come before any change, so a refused build leaves an earlier one as it was.
  for (uint64_t i = 0; i < uint64_t(triangleCount) * 3; ++i)
    if (corners[i] >= vertexCount) return false;
  grid_->Release();
  vertices_.assign(vertices, vertices + vertexCount);
  for (Z_Vector& v : vertices_) {
    v.w = 1.0f;
    Z_Matrix::TransformPoint(transform, v);
  }
  // Replacing the array frees the old triangles: pointers handed out by earlier queries, and
  // neighbour links among them, end here.
  triangles_ = std::make_unique<SurfaceTriangle[]>(triangleCount);
  triangleCount_ = triangleCount;
  for (uint32_t t = 0; t < triangleCount; ++t) {
    SurfaceTriangle& tri = triangles_[t];
    tri.index = int32_t(t);
    tri.set = this;
    tri.flags = masks ? masks[t] : 0;
    for (int k = 0; k < 3; ++k) tri.vertices[k] = corners[3ull * t + k];
    tri.Compute(vertices_.data());
  }
  LinkAdjacent();
  // The bounds cover every vertex, even one that no triangle uses. fmin and fmax pass over a NaN
  // when the other value is a number.
  const Z_Vector& first = vertices_[0];
  minX_ = maxX_ = first.x;
  minY_ = maxY_ = first.y;
  for (const Z_Vector& v : vertices_) {
    minX_ = std::fmin(minX_, v.x);
    maxX_ = std::fmax(maxX_, v.x);
    minY_ = std::fmin(minY_, v.y);
    maxY_ = std::fmax(maxY_, v.y);
  }
  grid_->BuildFromPositions(triangleCount_, triangles_.get(), vertices_.data(), vertexCount,
                            MeshTriangleGrid::kLayoutGround, kTrianglesPerCell);
  // The manager's reach of the active sets covers the new footprint.
  WalkableSurfaceManager::RefreshReach();
  return true;
}

// Tries every pair of triangles, so the cost grows with the square of the count: 1000 triangles
// make 499500 pairs. Each edge has room for one neighbour and a later match replaces an earlier
// one. If triangles 0, 1 and 2 share an edge, 0 and 1 end up linked to 2, and 2 to 1.
void WalkableSurfaceSet::LinkAdjacent() {
  for (uint32_t a = 0; a < triangleCount_; ++a) {
    SurfaceTriangle& ta = triangles_[a];
    for (uint32_t b = a + 1; b < triangleCount_; ++b) {
      SurfaceTriangle& tb = triangles_[b];
      for (int ea = 0; ea < 3; ++ea) {
        const Z_Vector& p = ta.edges[ea].start;
        const Z_Vector& q = ta.edges[ea].end;
        for (int eb = 0; eb < 3; ++eb) {
          const Z_Vector& r = tb.edges[eb].start;
          const Z_Vector& s = tb.edges[eb].end;
          // Both directions are tried, because two triangles wound the same way run along their
          // shared edge in opposite directions.
          const bool same = (Near(p, r, kNeighbourTolerance) && Near(q, s, kNeighbourTolerance)) ||
                            (Near(p, s, kNeighbourTolerance) && Near(q, r, kNeighbourTolerance));
          if (!same) continue;
          ta.neighbours[ea] = &tb;
          tb.neighbours[eb] = &ta;
        }
      }
    }
  }
}

bool WalkableSurfaceSet::LoadRouteTables(const uint8_t* data, uint64_t size) {
  // Cleared before any check, so a failed load never leaves the old tables in use.
  routes_.clear();
  if (!data) return false;
  Z_ByteReader in(data, size);
  Z_FileHeader header;
  if (!header.ReadFrom(in) || !CheckFileHeader(header, kRouteTag) || !header.VersionIn(kRouteVersion, kRouteVersion))
    return false;
  uint32_t classes = 0;
  // Each table is at least its five words.
  if (!in.ReadU32(classes) || !in.CanRead(classes, 20)) return false;
  // The count has been held against the bytes left (3 tables need at least 60), so an absurd one
  // is refused before this allocation. The tables are read into a local list and replace the
  // member only once all have passed.
  std::vector<SurfaceRouteTable> tables(classes);
  for (SurfaceRouteTable& table : tables)
    if (!table.Read(in, triangleCount_)) return false;
  routes_ = std::move(tables);
  return true;
}

void WalkableSurfaceSet::FindGroundPieces() {
  if (piecesGiven_) return;
  // A repeated call replaces the pieces rather than adding them twice.
  pieces_.clear();
  for (uint32_t t = 0; t < triangleCount_; ++t) {
    const SurfaceTriangle& tri = triangles_[t];
    for (int e = 0; e < 3; ++e) {
      if (tri.neighbours[e]) continue;
      const Z_Vector& a = tri.edges[e].start;
      const Z_Vector& b = tri.edges[e].end;
      // Only the two ends are measured, not the ground between them. Over terrain at 10, ends at
      // 10.4 and 10.6 make no piece, since the second is 0.6 away.
      if (std::fabs(a.z - PathingWorld::TerrainHeight(a.x, a.y)) > kGroundTolerance ||
          std::fabs(b.z - PathingWorld::TerrainHeight(b.x, b.y)) > kGroundTolerance)
        continue;
      pieces_.push_back(SurfacePiece{a, b, tri.flags});
    }
  }
}

// Gives the candidates of one grid cell, not proven hits: callers still test each against the ray.
// Empty when the point misses the grid.
void WalkableSurfaceSet::CellTriangles(float x, float y, std::vector<SurfaceTriangle*>& out) const {
  out.clear();
  if (!grid_->HasCells() || !grid_->RayHitsBox(UpwardRay(x, y), kAtRest, kNoTurn)) return;
  const TriangleGridCell* cell = grid_->CellAt(Z_Vector{x, y, 0.0f, 1.0f}, kAtRest, kNoTurn);
  if (!cell) return;
  for (uint32_t i = 0; i < cell->count; ++i) out.push_back(&triangles_[cell->triangles[i]]);
}

SurfaceTriangle* WalkableSurfaceSet::FindTriangleAt(const Z_Vector& point, int32_t mask, bool limit) const {
  // Kept between calls to reuse its storage and shared by all sets, so calls must not overlap on
  // different threads.
  static std::vector<SurfaceTriangle*> candidates;
  CellTriangles(point.x, point.y, candidates);
  const Z_LineSegment ray = UpwardRay(point.x, point.y);
  float best = kNoBest;
  SurfaceTriangle* result = nullptr;
  for (SurfaceTriangle* t : candidates) {
    Z_Vector hit;
    if (!t->IntersectSegment(ray, hit)) continue;
    if (mask != 0 && !t->AcceptsMask(mask)) continue;
    const float d = std::fabs(HitHeight(*t, point) - point.z);
    // For z 5, a triangle at height 7.5 is 2.5 away and dropped under the limit; one exactly 2
    // away stays.
    if (limit && d > kHeightLimit) continue;
    if (d < best) {
      best = d;
      result = t;
    }
  }
  return result;
}

void WalkableSurfaceSet::FindTrianglesAt(const Z_Vector& point, std::vector<SurfaceTriangle*>& out,
                                         int32_t mask) const {
  static std::vector<SurfaceTriangle*> candidates;
  CellTriangles(point.x, point.y, candidates);
  out.clear();
  const Z_LineSegment ray = UpwardRay(point.x, point.y);
  // Each find goes to the front: the list runs against the cell's order.
  for (size_t i = candidates.size(); i-- > 0;) {
    SurfaceTriangle* t = candidates[i];
    Z_Vector hit;
    if (!t->IntersectSegment(ray, hit)) continue;
    if (mask != 0 && !t->AcceptsMask(mask)) continue;
    // Strict, so a triangle exactly 3 away is left out.
    if (std::fabs(HitHeight(*t, point) - point.z) < kCollectBand) out.push_back(t);
  }
}

SurfaceTriangle* WalkableSurfaceSet::FindPiercedTriangle(const Z_LineSegment& ray, Z_Vector& hit,
                                                         float referenceHeight) const {
  float best = 3.4028235e38f;
  SurfaceTriangle* result = nullptr;
  for (uint32_t t = 0; t < triangleCount_; ++t) {
    Z_Vector p;
    if (!triangles_[t].IntersectSegment(ray, p)) continue;
    // Uses the height of the hit itself, as the ray need not be vertical.
    const float d = std::fabs(p.z - referenceHeight);
    if (d < best) {
      best = d;
      hit = p;
      result = &triangles_[t];
    }
  }
  return result;
}

SurfaceTriangle* WalkableSurfaceSet::PickTriangle(const Z_LineSegment& ray, Z_Vector& hit, int32_t mask) const {
  if (!grid_->HasCells() || !grid_->RayHitsBox(ray, kAtRest, kNoTurn)) return nullptr;
  Z_List<TriangleGridCell> cells;
  cells.Init(128, 128);
  grid_->CellsHitByRay(ray, kAtRest, kNoTurn, cells);
  // Squared, so the reach is 100 units: a hit 99 away gives 9801 and counts, one 100 away gives
  // 10000 and does not.
  float best = kPickRangeSquared;
  SurfaceTriangle* result = nullptr;
  for (auto* n = cells.Head(); n; n = n->next) {
    const TriangleGridCell& cell = *n->value;
    for (uint32_t i = 0; i < cell.count; ++i) {
      SurfaceTriangle* t = &triangles_[cell.triangles[i]];
      Z_Vector p;
      if (!t->IntersectSegment(ray, p)) continue;
      if (mask != 0 && !t->AcceptsMask(mask)) continue;
      const float d = Z_Vector::DistanceSquared(ray.start, p);
      // A triangle listed in several cells is tested again at the same distance, which the strict
      // comparison ignores.
      if (d < best) {
        best = d;
        hit = p;
        result = t;
      }
    }
  }
  return result;
}

// Stops at the first accepted hit and has no range limit, so it can be true where PickTriangle
// finds nothing near enough.
bool WalkableSurfaceSet::IsHitByRay(const Z_LineSegment& ray, int32_t mask) const {
  if (!grid_->HasCells() || !grid_->RayHitsBox(ray, kAtRest, kNoTurn)) return false;
  Z_List<TriangleGridCell> cells;
  cells.Init(128, 128);
  grid_->CellsHitByRay(ray, kAtRest, kNoTurn, cells);
  for (auto* n = cells.Head(); n; n = n->next) {
    const TriangleGridCell& cell = *n->value;
    for (uint32_t i = 0; i < cell.count; ++i) {
      const SurfaceTriangle& t = triangles_[cell.triangles[i]];
      Z_Vector p;
      if (t.IntersectSegment(ray, p) && (mask == 0 || t.AcceptsMask(mask))) return true;
    }
  }
  return false;
}

// Heights 3 and 8 are 997 and 992 away from 1000, so 8 wins. This holds for surfaces that stay
// below 1000.
bool WalkableSurfaceSet::SurfaceHeightAt(float x, float y, int32_t mask, float& height) const {
  // The hit nearest a point far above is the highest triangle there.
  const SurfaceTriangle* t = FindTriangleAt(Z_Vector{x, y, 1000.0f, 1.0f}, mask, false);
  if (!t) return false;
  height = t->plane.GetZAt(x, y);
  return true;
}

bool WalkableSurfaceSet::FootprintHolds(float x, float y, float margin) const {
  // Without the count test, a set not yet built would hold the origin, because its bounds are all
  // zero.
  return triangleCount_ != 0 && x >= minX_ - margin && x <= maxX_ + margin && y >= minY_ - margin &&
         y <= maxY_ + margin;
}

bool WalkableSurfaceSet::FootprintBounds(float& minX, float& minY, float& maxX, float& maxY) const {
  // Written as a negated comparison so that NaN bounds are refused too.
  if (triangleCount_ == 0 || !(minX_ <= maxX_ && minY_ <= maxY_)) return false;
  minX = minX_, minY = minY_, maxX = maxX_, maxY = maxY_;
  return true;
}

bool WalkableSurfaceSet::RayHitsBox(const Z_LineSegment& ray) const {
  return grid_->HasCells() && grid_->RayHitsBox(ray, kAtRest, kNoTurn);
}

const SurfaceRouteTable* WalkableSurfaceSet::RouteTable(int32_t movementClass) const {
  if (movementClass < 0 || uint32_t(movementClass) >= routes_.size()) return nullptr;
  return &routes_[uint32_t(movementClass)];
}

// The pointer lasts until the next Build.
SurfaceTriangle* WalkableSurfaceSet::Triangle(uint32_t i) const {
  return i < triangleCount_ ? &triangles_[i] : nullptr;
}
