// Route surgery for group moves: the corners of a formation's leader route,
// the members' shortcuts and joins, and the bending of a member's copy of
// the route to its place in the formation.
#include <cmath>

#include "foundation/Z_Quaternion.h"
#include "pathing/Formation.h"
#include "pathing/ConnectionPiece.h"
#include "pathing/ConnectionSet.h"
#include "pathing/ConnectionSetManager.h"
#include "pathing/Passability.h"
#include "pathing/Path.h"
#include "pathing/PathFinder.h"
#include "pathing/PathManager.h"
#include "pathing/PathingWorld.h"
#include "pathing/UnitGroup.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "units/Unit.h"

namespace {

using Node = Z_List<PathWaypoint>::Node;

constexpr float kRadiansToDegrees = 57.29578f;

Z_Vector Planar(const Z_Vector& v) { return Z_Vector{v.x, v.y, 0.0f, 1.0f}; }

Z_Vector Direction(const Z_Vector& from, const Z_Vector& to) {
  Z_Vector d{to.x - from.x, to.y - from.y, 0.0f, 1.0f};
  d.Normalize();
  return d;
}

// v turned about the vertical axis.
Z_Vector TurnedAboutVertical(const Z_Vector& v, float degrees) {
  Z_Quaternion q;
  Z_Quaternion::FromAxisAngleDegrees(0.0f, 0.0f, 1.0f, q, degrees);
  Z_Vector r = v;
  Z_Quaternion::RotateVector(q, r);
  return r;
}

// Takes the waypoint out of the node before the node leaves the list, because the path gives up
// the node here and the waypoint goes back to the path manager separately. Neither may be used
// afterwards.
void RemoveNode(Path& path, Node* n) {
  PathWaypoint* w = n->value;
  path.waypoints.Remove(n);
  PathManager::FreeWaypoint(w);
}

// Drops every waypoint after n; true when any went.
bool CutAfter(Path& path, Node* n) {
  bool removed = false;
  // n must be a node of this path. The loop stops only when n has become the tail, so a foreign
  // node would empty the whole list.
  while (path.waypoints.Tail() && path.waypoints.Tail() != n) {
    RemoveNode(path, path.waypoints.Tail());
    removed = true;
  }
  return removed;
}

// Drops every waypoint before n.
bool CutBefore(Path& path, Node* n) {
  bool removed = false;
  while (path.waypoints.Head() && path.waypoints.Head() != n) {
    RemoveNode(path, path.waypoints.Head());
    removed = true;
  }
  return removed;
}

// The finder's leg test takes the destination first, hence the swapped arguments. The flag is
// cleared first so that nothing from an earlier candidate carries over.
bool Connectable(PathWaypoint& from, PathWaypoint& to, uint8_t& crosses) {
  crosses = 0;
  return PathFinder::Global()->IsLegWalkableBetween(to, from, crosses);
}

// The later waypoint of `other` (from its end backwards) that `from` reaches.
Node* FindFromEnd(PathWaypoint& from, Path& other, uint8_t& crosses) {
  // Going backwards makes the first hit the one that lets callers cut the most of the other path.
  for (Node* b = other.waypoints.Tail(); b; b = b->prev)
    if (Connectable(from, *b->value, crosses)) return b;
  return nullptr;
}

// The turn at A between the leg from P and the leg to N, in degrees, and
// whether the route turns left there.
void TurnAt(const Z_Vector& p, const Z_Vector& a, const Z_Vector& n, float& turn, bool& left) {
  // w is the way in and v the way out, so going straight on gives 0. For p (0,0), a (10,0) and n
  // (10,10), w is (1,0), v is (0,1) and the turn is 90.
  const Z_Vector v = Direction(a, n), w = Direction(p, a);
  turn = Z_Vector::AngleTo(v, w, false) * kRadiansToDegrees;
  left = Z_Vector::AngleToFull(v, w, false) * kRadiansToDegrees > 180.0f;
}

// The corner's centre, turn and orientation once its edge points are set.
void FinishCorner(Formation& f, PathWaypoint& a, float turn, bool left) {
  Z_Vector m{(a.cornerLeft.x + a.cornerRight.x) * 0.5f, (a.cornerLeft.y + a.cornerRight.y) * 0.5f, 0.0f, 1.0f};
  m.z = PathingWorld::TerrainHeight(m.x, m.y);
  // Averaging the edge points says nothing about the ground between them, so the height is read
  // from the terrain at the midpoint.
  a.position = m;
  a.formationCentre = m;
  a.turnAngle = left ? -turn : turn;
  // The turn is added to the formation's running slot orientation and the sum is stored in the
  // waypoint, so corners must be finished in route order, once per pass.
  Z_Quaternion::RotateByAxisAngleDegrees(f.slotOrientation, 0.0f, 0.0f, 1.0f, a.turnAngle);
  a.formationOrientation = f.slotOrientation;
  a.cornerDone = 1;
}

void GroundCorner(Formation& f, PathWaypoint& a, const Z_Vector& p, const Z_Vector& n) {
  const Z_Vector u = Direction(a.position, p), v = Direction(a.position, n);
  // Half the angle between the way back and the way on. On a straight route that angle is 180, so
  // b is turned by 90 and the corner's edge lies square across the route.
  const float half = Z_Vector::AngleTo(u, v, false) * kRadiansToDegrees * 0.5f;
  float turn;
  bool left;
  TurnAt(p, a.position, n, turn, left);
  // Half the diagonal of the formation's rectangle: width 6 and depth 8 give 5, so an unclipped
  // edge is 10 long.
  const float hw = std::sqrt(f.width * f.width + f.depth * f.depth) * 0.5f;
  const Z_Vector b = TurnedAboutVertical(v, left ? -half : half);
  const Z_Vector& at = a.position;
  Z_Vector e[2] = {Z_Vector{at.x + b.x * hw, at.y + b.y * hw, at.z, 1.0f},
                   Z_Vector{at.x - b.x * hw, at.y - b.y * hw, at.z, 1.0f}};
  // The loop overwrites e with clipped points, while the extension further down has to start from
  // the unclipped ones.
  const Z_Vector open[2] = {e[0], e[1]};
  bool clipped[2];
  for (int i = 0; i < 2; ++i) {
    Z_Vector cut;
    clipped[i] = Passability::ClipToPassableBorder(at, open[i], cut);
    if (clipped[i]) e[i] = cut;
  }
  // With one side blocked the formation passes on the other: that edge
  // point goes out once more.
  if (clipped[0] != clipped[1]) {
    // i is the free side. Its point moves from hw to 2 * hw from the corner, 5 to 10 in the
    // example above, unless a border cuts the added stretch. With both sides blocked or both free
    // nothing is extended.
    const int i = clipped[0] ? 1 : 0;
    const float sign = i == 0 ? 1.0f : -1.0f;
    const Z_Vector further{open[i].x + sign * b.x * hw, open[i].y + sign * b.y * hw, at.z, 1.0f};
    Z_Vector cut;
    e[i] = Passability::ClipToPassableBorder(open[i], further, cut) ? cut : further;
  }
  a.cornerLeft = e[1];
  a.cornerRight = e[0];
  FinishCorner(f, a, turn, left);
}

// On a walkable surface the corner spans the surface's piece nearest to it.
// Without the surface, its connection set or a piece the corner is left as
// it is.
void SurfaceCorner(Formation& f, PathWaypoint& a, const Z_Vector& p, const Z_Vector& n) {
  float turn;
  bool left;
  // Measured before FinishCorner moves the waypoint to the middle of the piece, which would change
  // the angle.
  TurnAt(p, a.position, n, turn, left);
  if (a.surfaceId < 0) return;
  const WalkableSurfaceSet* set = WalkableSurfaceManager::FindById(static_cast<uint32_t>(a.surfaceId));
  const ConnectionSet* cs = set && set->connectionSetId ? ConnectionSetManager::FindNodeByKey(set->connectionSetId)
                                                        : nullptr;
  const int32_t index = cs ? cs->FindNearestPiece(a.position, 0) : -1;
  const ConnectionPiece* piece = index >= 0 ? cs->Piece(static_cast<uint32_t>(index)) : nullptr;
  if (!piece) return;
  a.cornerLeft = piece->start;
  a.cornerRight = piece->end;
  FinishCorner(f, a, turn, left);
}

// The point of segment a-b nearest to p in the ground plane.
Z_Vector NearestOnSegment(const Z_Vector& p, const Z_Vector& a, const Z_Vector& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len = dx * dx + dy * dy;
  float t = len > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0.0f;
  // Clamping keeps the result between the end points: for a (0,0), b (10,0) and p (13,4), t is 1.3
  // and becomes 1, giving (10,0). A segment of no length has t 0 and gives a.
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return Z_Vector{a.x + dx * t, a.y + dy * t, p.z, 1.0f};
}

}  // namespace

void Path::ComputeCorners(Formation& formation, const Z_Vector& from) {
  if (WaypointCount() < 2) return;
  formation.pathCentre = formation.centroid;
  formation.routeTurn = Z_Quaternion{};
  Z_Vector previous = from;
  // The last waypoint has no leg after it, so it gets no corner.
  for (Node* n = waypoints.Head(); n && n->next; n = n->next) {
    PathWaypoint& a = *n->value;
    const Z_Vector next = n->next->value->position;
    if (PathWaypoint::IsGroundKind(a.kind))
      GroundCorner(formation, a, previous, next);
    else if (a.kind == PathWaypoint::kSurfaceEntry || a.kind == PathWaypoint::kSurfaceExit)
      SurfaceCorner(formation, a, previous, next);
    // Read after the corner was computed, so the next turn is measured from the moved centre and
    // not from the original waypoint.
    previous = a.position;
  }
}

// Tries the unit's straight way to the farthest waypoints first. True means waypoints were
// dropped; reaching only the head answers false, just as reaching none does.
bool Path::ShortcutFrom(const Unit& unit, Path& path) {
  PathFinder* finder = PathFinder::Global();
  const bool onSurface = unit.pathRequest.onWalkableSurface != 0;
  const int32_t group = onSurface ? PathFinder::kSurfaceLeg : PathFinder::kGroundLeg;
  for (Node* n = path.waypoints.Tail(); n; n = n->prev) {
    const int32_t k = n->value->kind;
    const bool tried = onSurface ? (k == PathWaypoint::kOnSurface || k == PathWaypoint::kSurfaceExit)
                                 : (PathWaypoint::IsGroundKind(k) || k == PathWaypoint::kSurfaceEntry);
    if (tried && finder->IsLegWalkable(group, unit.position, n->value->position)) return CutBefore(path, n);
  }
  return false;
}

// Joins at the earliest waypoint of first that reaches anything in second. With A B C and D E F,
// where A reaches nothing and B reaches E, A B and E F remain. The lists stay separate, and false
// also covers a join that needed no cut.
bool Path::JoinAt(Path& first, Path& second) {
  for (Node* a = first.waypoints.Head(); a; a = a->next) {
    uint8_t crosses = 0;
    Node* b = FindFromEnd(*a->value, second, crosses);
    if (!b) continue;
    if (crosses) {
      a->value->kind = PathWaypoint::kGround;
      a->value->surfaceId = -1;
    }
    const bool cutFirst = CutAfter(first, a);
    const bool cutSecond = CutBefore(second, b);
    return cutFirst || cutSecond;
  }
  return false;
}

bool Path::Splice(Path& head, Path& middle, Path& tail) {
  bool removed = false;
  for (Node* h = head.waypoints.Head(); h; h = h->next) {
    uint8_t crosses = 0;
    if (Node* t = FindFromEnd(*h->value, tail, crosses)) {
      // Noted before the middle is emptied, as a direct join from head to tail makes it
      // superfluous.
      removed = !middle.IsEmpty() || removed;
      while (Node* m = middle.waypoints.Head()) RemoveNode(middle, m);
      // The cut stands left of the || so that it runs even when removed is already true.
      removed = CutAfter(head, h) || removed;
      removed = CutBefore(tail, t) || removed;
      break;
    }
    if (Node* m = FindFromEnd(*h->value, middle, crosses)) {
      removed = CutAfter(head, h) || removed;
      removed = CutBefore(middle, m) || removed;
      break;
    }
  }
  // Finds no nodes after a direct join to the tail. Otherwise what is left of the middle is joined
  // to the tail, even when no head waypoint reached either path.
  for (Node* m = middle.waypoints.Head(); m; m = m->next) {
    uint8_t crosses = 0;
    if (Node* t = FindFromEnd(*m->value, tail, crosses)) {
      removed = CutAfter(middle, m) || removed;
      removed = CutBefore(tail, t) || removed;
      break;
    }
  }
  return removed;
}

void Path::ApplyFormationOffsets() {
  Formation* f = owner ? UnitGroup::GetEntryObject(owner->groupEntry) : nullptr;
  if (!f) return;
  f->memberTurn = Z_Quaternion{};
  PathFinder* finder = PathFinder::Global();
  const RegionGrid& grid = PathingWorld::Grid();
  const int32_t mask = owner->pathRequest.movementMask;
  for (Node* n = waypoints.Head(); n && n->next; n = n->next) {
    PathWaypoint& w = *n->value;
    // Only corners finished by ComputeCorners have the edge points and turn angle used below.
    if (!w.needsFormationOffset || !w.cornerDone) continue;
    const bool ground = PathWaypoint::IsGroundKind(w.kind);
    if (!ground && w.kind != PathWaypoint::kSurfaceEntry && w.kind != PathWaypoint::kSurfaceExit) continue;
    const float threshold = ground ? 1e-8f : 0.0f;
    const PathWaypoint* q = n->prev ? n->prev->value : nullptr;
    // A trial copy: the formation's memberTurn takes it over only if the moved waypoint is
    // accepted, so a refused corner adds no turn.
    Z_Quaternion turn = f->memberTurn;
    // The first waypoint takes half its turn, later ones their full turn, but only when the
    // waypoint before bends the same way. Accepted turns of 30, 40 and -20 give 15, 55 and 55.
    if (!q)
      Z_Quaternion::RotateByAxisAngleDegrees(turn, 0.0f, 0.0f, 1.0f, w.turnAngle * 0.5f);
    else if ((w.turnAngle > threshold && q->turnAngle > threshold) ||
             (w.turnAngle < -threshold && q->turnAngle < -threshold))
      Z_Quaternion::RotateByAxisAngleDegrees(turn, 0.0f, 0.0f, 1.0f, w.turnAngle);
    // The waypoint before has already been bent, so the leg tested is the one the member will
    // walk.
    const Z_Vector base = q ? q->position : f->centroid;
    Z_Vector offset = Planar(owner->formationOffset);
    Z_Quaternion::RotateVector(turn, offset);
    const Z_Vector wanted{w.position.x + offset.x, w.position.y + offset.y, w.position.z, 1.0f};
    Z_Vector c = NearestOnSegment(wanted, w.cornerLeft, w.cornerRight);
    if (grid.IsSet()) {
      // Keeps the point inside the map, as the leg test requires; a width of 100 limits x to
      // 99.99.
      c.x = c.x < 0.0f ? 0.0f : (c.x > grid.width - 0.01f ? grid.width - 0.01f : c.x);
      c.y = c.y < 0.0f ? 0.0f : (c.y > grid.depth - 0.01f ? grid.depth - 0.01f : c.y);
    }
    c.z = Passability::GetWalkableHeightAt(c, mask);
    const Z_Vector& next = n->next->value->position;
    const int32_t g = PathFinder::kGroundLeg, s = PathFinder::kSurfaceLeg;
    // The leg into an exit and the leg out of an entry run on the surface; the others are tested
    // as ground legs.
    const int32_t in = w.kind == PathWaypoint::kSurfaceExit ? s : g;
    const int32_t out = w.kind == PathWaypoint::kSurfaceEntry ? s : g;
    // Both neighbouring legs must hold, else the waypoint keeps its place on the shared route. The
    // next waypoint is still unbent here; if it moves, its own pass tests the leg between them
    // again.
    if (finder->IsLegWalkable(in, base, c) && finder->IsLegWalkable(out, c, next)) {
      w.position = c;
      f->memberTurn = turn;
    }
  }
  RecomputeDirections(owner->position);
}
