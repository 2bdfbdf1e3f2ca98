/*
 * Moves cloths between the free and active lists of a fixed pool and runs the per-frame draw list.
 * Init allocates every cloth up front; the Create calls take one with TakeFree, load it, and let
 * Finish put it on the active list or back on the free one. During a frame QueueForDrawing
 * collects cloths, then DrawQueued draws each and flushes the shared draw queue. The archives are
 * borrowed, so Shutdown only forgets them.
 */
#include "render/Z_ClothSystem.h"

#include "foundation/Z_String.h"
#include "render/MeshClothAttachment.h"
#include "render/Z_Cloth.h"
#include "render/Z_ClothColliderPools.h"
#include "render/Z_DrawQueue.h"

uint8_t Z_ClothSystem::enabled = 1;
Z_Vector Z_ClothSystem::wind{0.0f, 0.0f, 0.0f, 0.0f};
std::vector<Z_Cloth*> Z_ClothSystem::pool_;
Z_List<Z_Cloth> Z_ClothSystem::active_;
Z_List<Z_Cloth> Z_ClothSystem::free_;
Z_List<Z_Cloth> Z_ClothSystem::queued_;
Z_List<Z_ClothCollider> Z_ClothSystem::activeColliders_;
std::vector<ClothParticle> Z_ClothSystem::scratch_;
Z_Archive* Z_ClothSystem::clothArchive_ = nullptr;
Z_Archive* Z_ClothSystem::materialsArchive_ = nullptr;
// Neither Init nor Shutdown resets this, so cloth numbers go on counting across a restart.
uint32_t Z_ClothSystem::clothCounter_ = 0;

Z_DrawQueue& Z_ClothSystem::Queue() {
  // Never destroyed: its vertex declaration is handed back by Shutdown while
  // the rasterizer's pools still exist, not at program exit.
  static Z_DrawQueue* queue = new Z_DrawQueue;
  return *queue;
}

void Z_ClothSystem::Init(Z_Archive* cloths, Z_Archive* materials, uint32_t drawQueueFormat, bool flag) {
  Shutdown();
  clothArchive_ = cloths;
  materialsArchive_ = materials;
  // A cloth is on at most one of these two lists, so neither ever needs room for more than
  // kPoolSize entries.
  active_.Init(kPoolSize, 0);
  free_.Init(kPoolSize, 0);
  pool_.reserve(kPoolSize);
  for (uint32_t i = 0; i < kPoolSize; ++i) {
    pool_.push_back(new Z_Cloth);
    free_.Add(pool_.back());
  }
  wind = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  Z_ClothColliderPools::Init();
  Queue().Init(drawQueueFormat, kDrawQueueItems, flag);
  // The cloths to draw this frame; grows when a frame queues more.
  queued_.Init(64, 64);
  activeColliders_.Init(64, 64);
  enabled = 1;
}

void Z_ClothSystem::Shutdown() {
  MeshClothAttachment::RemoveAll();
  Queue().Reset();
  queued_.FreeAll();
  // Active cloths are reset while the pool still owns them; the lists hold bare pointers, and the
  // loop over pool_ does the deleting.
  for (auto* node = active_.Head(); node; node = node->next) node->value->Reset();
  active_.FreeAll();
  free_.FreeAll();
  for (Z_Cloth* cloth : pool_) delete cloth;
  pool_.clear();
  pool_.shrink_to_fit();
  scratch_ = {};
  activeColliders_.FreeAll();
  wind = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  Z_ClothColliderPools::Shutdown();
  clothArchive_ = materialsArchive_ = nullptr;
  enabled = 1;
}

bool Z_ClothSystem::InUse() {
  return active_.Count() != 0 || MeshClothAttachment::LinkCount() != 0 || Z_ClothColliderPools::ActiveCount() != 0;
}

// The cloth is on no list after this, so the caller must add it to the active or the free list or
// the pool loses it.
Z_Cloth* Z_ClothSystem::TakeFree() { return free_.IsEmpty() ? nullptr : free_.RemoveHead(); }

Z_Cloth* Z_ClothSystem::Finish(Z_Cloth* cloth, bool loaded) {
  if (!loaded) {
    // Reset comes before the return to the free list, so that the next TakeFree does not hand out
    // a half-loaded cloth.
    cloth->Reset();
    free_.Add(cloth);
    return nullptr;
  }
  active_.Add(cloth);
  return cloth;
}

Z_Cloth* Z_ClothSystem::CreateFromFile(const Z_String& path, const Z_VertexFormat* description) {
  Z_Cloth* cloth = TakeFree();
  if (!cloth) return nullptr;
  return Finish(cloth, cloth->LoadFromFile(path, materialsArchive_, description));
}

Z_Cloth* Z_ClothSystem::CreateFromArchive(int32_t entry, const Z_VertexFormat* description) {
  Z_Cloth* cloth = TakeFree();
  if (!cloth) return nullptr;
  return Finish(cloth, cloth->LoadFromArchive(clothArchive_, entry, materialsArchive_, description));
}

Z_Cloth* Z_ClothSystem::CreateFromBytes(const uint8_t* data, uint64_t size, const Z_VertexFormat* description) {
  Z_Cloth* cloth = TakeFree();
  if (!cloth) return nullptr;
  return Finish(cloth, cloth->LoadFromBytes(data, size, materialsArchive_, description));
}

Z_Cloth* Z_ClothSystem::Allocate() {
  Z_Cloth* cloth = TakeFree();
  if (cloth) active_.Add(cloth);
  return cloth;
}

void Z_ClothSystem::ReleaseCloth(Z_Cloth* cloth) {
  // Only a cloth on the active list is released. Null, or a second release of the same cloth, ends
  // here, which keeps a cloth from entering the free list twice.
  auto* node = cloth ? active_.FindNode(cloth) : nullptr;
  if (!node) return;
  cloth->Reset();
  active_.Remove(node);
  // A cloth released between queueing and drawing must leave the draw list, or DrawQueued would
  // draw a cloth that is already free.
  queued_.RemoveValue(cloth);
  free_.Add(cloth);
}

void Z_ClothSystem::RefreshAll() {
  for (auto* node = active_.Head(); node; node = node->next) {
    node->value->RefreshTexCoords();
    node->value->MarkIndicesForRebuild();
  }
}

void Z_ClothSystem::QueueForDrawing(Z_Cloth* cloth) {
  if (enabled && cloth) queued_.Add(cloth);
}

void Z_ClothSystem::DrawQueued() {
  if (!enabled) {
    queued_.RemoveAll();
    return;
  }
  while (!queued_.IsEmpty()) queued_.RemoveHead()->Draw();
  Queue().Flush();
}

ClothParticle* Z_ClothSystem::Scratch(uint32_t count) {
  // The buffer only grows here, and growing may move it, so a pointer from an earlier call is
  // invalid after a larger request. Old contents are not cleared.
  if (scratch_.size() < count) scratch_.resize(count);
  return scratch_.data();
}
