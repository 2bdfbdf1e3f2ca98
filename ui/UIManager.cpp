#include "ui/UIManager.h"

#include <vector>

#include "foundation/Z_List.h"
#include "foundation/Z_Random.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RenderContext.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "ui/UIQuadItem.h"

namespace {

constexpr uint32_t kLockDiscard = 0x2000;
constexpr uint32_t kAddressClamp = 3;
// How many queued items ahead a flush asks for.
constexpr size_t kPrefetchAhead = 8;
// The interface's 3D views: position, normal, colour and one texture set;
// meshes up to 2000 vertices; ten queued items.
constexpr Z_RenderContext::Settings kContextSettings{0x152, 2000, 10};

struct BatchState {
  HZVERTEXBUFFER vertexBuffer = 0;
  HZINDEXBUFFER indexBuffer = 0;
  HZMATERIAL material = 0;
  std::vector<const UIBatchItem*> queue;
  UIManager::BatchRecord records[UIManager::kBatchRecords];
  Z_List<UIManager::BatchRecord> free;
  Z_List<UIManager::BatchRecord> used;
  int32_t source[4] = {};
  int32_t target[4] = {};
  bool listsReady = false;
  Z_RenderContext context;
  Z_Random renderRandom, gameRandom;
};

BatchState& B() {
  static BatchState state;
  return state;
}

void ResetRecords() {
  BatchState& b = B();
  b.free.Init(UIManager::kBatchRecords, 0);
  b.used.Init(UIManager::kBatchRecords, 0);
  for (UIManager::BatchRecord& r : b.records) b.free.Add(&r);
  b.listsReady = true;
}

// Both buffers locked from the start with their contents discarded; false
// (and nothing left locked) when either lock fails.
struct Locked {
  UIQuadVertex* vertices = nullptr;
  uint16_t* indices = nullptr;
};

bool LockBoth(Locked& out) {
  BatchState& b = B();
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(b.vertexBuffer);
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(b.indexBuffer);
  out = Locked{};
  if (!vb || !ib) return false;
  out.vertices = static_cast<UIQuadVertex*>(vb->Lock(kLockDiscard, 0, UIManager::kVertexCapacity));
  if (!out.vertices) return false;
  out.indices = ib->Lock(kLockDiscard, 0, UIManager::kIndexCapacity);
  if (!out.indices) {
    vb->Unlock();
    out.vertices = nullptr;
    return false;
  }
  return true;
}

void UnlockBoth() {
  BatchState& b = B();
  if (Z_VertexBuffer* vb = Z_VertexBufferManager::Get(b.vertexBuffer)) vb->Unlock();
  if (Z_IndexBuffer* ib = Z_IndexBufferManager::Get(b.indexBuffer)) ib->Unlock();
}

// Every record written so far goes back unused.
void DropRecords() {
  BatchState& b = B();
  while (UIManager::BatchRecord* r = b.used.RemoveHead()) b.free.Add(r);
}

UIManager::BatchRecord* OpenRecord(const UIBatchState& s, uint32_t firstIndex) {
  BatchState& b = B();
  UIManager::BatchRecord* r = b.free.RemoveHead();
  if (!r) return nullptr;
  *r = UIManager::BatchRecord{s.texture, s.translucent, s.blend, s.extra, firstIndex, 0};
  b.used.Add(r);
  return r;
}

}  // namespace

Z_RenderContext& UIManager::RenderContext() { return B().context; }

void UIManager::FlushRenderContext() { B().context.Flush(); }

bool UIManager::InitRendering(const uint32_t archives[7]) {
  ReleaseRendering();
  BatchState& b = B();
  Z_RenderContext::Archives set;
  for (int i = 0; i < 7; ++i) set.handles[i] = archives[i];
  if (!b.context.Init(kContextSettings, set, &b.renderRandom, &b.gameRandom, false)) return false;
  b.vertexBuffer = Z_VertexBufferManager::CreateDynamic(kVertexFormat, sizeof(UIQuadVertex), kVertexCapacity, true);
  b.indexBuffer = Z_IndexBufferManager::CreateIndexBuffer(kIndexCapacity, true);
  b.material = Z_MaterialManager::CreateMaterial();
  b.queue.reserve(4096);
  return b.vertexBuffer && b.indexBuffer && b.material;
}

void UIManager::ReleaseRendering() {
  BatchState& b = B();
  if (b.vertexBuffer) Z_VertexBufferManager::DeleteVertexBuffer(b.vertexBuffer);
  if (b.indexBuffer) Z_IndexBufferManager::DeleteIndexBuffer(b.indexBuffer);
  if (b.material) Z_MaterialManager::DeleteMaterial(b.material);
  b.vertexBuffer = 0;
  b.indexBuffer = 0;
  b.material = 0;
  b.context.Reset();
  b.queue.clear();
  ResetRecords();
}

void UIManager::QueueBatchItem(const UIBatchItem* item) {
  if (item) B().queue.push_back(item);
}

void UIManager::QueueBatchItems(const UIBatchItem* const* items, uint32_t count) {
  std::vector<const UIBatchItem*>& queue = B().queue;
  for (uint32_t i = 0; i < count; ++i)
    if (items[i]) queue.push_back(items[i]);
}

void UIManager::SetMappedSourceRect(const int32_t rect[4]) {
  for (int i = 0; i < 4; ++i) B().source[i] = rect[i];
}

void UIManager::SetMappedTargetRect(const int32_t rect[4]) {
  for (int i = 0; i < 4; ++i) B().target[i] = rect[i];
}

uint32_t UIManager::QueuedItemCount() { return uint32_t(B().queue.size()); }

uint32_t UIManager::FreeBatchRecordCount() {
  if (!B().listsReady) ResetRecords();
  return B().free.Count();
}

void UIManager::FlushQuadBatch(bool mapped) {
  BatchState& b = B();
  if (!b.listsReady) ResetRecords();
  // Positions are divided by the source rectangle's size: an empty one maps nothing.
  if (b.queue.empty() || (mapped && (b.source[2] == b.source[0] || b.source[3] == b.source[1]))) {
    b.queue.clear();
    return;
  }
  Locked lock;
  if (!LockBoth(lock)) {
    b.queue.clear();
    DropRecords();
    return;
  }
  uint32_t vertexCount = 0, indexCount = 0;
  BatchRecord* record = nullptr;
  UIBatchState current;
  const size_t queued = b.queue.size();
  for (size_t k = 0; k < queued; ++k) {
    const UIBatchItem* item = b.queue[k];
    // Items were queued while their owners were laid out, long enough ago to
    // have left the cache: ask for the ones a few places on before they are
    // needed (a quad's state and vertices lie in its first two lines).
    if (k + kPrefetchAhead < queued) {
      const char* ahead = reinterpret_cast<const char*>(b.queue[k + kPrefetchAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
      __builtin_prefetch(ahead + sizeof(UIQuadItem) - 1);
    }
    const UIBatchState state = item->GetBatchState();
    const uint32_t v = item->GetVertexCount(), i = item->GetIndexCount(), t = item->GetPrimitiveCount();
    bool opened = false;
    if (!record) {
      if (b.free.IsEmpty()) {
        UnlockBoth();
        DrawBatches();
        if (!LockBoth(lock)) break;
        vertexCount = indexCount = 0;
      }
      current = state;
      record = OpenRecord(state, indexCount);
      if (!record) break;
      opened = true;
    }
    if (vertexCount + v >= kVertexCapacity || indexCount + i >= kIndexCapacity) {
      UnlockBoth();
      DrawBatches();
      if (!LockBoth(lock)) {
        record = nullptr;
        break;
      }
      vertexCount = indexCount = 0;
      current = state;
      record = OpenRecord(state, 0);
      if (!record) break;
      opened = true;
    }
    if (state != current && !opened) {
      record = OpenRecord(state, indexCount);
      if (!record) break;
      current = state;
    }
    if (mapped) item->WriteVerticesMapped(lock.vertices + vertexCount, lock.indices + indexCount, uint16_t(vertexCount),
                                          b.source, b.target);
    else item->WriteVertices(lock.vertices + vertexCount, lock.indices + indexCount, uint16_t(vertexCount));
    record->triangleCount += t;
    vertexCount += v;
    indexCount += i;
  }
  b.queue.clear();
  if (!lock.vertices) {
    // A lock failed on the way: what was written before it was drawn.
    DropRecords();
    return;
  }
  UnlockBoth();
  DrawBatches();
}

void UIManager::DrawBatches() {
  BatchState& b = B();
  if (!b.listsReady) ResetRecords();
  Z_Material* m = Z_MaterialManager::GetMaterial(b.material);
  if (!m || !b.vertexBuffer || !b.indexBuffer) {
    DropRecords();
    return;
  }
  const bool zBuffer = Z_Rasterizer::EnableZBuffer(false);
  const bool blend = Z_Rasterizer::EnableAlphaBlend(false);
  const bool test = Z_Rasterizer::EnableAlphaTest(true);
  const float reference = Z_Rasterizer::SetAlphaTestCompareValue(0.01f);
  m->SetAsCurrentMaterial();
  // Takes effect from the next time the material is made current.
  m->samplers[0].addressU = kAddressClamp;
  m->samplers[0].addressV = kAddressClamp;
  while (BatchRecord* r = b.used.RemoveHead()) {
    Z_Rasterizer::EnableAlphaBlend(r->alphaBlend);
    Z_Rasterizer::EnableAlphaTest(r->alphaTest);
    Z_Rasterizer::EnableZBuffer(r->zBuffer);
    if (m->samplers[0].texture != r->texture) {
      m->samplers[0].texture = r->texture;
      m->SetAsCurrentMaterialTextureOnly(0);
    }
    Z_Rasterizer::DrawTriangleListFromBuffers(b.vertexBuffer, b.indexBuffer, r->firstIndex, r->triangleCount);
    b.free.Add(r);
  }
  Z_Rasterizer::EnableZBuffer(zBuffer);
  Z_Rasterizer::EnableAlphaBlend(blend);
  Z_Rasterizer::EnableAlphaTest(test);
  Z_Rasterizer::SetAlphaTestCompareValue(reference);
}
