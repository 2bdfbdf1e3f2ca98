#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Building;
class ObstacleGroup;
class Path;
class Unit;
struct ObstacleFootprint;

// Detours around obstacle groups. Two walkers start at one open corner of the
// group and walk its outline in opposite directions (A clockwise, B
// counter-clockwise), corner by corner, crossing onto the next member where
// the side they follow is covered; a walker succeeds at a corner that sees
// the goal. The shorter successful walk, string-pulled, becomes the detour:
// waypoints of kind 5 (unit corner) or 4 (building corner) tagged with the
// member and the group's signature. Lockstep simulation code on the main
// thread; the walkers and scratch lists make it non-re-entrant.
class ObstacleDetourPlanner {
 public:
  // A member met on a leg: a unit or a building (both null: none).
  struct Obstacle {
    Unit* unit = nullptr;
    Building* building = nullptr;
    bool Found() const { return unit || building; }
  };

  // Whether the owner (0 unit, 1 building) of a detour waypoint still
  // belongs to an obstacle group of that signature.
  static bool ObstacleStillStands(int32_t ownerKind, int32_t ownerHandle, uint32_t signature);
  // The grouped unit or building met first on the leg from b to a, measured
  // from b; members holding either end do not count.
  static Obstacle FindFirstObstacle(const Z_Vector& a, const Z_Vector& b);
  static bool IsSegmentFree(const Z_Vector& a, const Z_Vector& b);
  // Puts a detour round the obstacle's group in front of the mover's path.
  // False (the path unchanged) when no detour is found or its ends cannot be
  // walked to; true also when the start already sees the goal.
  static bool DetourAroundObstacle(Unit& mover, const Obstacle& obstacle);
  // For a path whose first (detour) waypoint is blocked: a changed group is
  // detoured afresh; an unchanged one has the whole route made again.
  static bool ReRoute(const Z_Vector& position, Path& path);
  // Length of the detour round the group met first on the line; 0 when none.
  static float DetourLength(const Z_Vector& from, const Z_Vector& to);

  // The two walks from the first open corner seen from start; the winning
  // path (length from origin), or null.
  static Path* BuildDetour(const Z_Vector& origin, const Z_Vector& start, const Z_Vector& goal, ObstacleGroup& group,
                           ObstacleFootprint* footprint);
  // Moves a point that lies inside a member of the group just out past one
  // of its open corners (preferring those towards `toward`).
  static bool MoveOutOfGroup(ObstacleGroup& group, Z_Vector& point, const Z_Vector& toward,
                             ObstacleFootprint*& footprint);
  // Where the outline goes on when the side from inner corner c to n of the
  // footprint is covered: the member and corner reached, or false.
  static bool FollowCrossing(bool clockwise, int32_t c, int32_t n, ObstacleFootprint*& footprint, int32_t& corner);
  static void SimplifyDetour(ObstacleGroup& group, Path& path, const Z_Vector& start, const Z_Vector& goal);
  // p moved 0.02 away from c, held on the map.
  static Z_Vector ComputeAvoidancePoint(const Z_Vector& p, const Z_Vector& c);
};
