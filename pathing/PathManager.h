#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Path;
class PathWaypoint;
class WaypointPool;
class Z_ByteReader;
class Z_ByteWriter;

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
  // The used paths in list order (null at the end), and the free ids, the
  // next to be handed out first.
  static Path* FirstUsedPath();
  static Path* NextUsedPath(const Path* path);
  static uint32_t FreePathIds(uint32_t* out, uint32_t capacity);
  // Puts the free paths in the given order; false, nothing changed, unless
  // the ids are exactly the free paths'.
  static bool OrderFreePaths(const uint32_t* ids, uint32_t count);

  // ---- saved games ----
  // Every used path with its waypoints. Parse reads one stored form into
  // scratch without touching the manager; Restore resets the paths as the
  // level reset does and takes every stored id with its waypoints (false,
  // every path free again, when the waypoint pool runs dry).
  static void Save(Z_ByteWriter& out);
  static bool Parse(Z_ByteReader& in);
  static bool Restore();
  static void DiscardParsed();
  // What the stored waypoints leave out (the continuity record's section):
  // each waypoint's corner turn and corner points.
  static void SaveRest(Z_ByteWriter& out);
  static bool ParseRest(Z_ByteReader& in);
  static bool RestoreRest();
};
