#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Path;
class PathWaypoint;
class WaypointPool;

// Owns every path and every waypoint of the game: 1000 path records with ids
// 0..999 and the 20000-waypoint pool, made once at start-up and reused. A
// freed record goes to the head of its free list, so it is the next handed
// out. When a pool runs dry the allocation answers null and the builder gives
// back what it built: no partial path is ever handed out.
class PathManager {
 public:
  static constexpr uint32_t kPathCount = 1000;

  // The capacities are for tests; the game uses the defaults.
  static bool Init(uint32_t pathCount = kPathCount, uint32_t waypointCount = 20000);
  // Every path cleared and free, every waypoint free, both lists in id order.
  static bool LevelReset();
  static bool Shutdown();
  static bool IsInitialised();

  // Null when every path is in use (or before Init).
  static Path* AllocatePath();
  // The free record with that id; null when it is not free.
  static Path* AllocatePathWithId(uint32_t id);
  static Path* FindPathById(uint32_t id);
  // Nothing for null or a path not in use.
  static void FreePath(Path* path);
  // A copy of the source's waypoints, length and avoidance flag, without
  // owner; null (nothing kept) when either pool runs dry.
  static Path* ClonePath(const Path& source);

  static WaypointPool* GetWaypointPool();
  static PathWaypoint* AllocateWaypoint();
  static void FreeWaypoint(PathWaypoint* waypoint);

  static uint32_t FreePathCount();
  static uint32_t UsedPathCount();
};
