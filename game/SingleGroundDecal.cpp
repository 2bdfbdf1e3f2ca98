#include "game/SingleGroundDecal.h"

#include "game/GroundDecal.h"
#include "game/GroundDecalPool.h"
#include "game/World.h"
#include "render/Z_Rasterizer.h"

bool SingleGroundDecal::Init(uint32_t vertexCapacity) {
  Shutdown();
  pool_ = new GroundDecalPool();
  if (!pool_->Init(1, 722, vertexCapacity, World::IsWaterAtStatic, World::GetWaterHeightAt, 0)) {
    delete pool_;
    pool_ = nullptr;
    return false;
  }
  return true;
}

void SingleGroundDecal::Shutdown() {
  Release();
  if (pool_) pool_->Free();
  delete pool_;
  pool_ = nullptr;
}

bool SingleGroundDecal::Take(int32_t type, uint32_t time) {
  Release();
  if (!pool_) return false;
  decal_ = pool_->CreateByType(time, type);
  GroundDecal* d = Held();
  if (!d) {
    decal_ = nullptr;
    return false;
  }
  // The type gives the look; the marker shows at once and stays, fully
  // grown, until it is released.
  d->SetFadeInDelay(0, 0);
  d->SetFadeInTime(0, 0);
  d->SetLifetime(-1, 0);
  d->SetGrowDelay(0, 0);
  d->SetGrowTime(0, 0);
  return true;
}

void SingleGroundDecal::Release() {
  if (pool_ && decal_) pool_->Release(decal_);
  decal_ = nullptr;
}

GroundDecal* SingleGroundDecal::Held() const { return pool_ ? pool_->GetGroundDecal(decal_) : nullptr; }

void SingleGroundDecal::Update(uint32_t time) {
  if (pool_) pool_->Update(time);
}

void SingleGroundDecal::Draw() {
  if (!pool_) return;
  const bool writes = Z_Rasterizer::EnableZWrites(false);
  pool_->Draw();
  Z_Rasterizer::EnableZWrites(writes);
}

bool SingleGroundDecal::Adopt(int32_t slot) {
  const GroundDecal* d = pool_ && slot >= 0 ? pool_->DecalAt(uint32_t(slot)) : nullptr;
  if (!d) return false;
  for (auto* n = pool_->ActiveList().Head(); n; n = n->next)
    if (static_cast<const GroundDecal*>(n->value) == d) {
      decal_ = n;
      return true;
    }
  return false;
}

int32_t SingleGroundDecal::Slot() const {
  const GroundDecal* d = Held();
  if (!d) return -1;
  for (uint32_t i = 0; i < pool_->Capacity(); ++i)
    if (pool_->DecalAt(i) == d) return int32_t(i);
  return -1;
}
