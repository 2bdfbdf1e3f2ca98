#pragma once
#include <cstdint>

#include "foundation/Z_List.h"
#include "foundation/Z_Vector.h"
#include "pathing/PathWaypoint.h"

class Formation;
class Unit;

// One route: the waypoints still ahead (first = next target), a copy of the
// waypoint last reached, the owner that follows it and its length. A path
// owns its waypoints: each came from the waypoint pool and goes back to it
// when it is removed or the path is cleared. Records live in the path
// manager's pool of 1000 and keep their id for the whole run.
class Path {
 public:
  Path();
  Path(const Path&) = delete;
  Path& operator=(const Path&) = delete;

  // Every waypoint back to the pool; owner, flags, length and current cleared.
  void Clear();
  void ResetFlags();
  void SetOwner(Unit* unit) { owner = unit; }
  Unit* GetOwner() const { return owner; }

  // Links without any update; false when the list cannot take a node.
  bool PushFront(PathWaypoint* waypoint);
  bool PushBack(PathWaypoint* waypoint);
  // The path must not be empty. Direction from the last waypoint, linked at
  // the end, length recomputed from the previous last waypoint.
  PathWaypoint* AppendWaypoint(PathWaypoint* waypoint);
  // A new kind-1 waypoint (surface id copied from the last) or one of the
  // given kind; null when the path is empty or the pool is used up.
  PathWaypoint* AppendGroundPoint(const Z_Vector& position);
  PathWaypoint* AppendPoint(const Z_Vector& position, int32_t kind);
  // A new first waypoint at position, its direction from start; the old
  // first one's direction from position. Null when empty or out of records.
  PathWaypoint* PrependPoint(const Z_Vector& position, const Z_Vector& start, int32_t kind);
  // Removes the first waypoint into current; the new first, or null.
  PathWaypoint* AdvanceWaypoint();
  // Moves every waypoint of the list, in order, to the end of this path.
  void AppendWaypointsFrom(Z_List<PathWaypoint>& list);
  // Moves the other path's waypoints in front of this path's, keeping their
  // order; directions and length recomputed from start.
  void PrependPath(Path& other, const Z_Vector& start);
  void RecomputeDirections(const Z_Vector& start);
  void ComputeLength(const Z_Vector& start);
  void UpdateAvoidanceFlag();
  // Null past the end.
  PathWaypoint* GetWaypoint(uint32_t index);
  PathWaypoint* First() const { return waypoints.Head() ? waypoints.Head()->value : nullptr; }
  PathWaypoint* Last() const { return waypoints.Tail() ? waypoints.Tail()->value : nullptr; }
  Z_Vector GetEndPosition() const;
  uint32_t WaypointCount() const { return waypoints.Count(); }
  bool IsEmpty() const { return waypoints.IsEmpty(); }

  // String pulling over the route from start; true when any step was
  // counted (a removed waypoint or a fixed one passed over).
  bool Simplify(const Z_Vector& start);
  // The mover's arrival test at the first waypoint.
  bool HasPassedFirstWaypoint(const Z_Vector& position);
  bool IsFirstLegWalkable(const Z_Vector& start);
  // Makes the path usable again for a held-up owner; true when it is.
  bool Repair(const Z_Vector& position);

  // ---- formation routes (PathFormation.cpp) ----
  // The corner pass over a formation's leader route from its start: each
  // waypoint with a successor is widened to the formation's size and given
  // the formation's centre and orientation there.
  void ComputeCorners(Formation& formation, const Z_Vector& from);
  // Drops every waypoint before the furthest one the unit can walk to in a
  // straight line; true when any was dropped.
  static bool ShortcutFrom(const Unit& unit, Path& path);
  // Joins two routes at the first pair of waypoints (first's from its
  // start, second's from its end) with a walkable leg between them, and
  // cuts what lies beyond the pair; true when any waypoint was dropped.
  static bool JoinAt(Path& first, Path& second);
  // The same over three routes: the head joins the tail, or else the
  // middle, and the middle then joins the tail.
  static bool Splice(Path& head, Path& middle, Path& tail);
  // Bends the owner's copy of a formation route to the owner's place at
  // each corner where both legs stay walkable; nothing for an owner
  // without a formation.
  void ApplyFormationOffsets();

  Z_List<PathWaypoint> waypoints;
  PathWaypoint current;
  uint8_t hasCurrent = 0;
  uint8_t hasAvoidance = 0;
  uint32_t id = 0;
  Unit* owner = nullptr;
  float length = 0.0f;
  // The record's node in the manager's used list, so freeing it is O(1).
  Z_List<Path>::Node* poolNode = nullptr;
};
