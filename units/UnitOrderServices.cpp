/*
 * Answers questions about ground height, hostility and animation, mainly through optional hooks in
 * one shared instance. A query whose hook is unset, or whose hook reports failure, gives a fixed
 * or terrain-based fallback, so callers need no check of their own.
 */
#include "units/UnitOrderServices.h"

#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "units/Unit.h"
#include "units/UnitServices.h"

UnitOrderServices UnitOrderServices::instance_;

void UnitOrderServices::Reset() { instance_ = UnitOrderServices{}; }

float UnitOrderServices::WalkableHeight(int32_t category, float x, float y) {
  return instance_.walkableHeight ? instance_.walkableHeight(category, x, y) : UnitServices::TerrainHeight(x, y);
}

// The value 9 is hostile to nobody: 2 against 9 gives false before Allied is asked.
bool UnitOrderServices::DefaultEnemies(int32_t a, int32_t b) {
  if (a == b || a == 9 || b == 9) return false;
  return !UnitServices::Allied(a, b);
}

// Without a hook this stays false, so a rescue keeps requesting its work animation and never
// reaches the release.
bool UnitOrderServices::AnimationEnded(const Unit& unit) {
  return instance_.animationEnded && instance_.animationEnded(unit);
}

bool UnitOrderServices::AnimationStopped(const Unit& unit) {
  return instance_.animationStopped && instance_.animationStopped(unit);
}

float UnitOrderServices::AnimationSeconds(const Unit& unit, int32_t animation) {
  float s = 0.0f;
  // A value written by a hook that then returns false is dropped.
  return instance_.animationSeconds && instance_.animationSeconds(unit, animation, s) ? s : 0.0f;
}

float UnitOrderServices::ModelDurationFactor(const Unit& unit, float fallback) {
  float f = fallback;
  return instance_.modelDurationFactor && instance_.modelDurationFactor(unit, f) ? f : fallback;
}

Z_Vector UnitOrderServices::PointUnderModel(const Unit& unit) {
  Z_Vector p = unit.position;
  Z_Vector motion{0.0f, 0.0f, 0.0f, 1.0f};
  if (instance_.animationMotion && instance_.animationMotion(unit, motion)) {
    // The motion is relative to the unit's facing, so it must be turned before being added to the
    // position.
    Z_Quaternion::RotateVector(unit.orientation, motion);
    p.x += motion.x;
    p.y += motion.y;
    p.z += motion.z;
  }
  p.w = 1.0f;
  return p;
}
