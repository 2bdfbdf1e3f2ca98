#include "game/SingleGroundDecal.h"

#include <algorithm>
#include <cmath>

#include "game/GroundDecal.h"
#include "game/GroundDecalPool.h"
#include "game/World.h"
#include "render/Z_Rasterizer.h"
#include "terrain/Z_Terrain.h"

namespace {

// A decal batch holds at most this many vertices (16-bit indices).
constexpr uint32_t kMostVertices = 65536;

GroundDecalPool* MakePool(uint32_t vertexCapacity) {
  auto* pool = new GroundDecalPool();
  if (pool->Init(1, 722, vertexCapacity, World::IsWaterAtStatic, World::GetWaterHeightAt, 0)) return pool;
  delete pool;
  return nullptr;
}

}  // namespace

bool SingleGroundDecal::Init(uint32_t vertexCapacity) {
  Shutdown();
  pool_ = MakePool(vertexCapacity);
  capacity_ = pool_ ? vertexCapacity : 0;
  return pool_ != nullptr;
}

uint32_t SingleGroundDecal::VerticesFor(float halfExtent, float cellSize) {
  if (!(halfExtent > 0.0f) || !(cellSize > 0.0f) || !std::isfinite(halfExtent)) return 0;
  // The decal's square of cells: its width in cells rounded up, one more
  // where its edges fall inside cells, one more for safety; a vertex at each
  // corner of each cell.
  const double cells = std::ceil(2.0 * double(halfExtent) / double(cellSize)) + 2.0;
  const double vertices = (cells + 1.0) * (cells + 1.0);
  return vertices > double(kMostVertices) ? kMostVertices + 1 : uint32_t(vertices);
}

bool SingleGroundDecal::Grow() {
  const GroundDecal* d = Held();
  if (!d || !d->terrain) return false;
  // Its size grown full (the size it is given may reach it only at the next
  // update), reaching half its larger side, or half its diagonal's square
  // when turned, as its geometry does.
  const float sx = std::max(d->startScaleX, d->endScaleX) * d->baseSize.x;
  const float sy = std::max(d->startScaleY, d->endScaleY) * d->baseSize.y;
  const bool turned = d->rotation != 0.0f && d->rotation != Z_Decal::kFullTurn;
  const float reach = std::max(sx, sy) * (turned ? 0.70710677f : 0.5f);
  const uint32_t need = VerticesFor(reach, d->terrain->CellSize());
  if (need <= capacity_ || need > kMostVertices) return false;
  GroundDecalPool* bigger = MakePool(need);
  if (!bigger) return false;
  Shutdown();
  pool_ = bigger;
  capacity_ = need;
  return true;
}

void SingleGroundDecal::Shutdown() {
  Release();
  if (pool_) pool_->Free();
  delete pool_;
  pool_ = nullptr;
  capacity_ = 0;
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
