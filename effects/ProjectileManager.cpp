#include "effects/ProjectileManager.h"

#include "scene/SceneObject.h"

namespace {

std::deque<ProjectileLaunch> gLaunches;
uint64_t gCount = 0;
bool gReady = false;

}  // namespace

bool ProjectileManager::Init() {
  LevelReset();
  gReady = true;
  return true;
}

void ProjectileManager::Shutdown() {
  LevelReset();
  gReady = false;
}

const ProjectileLaunch* ProjectileManager::LaunchProjectile(int32_t type, const Z_Vector& target,
                                                            const Z_Vector& source, int32_t player, float value1,
                                                            float value2, uint32_t value3, int32_t value4,
                                                            int32_t value5, const SceneObject* sourceObject) {
  if (!gReady) return nullptr;
  if (gLaunches.size() >= kMaxRecorded) gLaunches.pop_front();
  ProjectileLaunch& l = gLaunches.emplace_back();
  l.type = type;
  l.target = target;
  l.source = source;
  l.player = player;
  l.value1 = value1;
  l.value2 = value2;
  l.value3 = value3;
  l.value4 = value4;
  l.value5 = value5;
  l.sourceObject = sourceObject ? sourceObject->GetHandle() : object_handle::kNone;
  ++gCount;
  return &l;
}

void ProjectileManager::LevelReset() {
  gLaunches.clear();
  gCount = 0;
}

const std::deque<ProjectileLaunch>& ProjectileManager::Launches() { return gLaunches; }
uint64_t ProjectileManager::LaunchCount() { return gCount; }
