#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Path;
class SceneObject;
class Unit;
struct PathRequest;
struct Z_OrientedBox;

// A spot a free-position search found, with the walkable surface under it
// when it lies on one (set null otherwise).
struct MovementSpot {
  Z_Vector point{0, 0, 0, 1};
  const void* surfaceSet = nullptr;
  int32_t surfaceId = -1;
};

// What the movement step asks of the path finding below the shell: paths and
// their waypoints, placement and passability tests, walkable surfaces, the
// obstacle planner and the collision boxes of buildings. The path library
// links the units, so it installs these at start-up (UnitPathingHooks);
// until then, and in tests that need nothing more, the defaults hold: no
// path is ever made, every spot is free and passable, nothing blocks a leg,
// no surface and no building box exists.
struct UnitMovementServices {
  // ---- paths ----
  Path* (*createPath)(const Z_Vector& from, const Z_Vector& to, const PathRequest& request) = nullptr;
  Path* (*createPathThroughPoints)(const Z_Vector& from, const Z_Vector* points, uint32_t count) = nullptr;
  void (*freePath)(Path* path) = nullptr;
  // Takes the first waypoint; false when there was none.
  bool (*advanceWaypoint)(Path& path) = nullptr;
  bool (*hasPassedFirstWaypoint)(Path& path, const Z_Vector& position) = nullptr;
  bool (*repairPath)(Path& path, const Z_Vector& position) = nullptr;
  // A new first waypoint of that kind, tagged with the building (by handle)
  // as its obstacle; false when the pools are used up.
  bool (*prependDetourCorner)(Path& path, const Z_Vector& corner, const Z_Vector& start, uint32_t building) = nullptr;
  bool (*isLegWalkable)(int32_t kindGroup, const Z_Vector& a, const Z_Vector& b) = nullptr;
  bool (*snapToRegion)(const Z_Vector& point, Z_Vector& out, float tolerance) = nullptr;

  // ---- placement and ground ----
  bool (*isPlacementFree)(const Z_Vector& point, float radius, int32_t mask, uint32_t flags,
                          const Unit* mover) = nullptr;
  // Outwards from the centre up to maxRadius.
  bool (*findFreePositionNear)(const Z_Vector& centre, float radius, float maxRadius, int32_t mask, uint32_t flags,
                               const Unit* mover, MovementSpot& out) = nullptr;
  bool (*isPointPassable)(int32_t mask, const Z_Vector& point) = nullptr;
  // The ground under the point is passable for the movement mask.
  bool (*isGroundOpen)(int32_t mask, const Z_Vector& point) = nullptr;
  // The last passable point of the segment from `from` towards `to`.
  bool (*lastPassablePoint)(const Z_Vector& from, const Z_Vector& to, Z_Vector& out) = nullptr;

  // ---- walkable surfaces ----
  // A surface set by id (null: none).
  const void* (*surfaceById)(int32_t id) = nullptr;
  // The piece of the set under the point for the mask and the height there.
  bool (*surfacePieceAt)(const void* set, const Z_Vector& point, int32_t mask, int32_t& piece,
                         float& height) = nullptr;
  // Where the step from `from` to `to` leaves the set: the crossing of its
  // exit edge, `tolerance` back along the step; without an exit edge, the
  // nearest boundary point of the triangle under `from`. False when neither.
  bool (*surfaceStepCut)(const void* set, const Z_Vector& from, const Z_Vector& to, int32_t mask, float tolerance,
                         Z_Vector& out) = nullptr;

  // ---- buildings ----
  // The collision box of a building found in the building index (by the
  // value it is indexed under); false when the building has none.
  bool (*buildingCollisionBox)(uint32_t value, Z_OrientedBox& out) = nullptr;

  // ---- world objects ----
  // A world object found in a category index (by the value it is indexed
  // under) that steering units go round: its type marks it as an avoidance
  // obstacle and it stands. Gives its position, its type's radius and its
  // collision box; false for any other object (null: no object is one).
  bool (*avoidanceObstacle)(uint32_t value, Z_Vector& centre, float& radius, Z_OrientedBox& box) = nullptr;

  // ---- what the movement orders and suborders test and search ----
  // PathFinder::IsReachable for the request (true).
  bool (*isReachable)(const Z_Vector& from, const Z_Vector& to, const PathRequest& request) = nullptr;
  // No object footprint covers the point (true).
  bool (*isPointClearOfObjects)(const Z_Vector& point) = nullptr;
  // The placement test with the marker flag set and a second object to look
  // through (may be null) (true).
  bool (*isPlacementFreeFor)(const Z_Vector& point, float radius, int32_t mask, uint32_t flags, const Unit* mover,
                             const SceneObject* other) = nullptr;
  // The free-point searches with the marker flag set, none of them with an
  // accept callback: in the annulus (check-distance flag as given), in
  // circles outwards (every candidate reachable from the mover when asked)
  // and outwards from the centre (none found).
  bool (*findFreeInAnnulus)(const Z_Vector& centre, float radius, float minRadius, float maxRadius, int32_t mask,
                            uint32_t flags, const Unit* mover, bool checkDistance, Z_Vector& out) = nullptr;
  bool (*findFreeInCircles)(const Z_Vector& centre, float radius, float minRadius, float maxRadius, int32_t mask,
                            uint32_t flags, const Unit* mover, bool reachability, Z_Vector& out) = nullptr;
  bool (*findFreeNearFor)(const Z_Vector& centre, float radius, float maxRadius, int32_t mask, uint32_t flags,
                          const Unit* mover, Z_Vector& out) = nullptr;
  // ---- obstacle groups ----
  // The unit (its avoidance disc set) joins the group of what its disc
  // meets; the unit (its disc withdrawn) leaves its group.
  void (*joinObstacleGroup)(Unit& unit) = nullptr;
  void (*leaveObstacleGroup)(Unit& unit) = nullptr;
  // Looks for the obstacle group member met first on the leg to the front
  // waypoint and puts a detour round its group in front of the path: 0 no
  // obstacle, 1 detour in place, 2 no detour found.
  int32_t (*detourAhead)(Unit& unit) = nullptr;

  // ---- group moves ----
  // The formation's group step for its head (Unit::MoveWithGroup); false
  // when the formation cannot go. Without it no group moves.
  bool (*moveWithGroup)(Unit& head, void* groupEntry, const Z_Vector& goal, uint8_t noAutoEngage, uint8_t run,
                        uint8_t orderArg) = nullptr;
  // The pace of the formation a groupEntry refers to; false for none.
  bool (*groupSpeed)(const void* groupEntry, float& speed) = nullptr;

  static UnitMovementServices& Get();
  static void Reset();

  // The answers for a unit, with the defaults when nothing is installed: its
  // path request, its footprint radius and movement mask.
  static bool Reachable(const Unit& unit, const Z_Vector& to);
  static bool ClearOfObjects(const Z_Vector& point);
  static bool PlacementFree(const Unit& unit, const Z_Vector& point, uint32_t flags,
                            const SceneObject* other = nullptr);
  static bool FreeInAnnulus(const Unit& unit, const Z_Vector& centre, float maxRadius, uint32_t flags,
                            Z_Vector& out);
  static bool FreeInCircles(const Unit& unit, const Z_Vector& centre, float maxRadius, int32_t mask,
                            uint32_t flags, Z_Vector& out);
  static bool FreeNear(const Unit& unit, const Z_Vector& centre, float maxRadius, uint32_t flags, Z_Vector& out);
};
