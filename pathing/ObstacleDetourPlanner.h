#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Path;

// Detours around obstacle groups. Until obstacle groups exist this is the
// honest empty planner: no obstacle stands on any leg, every segment is free,
// no detour has a length and no route is ever re-planned around one.
class ObstacleDetourPlanner {
 public:
  // Whether the owner (0 unit, 1 building) of a detour waypoint still belongs
  // to an obstacle group of that signature.
  static bool ObstacleStillStands(int32_t ownerKind, int32_t ownerHandle, uint32_t signature);
  static bool FindFirstObstacle(const Z_Vector& from, const Z_Vector& to);
  static bool IsSegmentFree(const Z_Vector& from, const Z_Vector& to);
  static float DetourLength(const Z_Vector& from, const Z_Vector& to);
  static bool ReRoute(const Z_Vector& position, Path& path);
};
