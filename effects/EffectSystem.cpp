#include "effects/EffectSystem.h"

#include <algorithm>

#include "effects/Effect.h"
#include "effects/EffectBatchRenderer.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectDrawRecord.h"
#include "effects/EffectParticle.h"
#include "effects/EffectVertex.h"
#include "effects/EffectVisuals.h"
#include "render/Z_Rasterizer.h"

namespace {

void RendererViewPoint(Z_Vector& eye) {
  Z_Vector target, up;
  Z_Rasterizer::GetViewParameters(eye, target, up);
}
bool RendererSphereTest(const Z_Vector& centre, float radius) { return Z_Rasterizer::IsSphereInView(centre, radius); }

// The draw visits particles in distance order, far apart in their pools:
// each one's lines are asked for this many entries ahead of its turn.
constexpr long kFetchAhead = 8;

// The lines a draw reads: the shared state, and the motion's position with
// the first lines of the kind's own fields, which follow it directly and hold
// what every kind draws from (particles are aligned to cache lines).
inline void FetchForDraw(const EffectParticle* p) {
  const char* kind = reinterpret_cast<const char*>(&p->motion) + sizeof(ParticleMotion);
  __builtin_prefetch(p);
  __builtin_prefetch(&p->motion.worldPosition);
  __builtin_prefetch(kind + 64);
  __builtin_prefetch(kind + 128);
}

EffectSystem::ViewPointFn g_viewPoint = RendererViewPoint;
EffectSystem::SphereTestFn g_sphereTest = RendererSphereTest;

}  // namespace

void EffectSystem::SetViewServices(ViewPointFn viewPoint, SphereTestFn sphereTest) {
  g_viewPoint = viewPoint ? viewPoint : RendererViewPoint;
  g_sphereTest = sphereTest ? sphereTest : RendererSphereTest;
}

EffectSystem::~EffectSystem() { DestroyAll(); }

void EffectSystem::SizeLists() {
  // The running list holds as many as the pool: an effect refused by it would
  // never be updated, so never go idle, so never be freed.
  const uint32_t capacity = std::max(EffectVisuals::EffectCapacity(), 1u);
  if (listCapacity_ < capacity) {
    effects_.reserve(capacity);
    running_.reserve(capacity);
    listCapacity_ = capacity;
  }
  // The draw list holds every particle the pools can make.
  const uint32_t drawable = EffectVisuals::DrawableParticleCapacity();
  if (drawList_.Capacity() < drawable) {
    // Its entries exist from here on: nothing is allocated while drawing.
    drawList_.Reserve(drawable);
  }
}

bool EffectSystem::AddToDrawList(EffectParticle* particle, float key) {
  if (drawList_.Capacity() == 0) SizeLists();
  if (!particle) return false;
  particle->cameraDistance = key;
  return drawList_.Add(particle, key);
}

void EffectSystem::Draw(uint32_t time) {
  if (drawList_.Count() == 0) return;
  drawList_.SortFarthestFirst();

  EffectBatchRenderer& batch = EffectBatchRenderer::Instance();
  const bool zWrites = Z_Rasterizer::EnableZWrites(false);
  EffectVertex* vertices = batch.LockVertices();
  uint16_t* indices = batch.LockIndices();
  uint32_t vertexCount = 0, indexCount = 0;
  EffectDrawRecord* record = nullptr;
  // Every particle's description starts from a blank one (copied: a
  // record holds a matrix).
  static const EffectDrawRecord blank;
  EffectDrawRecord desc;
  // A lock the pool refuses (no buffer, device lost) leaves the batch
  // without memory to write: the rest of the frame is not drawn.
  auto lock = [&]() {
    vertices = batch.LockVertices();
    indices = batch.LockIndices();
    return vertices && indices;
  };
  auto unlock = [&]() {
    if (vertices) batch.UnlockVertices();
    if (indices) batch.UnlockIndices();
    vertices = nullptr;
    indices = nullptr;
  };
  auto flush = [&]() {
    unlock();
    batch.DrawPending(time);
    vertexCount = indexCount = 0;
    record = nullptr;
    return lock();
  };
  bool locked = vertices && indices;
  const EffectDrawList::Entry* const end = locked ? drawList_.end() : drawList_.begin();
  for (const EffectDrawList::Entry* entry = drawList_.begin(); entry < end && entry < drawList_.begin() + kFetchAhead;
       ++entry)
    FetchForDraw(drawList_.ParticleOf(*entry));
  for (const EffectDrawList::Entry* entry = drawList_.begin(); entry != end; ++entry) {
    if (end - entry > kFetchAhead) FetchForDraw(drawList_.ParticleOf(entry[kFetchAhead]));
    EffectParticle* p = drawList_.ParticleOf(*entry);
    if (p->GetType() == EffectParticle::kLight) continue;
    desc = blank;
    p->FillDrawDesc(time, desc);
    uint32_t v = 0, i = 0, primitives = 0;
    if (!desc.modelRecord) p->GeometryCounts(v, i, primitives);
    // Geometry larger than the buffers would be written past them.
    if (v > EffectBatchRenderer::kVertexCapacity || i > EffectBatchRenderer::kIndexCapacity) continue;
    bool opened = false;
    if (!record) {
      if (batch.FreeRecordCount() == 0 && !(locked = flush())) break;
      if (!(record = batch.AddPending(desc, indexCount))) break;
      opened = true;
    }
    if (vertexCount + v >= EffectBatchRenderer::kVertexCapacity ||
        indexCount + i >= EffectBatchRenderer::kIndexCapacity) {
      if (!(locked = flush())) break;
      if (!(record = batch.AddPending(desc, 0))) break;
    } else if (!opened && !record->SharesCallWith(desc)) {
      if (!(record = batch.AddPending(desc, indexCount))) break;
    }
    if (desc.modelRecord)
      p->WriteModelRecord(*record);
    else
      p->WriteGeometry(vertices + vertexCount, indices + indexCount, uint16_t(vertexCount));
    record->primitiveCount += primitives;
    vertexCount += v;
    indexCount += i;
  }
  unlock();
  drawList_.Clear();
  if (locked)
    batch.DrawPending(time);
  else
    batch.DropPending();
  Z_Rasterizer::EnableZWrites(zWrites);
}

Effect* EffectSystem::CreateEffect(EffectDefinition* definition, bool cullBySphere) {
  SizeLists();
  Effect* e = EffectVisuals::TakeEffect();
  if (!e) return nullptr;
  if (!e->Init(definition, cullBySphere)) {
    EffectVisuals::ReturnEffect(e);
    return nullptr;
  }
  e->SetOwner(this);
  effects_.push_back(e);
  return e;
}

Effect* EffectSystem::CreateEffectByIndex(uint32_t index, bool cullBySphere) {
  EffectDefinitionCache& cache = EffectDefinitionCache::Instance();
  EffectDefinition* d = cache.Acquire(index);
  if (!d) return nullptr;
  Effect* e = CreateEffect(d, cullBySphere);
  if (!e) {
    cache.Release(d);
    return nullptr;
  }
  e->SetCacheIndex(int32_t(index));
  return e;
}

void EffectSystem::DestroyEffect(Effect* effect) {
  auto it = std::find(effects_.begin(), effects_.end(), effect);
  if (!effect || it == effects_.end()) return;
  RemoveFromRunning(effect);
  // Its particles go back to their pools: none may wait in the draw list.
  drawList_.RemoveEffect(effect);
  effect->SetOwner(nullptr);
  const int32_t index = effect->GetCacheIndex();
  effect->Release();
  EffectVisuals::ReturnEffect(effect);
  if (index != -1) EffectDefinitionCache::Instance().ReleaseIndex(uint32_t(index));
  effects_.erase(it);
}

void EffectSystem::DestroyAll() {
  while (!effects_.empty()) DestroyEffect(effects_.back());
  running_.clear();
}

bool EffectSystem::AddToRunning(Effect* effect) {
  if (!effect || running_.size() >= listCapacity_ || IsRunningListed(effect)) return false;
  running_.push_back(effect);
  return true;
}

void EffectSystem::RemoveFromRunning(Effect* effect) {
  auto it = std::find(running_.begin(), running_.end(), effect);
  if (it != running_.end()) running_.erase(it);
}

bool EffectSystem::IsRunningListed(const Effect* effect) const {
  return std::find(running_.begin(), running_.end(), effect) != running_.end();
}

void EffectSystem::Update(uint32_t time) {
  g_viewPoint(viewPoint_);
  // The draw list holds the particles of this frame's update only.
  drawList_.Clear();
  for (size_t i = 0; i < running_.size();) {
    Effect* e = running_[i];
    const bool visible = e->IsCullBySphere() ? g_sphereTest(e->position, kCullRadius) : e->IsVisible();
    e->SetVisible(visible);
    // Stopped at the run's end exactly, whatever the frame time.
    if (e->IsDone(time)) e->Stop(e->GetStartTime() + e->GetRunDuration());
    if (visible) {
      e->Update(time);
      e->SetDrawn(true);
    } else {
      e->SetDrawn(false);
      if (!e->IsRunning()) e->SetIdle();
    }
    if (e->IsIdle())
      running_.erase(running_.begin() + long(i));
    else
      ++i;
  }
}

EffectSystem& EffectSystem::Instance() {
  static EffectSystem system;
  return system;
}

uint32_t EffectSystem::CreateEffect(int32_t definition, bool startNow) {
  if (definition < 0) return 0;
  Effect* e = CreateEffectByIndex(uint32_t(definition), false);
  if (!e) return 0;
  if (startNow) e->Start(time_);
  return HandleOf(e);
}

uint32_t EffectSystem::HandleOf(const Effect* effect) const {
  const int32_t slot = EffectVisuals::SlotOf(effect);
  return slot >= 0 && effect->GetOwner() == this ? uint32_t(slot) + 1 : 0;
}

Effect* EffectSystem::GetEffect(uint32_t handle) {
  Effect* e = handle ? EffectVisuals::EffectAt(handle - 1) : nullptr;
  return e && e->GetOwner() == this ? e : nullptr;
}

void EffectSystem::DestroyEffect(uint32_t handle) {
  if (Effect* e = GetEffect(handle)) DestroyEffect(e);
}

bool EffectSystem::IsEffectFinished(uint32_t handle) {
  Effect* e = GetEffect(handle);
  return !e || e->IsIdle();
}

// ---- model attachments ----

void EffectSystem::StartEffect(uint32_t handle, uint32_t time) {
  if (Effect* e = GetEffect(handle)) e->Start(time);
}
void EffectSystem::StopEffect(uint32_t handle, uint32_t time) {
  if (Effect* e = GetEffect(handle)) e->Stop(time);
}
void EffectSystem::KillEffect(uint32_t handle) {
  if (Effect* e = GetEffect(handle)) e->StopAtEmitterTimes();
}
bool EffectSystem::IsEffectRunning(uint32_t handle) {
  Effect* e = GetEffect(handle);
  return e && e->IsRunning();
}
void EffectSystem::SetEffectSizeFactors(uint32_t handle, float size, float spawnInterval) {
  if (Effect* e = GetEffect(handle)) {
    e->SetSizeScale(size);
    e->SetSpawnIntervalScale(spawnInterval);
  }
}
void EffectSystem::SetEffectColour(uint32_t handle, uint32_t index, uint32_t argb) {
  if (Effect* e = GetEffect(handle)) (index == 0 ? e->tint : e->fog) = Z_Color(argb);
}
void EffectSystem::SetEffectOpacity(uint32_t handle, float opacity) {
  if (Effect* e = GetEffect(handle)) e->SetInstanceOpacity(opacity);
}
void EffectSystem::SetEffectPlacement(uint32_t handle, const Z_Vector& position, const Z_Quaternion& q) {
  if (Effect* e = GetEffect(handle)) {
    e->position = position;
    e->orientation = q;
  }
}
