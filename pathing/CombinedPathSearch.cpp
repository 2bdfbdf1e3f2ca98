/*
 * Finds paths across the triangles of one walkable surface and tests straight lines over it. Route
 * queries locate the triangles under start and goal, then follow a precomputed route table one
 * edge at a time; the line tests instead walk from neighbour to neighbour across the edges the
 * line crosses. The searcher is a shared instance with state: surface_ must be bound before a
 * query, and request_, the two triangle lists and the visited bits are overwritten by later calls.
 * Paths and waypoints come from PathManager and go back to it on failure.
 */
#include "pathing/CombinedPathSearch.h"

#include <cmath>

#include "foundation/Z_Geometry.h"
#include "foundation/Z_Rect.h"
#include "pathing/Path.h"
#include "pathing/PathManager.h"
#include "pathing/PathWaypoint.h"
#include "pathing/PathingWorld.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "render/SurfaceTriangle.h"

namespace {

constexpr float kSamePoint = 1e-8f;
constexpr float kCrossTolerance = 0.005f;
constexpr float kBindTolerance = 0.5f;

// Works in x and y only, so height plays no part; the intersection point is not used.
bool Crosses(const SurfaceEdge& edge, const Z_Segment2D& move) {
  const Z_Segment2D e(edge.start.x, edge.start.y, edge.end.x, edge.end.y);
  bool parallel = false;
  Z_Vector point;
  return IntersectSegments2DVector(e, move, parallel, kCrossTolerance, point);
}

// Takes the height from the triangle's plane, so a waypoint lies on the surface whatever z the
// caller's point had.
Z_Vector OnPlane(const SurfaceTriangle& t, float x, float y) { return Z_Vector{x, y, t.plane.GetZAt(x, y), 1.0f}; }

}  // namespace

CombinedPathSearch* CombinedPathSearch::Instance() {
  static CombinedPathSearch search;
  return &search;
}

// Null when no surface is bound or either point has no triangle that suits the movement mask. A
// returned path belongs to the caller.
Path* CombinedPathSearch::FindPath(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request) {
  request_ = request;
  if (!surface_) return nullptr;
  SurfaceTriangle* from = surface_->FindTriangleAt(start, request_.movementMask, false);
  SurfaceTriangle* to = surface_->FindTriangleAt(goal, request_.movementMask, false);
  if (!from || !to) return nullptr;
  return BuildRoutePath(from, to, start, goal);
}

// Places a waypoint at the centre of each triangle before the last, then one at the goal. Going
// from A through B to C gives centre A, centre B and the goal, before simplification. A start
// already at the centre of A leaves out the first of these. Any failure on the way frees the whole
// path.
Path* CombinedPathSearch::BuildRoutePath(SurfaceTriangle* from, SurfaceTriangle* to, const Z_Vector& start,
                                         const Z_Vector& goal) {
  WalkableSurfaceSet* set = surface_;
  const SurfaceRouteTable* table = set->RouteTable(request_.movementClass);
  if (!table || !table->IsReachable(uint32_t(from->index), uint32_t(to->index))) return nullptr;
  Path* path = PathManager::AllocatePath();
  if (!path) return nullptr;
  path->ResetFlags();
  const int32_t surfaceId = int32_t(set->id);
  const uint32_t limit = set->TriangleCount();
  uint32_t steps = 0;
  SurfaceTriangle* current = from;
  bool failed = false;
  // One step across the edge the table names; a missing neighbour or a walk
  // longer than the surface has triangles (a cyclic table) ends the path.
  auto step = [&]() {
    const uint32_t edge = table->Step(uint32_t(current->index), uint32_t(to->index));
    SurfaceTriangle* next = edge < 3 ? current->neighbours[edge] : nullptr;
    if (!next || ++steps > limit) return false;
    current = next;
    return true;
  };
  Z_Vector previous = start;
  // A waypoint at the start itself would make a leg without length or direction. When both points
  // share a triangle there is no step to take, so that case is left to the goal waypoint.
  if (std::fabs(start.x - from->centre.x) <= kSamePoint && std::fabs(start.y - from->centre.y) <= kSamePoint &&
      from != to)
    failed = !step();
  while (!failed && current != to) {
    PathWaypoint* w = PathManager::AllocateWaypoint();
    if (!w) {
      failed = true;
      break;
    }
    w->SetKind(PathWaypoint::kOnSurface);
    w->position = OnPlane(*current, current->centre.x, current->centre.y);
    PathWaypoint::SetDirection(previous, w->position, *w, true);
    w->surfaceId = surfaceId;
    // A waypoint the path did not take is still ours to free; those already added go with the
    // path.
    if (!path->PushBack(w)) {
      PathManager::FreeWaypoint(w);
      failed = true;
      break;
    }
    previous = w->position;
    failed = !step();
  }
  if (!failed) {
    const Z_Vector end = OnPlane(*to, goal.x, goal.y);
    // A goal at the previous point adds nothing. If start and goal also coincide in one triangle,
    // the path stays empty and null is returned.
    if (std::fabs(end.x - previous.x) > kSamePoint || std::fabs(end.y - previous.y) > kSamePoint ||
        std::fabs(end.z - previous.z) > kSamePoint) {
      PathWaypoint* w = PathManager::AllocateWaypoint();
      if (w) {
        w->SetKind(PathWaypoint::kOnSurface);
        w->position = end;
        PathWaypoint::SetDirection(previous, end, *w, true);
        w->surfaceId = surfaceId;
        if (!path->PushBack(w)) {
          PathManager::FreeWaypoint(w);
          failed = true;
        }
      } else {
        failed = true;
      }
    }
  }
  if (failed || path->IsEmpty()) {
    PathManager::FreePath(path);
    return nullptr;
  }
  // The leg test of the simplification binds this searcher to the surface
  // under each leg: the binding and request of the caller come back after.
  const PathRequest request = request_;
  path->Simplify(start);
  surface_ = set;
  request_ = request;
  // Measured after Simplify, which may have changed the legs.
  path->ComputeLength(start);
  return path;
}

// Drops the waypoint at the goal, for callers that already have one there. A path with a single
// waypoint comes back empty but not null, and still has to be freed.
Path* CombinedPathSearch::FindConnectingPath(const Z_Vector& start, const Z_Vector& goal,
                                             const PathRequest& request) {
  Path* path = FindPath(start, goal, request);
  if (path && !path->IsEmpty()) PathManager::FreeWaypoint(path->waypoints.RemoveTail());
  return path;
}

bool CombinedPathSearch::IsReachable(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request) {
  request_ = request;
  if (!surface_) return false;
  const SurfaceTriangle* from = surface_->FindTriangleAt(start, request_.movementMask, false);
  const SurfaceTriangle* to = surface_->FindTriangleAt(goal, request_.movementMask, false);
  const SurfaceRouteTable* table = surface_->RouteTable(request_.movementClass);
  return from && to && table && table->IsReachable(uint32_t(from->index), uint32_t(to->index));
}

// Counts the edges crossed: 0 within one triangle, -1 when there is no route or the table leads
// nowhere. The walk is cut off once it takes more steps than the surface has triangles, so a
// cyclic table cannot hold it.
int32_t CombinedPathSearch::CountSteps(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request) {
  // This call also stores the request that the look-ups below read.
  if (!IsReachable(start, goal, request)) return -1;
  const SurfaceTriangle* current = surface_->FindTriangleAt(start, request_.movementMask, false);
  const SurfaceTriangle* to = surface_->FindTriangleAt(goal, request_.movementMask, false);
  const SurfaceRouteTable* table = surface_->RouteTable(request_.movementClass);
  int32_t steps = 0;
  while (current != to) {
    const uint32_t edge = table->Step(uint32_t(current->index), uint32_t(to->index));
    current = edge < 3 ? current->neighbours[edge] : nullptr;
    if (!current || uint32_t(++steps) > surface_->TriangleCount()) return -1;
  }
  return steps;
}

// Flat distance without height: from (0, 0, 0) to (3, 4, 100) it is 5.
float CombinedPathSearch::EstimateDistance(const Z_Vector& a, const Z_Vector& b) const {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The bits are addressed by triangle index, so their number must match the bound surface before a
// walk sets any.
void CombinedPathSearch::ResetVisited() {
  const uint32_t n = surface_ ? surface_->TriangleCount() : 0;
  if (visited_.BitCount() != n) visited_.Allocate(n);
  else visited_.ClearAll();
}

// Compares indices, which is enough because both lists are filled from the same surface.
bool CombinedPathSearch::InSecondList(const SurfaceTriangle* t) const {
  for (const SurfaceTriangle* s : second_)
    if (s->index == t->index) return true;
  return false;
}

// Several triangles can lie under a, so each is tried as a starting point. The line is walkable
// once a walk reaches a triangle under b; a walk fails when no further edge is crossed or it comes
// back to a visited triangle.
bool CombinedPathSearch::IsLineWalkable(const Z_Vector& a, const Z_Vector& b) {
  if (!surface_) return false;
  surface_->FindTrianglesAt(a, first_, 0);
  surface_->FindTrianglesAt(b, second_, 0);
  const Z_Segment2D move(a.x, a.y, b.x, b.y);
  for (SurfaceTriangle* t : first_) {
    // Each starting triangle needs fresh bits, or marks from a failed walk would stop the next one
    // early.
    ResetVisited();
    bool keepWalking = true;
    const SurfaceTriangle* cameFrom = t;
    for (;;) {
      if (InSecondList(t)) {
        if (keepWalking) return true;
        break;
      }
      if (!keepWalking) break;
      bool moved = false;
      for (int e = 0; e < 3 && !moved; ++e) {
        SurfaceTriangle* next = t->neighbours[e];
        // The triangle just left is skipped because the line crosses the shared edge from this
        // side too, and the walk would turn back.
        if (!next || next == cameFrom || !Crosses(t->edges[e], move)) continue;
        cameFrom = t;
        visited_.Set(uint32_t(t->index), true);
        if (visited_.Test(uint32_t(next->index))) keepWalking = false;
        t = next;
        moved = true;
      }
      if (!moved) keepWalking = false;
    }
  }
  return false;
}

// Finds the first edge at which the line leaves the ground open to movementMask: one with no
// neighbour, or with a neighbour that does not accept the mask. Writes out only when it returns
// true. False means that no walk met such an edge, whether it reached a triangle under the target,
// got stuck or ran in a circle.
bool CombinedPathSearch::FindExitEdge(SurfaceEdge& out, const Z_Vector& from, const Z_Vector& to,
                                      int32_t movementMask) {
  first_.clear();
  second_.clear();
  if (!surface_) return false;
  surface_->FindTrianglesAt(from, first_, 0);
  surface_->FindTrianglesAt(to, second_, 0);
  const Z_Segment2D move(from.x, from.y, to.x, to.y);
  for (SurfaceTriangle* first : first_) {
    ResetVisited();
    bool keepWalking = true;
    SurfaceTriangle* t = first;
    const SurfaceTriangle* cameFrom = nullptr;
    while (t && !InSecondList(t)) {
      bool moved = false;
      // Like the line walk: the triangle the walk came from is passed over,
      // and each pass starts again at edge 0 of the triangle reached.
      for (int e = 0; e < 3 && !moved; ++e) {
        if (!Crosses(t->edges[e], move)) continue;
        SurfaceTriangle* next = t->neighbours[e];
        // At the first triangle cameFrom is null, as is the neighbour across a border edge.
        // Testing next first keeps that border from being skipped as the way back.
        if (next && next == cameFrom) continue;
        if (!next || !next->AcceptsMask(movementMask)) {
          out = t->edges[e];
          return true;
        }
        visited_.Set(uint32_t(t->index), true);
        if (visited_.Test(uint32_t(next->index))) keepWalking = false;
        cameFrom = t;
        t = next;
        moved = true;
      }
      if (!moved) keepWalking = false;
      if (!keepWalking) break;
    }
  }
  return false;
}

// Joins point to a path: on-surface waypoints at its front are removed until another kind, or the
// last one left, comes first, and a new leg is built to that waypoint.
bool CombinedPathSearch::PrependPathToFirstWaypoint(const Z_Vector& point, Path& path) {
  while (path.WaypointCount() > 1 && path.First()->kind == PathWaypoint::kOnSurface)
    PathManager::FreeWaypoint(path.waypoints.RemoveHead());
  SurfaceTriangle* triangle = nullptr;
  // Rebinds the searcher to the surface under point, and this binding stays after the call. Where
  // none is found, FindPath gives no leg.
  surface_ = WalkableSurfaceManager::FindWalkableObjectAt(point, kBindTolerance, triangle, 0);
  const PathWaypoint* first = path.First();
  if (!first) return true;
  PathRequest request;
  if (path.GetOwner()) PathingWorld::RequestOf(*path.GetOwner(), request);
  // The leg ends short of the first waypoint, which the path already holds, so the joined path
  // does not contain it twice.
  Path* leg = FindConnectingPath(point, first->position, request);
  if (leg) {
    path.PrependPath(*leg, point);
    PathManager::FreePath(leg);
  }
  // Also true when no leg was found; the path then starts at its remaining first waypoint.
  return true;
}
