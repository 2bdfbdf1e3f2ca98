/*
 * Collects pointers to screen primitives and draws them in runs that share a texture and
 * translucency. Queue sorts them into triangles and lines; DrawQueued then writes each queue into
 * one dynamic vertex and index buffer, noting a draw record per run, and Flush issues one draw
 * call per record. When the buffers fill up, the pass flushes and starts over at their beginning.
 * Init must come before drawing, and the queues are emptied by each pass, so a primitive has to be
 * queued again for every draw.
 */
#include "ui/ScreenQuadBatch.h"

#include <algorithm>

#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"

namespace {
constexpr uint32_t kLockDiscard = 0x2000;
constexpr uint32_t kAddressClamp = 3;
// Only a starting size that spares early reallocations; the queues grow past it when needed.
constexpr size_t kQueueReserve = 2048;
}  // namespace

// Never destroyed: primitives with static lifetimes leave its queues as they
// go, whatever the order of destruction at exit.
ScreenQuadBatch& ScreenQuadBatch::Instance() {
  static ScreenQuadBatch* batch = new ScreenQuadBatch;
  return *batch;
}

bool ScreenQuadBatch::Init() {
  // Lets Init run again without leaking the former buffers and material; it also drops whatever
  // was queued.
  Shutdown();
  activeCount_ = 0;
  ready_ = true;
  triangles_.reserve(kQueueReserve);
  lines_.reserve(kQueueReserve);
  vertexBuffer_ = Z_VertexBufferManager::CreateDynamic(kVertexFormat, sizeof(ScreenVertex), kVertexCapacity, true);
  if (!vertexBuffer_) return false;
  indexBuffer_ = Z_IndexBufferManager::CreateIndexBuffer(kIndexCapacity, true);
  if (!indexBuffer_) return false;
  material_ = Z_MaterialManager::CreateMaterial();
  Z_Material* m = Z_MaterialManager::GetMaterial(material_);
  if (!m) return false;
  // Clamping keeps filtering at a quad's border from blending in the opposite edge of the texture.
  m->samplers[0].addressU = kAddressClamp;
  m->samplers[0].addressV = kAddressClamp;
  return true;
}

void ScreenQuadBatch::Shutdown() {
  if (vertexBuffer_) Z_VertexBufferManager::DeleteVertexBuffer(vertexBuffer_);
  if (indexBuffer_) Z_IndexBufferManager::DeleteIndexBuffer(indexBuffer_);
  if (material_) Z_MaterialManager::DeleteMaterial(material_);
  // Zeroed handles make a second Shutdown delete nothing.
  vertexBuffer_ = indexBuffer_ = material_ = 0;
  triangles_.clear();
  lines_.clear();
  activeCount_ = 0;
  ready_ = false;
}

void ScreenQuadBatch::Queue(const ScreenPrimitive* p) {
  if (!p) return;
  // A primitive with both kinds goes only to the triangle queue. One queued twice is drawn twice.
  if (p->HasTriangles()) triangles_.push_back(p);
  else if (p->HasLines()) lines_.push_back(p);
}

void ScreenQuadBatch::Forget(const ScreenPrimitive* p) {
  // Removes every occurrence of the pointer, so one queued twice leaves nothing behind.
  std::erase(triangles_, p);
  std::erase(lines_, p);
}

void ScreenQuadBatch::DrawQueued() {
  // Triangles go first, so lines are drawn after them whatever the order of queueing.
  DrawQueue(triangles_, false);
  DrawQueue(lines_, true);
}

bool ScreenQuadBatch::Lock(ScreenVertex*& vertices, uint16_t*& indices) {
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(vertexBuffer_);
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(indexBuffer_);
  vertices = nullptr;
  indices = nullptr;
  if (!vb || !ib) return false;
  // Discarding gives up the buffer's former contents, so whatever was written must be flushed
  // before the next Lock, and writing then starts at 0 again.
  vertices = static_cast<ScreenVertex*>(vb->Lock(kLockDiscard, 0, kVertexCapacity));
  if (!vertices) return false;
  indices = ib->Lock(kLockDiscard, 0, kIndexCapacity);
  if (!indices) {
    // Both buffers are locked or neither is, so a caller that gets false has nothing to unlock.
    vb->Unlock();
    vertices = nullptr;
    return false;
  }
  return true;
}

void ScreenQuadBatch::Unlock() {
  if (Z_VertexBuffer* vb = Z_VertexBufferManager::Get(vertexBuffer_)) vb->Unlock();
  if (Z_IndexBuffer* ib = Z_IndexBufferManager::Get(indexBuffer_)) ib->Unlock();
}

ScreenQuadBatch::DrawRecord* ScreenQuadBatch::TakeRecord(const ScreenBatchKey& key, uint32_t startIndex) {
  if (activeCount_ >= kRecordCount) return nullptr;
  DrawRecord* r = &records_[activeCount_++];
  *r = DrawRecord{key.texture, key.translucent, startIndex, 0, 0};
  return r;
}

// Only neighbours in the queue are joined, which keeps the drawing order. Three quads with
// textures A, A and B make two records: the first starts at index 0 with 4 triangles, the second
// at index 12 with 2. Queueing A, B, A would take three.
void ScreenQuadBatch::DrawQueue(std::vector<const ScreenPrimitive*>& queue, bool lines) {
  if (queue.empty()) return;
  ScreenVertex* vertices = nullptr;
  uint16_t* indices = nullptr;
  // Without buffers, or when a lock fails, the pass writes nothing and its
  // records go back unused.
  if (!ready_ || !Lock(vertices, indices)) {
    queue.clear();
    activeCount_ = 0;
    return;
  }
  uint32_t vertexCount = 0, indexCount = 0;
  DrawRecord* record = nullptr;
  bool locked = true;
  for (const ScreenPrimitive* p : queue) {
    const ScreenBatchShape shape = p->GetBatchShape();
    const ScreenBatchKey& key = shape.key;
    bool opened = false;
    if (!record) {
      if (activeCount_ >= kRecordCount) {
        Unlock();
        Flush(lines);
        if (!(locked = Lock(vertices, indices))) break;
        vertexCount = indexCount = 0;
      }
      record = TakeRecord(key, indexCount);
      if (!record) break;
      opened = true;
    }
    const uint32_t v = shape.vertexCount, i = shape.indexCount;
    const uint32_t count = lines ? shape.lineCount : shape.triangleCount;
    // Reaching the capacity counts as full, not only passing it, so a primitive that would fill a
    // buffer exactly goes into a fresh one.
    if (vertexCount + v >= kVertexCapacity || indexCount + i >= kIndexCapacity) {
      Unlock();
      Flush(lines);
      if (!(locked = Lock(vertices, indices))) break;
      vertexCount = indexCount = 0;
      // Flush has set the record count back to 0 and the buffers start over, so the new run begins
      // at index 0.
      record = TakeRecord(key, 0);
      if (!record) break;
    } else if (!opened && !(key == ScreenBatchKey{record->texture, record->translucent})) {
      record = TakeRecord(key, indexCount);
      if (!record) break;
    }
    // The base is the number of vertices already in this buffer, so each primitive's indices reach
    // its own vertices.
    p->Emit(vertices + vertexCount, indices + indexCount, uint16_t(vertexCount));
    if (lines) record->lineCount += count;
    else record->triangleCount += count;
    vertexCount += v;
    indexCount += i;
  }
  queue.clear();
  if (!locked) {
    // A lock failed on the way: what was written before it was drawn.
    activeCount_ = 0;
    return;
  }
  // The buffers must be unlocked before the draw calls in Flush read them.
  Unlock();
  Flush(lines);
}

void ScreenQuadBatch::Flush(bool lines) {
  Z_Material* m = Z_MaterialManager::GetMaterial(material_);
  if (!m) {
    activeCount_ = 0;
    return;
  }
  // Each Enable call returns the former setting, which is put back after the loop so that later
  // drawing is not affected.
  const bool zBuffer = Z_Rasterizer::EnableZBuffer(true);
  const bool blend = Z_Rasterizer::EnableAlphaBlend(false);
  const bool test = Z_Rasterizer::EnableAlphaTest(true);
  Z_Rasterizer::SetAlphaTestCompareValue(0.01f);
  const bool antialias = lines ? Z_Rasterizer::EnableLineAntialiasing(true) : false;
  m->SetAsCurrentMaterial();
  for (uint32_t n = 0; n < activeCount_; ++n) {
    const DrawRecord& r = records_[n];
    Z_Rasterizer::EnableAlphaBlend(r.translucent);
    // The material keeps the texture of the last record drawn, even from an earlier flush, so the
    // sampler is set again only when the texture changes.
    if (m->samplers[0].texture != r.texture) {
      m->samplers[0].texture = r.texture;
      m->SetAsCurrentMaterialTextureOnly(0);
    }
    if (lines) Z_Rasterizer::DrawLineList(vertexBuffer_, indexBuffer_, r.startIndex, r.lineCount);
    else Z_Rasterizer::DrawTriangleListFromBuffers(vertexBuffer_, indexBuffer_, r.startIndex, r.triangleCount);
  }
  // Frees all records for the next run of writing.
  activeCount_ = 0;
  if (lines) Z_Rasterizer::EnableLineAntialiasing(antialias);
  Z_Rasterizer::EnableAlphaTest(test);
  Z_Rasterizer::EnableAlphaBlend(blend);
  Z_Rasterizer::EnableZBuffer(zBuffer);
}
