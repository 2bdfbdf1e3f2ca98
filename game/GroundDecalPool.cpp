#include "game/GroundDecalPool.h"

GroundDecalPool& GroundDecalPool::Global() {
  static GroundDecalPool pool;
  return pool;
}

void GroundDecalPool::Init(uint32_t count) {
  Free();
  decals_.assign(count, GroundDecal{});
  used_.assign(count, 0);
}

void GroundDecalPool::Free() {
  decals_.clear();
  used_.clear();
  active_ = 0;
}

uint32_t GroundDecalPool::CreateByType(uint32_t, int32_t type) {
  for (uint32_t i = 0; i < used_.size(); ++i) {
    if (used_[i]) continue;
    used_[i] = 1;
    ++active_;
    GroundDecal& d = decals_[i];
    d = GroundDecal{};
    d.type = type;
    return i + 1;
  }
  return 0;
}

void GroundDecalPool::Release(uint32_t handle) {
  if (handle == 0 || handle > used_.size() || !used_[handle - 1]) return;
  used_[handle - 1] = 0;
  decals_[handle - 1] = GroundDecal{};
  --active_;
}

GroundDecal* GroundDecalPool::GetDecal(uint32_t handle) {
  if (handle == 0 || handle > used_.size() || !used_[handle - 1]) return nullptr;
  return &decals_[handle - 1];
}
