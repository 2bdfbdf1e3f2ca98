#pragma once
#include <cstdint>
#include <deque>

#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class SceneObject;

// One launch as the launcher was asked for it.
struct ProjectileLaunch {
  int32_t type = -1;
  Z_Vector target{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector source{0.0f, 0.0f, 0.0f, 1.0f};
  int32_t player = -1;
  float value1 = 0.0f, value2 = 0.0f;
  uint32_t value3 = 0;
  int32_t value4 = 0, value5 = 0;
  ObjectHandle sourceObject = object_handle::kNone;
};

// The projectile launcher. Projectiles do not fly yet: each launch is recorded
// (the latest kMaxRecorded of them) with the handle of the object it came from.
class ProjectileManager {
 public:
  static constexpr uint32_t kMaxRecorded = 4096;

  static bool Init();
  static void Shutdown();
  // Null before Init.
  static const ProjectileLaunch* LaunchProjectile(int32_t type, const Z_Vector& target, const Z_Vector& source,
                                                  int32_t player, float value1, float value2, uint32_t value3,
                                                  int32_t value4, int32_t value5, const SceneObject* sourceObject);
  static void LevelReset();
  static const std::deque<ProjectileLaunch>& Launches();
  // Every launch since Init, including those no longer recorded.
  static uint64_t LaunchCount();
};
