#pragma once
#include <cstdint>

#include "foundation/Z_List.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

// One point of a route, taken from the path manager's waypoint pool. The kind
// tells the follower how the leg to it is walked: 1 to 3 ground, 4 and 5
// detour corners of a building's or a unit's footprint, 6 and 7 connection
// ends, 8 to 10 the step onto, the way across and the step off a walkable
// surface, 11 a point of a fixed route.
class PathWaypoint {
 public:
  static constexpr int32_t kGround = 1;
  static constexpr int32_t kGroundDetour = 2;
  static constexpr int32_t kGroundOther = 3;
  static constexpr int32_t kBuildingCorner = 4;
  static constexpr int32_t kUnitCorner = 5;
  static constexpr int32_t kConnectionStart = 6;
  static constexpr int32_t kConnectionEnd = 7;
  static constexpr int32_t kSurfaceEntry = 8;
  static constexpr int32_t kOnSurface = 9;
  static constexpr int32_t kSurfaceExit = 10;
  static constexpr int32_t kFixedRoute = 11;

  static bool IsGroundKind(int32_t k) { return k >= 1 && k <= 3; }
  // Kinds simplification never removes.
  static bool IsFixedKind(int32_t k) { return (k >= 2 && k <= 8) || k == 10; }
  static bool IsAvoidanceKind(int32_t k) { return k == 4 || k == 5; }
  static bool IsSurfaceKind(int32_t k) { return k >= 8 && k <= 10; }

  // Every field to its reset value.
  void Reset();
  void CopyFrom(const PathWaypoint& other);
  void SetKind(int32_t k) { kind = k; }
  // direction = the planar unit vector from previous to point (zero stays
  // zero); with copyToPass the pass direction takes it too.
  static void SetDirection(const Z_Vector& previous, const Z_Vector& point, PathWaypoint& waypoint, bool copyToPass);

  Z_Vector position{0, 0, 0, 1};
  Z_Vector direction{0, 0, 0, 1};
  Z_Vector passDirection{0, 0, 0, 1};
  Z_Vector avoidancePoint{0, 0, 0, 1};
  Z_Vector formationCentre{0, 0, 0, 1};
  Z_Quaternion formationOrientation;
  int32_t reserved = -1;
  int32_t kind = kGround;
  int32_t surfaceId = -1;
  int32_t obstacleKind = -1;
  int32_t obstacleHandle = -1;
  uint32_t obstacleSerial = 0;
  uint8_t needsFormationOffset = 0;
  uint8_t cornerDone = 0;
  float turnAngle = 0.0f;
  Z_Vector cornerLeft{0, 0, 0, 1};
  Z_Vector cornerRight{0, 0, 0, 1};

  // The waypoint's node in the pool's used list, so freeing it is O(1).
  Z_List<PathWaypoint>::Node* poolNode = nullptr;
};
