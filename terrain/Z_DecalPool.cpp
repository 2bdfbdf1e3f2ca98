/*
 * Moves decals between two lists, free and active, and resets each one on its way in either
 * direction. Init fills the free list of an owning pool from one array, and AddFreeDecal fills
 * that of the other kind. Allocate takes from the head of the free list, while Release, ReleaseAll
 * and Update put decals back. Draw tests the flags and bounds the decals hold and sends those that
 * pass to one batch, flushed once at the end.
 */
#include "terrain/Z_DecalPool.h"

#include <algorithm>
#include <cmath>

#include "foundation/Z_Frustum.h"
#include "render/Z_Rasterizer.h"
#include "terrain/Z_DecalBatch.h"

Z_DecalPool::Z_DecalPool() = default;

Z_DecalPool::~Z_DecalPool() { Shutdown(); }

bool Z_DecalPool::Init(bool ownsObjects, uint32_t capacity, uint32_t fvf, uint32_t vertexCapacity,
                       Z_Decal::WaterTest waterTest, Z_Decal::WaterDepth waterDepth, bool deferBuffers) {
  Shutdown();
  if (capacity == 0) return false;
  ownsObjects_ = ownsObjects ? 1 : 0;
  deferBuffers_ = deferBuffers ? 1 : 0;
  capacity_ = capacity;
  active_.Init(capacity, 0);
  free_.Init(capacity, 0);
  if (ownsObjects) {
    owned_ = std::make_unique<Z_Decal[]>(capacity);
    for (uint32_t i = 0; i < capacity; ++i) free_.Add(&owned_[i]);
  }
  batch_ = std::make_unique<Z_DecalBatch>();
  // The batch's result is only passed back to the caller; the pool counts as initialised either
  // way.
  const bool buffers = batch_->Init(vertexCapacity, std::min(capacity, 64u), fvf, deferBuffers);
  Z_Decal::SetWaterFunctions(waterTest, waterDepth);
  initialised_ = 1;
  return buffers;
}

bool Z_DecalPool::AddFreeDecal(Z_Decal* decal) {
  if (ownsObjects_ || !decal || !initialised_) return false;
  return free_.Add(decal) != nullptr;
}

Z_DecalPool::Handle Z_DecalPool::Allocate(uint32_t startTime) {
  Z_Decal* d = free_.First();
  if (!d) return nullptr;
  free_.RemoveHead();
  d->Reset();
  d->startTime = startTime;
  return active_.Add(d);
}

Z_Decal* Z_DecalPool::GetDecal(Handle handle) const {
  // Nodes live in the pool's node blocks until Shutdown, and a returned
  // node holds no value, so a stale handle reads null or a reused decal.
  if (!handle || active_.Count() == 0) return nullptr;
  return handle->value;
}

void Z_DecalPool::Release(Handle handle) {
  Z_Decal* d = GetDecal(handle);
  if (!d) return;
  d->Reset();
  active_.Remove(handle);
  free_.Add(d);
}

void Z_DecalPool::ReleaseAll() {
  while (Z_Decal* d = active_.First()) {
    d->Reset();
    active_.RemoveHead();
    free_.Add(d);
  }
}

void Z_DecalPool::Update(uint32_t time) {
  Handle node = nullptr;
  for (Z_Decal* d = active_.FirstNode(node); d;) {
    d->Update(time);
    // The next node is read before Remove gives this one back, as its link can't be relied on
    // afterwards.
    Handle next = node->next;
    if (d->finished) {
      d->Reset();
      active_.Remove(node);
      free_.Add(d);
    }
    node = next;
    d = node ? node->value : nullptr;
  }
}

void Z_DecalPool::Draw() {
  if (!initialised_ || !batch_) return;
  const Z_Frustum& frustum = Z_Rasterizer::GetFrustum();
  Z_Decal::ForgetDrawMaterial();
  for (Handle node = active_.Head(); node; node = node->next) {
    Z_Decal* d = node->value;
    if (!d->visibleThisFrame) continue;
    // Cleared before the remaining tests, so a decal they reject must also be marked visible again
    // before a later pass.
    if (clearVisibility_) d->visibleThisFrame = 0;
    if (!d->enabled || d->layer < layerThreshold_) continue;
    if (!d->alwaysVisible) {
      const Z_Vector& h = d->boundsHalfExtents;
      // The sphere reaches the corners of the box: half extents of 3, 4 and 12 give a radius of
      // 13.
      const float radius = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
      bool inside = false;
      if (!frustum.TestSphere(d->boundsCentre, radius, inside)) continue;
    }
    d->Draw(*batch_);
  }
  batch_->Flush();
}

void Z_DecalPool::Shutdown() {
  // The lists hold pointers into owned_, so they are emptied while the array still exists.
  ReleaseAll();
  active_.Clear();
  free_.Clear();
  owned_.reset();
  batch_.reset();
  capacity_ = 0;
  initialised_ = 0;
}
