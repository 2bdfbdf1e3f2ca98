/*
 * Callers reserve room and write vertices straight into the locked vertex buffer, while indices
 * wait in memory and each reservation leaves a record on the sort list. A flush unlocks, sorts the
 * records, uploads the indices in that order and draws, then empties everything for the next
 * round. Reserve flushes by itself when a request no longer fits, so earlier pieces may be drawn
 * before later ones are collected. Buffers must exist before the first reserve, and the last
 * pieces need a closing flush.
 */
#include "terrain/Z_DecalBatch.h"

#include <algorithm>
#include <cmath>

#include "render/Z_IndexBufferManager.h"
#include "render/Z_Material.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBufferManager.h"

namespace {

constexpr uint32_t kLockDiscard = 0x2000;
constexpr uint32_t kBlendOne = 2, kBlendSourceAlpha = 5, kBlendInverseSourceAlpha = 6;

// Compares rather than subtracts, so sort values far apart cannot overflow. Records without a
// material (-1) come first within a sort value. Blend is not a key, so equal records that differ
// only there can break a run.
int CompareRecords(const Z_DecalBatch::Record* a, const Z_DecalBatch::Record* b) {
  if (a->sortValue != b->sortValue) return a->sortValue < b->sortValue ? -1 : 1;
  if (a->material != b->material) return a->material < b->material ? -1 : 1;
  return 0;
}

}  // namespace

Z_DecalBatch::Z_DecalBatch() = default;

Z_DecalBatch::~Z_DecalBatch() { Free(); }

// A square grid of k + 1 by k + 1 vertices has k x k cells of two triangles, six indices each. For
// 1000 vertices the root truncates to 31, k is 30 and the result 5400. The zero test keeps the
// unsigned k from wrapping; 1 to 3 vertices give no indices at all.
uint32_t Z_DecalBatch::IndexCapacityFor(uint32_t vertexCapacity) {
  uint32_t k = static_cast<uint32_t>(std::sqrt(static_cast<double>(vertexCapacity)));
  if (k != 0) --k;
  return k * k * 6;
}

// Frees first, so a batch can be initialised again with other sizes. When deferred it returns true
// without checking the capacities, and Reserve refuses until CreateBuffers has run.
bool Z_DecalBatch::Init(uint32_t vertexCapacity, uint32_t recordCapacity, uint32_t fvf, bool defer) {
  Free();
  format_.SetFormat(fvf);
  vertexCapacity_ = vertexCapacity;
  indexCapacity_ = IndexCapacityFor(vertexCapacity);
  recordCapacity_ = recordCapacity;
  return defer || CreateBuffers();
}

bool Z_DecalBatch::CreateBuffers() {
  if (created_) return true;
  // 16-bit indices reach 65536 vertices; a record is needed to draw anything.
  if (vertexCapacity_ == 0 || vertexCapacity_ > 65536 || recordCapacity_ == 0) return false;
  vertexBuffer_ = Z_VertexBufferManager::CreateDynamic(format_.format, format_.stride, vertexCapacity_, true);
  if (indexCapacity_ != 0) indexBuffer_ = Z_IndexBufferManager::CreateIndexBuffer(indexCapacity_, true);
  indices_ = std::make_unique<uint16_t[]>(indexCapacity_ ? indexCapacity_ : 1);
  materials_ = std::make_unique<Z_Material[]>(recordCapacity_);
  copyFrom_ = std::make_unique<const Z_Material*[]>(recordCapacity_);
  copyStamp_ = std::make_unique<uint32_t[]>(recordCapacity_);
  records_ = std::make_unique<Record[]>(recordCapacity_);
  sortList_.Init(recordCapacity_, 0);
  sortList_.SetCompare(CompareRecords);
  created_ = true;
  return vertexBuffer_ != 0 && (indexCapacity_ == 0 || indexBuffer_ != 0);
}

void Z_DecalBatch::Free() {
  // Must precede the deletion, since unlocking looks the buffer up by its handle.
  Unlock();
  if (vertexBuffer_) Z_VertexBufferManager::DeleteVertexBuffer(vertexBuffer_);
  if (indexBuffer_) Z_IndexBufferManager::DeleteIndexBuffer(indexBuffer_);
  vertexBuffer_ = indexBuffer_ = 0;
  materials_.reset();
  copyFrom_.reset();
  copyStamp_.reset();
  indices_.reset();
  records_.reset();
  sortList_.FreeAll();
  usedVertices_ = usedIndices_ = materialCount_ = recordCount_ = 0;
  currentMaterial_ = -1;
  created_ = false;
}

void Z_DecalBatch::Unlock() {
  if (vertexWrite_)
    if (Z_VertexBuffer* vb = Z_VertexBufferManager::Get(vertexBuffer_)) vb->Unlock();
  vertexWrite_ = nullptr;
}

int32_t Z_DecalBatch::MaterialIndex(const Z_Material* material, uint32_t stamp) {
  if (!material) return -1;
  // Stamp 0 means the caller gives no promise about the contents, so only the full comparison
  // below may find a match.
  if (stamp != 0)
    for (uint32_t i = 0; i < materialCount_; ++i)
      if (copyFrom_[i] == material && copyStamp_[i] == stamp) return static_cast<int32_t>(i);
  int32_t index = -1;
  for (uint32_t i = 0; i < materialCount_ && index < 0; ++i)
    if (materials_[i].IsEqual(*material)) index = static_cast<int32_t>(i);
  if (index < 0) {
    // Copied because the caller may refill its object before the flush draws. There is room: each
    // record adds at most one material, and both tables hold recordCapacity_ entries.
    materials_[materialCount_].Copy(*material);
    index = static_cast<int32_t>(materialCount_++);
  }
  // Remembers only the latest source, so the next reserve with this object and stamp takes the
  // short way.
  copyFrom_[index] = material;
  copyStamp_[index] = stamp;
  return index;
}

// The sort value is left out on purpose of the test: neighbours already lie in drawing order, and
// one call keeps that order.
bool Z_DecalBatch::SameRun(const Record& a, const Record& b) {
  return a.indexed && b.indexed && a.material == b.material && a.additive == b.additive;
}

bool Z_DecalBatch::Reserve(uint32_t v, uint32_t n, const Z_Material* material, int32_t sortValue, bool additive,
                           Reservation& out, uint32_t materialStamp) {
  if (!created_ || v == 0 || v > vertexCapacity_ || n > indexCapacity_) return false;
  // A flush empties everything, so after one the request fits. A full record
  // table flushes here rather than after the last record was taken: the
  // caller still has to write that piece into the locked buffers.
  if (vertexCapacity_ - usedVertices_ < v || indexCapacity_ - usedIndices_ < n || recordCount_ == recordCapacity_)
    Flush();
  // The first reserve after a flush locks the whole buffer, and the lock then stays open across
  // reserves. On failure nothing has been claimed yet.
  if (!vertexWrite_) {
    Z_VertexBuffer* vb = Z_VertexBufferManager::Get(vertexBuffer_);
    vertexWrite_ = vb ? static_cast<uint8_t*>(vb->Lock(kLockDiscard, 0, vertexCapacity_)) : nullptr;
    if (!vertexWrite_) return false;
  }
  // The start of the buffer, not of the piece: the caller adds firstVertex. The index pointer
  // below is already at the piece, but its values must count from the buffer's start, as the draw
  // gets no base vertex.
  out.vertices = vertexWrite_;
  out.firstVertex = usedVertices_;
  usedVertices_ += v;
  Record& r = records_[recordCount_];
  if (n > 0) {
    out.indices = indices_.get() + usedIndices_;
    usedIndices_ += n;
    r.first = usedIndices_ - n;
    r.count = n;
    r.indexed = 1;
  } else {
    out.indices = nullptr;
    r.first = usedVertices_ - v;
    r.count = v;
    r.indexed = 0;
  }
  r.material = MaterialIndex(material, materialStamp);
  r.sortValue = sortValue;
  r.additive = additive ? 1 : 0;
  // The list holds a pointer into records_, which stays put until Free.
  sortList_.Add(&r);
  ++recordCount_;
  return true;
}

void Z_DecalBatch::Flush() {
  if (recordCount_ == 0) return;
  Unlock();
  sortList_.Sort(true);
  // The gathered indices go to the buffer in sorted order, each record's
  // first index moving with them.
  if (usedIndices_ > 0) {
    Z_IndexBuffer* ib = Z_IndexBufferManager::Get(indexBuffer_);
    uint16_t* to = ib ? ib->Lock(kLockDiscard, 0, indexCapacity_) : nullptr;
    uint32_t at = 0;
    for (Record* r = sortList_.First(); r; r = sortList_.Next()) {
      if (!r->indexed) continue;
      if (to) std::copy(indices_.get() + r->first, indices_.get() + r->first + r->count, to + at);
      // With A at 0 (6 indices) and B at 6 (12 indices), B sorting first, B moves to 0 and A to
      // 12.
      r->first = at;
      at += r->count;
    }
    if (ib && to) ib->Unlock();
  }
  usedVertices_ = usedIndices_ = 0;
  // Decals are always blended over what lies under them.
  const bool blending = Z_Rasterizer::EnableAlphaBlend(true);
  const uint32_t source = Z_Rasterizer::SetSourceBlend(kBlendSourceAlpha);
  const uint32_t destination = Z_Rasterizer::SetDestinationBlend(kBlendInverseSourceAlpha);
  bool first = true;
  Record* r = sortList_.First();
  while (r) {
    // The first record sets its material even when it is -1, which currentMaterial_ already
    // equals; otherwise a material left by earlier drawing would stay on.
    if (r->material != currentMaterial_ || first) {
      first = false;
      if (r->material >= 0) materials_[r->material].SetAsCurrentMaterial();
      else Z_Rasterizer::ClearMaterial();
      currentMaterial_ = r->material;
    }
    Z_Rasterizer::SetBlendModes(kBlendSourceAlpha, r->additive ? kBlendOne : kBlendInverseSourceAlpha);
    if (r->indexed) {
      // The run's indices lie one after another in the buffer.
      uint32_t count = r->count;
      Record* next = sortList_.Next();
      while (next && SameRun(*r, *next)) {
        count += next->count;
        next = sortList_.Next();
      }
      Z_Rasterizer::DrawTriangleListFromBuffers(vertexBuffer_, indexBuffer_, r->first, count / 3);
      // The list has already stepped past the run, so its cursor stands at this record.
      r = next;
    } else {
      Z_Rasterizer::DrawTriangleList(vertexBuffer_, r->first, r->count / 3);
      r = sortList_.Next();
    }
  }
  Z_Rasterizer::SetBlendModes(source, destination);
  Z_Rasterizer::EnableAlphaBlend(blending);
  recordCount_ = 0;
  materialCount_ = 0;
  currentMaterial_ = -1;
  sortList_.Clear();
  sortList_.SetCompare(CompareRecords);
}
