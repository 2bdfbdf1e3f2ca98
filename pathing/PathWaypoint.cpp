/*
 * Resets and copies pooled waypoints and computes their planar directions.
 */
#include "pathing/PathWaypoint.h"

#include <cmath>

void PathWaypoint::Reset() {
  // Whole-object assignment would overwrite poolNode, which belongs to this record's place in the
  // pool, so it is saved and put back.
  Z_List<PathWaypoint>::Node* node = poolNode;
  *this = PathWaypoint{};
  poolNode = node;
}

void PathWaypoint::CopyFrom(const PathWaypoint& other) {
  Z_List<PathWaypoint>::Node* node = poolNode;
  *this = other;
  poolNode = node;
}

void PathWaypoint::SetDirection(const Z_Vector& previous, const Z_Vector& point, PathWaypoint& waypoint,
                                bool copyToPass) {
  float dx = point.x - previous.x, dy = point.y - previous.y;
  // From (0, 0) to (3, 4) this is 25, the inverse is 0.2 and the direction becomes (0.6, 0.8).
  const float length2 = dx * dx + dy * dy;
  // Exact inverse square root: an estimate instruction differs between processors.
  if (length2 > 0.0f) {
    const float inverse = 1.0f / std::sqrt(length2);
    dx *= inverse;
    dy *= inverse;
  }
  waypoint.direction.x = dx;
  waypoint.direction.y = dy;
  waypoint.direction.z = 0.0f;
  if (copyToPass) waypoint.passDirection = waypoint.direction;
}
