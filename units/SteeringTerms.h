#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Unit;

// The three terms a moving unit steers by each tick: the seek towards its
// next point, the sidestep round the nearest one or two things on its line,
// and the brake behind neighbours that move the same way. Lockstep
// simulation code; the candidate search keeps its unit in module state, so
// none of this is re-entrant.
class SteeringTerms {
 public:
  // The vector from the steering position to target, of length maxSpeed.
  static Z_Vector ComputeSeekTerm(const Unit& unit, const Z_Vector& target);
  // Writes a factor in [0, 0.95], or leaves `factor` as the caller set it.
  static void ComputeBrakeFactor(const Unit& unit, const Z_Vector& target, float& factor);
  // Towards segmentEnd round the obstacles on the way, without passing
  // seekPoint; also sets the unit's avoiding flag.
  static Z_Vector ComputeAvoidanceTerm(Unit& unit, const Z_Vector& segmentEnd, const Z_Vector& seekPoint);
  // The avoidance vector for one obstacle (centre, radius) seen from the
  // steering position S; false when there is none. With testReach an
  // obstacle farther than the two radii from the line gives none.
  static bool DesiredVector(const Z_Vector& s, const Z_Vector& segmentEnd, const Z_Vector& seekPoint,
                            const Z_Vector& centre, float obstacleRadius, float unitRadius, float maxSpeed,
                            bool testReach, Z_Vector& out);
};
