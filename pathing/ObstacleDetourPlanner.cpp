/*
 * Finds the first grouped obstacle on a leg and lays waypoints around the outline of its group. A
 * detour first pushes ends that lie inside the group out past a corner, then sends two walkers
 * round the outline in opposite directions, and finally cuts the corners that can be skipped. The
 * walkers, the current group and goal and the scratch lists sit in one static planner, which
 * BuildDetour fills before Step, Finish and FollowCrossing read it. The group's open flags must be
 * refreshed before BuildDetour, which its callers here do. Paths and waypoints come from
 * PathManager and go back to it on failure.
 */
#include "pathing/ObstacleDetourPlanner.h"

#include <cmath>
#include <vector>

#include "buildings/Building.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_Geometry.h"
#include "foundation/Z_Point2D.h"
#include "foundation/Z_Rect.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/ObstacleFootprint.h"
#include "pathing/ObstacleGroup.h"
#include "pathing/ObstacleIndexWalk.h"
#include "pathing/Passability.h"
#include "pathing/Path.h"
#include "pathing/PathFinder.h"
#include "pathing/PathManager.h"
#include "pathing/PathOwnerServices.h"
#include "pathing/PathWaypoint.h"
#include "pathing/PathingWorld.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"

namespace {

constexpr float kEdgeTolerance = 0.005f;
// Corner waypoints are tested for sight from a point this far outside the corner, so that a line
// from it does not start on the outline itself.
constexpr float kAvoidanceOffset = 0.02f;
// A fraction of the vector from centre to corner, not a distance: a corner 3 units from the centre
// is overshot by 0.03.
constexpr float kOutStep = 0.01f;
// Added to a squared distance, so it outweighs up to 10 units of distance: a corner behind at
// distance 2 scores 104 and loses to one ahead at distance 9, which scores 81.
constexpr float kBehindPenalty = 100.0f;
constexpr float kRightAngle = 1.5707964f;

// One walk round the outline. The walker owns its path until Stop frees it or Finish hands it out.
// A set stopped flag covers both outcomes, and succeeded tells them apart.
struct Walker {
  Path* path = nullptr;
  Z_Vector position{0, 0, 0, 1};
  Z_Vector previous{0, 0, 0, 1};
  int32_t corner = 0;
  ObstacleFootprint* footprint = nullptr;
  bool stopped = false;
  bool succeeded = false;
  // Corners already laid, bit 4 x member position + corner, per member kind.
  Z_BitArray visitedUnits, visitedBuildings;

  Z_BitArray& Visited(int32_t kind) { return kind == ObstacleFootprint::kUnit ? visitedUnits : visitedBuildings; }
};

struct Planner {
  ObstacleGroup* group = nullptr;
  Z_Vector goal{0, 0, 0, 1};
  Walker a, b;
  // Scratch: objects excluded from an obstacle search, footprints crossed in
  // one FollowCrossing.
  std::vector<uint32_t> excludedUnits, excludedBuildings;
  std::vector<const ObstacleFootprint*> crossed;
};

// The single instance lives as long as the program, so the lists and bit arrays keep their storage
// from one search to the next.
Planner& P() {
  static Planner p;
  return p;
}

bool Contains(const std::vector<uint32_t>& v, uint32_t x) {
  for (uint32_t y : v)
    if (y == x) return true;
  return false;
}

float Distance2(float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  return dx * dx + dy * dy;
}

ObstacleGroup* GroupOf(const ObstacleDetourPlanner::Obstacle& o) {
  if (o.unit) return DynamicObstacleManager::GroupOf(*o.unit);
  return o.building ? DynamicObstacleManager::GroupOf(*o.building) : nullptr;
}

ObstacleFootprint* FootprintOf(ObstacleGroup& g, const ObstacleDetourPlanner::Obstacle& o) {
  if (o.unit) return g.FindMember(o.unit->GetHandle(), ObstacleFootprint::kUnit);
  return o.building ? g.FindMember(o.building->GetHandle(), ObstacleFootprint::kBuilding) : nullptr;
}

// A building's footprint record in its own group (null when it has none).
const ObstacleFootprint* BuildingFootprint(uint32_t value, Building** out) {
  Building* b = DynamicObstacleManager::BuildingAtIndexValue(value);
  ObstacleGroup* g = b ? DynamicObstacleManager::GroupOf(*b) : nullptr;
  if (out) *out = b;
  return g ? g->FindMember(b->GetHandle(), ObstacleFootprint::kBuilding) : nullptr;
}

// The member of the group an index entry stands for.
ObstacleFootprint* MemberAt(ObstacleGroup& g, SpatialIndexes::Which which, uint32_t value) {
  if (which == SpatialIndexes::kUnitObstacles) {
    const Unit* u = DynamicObstacleManager::UnitAtIndexValue(value);
    return u ? g.FindMember(u->GetHandle(), ObstacleFootprint::kUnit) : nullptr;
  }
  const Building* b = DynamicObstacleManager::BuildingAtIndexValue(value);
  return b ? g.FindMember(b->GetHandle(), ObstacleFootprint::kBuilding) : nullptr;
}

// Fills a laid corner's waypoint fields.
void TagCorner(PathWaypoint& w, const ObstacleFootprint& f, uint32_t signature) {
  w.SetKind(f.kind == ObstacleFootprint::kUnit ? PathWaypoint::kUnitCorner : PathWaypoint::kBuildingCorner);
  w.obstacleKind = f.kind;
  w.obstacleHandle = f.handle;
  w.obstacleSerial = signature;
  w.avoidancePoint = ObstacleDetourPlanner::ComputeAvoidancePoint(w.position, f.position);
}

Z_Vector OnGround(const Z_Vector& p) { return Z_Vector{p.x, p.y, PathingWorld::TerrainHeight(p.x, p.y), 1.0f}; }

// The path is nulled after it is freed, so BuildDetour cannot hand out or free a failed walk's
// path again.
void Stop(Walker& w) {
  w.stopped = true;
  w.succeeded = false;
  PathManager::FreePath(w.path);
  w.path = nullptr;
}

// Whether the point lies in the box of a building of another group: groups
// never join two buildings, so a corner of this group's outline can fall
// inside a neighbour that nearly touches it, where no unit can stand.
bool InsideOtherBuilding(const Z_Vector& point, const ObstacleGroup& g) {
  bool inside = false;
  obstacle_index::AtPoint(SpatialIndexes::kBuildingObstacles, point.x, point.y, [&](uint32_t value) {
    Building* b = nullptr;
    const ObstacleFootprint* f = BuildingFootprint(value, &b);
    if (f && b && DynamicObstacleManager::GroupOf(*b) != &g && f->box.ContainsPointXY(point.x, point.y, 0.0f, false))
      inside = true;
    return !inside;
  });
  return inside;
}

// One step of a walker round the group; false when it stops without success.
bool Step(Walker& w, bool clockwise) {
  Planner& p = P();
  ObstacleGroup& g = *p.group;
  if (g.IsSegmentClear(w.position, p.goal)) {
    w.stopped = w.succeeded = true;
    return true;
  }
  const int32_t c = w.corner;
  // Side s joins corners s and s + 1, modulo 4. From corner 0 the clockwise walk goes to corner 3
  // along side 3, and the counter-clockwise walk goes to corner 1 along side 0.
  const int32_t n = clockwise ? (c + 3) & 3 : (c + 1) & 3;
  const int32_t side = clockwise ? n : c;
  ObstacleFootprint* f = w.footprint;
  int32_t next = n;
  // A covered side means that another member overlaps the way to the next corner. The crossing
  // works on the local f and next, so the walker's own footprint and corner stay as they were if
  // it fails.
  if (!f->sideOpen[side]) {
    if (!ObstacleDetourPlanner::FollowCrossing(clockwise, c, n, f, next) || !f->cornerOpen[next]) {
      Stop(w);
      return false;
    }
  }
  w.footprint = f;
  w.corner = next;
  w.previous = w.position;
  w.position = f->corners[next];
  const int32_t index = g.IndexOf(*f);
  Z_BitArray& visited = w.Visited(f->kind);
  const uint32_t k = uint32_t(4 * index + next);
  // The negative index has to be tested along with the bit number, because k is unsigned and an
  // unknown member would give a meaningless bit. Member 2, corner 3 uses bit 11. A set bit means
  // this walker has come full circle or is caught in a loop.
  if (index < 0 || k >= visited.BitCount() || visited.Test(k) ||
      !Passability::IsGroundPointPassable(PathFinder::Global(), w.position) || InsideOtherBuilding(w.position, g)) {
    Stop(w);
    return false;
  }
  PathWaypoint* laid = w.path->AppendGroundPoint(OnGround(w.position));
  if (!laid) {
    Stop(w);
    return false;
  }
  TagCorner(*laid, *f, g.signature);
  visited.Set(k, true);
  return true;
}

// A walker's path from the origin, string-pulled, with its length.
Path* Finish(Walker& w, const Z_Vector& origin) {
  Planner& p = P();
  ObstacleDetourPlanner::SimplifyDetour(*p.group, *w.path, origin, p.goal);
  w.path->ComputeLength(origin);
  Path* out = w.path;
  w.path = nullptr;
  return out;
}

// The array grows but never shrinks, so it may hold more bits than the current group needs.
// Clearing all of them removes the marks of the previous walk.
void SizeVisited(Z_BitArray& bits, uint32_t needed) {
  if (bits.BitCount() < needed) bits.Allocate(needed);
  bits.ClearAll();
}

}  // namespace

// An owner that no longer exists, has left its group or is of an unknown kind leaves g null and
// gives false.
bool ObstacleDetourPlanner::ObstacleStillStands(int32_t ownerKind, int32_t ownerHandle, uint32_t signature) {
  const ObstacleGroup* g = nullptr;
  if (ownerKind == ObstacleFootprint::kUnit) {
    if (const Unit* u = GetUnitByHandle(ObjectHandle(ownerHandle))) g = DynamicObstacleManager::GroupOf(*u);
  } else if (ownerKind == ObstacleFootprint::kBuilding) {
    if (const Building* b = GetBuildingByHandle(ObjectHandle(ownerHandle))) g = DynamicObstacleManager::GroupOf(*b);
  }
  return g && g->signature == signature;
}

// Works in two passes: first it collects the objects that hold either end, then it takes the
// nearest hit among the rest. On equal distances the earlier find stays, and units are searched
// before buildings, so a tie between the two kinds goes to the unit.
ObstacleDetourPlanner::Obstacle ObstacleDetourPlanner::FindFirstObstacle(const Z_Vector& a, const Z_Vector& b) {
  Planner& p = P();
  p.excludedUnits.clear();
  p.excludedBuildings.clear();
  for (const Z_Vector* end : {&b, &a}) {
    // An index hit is enough to exclude a unit, whereas a building must also hold the point in its
    // own box, since its index entry can cover ground outside that box.
    obstacle_index::AtPoint(SpatialIndexes::kUnitObstacles, end->x, end->y, [&](uint32_t value) {
      if (!Contains(p.excludedUnits, value)) p.excludedUnits.push_back(value);
      return true;
    });
    obstacle_index::AtPoint(SpatialIndexes::kBuildingObstacles, end->x, end->y, [&](uint32_t value) {
      const ObstacleFootprint* f = BuildingFootprint(value, nullptr);
      if (f && f->box.ContainsPointXY(end->x, end->y, 0.0f, false) && !Contains(p.excludedBuildings, value))
        p.excludedBuildings.push_back(value);
      return true;
    });
  }
  Obstacle best;
  float bestDistance = 0.0f;
  const Z_Rect span = obstacle_index::Spanned(a.x, a.y, b.x, b.y);
  // The rectangle spanned by the leg is a coarse filter. On a diagonal leg it takes in objects far
  // off the line, so each candidate is still intersected with the segment itself.
  obstacle_index::InRect(SpatialIndexes::kUnitObstacles, span, [&](uint32_t value) {
    if (Contains(p.excludedUnits, value)) return true;
    Unit* u = DynamicObstacleManager::UnitAtIndexValue(value);
    if (!u || !DynamicObstacleManager::GroupOf(*u)) return true;
    Z_Rect r;
    DynamicObstacleManager::SourceRect(u->avoidanceDisc, r);
    Z_Point2D hit;
    // The segment is given from b to a so that the hit is the entry point as seen from b, the end
    // from which distances are measured.
    if (!IntersectSegmentRect2D(b.x, b.y, a.x, a.y, r, hit)) return true;
    const float d = Distance2(b.x, b.y, hit.x, hit.y);
    if (!best.Found() || d < bestDistance) {
      best = Obstacle{u, nullptr};
      bestDistance = d;
    }
    return true;
  });
  obstacle_index::InRect(SpatialIndexes::kBuildingObstacles, span, [&](uint32_t value) {
    if (Contains(p.excludedBuildings, value)) return true;
    Building* building = nullptr;
    const ObstacleFootprint* f = BuildingFootprint(value, &building);
    Z_Point2D hit;
    if (!f || !f->box.IntersectSegment2D(Z_Point2D(b.x, b.y), Z_Point2D(a.x, a.y), hit)) return true;
    const float d = Distance2(b.x, b.y, hit.x, hit.y);
    if (!best.Found() || d < bestDistance) {
      best = Obstacle{nullptr, building};
      bestDistance = d;
    }
    return true;
  });
  return best;
}

// Units and buildings without a group do not block the segment, nor do members that hold one of
// its ends, because FindFirstObstacle passes over them.
bool ObstacleDetourPlanner::IsSegmentFree(const Z_Vector& a, const Z_Vector& b) {
  return !FindFirstObstacle(a, b).Found();
}

// The detour leads from the mover to its current first waypoint, not to the end of the path. The
// path is left alone until both joining legs have been checked, so every failure leaves it as it
// was.
bool ObstacleDetourPlanner::DetourAroundObstacle(Unit& mover, const Obstacle& obstacle) {
  ObstacleGroup* g = GroupOf(obstacle);
  Path* path = mover.path;
  if (!g || !path || path->IsEmpty()) return false;
  const Z_Vector origin = mover.position;
  const Z_Vector target = path->First()->position;
  Z_Vector start = origin, goal = target;
  // BuildDetour and MoveOutOfGroup choose corners and sides by these flags, so they have to be
  // current before either runs.
  g->UpdateOpenFlags();
  ObstacleFootprint* fromStart = nullptr;
  ObstacleFootprint* fromGoal = nullptr;
  if (!g->IsPointOutside(start.x, start.y) && !MoveOutOfGroup(*g, start, target, fromStart)) return false;
  if (!g->IsPointOutside(goal.x, goal.y) && !MoveOutOfGroup(*g, goal, origin, fromGoal)) return false;
  // Both ends were pushed out of the same member, and the detour is given up. The kind is compared
  // as well because members are identified by handle and kind together.
  if (fromStart && fromGoal && fromStart->handle == fromGoal->handle && fromStart->kind == fromGoal->kind) return false;
  Path* detour = BuildDetour(origin, start, goal, *g, FootprintOf(*g, obstacle));
  if (!detour) return false;
  if (!detour->IsEmpty()) {
    PathFinder* finder = PathFinder::Global();
    // The legs are tested from the true ends, not from the points MoveOutOfGroup may have put in
    // their place, since the mover will walk from and to the true ones.
    if (!finder->IsLegWalkable(PathFinder::kGroundLeg, origin, detour->First()->position) ||
        !finder->IsLegWalkable(PathFinder::kGroundLeg, target, detour->Last()->position)) {
      PathManager::FreePath(detour);
      return false;
    }
    path->PrependPath(*detour, origin);
    path->hasAvoidance = 1;
  }
  // The detour is still freed here after its waypoints were put in front of the path. An empty
  // detour comes straight to this point and counts as success, with nothing to prepend.
  PathManager::FreePath(detour);
  return true;
}

// Returns a path the caller must free, or null. Both walkers share the first corner and then take
// turns, one step each per round. A walker that succeeds early waits for the other to stop, so
// that two successful walks can be compared by length.
Path* ObstacleDetourPlanner::BuildDetour(const Z_Vector& origin, const Z_Vector& start, const Z_Vector& goal,
                                         ObstacleGroup& group, ObstacleFootprint* footprint) {
  int32_t c = -1;
  ObstacleFootprint* first = group.FindOpenCorner(start, footprint, c);
  if (!first) return nullptr;
  Planner& p = P();
  p.group = &group;
  p.goal = goal;
  const uint32_t bits = 4 * group.MemberCount();
  // Both paths are nulled before anything is allocated, so the failure branch below finds either
  // null or a path made in this call.
  for (Walker* w : {&p.a, &p.b}) {
    w->position = w->previous = first->corners[c];
    w->corner = c;
    w->footprint = first;
    w->stopped = w->succeeded = false;
    w->path = nullptr;
    SizeVisited(w->visitedUnits, bits);
    SizeVisited(w->visitedBuildings, bits);
  }
  // Both walkers start with a waypoint at that corner; without the records
  // there is no detour at all.
  for (Walker* w : {&p.a, &p.b}) {
    w->path = PathManager::AllocatePath();
    PathWaypoint* laid = w->path ? PathManager::AllocateWaypoint() : nullptr;
    if (!laid || !w->path->PushFront(laid)) {
      PathManager::FreeWaypoint(laid);
      PathManager::FreePath(p.a.path);
      PathManager::FreePath(p.b.path);
      p.a.path = p.b.path = nullptr;
      return nullptr;
    }
    laid->position = OnGround(first->corners[c]);
    const Z_Vector inner{first->innerCorners[c].x, first->innerCorners[c].y, 0.0f, 1.0f};
    PathWaypoint::SetDirection(origin, inner, *laid, true);
    TagCorner(*laid, *first, group.signature);
    // Replaces the point TagCorner has just set, measuring this time from the corner at height 0
    // instead of at terrain height.
    laid->avoidancePoint =
        ComputeAvoidancePoint(Z_Vector{first->corners[c].x, first->corners[c].y, 0.0f, 1.0f}, first->position);
    // Marking the shared corner makes a walker that gets all the way round stop there instead of
    // starting a second lap.
    w->Visited(first->kind).Set(uint32_t(4 * group.IndexOf(*first) + c), true);
  }
  // Each round either stops a running walker or sets a new bit in its visited arrays, so the loop
  // cannot run forever.
  for (;;) {
    if (!p.a.stopped) Step(p.a, true);
    if (!p.b.stopped) Step(p.b, false);
    if (p.a.succeeded && p.b.succeeded) {
      Path* pa = Finish(p.a, origin);
      Path* pb = Finish(p.b, origin);
      // Equal lengths go to the counter-clockwise walk.
      if (pa->length < pb->length) {
        PathManager::FreePath(pb);
        return pa;
      }
      PathManager::FreePath(pa);
      return pb;
    }
    // The case of two successes has already returned, so the other walker's stopped flag can only
    // mean failure here.
    if (p.a.succeeded && p.b.stopped) return Finish(p.a, origin);
    if (p.b.succeeded && p.a.stopped) return Finish(p.b, origin);
    if (p.a.stopped && p.b.stopped && !p.a.succeeded && !p.b.succeeded) return nullptr;
  }
}

// Tries the group's members that hold the point, and within a member its open corners from best to
// worst. On success it changes point and sets footprint to the member left behind; on failure both
// stay untouched.
bool ObstacleDetourPlanner::MoveOutOfGroup(ObstacleGroup& group, Z_Vector& point, const Z_Vector& toward,
                                           ObstacleFootprint*& footprint) {
  struct Candidate {
    int32_t corner;
    float score;
  };
  bool moved = false;
  auto tryMember = [&](ObstacleFootprint& m) {
    // Corners by ascending score; one behind the point (away from the other
    // end) pays a penalty. Equal scores keep corner order.
    Candidate list[4];
    int count = 0;
    const Z_Vector ahead{toward.x - point.x, toward.y - point.y, toward.z - point.z, 1.0f};
    for (int i = 0; i < 4; ++i) {
      if (!m.cornerOpen[i]) continue;
      float score = Distance2(m.corners[i].x, m.corners[i].y, point.x, point.y);
      const Z_Vector toCorner{m.corners[i].x - point.x, m.corners[i].y - point.y, m.corners[i].z - point.z, 1.0f};
      if (Z_Vector::AngleTo(toCorner, ahead, false) > kRightAngle) score += kBehindPenalty;
      int at = count;
      // Insertion sort into at most four slots. The strict comparison leaves equal scores in
      // corner order, which keeps the choice the same on every machine in lockstep.
      while (at > 0 && list[at - 1].score > score) {
        list[at] = list[at - 1];
        --at;
      }
      list[at] = Candidate{i, score};
      ++count;
    }
    for (int k = 0; k < count; ++k) {
      const Z_Vector& c = m.corners[list[k].corner];
      // With the centre at (10, 10) and the corner at (12, 13) the exit is (12.02, 13.03), just
      // beyond the corner. It must be reachable on foot from the point and also lie outside all of
      // the group, as a neighbouring member may cover it.
      const Z_Vector out{c.x + kOutStep * (c.x - m.position.x), c.y + kOutStep * (c.y - m.position.y), 0.0f, 1.0f};
      if (!PathFinder::Global()->IsLegWalkable(PathFinder::kGroundLeg, point, out) ||
          !group.IsPointOutside(out.x, out.y))
        continue;
      point = OnGround(out);
      footprint = &m;
      moved = true;
      return true;
    }
    return false;
  };
  // Copied because tryMember writes to point while the index walk is still using these
  // coordinates.
  const float x = point.x, y = point.y;
  bool unitFound = false;
  obstacle_index::AtPoint(SpatialIndexes::kUnitObstacles, x, y, [&](uint32_t value) {
    ObstacleFootprint* m = MemberAt(group, SpatialIndexes::kUnitObstacles, value);
    Z_Rect r;
    if (!m) return true;
    DynamicObstacleManager::SourceRect(*m, r);
    if (!r.Contains(x, y)) return true;
    // Set before the corners are tried: once a unit member holds the point, buildings are not
    // considered, even when none of that unit's corners will do.
    unitFound = true;
    return !tryMember(*m);
  });
  if (!unitFound) {
    obstacle_index::AtPoint(SpatialIndexes::kBuildingObstacles, x, y, [&](uint32_t value) {
      ObstacleFootprint* m = MemberAt(group, SpatialIndexes::kBuildingObstacles, value);
      if (!m || !m->box.ContainsPointXY(x, y, 0.0f, false)) return true;
      return !tryMember(*m);
    });
  }
  return moved;
}

// Follows the covered side along the inner corners to the nearest other member, turns onto that
// member's side and repeats until a stretch reaches its corner uncrossed. When nothing crosses the
// first stretch, it returns false and leaves footprint and corner unchanged.
bool ObstacleDetourPlanner::FollowCrossing(bool clockwise, int32_t c, int32_t n, ObstacleFootprint*& footprint,
                                           int32_t& corner) {
  Planner& p = P();
  ObstacleGroup& g = *p.group;
  p.crossed.clear();
  ObstacleFootprint* f = footprint;
  Z_Segment2D seg(f->innerCorners[c].x, f->innerCorners[c].y, f->innerCorners[n].x, f->innerCorners[n].y);
  bool found = false;
  for (;;) {
    ObstacleFootprint* best = nullptr;
    int32_t bestSide = -1;
    Z_Point2D bestPoint;
    float bestDistance = 0.0f;
    const Z_Rect span = obstacle_index::Spanned(seg.x0, seg.y0, seg.x1, seg.y1);
    for (SpatialIndexes::Which which : {SpatialIndexes::kUnitObstacles, SpatialIndexes::kBuildingObstacles}) {
      obstacle_index::InRect(which, span, [&](uint32_t value) {
        ObstacleFootprint* m = MemberAt(g, which, value);
        // The current member would meet its own sides, and members already left would send the
        // walk back, so both are passed over.
        if (!m || m == f) return true;
        for (const ObstacleFootprint* x : p.crossed)
          if (x == m) return true;
        for (int s = 0; s < 4; ++s) {
          const Z_Vector& s0 = m->innerCorners[s];
          const Z_Vector& s1 = m->innerCorners[(s + 1) & 3];
          bool parallel = false;
          Z_Point2D at;
          if (!IntersectSegments2D(seg, Z_Segment2D(s0.x, s0.y, s1.x, s1.y), parallel, kEdgeTolerance, at)) continue;
          const float d = Distance2(seg.x0, seg.y0, at.x, at.y);
          if (!best || d < bestDistance) {
            best = m;
            bestSide = s;
            bestPoint = at;
            bestDistance = d;
          }
        }
        return true;
      });
    }
    if (!best) break;
    // Each jump retires the member being left, so there can be no more jumps than the group has
    // members.
    p.crossed.push_back(f);
    // Keeps the walking direction on the new member. When side 2 is hit, which joins corners 2 and
    // 3, the clockwise walk heads for corner 2 and the counter-clockwise one for corner 3.
    corner = clockwise ? bestSide : (bestSide + 1) & 3;
    f = best;
    found = true;
    // The next stretch begins at the crossing point, not at a corner, so members that cover the
    // part of the side already behind are not met.
    seg = Z_Segment2D(bestPoint.x, bestPoint.y, f->innerCorners[corner].x, f->innerCorners[corner].y);
  }
  if (found) footprint = f;
  return found;
}

// Pulls the path tight: from each waypoint it looks for the farthest later one in clear sight and
// drops those between. The start is put in as a temporary head so that leading corners can be
// dropped too. If no waypoint can be had for it, the path stays uncut but usable.
void ObstacleDetourPlanner::SimplifyDetour(ObstacleGroup& group, Path& path, const Z_Vector& start,
                                           const Z_Vector& goal) {
  PathWaypoint* head = PathManager::AllocateWaypoint();
  if (!head) return;
  head->position = start;
  head->avoidancePoint = start;
  if (!path.PushFront(head)) {
    PathManager::FreeWaypoint(head);
    return;
  }
  bool removed = false;
  for (auto* i = path.waypoints.Head(); i && i != path.waypoints.Tail(); i = i->next) {
    // Scanning from the tail finds the longest shortcut first. With start, A, B, C, where the
    // start sees B but not C, A is dropped and the search goes on from B. Reaching the direct
    // neighbour ends the scan, as nothing lies between.
    for (auto* j = path.waypoints.Tail(); j != i->next; j = j->prev) {
      if (!group.IsSegmentClear(i->value->avoidancePoint, j->value->avoidancePoint)) continue;
      while (i->next != j) {
        // The waypoint is saved before its list node is removed, because it still has to be
        // returned to PathManager afterwards.
        PathWaypoint* dropped = i->next->value;
        path.waypoints.Remove(i->next);
        PathManager::FreeWaypoint(dropped);
        removed = true;
      }
      break;
    }
  }
  // The temporary head goes before the count is taken, so count covers real corners alone and the
  // last one has a predecessor only when there are at least two.
  PathManager::FreeWaypoint(path.waypoints.RemoveHead());
  const uint32_t count = path.WaypointCount();
  if (count >= 2) {
    // The goal is not in the path, so the loop above could not see that the last corner is
    // needless. A single corner is tested from the start instead, and dropping it leaves an empty
    // path, which DetourAroundObstacle accepts as success.
    auto* last = path.waypoints.Tail();
    if (group.IsSegmentClear(last->prev->value->avoidancePoint, goal))
      PathManager::FreeWaypoint(path.waypoints.RemoveTail());
  } else if (count == 1 && group.IsSegmentClear(start, goal)) {
    PathManager::FreeWaypoint(path.waypoints.RemoveTail());
  }
  if (removed) path.RecomputeDirections(start);
}

// For p (10, 5, 0) and c (7, 1, 0) the length is 5 and the result (10.012, 5.016, 0). When p and c
// coincide there is no direction, and the length test avoids a division by zero. Height is part of
// the length, so a difference in height shortens the sideways shift.
Z_Vector ObstacleDetourPlanner::ComputeAvoidancePoint(const Z_Vector& p, const Z_Vector& c) {
  Z_Vector out = p;
  const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (length > 0.0f) {
    out.x += kAvoidanceOffset * dx / length;
    out.y += kAvoidanceOffset * dy / length;
    out.z += kAvoidanceOffset * dz / length;
  }
  const float w = PathingWorld::Grid().width, h = PathingWorld::Grid().depth;
  out.x = out.x < 0.0f ? 0.0f : (out.x > w ? w : out.x);
  out.y = out.y < 0.0f ? 0.0f : (out.y > h ? h : out.y);
  return out;
}

// Looks from the position towards the first waypoint and returns false when no group blocks that
// leg. The signature stored in the waypoint decides between a new detour and a full remake.
bool ObstacleDetourPlanner::ReRoute(const Z_Vector& position, Path& path) {
  const PathWaypoint* first = path.First();
  Unit* owner = path.GetOwner();
  if (!first || !owner) return false;
  const Obstacle blocker = FindFirstObstacle(first->position, position);
  const ObstacleGroup* g = GroupOf(blocker);
  if (!g) return false;
  if (g->signature != first->obstacleSerial) return DetourAroundObstacle(*owner, blocker);
  // The same clump still stands in the way of its own detour: the whole
  // route is made again (this path is released by that).
  const Z_Vector end = path.GetEndPosition();
  PathOwnerServices::Remake(*owner, position, end);
  return true;
}

// Runs the same steps as DetourAroundObstacle on two bare points, without checking that the
// joining legs can be walked and without changing a path. A failed search also gives 0, so 0 does
// not prove that the line is clear.
float ObstacleDetourPlanner::DetourLength(const Z_Vector& from, const Z_Vector& to) {
  const Obstacle blocker = FindFirstObstacle(to, from);
  ObstacleGroup* g = GroupOf(blocker);
  if (!g) return 0.0f;
  g->UpdateOpenFlags();
  Z_Vector start = from, goal = to;
  ObstacleFootprint* fromStart = nullptr;
  ObstacleFootprint* fromGoal = nullptr;
  if (!g->IsPointOutside(start.x, start.y) && !MoveOutOfGroup(*g, start, to, fromStart)) return 0.0f;
  if (!g->IsPointOutside(goal.x, goal.y) && !MoveOutOfGroup(*g, goal, from, fromGoal)) return 0.0f;
  if (fromStart && fromGoal && fromStart->handle == fromGoal->handle && fromStart->kind == fromGoal->kind) return 0.0f;
  Path* detour = BuildDetour(from, start, goal, *g, FootprintOf(*g, blocker));
  if (!detour) return 0.0f;
  // Read before the path is freed, because the detour was built just to be measured.
  const float length = detour->length;
  PathManager::FreePath(detour);
  return length;
}
