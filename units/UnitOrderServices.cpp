#include "units/UnitOrderServices.h"

#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "units/Unit.h"
#include "units/UnitServices.h"

namespace {
UnitOrderServices g_services;
}

UnitOrderServices& UnitOrderServices::Get() { return g_services; }
void UnitOrderServices::Reset() { g_services = UnitOrderServices{}; }

float UnitOrderServices::WalkableHeight(int32_t category, float x, float y) {
  return g_services.walkableHeight ? g_services.walkableHeight(category, x, y) : UnitServices::TerrainHeight(x, y);
}

bool UnitOrderServices::Enemies(int32_t a, int32_t b) {
  if (g_services.enemies) return g_services.enemies(a, b);
  if (a == b || a == 9 || b == 9) return false;
  return !UnitServices::Allied(a, b);
}

bool UnitOrderServices::AnimationEnded(const Unit& unit) {
  return g_services.animationEnded && g_services.animationEnded(unit);
}

bool UnitOrderServices::AnimationStopped(const Unit& unit) {
  return g_services.animationStopped && g_services.animationStopped(unit);
}

float UnitOrderServices::AnimationSeconds(const Unit& unit, int32_t animation) {
  float s = 0.0f;
  return g_services.animationSeconds && g_services.animationSeconds(unit, animation, s) ? s : 0.0f;
}

float UnitOrderServices::ModelDurationFactor(const Unit& unit, float fallback) {
  float f = fallback;
  return g_services.modelDurationFactor && g_services.modelDurationFactor(unit, f) ? f : fallback;
}

Z_Vector UnitOrderServices::PointUnderModel(const Unit& unit) {
  Z_Vector p = unit.position;
  Z_Vector motion{0.0f, 0.0f, 0.0f, 1.0f};
  if (g_services.animationMotion && g_services.animationMotion(unit, motion)) {
    Z_Quaternion::RotateVector(unit.orientation, motion);
    p.x += motion.x;
    p.y += motion.y;
    p.z += motion.z;
  }
  p.w = 1.0f;
  return p;
}
