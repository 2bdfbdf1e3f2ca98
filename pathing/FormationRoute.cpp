// A formation's walk to a goal: the leader's route with its corners widened,
// every member's own copy joined to where it stands and bent to its place,
// and the members' places at the goal in the formation's shape.
#include <cmath>

#include "pathing/ConnectionPiece.h"
#include "pathing/ConnectionSet.h"
#include "pathing/ConnectionSetManager.h"
#include "pathing/Formation.h"
#include "pathing/MovementClassTable.h"
#include "pathing/Passability.h"
#include "pathing/Path.h"
#include "pathing/PathFinder.h"
#include "pathing/PathManager.h"
#include "pathing/PathRequest.h"
#include "pathing/PlacementSearch.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitSuborderPool.h"

namespace {

constexpr int32_t kGroupMoveOrder = 29;
// Tolerance per axis, within which a goal counts as the leader's own position.
constexpr float kSamePoint = 0.00001f;
// Placement flags of a member's place: buildings, units, objects and every
// unit's movement goal.
constexpr uint32_t kSlotFlags = 0x2f;
constexpr float kSlotSearchRadius = 35.0f;
constexpr int32_t kOnSurface = 3;
constexpr int32_t kOnGround = 4;
// A place off a surface counts as joined when the walk over the surface
// from its nearest piece is shorter than this.
constexpr float kSurfaceStep = 8.0f;

// The assignment in progress, for the acceptance test of the place search.
const Formation* g_formation = nullptr;
// The place search calls AcceptPlace with a candidate point and nothing else, so AssignSlots
// passes the formation, the unit and the goal through these globals.
Unit* g_placing = nullptr;
Z_Vector g_goal{0, 0, 0, 1};

// Refuses everything while no unit is being placed. The const_cast is needed because
// IsSlotConnected is not a const method.
bool AcceptPlace(const Z_Vector& candidate) {
  return g_formation && g_placing &&
         const_cast<Formation*>(g_formation)
             ->IsSlotConnected(*g_placing, candidate,
                               Passability::GetSurfaceKindAt(candidate, g_placing->pathRequest.movementMask));
}

// Keeps the list in ascending distance. An equal distance goes behind those already there: a new 4
// put into 1, 4, 9 lands between the old 4 and the 9, so ties keep their order of arrival.
void InsertByDistance(std::vector<FormationSlot>& list, const FormationSlot& slot) {
  auto it = list.begin();
  while (it != list.end() && it->distanceSquared <= slot.distanceSquared) ++it;
  list.insert(it, slot);
}

// A path with no waypoints, for a member already where the route starts.
Path* EmptyPath() { return PathManager::AllocatePath(); }

// Whether the place is joined to `from` (the goal or a placed place): on the
// same kind of ground by a straight walk, across kinds by a short walk over
// the surface from its nearest piece and a straight one on the ground.
bool JoinedFrom(const Unit& unit, const Z_Vector& from, const Z_Vector& slot, int32_t slotKind) {
  PathFinder* finder = PathFinder::Global();
  const int32_t mask = unit.pathRequest.movementMask;
  const int32_t kind = Passability::GetSurfaceKindAt(from, mask);
  if (kind == slotKind) return finder->IsLegWalkable(kind, from, slot);
  // The kinds differ here, so one end is taken as the surface point and the other as the ground
  // point, whichever way round they were passed.
  const Z_Vector& onSurface = kind == kOnSurface ? from : slot;
  const Z_Vector& onGround = kind == kOnSurface ? slot : from;
  SurfaceTriangle* triangle = nullptr;
  const WalkableSurfaceSet* set = WalkableSurfaceManager::FindWalkableObjectAt(onSurface, 1.0f, triangle, 0);
  const ConnectionSet* cs = set && set->connectionSetId ? ConnectionSetManager::FindNodeByKey(set->connectionSetId)
                                                        : nullptr;
  // -1 stands both for a surface without a connection set and for a set with no nearest piece;
  // either way the place is not joined.
  const int32_t index = cs ? cs->FindNearestPiece(onSurface, 0) : -1;
  const ConnectionPiece* piece = index >= 0 ? cs->Piece(static_cast<uint32_t>(index)) : nullptr;
  if (!piece) return false;
  Z_Vector centre = piece->Centre();
  centre.z = Passability::GetWalkableHeightAt(centre, mask);
  // A distance of 5 passes, while 8 or more fails, and so does zero or a negative result.
  const float walk = finder->PathDistance(centre, onSurface, unit.pathRequest);
  return finder->IsLegWalkable(kOnGround, onGround, centre) && walk > 0.0f && walk < kSurfaceStep;
}

}  // namespace

// Runs in a fixed order: choose a leader, check the goal, build one route, clone it to the
// members, fit each clone to a place, then give out the suborders. The early exits come before
// members' paths are replaced. True means that the routes were handed out, not that each member
// got one, since members can drop out on the way.
bool Formation::MoveMembers(const Z_Vector& goal, uint8_t noAutoEngage, uint8_t run, uint8_t orderArg) {
  Refresh();
  if (members.IsEmpty()) return false;
  PathRequest request;
  Unit* leader = PickLeader(request);
  if (!leader) return false;
  const Z_Vector p = leader->position;
  if (std::fabs(goal.x - p.x) <= kSamePoint && std::fabs(goal.y - p.y) <= kSamePoint &&
      std::fabs(goal.z - p.z) <= kSamePoint)
    return false;
  PathFinder* finder = PathFinder::Global();
  if (!Passability::IsPointPassable(finder, request.movementMask, goal) ||
      !finder->IsReachable(p, goal, leader->pathRequest))
    return false;
  // The leader walks for the whole formation: with the class all members share.
  const PathRequest own = leader->pathRequest;
  // MakeLeaderRoute reads the request from the unit itself, so the shared class is lent to the
  // leader for that call. It is put back before the null test, so a failed search leaves the
  // leader with its own request too.
  leader->pathRequest.movementClass = request.movementClass;
  leader->pathRequest.movementMask = request.movementMask;
  Path* route = MakeLeaderRoute(*leader, p, goal);
  leader->pathRequest = own;
  if (!route) return false;
  AssignLeaderRoute(route, goal);
  FitMembers(goal);
  for (auto* n = members.Head(); n; n = n->next) {
    Unit* u = GetUnitByHandle(n->value);
    if (!u || !u->path || u->path->IsEmpty()) continue;
    // Only a member still on its group move walks to its place: any other
    // front order keeps its own target.
    UnitOrder* front = u->orderController.GetFrontOrder();
    if (!front || front->type != kGroupMoveOrder) continue;
    // The target comes from the fitted path, not from the goal, so that the order and the route
    // end at the same point for this member.
    const Z_Vector end = u->path->GetEndPosition();
    front->SetDataX(end.x);
    front->SetDataY(end.y);
    front->SetDataZ(end.z);
    UnitSuborderPool::PushMoveInFormation(u, end.x, end.y, end.z, noAutoEngage, run, 1, front->poolIndex, orderArg);
  }
  return true;
}

// The first pass folds the members' classes into one common class, and a negative result ends the
// search. The second picks, among members of exactly that class, the one nearest the centroid. If
// two classes combine to a third that no member has, there is no leader and the move is refused.
// On equal distances the earlier member in the list wins.
Unit* Formation::PickLeader(PathRequest& request) {
  int32_t common = -1;
  bool first = true;
  for (auto* n = members.Head(); n; n = n->next) {
    const Unit* u = GetUnitByHandle(n->value);
    if (!u) continue;
    common = first ? u->pathRequest.movementClass : MovementClassTable::CommonClass(common, u->pathRequest.movementClass);
    first = false;
    if (common < 0) return nullptr;
  }
  Unit* leader = nullptr;
  float best = 0.0f;
  for (auto* n = members.Head(); n; n = n->next) {
    Unit* u = GetUnitByHandle(n->value);
    if (!u || u->pathRequest.movementClass != common) continue;
    const float d = Z_Vector::DistanceSquared(u->position, centroid);
    if (!leader || d < best) {
      leader = u;
      best = d;
    }
  }
  if (!leader) return nullptr;
  request = leader->pathRequest;
  request.movementClass = common;
  request.movementMask = MovementClassTable::MaskOf(common);
  return leader;
}

Path* Formation::MakeLeaderRoute(Unit& leader, const Z_Vector& from, const Z_Vector& to) {
  Path* route = PathFinder::Global()->CreatePath(from, to, leader.pathRequest);
  if (!route) return nullptr;
  // Any turn left from an earlier move is cleared before ComputeCorners receives the formation;
  // SlotPosition later rotates the offsets by this value.
  slotOrientation = Z_Quaternion{};
  for (auto* n = route->waypoints.Head(); n; n = n->next) {
    PathWaypoint& w = *n->value;
    w.needsFormationOffset = 1;
    w.turnAngle = 0.0f;
    w.cornerLeft = w.cornerRight = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  }
  route->ComputeCorners(*this, from);
  return route;
}

// Takes over the route: members get clones and the original is freed at the end, so the caller
// must not use it afterwards. Reachability is tested from each member's own position with its own
// request, because the route was planned for the leader.
void Formation::AssignLeaderRoute(Path* route, const Z_Vector& goal) {
  PathFinder* finder = PathFinder::Global();
  for (auto* n = members.Head(); n;) {
    // Saved first, because the body may remove n from the list.
    auto* next = n->next;
    Unit* u = GetUnitByHandle(n->value);
    Path* copy = u && finder->IsReachable(u->position, goal, u->pathRequest) ? PathManager::ClonePath(*route) : nullptr;
    if (copy) {
      u->SetPath(copy);
    } else {
      // Out of reach, or no path records left: the member walks alone.
      if (u && IsMember(*u)) u->groupEntry = nullptr;
      members.Remove(n);
    }
    n = next;
  }
  PathManager::FreePath(route);
}

// Members for whom AssignSlots found no place have no entry in placedSlots; they lose their path
// and leave the formation, as do those whose route cannot be fitted.
void Formation::FitMembers(const Z_Vector& goal) {
  AssignSlots(goal);
  for (auto* n = members.Head(); n;) {
    auto* next = n->next;
    Unit* u = GetUnitByHandle(n->value);
    const FormationSlot* slot = nullptr;
    for (const FormationSlot& s : placedSlots)
      if (s.unit == n->value) slot = &s;
    // The path is tested again after the call because FitMemberRoute can replace or free it.
    if (u && slot && u->path && FitMemberRoute(u->path, *slot) && u->path) {
      u->path->RecomputeDirections(u->position);
    } else {
      if (u) {
        u->FreePath();
        if (IsMember(*u)) u->groupEntry = nullptr;
      }
      members.Remove(n);
    }
    n = next;
  }
}

// Builds the member's route from three parts: head from where it stands to the route's start, the
// cloned route, and tail from the route's end to its place. The route passed in is the unit's own
// path, so u->FreePath also disposes of it on failure, whereas head and tail must be freed here
// until they are handed over.
bool Formation::FitMemberRoute(Path* route, const FormationSlot& slot) {
  Unit* u = route ? route->GetOwner() : nullptr;
  if (!u || route->IsEmpty()) return false;
  PathFinder* finder = PathFinder::Global();
  const bool onSurface = u->pathRequest.onWalkableSurface != 0;
  const PathWaypoint& last = *route->Last();
  const bool direct =
      onSurface ? (last.kind == PathWaypoint::kOnSurface || last.kind == PathWaypoint::kSurfaceExit) &&
                      finder->IsLegWalkable(PathFinder::kSurfaceLeg, last.position, slot.position)
                : PathWaypoint::IsGroundKind(last.kind) &&
                      finder->IsLegWalkable(PathFinder::kGroundLeg, last.position, slot.position);
  // When the place can be reached straight from the route's last waypoint, the clone is not bent
  // at all: a new path is requested from the unit to its place.
  if (direct) return u->CreatePath(u->position, slot.position) != nullptr;
  // A route that starts by leaving a surface the member is not on (or by
  // stepping onto the one it stands on) starts after that step.
  const int32_t firstKind = route->First()->kind;
  if ((firstKind == PathWaypoint::kSurfaceExit && !onSurface) ||
      (firstKind == PathWaypoint::kSurfaceEntry && onSurface))
    PathManager::FreeWaypoint(route->waypoints.RemoveHead());
  // Dropping the first waypoint may have removed the only one, and the code below needs a first
  // position.
  if (route->IsEmpty()) {
    u->FreePath();
    return false;
  }
  const Z_Vector start = route->First()->position;
  // Only x and y are compared, not height. The head omits its last point because the route already
  // begins with it.
  Path* head = std::fabs(start.x - u->position.x) <= 1e-8f && std::fabs(start.y - u->position.y) <= 1e-8f
                   ? EmptyPath()
                   : finder->CreatePathWithoutLast(u->position, start, u->pathRequest);
  if (!head) {
    u->FreePath();
    return false;
  }
  Path* tail = finder->CreatePath(route->GetEndPosition(), slot.position, u->pathRequest);
  if (!tail) {
    PathManager::FreePath(head);
    u->FreePath();
    return false;
  }
  // If the unit can cut straight into the tail, head and route are both superfluous. This exit
  // skips ApplyFormationOffsets.
  if (Path::ShortcutFrom(*u, *tail)) {
    PathManager::FreePath(head);
    u->SetPath(tail);
    return true;
  }
  // The comma runs the shortcut on head for its effect and ignores its answer; what counts is
  // whether head is empty afterwards. Head is left untouched if the route itself could be
  // shortened.
  if (Path::ShortcutFrom(*u, *route) || (Path::ShortcutFrom(*u, *head), head->IsEmpty())) {
    PathManager::FreePath(head);
    Path::JoinAt(*route, *tail);
    route->AppendWaypointsFrom(tail->waypoints);
    PathManager::FreePath(tail);
  } else {
    Path::Splice(*head, *route, *tail);
    head->AppendWaypointsFrom(route->waypoints);
    head->AppendWaypointsFrom(tail->waypoints);
    PathManager::FreePath(tail);
    // Replaces the unit's path, so route must not be read after this; the offsets below therefore
    // go through u->path.
    u->SetPath(head);
  }
  u->path->ApplyFormationOffsets();
  return true;
}

// Both offsets turn with the formation before they are added. If the orientation turns nothing,
// goal (100, 50), member offset (3, 0) and group offset (-1, 2) give (102, 52). The goal's height
// is just a starting value for the lookup at the new point.
Z_Vector Formation::SlotPosition(const Unit& unit, const Z_Vector& goal) const {
  Z_Vector offset{unit.formationOffset.x, unit.formationOffset.y, 0.0f, 1.0f};
  Z_Vector shift{groupOffset.x, groupOffset.y, 0.0f, 1.0f};
  Z_Quaternion::RotateVector(slotOrientation, offset);
  Z_Quaternion::RotateVector(slotOrientation, shift);
  Z_Vector slot{goal.x + offset.x + shift.x, goal.y + offset.y + shift.y, goal.z, 1.0f};
  slot.z = Passability::GetWalkableHeightAt(slot, unit.pathRequest.movementMask);
  return slot;
}

// Works in two passes. The first tries each member's ideal place, nearest to the goal first, so
// that outer places can be joined through inner ones already in placedSlots. The second searches
// circles around the goal for the members left over.
void Formation::AssignSlots(const Z_Vector& goal) {
  g_formation = this;
  g_goal = goal;
  PathFinder* finder = PathFinder::Global();
  candidateSlots.clear();
  for (auto* n = members.Head(); n; n = n->next) {
    const Unit* u = GetUnitByHandle(n->value);
    if (!u) continue;
    FormationSlot s;
    s.position = SlotPosition(*u, goal);
    s.unit = n->value;
    s.distanceSquared = Z_Vector::DistanceSquared(s.position, goal);
    InsertByDistance(candidateSlots, s);
  }
  placedSlots.clear();
  unplacedSlots.clear();
  for (const FormationSlot& s : candidateSlots) {
    Unit* u = GetUnitByHandle(s.unit);
    g_placing = u;
    const int32_t mask = u->pathRequest.movementMask;
    if (PlacementSearch::IsPlacementPositionFree(s.position, u->footprintRadius, mask, kSlotFlags, u, nullptr, true) &&
        finder->IsReachable(u->position, s.position, u->pathRequest) &&
        IsSlotConnected(*u, s.position, Passability::GetSurfaceKindAt(s.position, mask))) {
      placedSlots.push_back(s);
      // Reserved at once, so that the free-place tests for later members take this destination
      // into account.
      u->ReserveDestination(s.position);
    } else {
      // Inserting at the front reverses the order: failures at distances 1, 4 and 9 are retried as
      // 9, 4, 1.
      unplacedSlots.insert(unplacedSlots.begin(), s);
    }
  }
  for (const FormationSlot& s : unplacedSlots) {
    Unit* u = GetUnitByHandle(s.unit);
    g_placing = u;
    const int32_t mask = u->pathRequest.movementMask;
    Z_Vector spot;
    bool found = PlacementSearch::FindFreePositionInCircles(goal, u->footprintRadius, spot, 0.0f, kSlotSearchRadius,
                                                            false, mask, u, nullptr, kSlotFlags, false, true,
                                                            AcceptPlace, true);
    // The second try drops the connection test: a free spot that is not joined to the others is
    // still accepted if the unit can reach it.
    if (!found)
      found = PlacementSearch::FindFreePositionInCircles(goal, u->footprintRadius, spot, 0.0f, kSlotSearchRadius,
                                                         false, mask, u, nullptr, kSlotFlags, false, true, nullptr,
                                                         true);
    if (!found || !finder->IsReachable(u->position, spot, u->pathRequest)) continue;
    FormationSlot placed = s;
    placed.position = spot;
    placed.distanceSquared = Z_Vector::DistanceSquared(spot, goal);
    // Sorted insertion keeps placedSlots in ascending distance, as the first pass left it.
    InsertByDistance(placedSlots, placed);
    u->ReserveDestination(spot);
  }
  g_placing = nullptr;
}

// One link is enough, to the goal or to a place already given, so places can form a chain
// outwards. The goal is used if this formation was the last to assign places, otherwise the
// centroid.
bool Formation::IsSlotConnected(const Unit& unit, const Z_Vector& slot, int32_t slotKind) {
  if (JoinedFrom(unit, g_formation == this ? g_goal : centroid, slot, slotKind)) return true;
  for (const FormationSlot& s : placedSlots)
    if (JoinedFrom(unit, s.position, slot, slotKind)) return true;
  return false;
}
