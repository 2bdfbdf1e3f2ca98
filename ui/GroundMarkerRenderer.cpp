#include "ui/GroundMarkerRenderer.h"

#include <emmintrin.h>

#include <algorithm>

#include "foundation/SineTable.h"
#include "foundation/Z_Matrix.h"
#include "render/UVAnimationCache.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "ui/GroundMarkerUnitSource.h"
#include "ui/GroundMarkerVertex.h"

namespace {

constexpr uint32_t kLockNoOverwrite = 0x1000;
constexpr uint32_t kLockDiscard = 0x2000;
constexpr uint32_t kDiffuseFromVertexColor = 1;
constexpr float kRadiansPerMillisecond = 0.0002617994f;  // a full turn in 24 s
constexpr float kSquareRootOfTwo = 1.4142135f;

GroundMarkerUnitSource* gSource = nullptr;

// The animation of a set for a kind and hostility (columns of kAnimationIndexes).
uint32_t Column(int32_t kind, bool hostile) { return (kind == 1 ? 0u : 2u) + (hostile ? 1u : 0u); }

// White at the given alpha, clamped to 0..1 and truncated to a byte; no
// alpha (and not a number) is transparent.
uint32_t WhiteAt(float alpha) {
  const uint32_t byte = alpha > 0.0f ? (alpha < 1.0f ? uint32_t(int32_t(alpha * 255.0f)) : 255u) : 0u;
  return byte << 24 | 0x00FFFFFFu;
}

constexpr uint32_t kMarkerRunChunk = 256;     // units filtered before their heights are asked for
constexpr int32_t kMarkerKnownOwners = 32;    // owners whose relation to the local player is kept
constexpr uint8_t kRelationKnown = 1, kRelationAllied = 2, kRelationEnemy = 4;


}  // namespace

GroundMarkerRenderer& GroundMarkerRenderer::Global() {
  static GroundMarkerRenderer renderer;
  return renderer;
}

void GroundMarkerRenderer::SetUnitSource(GroundMarkerUnitSource* source) { gSource = source; }

GroundMarkerRenderer::~GroundMarkerRenderer() {
  // Only the animations: the device pools may already be gone at exit.
  for (auto& set : animations)
    for (uint32_t& h : set) {
      if (h) UVAnimationCache::Instance().Release(h);
      h = 0;
    }
}

bool GroundMarkerRenderer::Init() {
  Shutdown();
  material = Z_MaterialManager::CreateMaterial();
  Z_Material* m = Z_MaterialManager::GetMaterial(material);
  if (!m) return false;
  m->diffuseSource = kDiffuseFromVertexColor;
  for (BufferSet& s : sets) {
    s.vertexBuffer =
        Z_VertexBufferManager::CreateDynamic(kVertexFormat, sizeof(GroundMarkerVertex), kVertexCapacity, true);
    if (!s.vertexBuffer) return false;
    s.indexBuffer = Z_IndexBufferManager::CreateIndexBuffer(kIndexCapacity, true);
    if (!s.indexBuffer) return false;
    // Each marker locks its four vertices and six indices: the frame's first
    // lock maps the buffers and the others write through that mapping.
    Z_VertexBufferManager::Get(s.vertexBuffer)->KeepMapped(true);
    Z_IndexBufferManager::Get(s.indexBuffer)->KeepMapped(true);
  }
  for (uint32_t set = 0; set < kSetCount; ++set)
    for (uint32_t i = 0; i < 4; ++i) {
      animations[set][i] = UVAnimationCache::Instance().Acquire(kAnimationIndexes[set][i]);
      if (const UVAnimation* a = UVAnimationCache::Instance().Get(animations[set][i]))
        a->GetFrameUVs(0, frameUVs[set][i], a->rotation, a->flip);
    }
  rotationCos = rotationSin = 0.0f;
  return true;
}

void GroundMarkerRenderer::Shutdown() {
  if (material) Z_MaterialManager::DeleteMaterial(material);
  material = 0;
  for (BufferSet& s : sets) {
    if (s.vertexBuffer) Z_VertexBufferManager::DeleteVertexBuffer(s.vertexBuffer);
    if (s.indexBuffer) Z_IndexBufferManager::DeleteIndexBuffer(s.indexBuffer);
    s = BufferSet{};
  }
  for (auto& set : animations)
    for (uint32_t& h : set) {
      if (h) UVAnimationCache::Instance().Release(h);
      h = 0;
    }
}

void GroundMarkerRenderer::SetRotation(uint32_t gameTime) {
  const float angle = float(gameTime) * kRadiansPerMillisecond;
  rotationCos = FastCos(angle) * kSquareRootOfTwo;
  rotationSin = FastSin(angle) * kSquareRootOfTwo;
}

// White at a selection intensity above 0 (a marked unit's): only the top
// needs clamping.
inline uint32_t IntensityColor(float intensity) {
  return uint32_t(int32_t(std::min(intensity, 1.0f) * 255.0f)) << 24 | 0x00FFFFFFu;
}

// One marker's four vertices (corners four lanes at a time: x + (-C) is
// x - C exactly, as WriteMarker computes them) stored as six 16-byte words,
// and its six indices.
inline void StoreMarker(GroundMarkerVertex* vertices, uint16_t* indices, uint32_t first, float x, float y,
                        float z, float radius, uint32_t color, const float* uv, float rotC, float rotS) {
  const float C = radius * rotC, S = radius * rotS;
  const __m128 xy = _mm_setr_ps(x, y, x, y);
  const __m128 corners01 = _mm_add_ps(xy, _mm_setr_ps(-C, -S, S, -C));
  const __m128 corners23 = _mm_add_ps(xy, _mm_setr_ps(-S, C, C, S));
  const __m128 zColor = _mm_unpacklo_ps(_mm_set1_ps(z), _mm_castsi128_ps(_mm_set1_epi32(int32_t(color))));
  const __m128 uv01 = _mm_loadu_ps(uv), uv23 = _mm_loadu_ps(uv + 4);
  float* out = reinterpret_cast<float*>(vertices);
  _mm_storeu_ps(out, _mm_movelh_ps(corners01, zColor));
  _mm_storeu_ps(out + 4, _mm_shuffle_ps(uv01, corners01, _MM_SHUFFLE(3, 2, 1, 0)));
  _mm_storeu_ps(out + 8, _mm_shuffle_ps(zColor, uv01, _MM_SHUFFLE(3, 2, 1, 0)));
  _mm_storeu_ps(out + 12, _mm_movelh_ps(corners23, zColor));
  _mm_storeu_ps(out + 16, _mm_shuffle_ps(uv23, corners23, _MM_SHUFFLE(3, 2, 1, 0)));
  _mm_storeu_ps(out + 20, _mm_shuffle_ps(zColor, uv23, _MM_SHUFFLE(3, 2, 1, 0)));
  // Stored one by one: gathered in a local array first, they were read back
  // from the stack in wider words than written, a stall per marker.
  const uint16_t b = uint16_t(first);
  indices[0] = b;
  indices[1] = indices[3] = uint16_t(b + 1);
  indices[2] = indices[5] = uint16_t(b + 2);
  indices[4] = uint16_t(b + 3);
}

// WriteMarker for a run of one set's markers, with the set's counts, turn
// and animations held in locals: the byte stores of the locks would
// otherwise make every member be read again for each marker. The markers
// are all of shown animations (CollectRun leaves the others out).
void GroundMarkerRenderer::WriteMarkers(Z_VertexBuffer* vb, Z_IndexBuffer* ib, uint32_t set,
                                        const PendingMarker* markers, uint32_t count, const float* heights) {
  BufferSet& s = sets[set];
  uint32_t vertexCount = s.vertexCount, indexCount = s.indexCount;
  const float rotC = rotationCos, rotS = rotationSin;
  const float* uvs = &frameUVs[set][0][0][0];
  uint32_t k = 0;
  // Until the set holds a marker each lock discards (the frame's first
  // marker of the set, or again after a failed lock).
  for (; k < count && vertexCount == 0; ++k) {
    const PendingMarker& m = markers[k];
    auto* vertices = static_cast<GroundMarkerVertex*>(vb->Lock(kLockDiscard, 0, 4));
    if (!vertices) continue;
    uint16_t* indices = ib->Lock(kLockDiscard, 0, 6);
    if (!indices) {
      vb->Unlock();
      continue;
    }
    const GroundMarkerUnitSource::Unit& u = *m.unit;
    StoreMarker(vertices, indices, 0, u.x, u.y, heights[m.point], u.markerRadius, IntensityColor(u.selectionIntensity),
                uvs + 8 * m.column, rotC, rotS);
    vb->Unlock();
    ib->Unlock();
    vertexCount = 4;
    indexCount = 6;
  }
  // Full: so is it for every later marker.
  const uint32_t vertexRoom = (kVertexCapacity - vertexCount) / 4, indexRoom = (kIndexCapacity - indexCount) / 6;
  uint32_t room = vertexRoom < indexRoom ? vertexRoom : indexRoom;
  for (; k < count && room; ++k) {
    const PendingMarker& m = markers[k];
    auto* vertices = static_cast<GroundMarkerVertex*>(vb->Lock(kLockNoOverwrite, vertexCount, 4));
    if (!vertices) continue;
    uint16_t* indices = ib->Lock(kLockNoOverwrite, indexCount, 6);
    if (!indices) {
      vb->Unlock();
      continue;
    }
    const GroundMarkerUnitSource::Unit& u = *m.unit;
    StoreMarker(vertices, indices, vertexCount, u.x, u.y, heights[m.point], u.markerRadius,
                IntensityColor(u.selectionIntensity), uvs + 8 * m.column, rotC, rotS);
    vb->Unlock();
    ib->Unlock();
    vertexCount += 4;
    indexCount += 6;
    --room;
  }
  s.vertexCount = uint16_t(vertexCount);
  s.indexCount = uint16_t(indexCount);
}

struct GroundMarkerRenderer::Collection {
  GroundMarkerRenderer* renderer;
  GroundMarkerUnitSource* source;
  int32_t localPlayer;
  // Per set, bit c: the set's animation of column c is held.
  uint8_t shown[kSetCount];
  // The relation of owners 0..31 to the local player, asked once per
  // collection (0: not asked yet).
  uint8_t relations[kMarkerKnownOwners];

  uint8_t RelationOf(int32_t owner) {
    const bool kept = owner >= 0 && owner < kMarkerKnownOwners;
    if (kept && relations[owner]) return relations[owner];
    const uint8_t r = uint8_t(kRelationKnown | (source->AreAllied(owner, localPlayer) ? kRelationAllied : 0) |
                              (source->AreEnemies(owner, localPlayer) ? kRelationEnemy : 0));
    if (kept) relations[owner] = r;
    return r;
  }
};

void GroundMarkerRenderer::CollectUnits(uint32_t gameTime) {
  SetRotation(gameTime);
  if (!gSource) return;
  for (uint32_t set = 0; set < kSetCount; ++set) {
    collectingVertices_[set] = Z_VertexBufferManager::Get(sets[set].vertexBuffer);
    collectingIndices_[set] = Z_IndexBufferManager::Get(sets[set].indexBuffer);
  }
  Collection c{this, gSource, gSource->LocalPlayer(), {}, {}};
  for (uint32_t set = 0; set < kSetCount; ++set)
    for (uint32_t i = 0; i < 4; ++i)
      if (animations[set][i]) c.shown[set] = uint8_t(c.shown[set] | 1u << i);
  gSource->ForEachLiveUnit(&CollectRun, &c);
  for (uint32_t set = 0; set < kSetCount; ++set) {
    collectingVertices_[set] = nullptr;
    collectingIndices_[set] = nullptr;
  }
}

void GroundMarkerRenderer::WriteMarker(Z_VertexBuffer* vb, Z_IndexBuffer* ib, uint32_t set, uint32_t column,
                                              float x, float y, float z, float radius, uint32_t color) {
  if (!animations[set][column]) return;
  BufferSet& s = sets[set];
  if (s.vertexCount + 4u > kVertexCapacity || s.indexCount + 6u > kIndexCapacity) return;
  const float(&uv)[4][2] = frameUVs[set][column];
  const float C = radius * rotationCos, S = radius * rotationSin;
  // Discard starts a frame's set; later markers append without overwriting.
  auto* vertices = static_cast<GroundMarkerVertex*>(
      vb->Lock(s.vertexCount ? kLockNoOverwrite : kLockDiscard, s.vertexCount, 4));
  if (!vertices) return;
  uint16_t* indices = ib->Lock(s.indexCount ? kLockNoOverwrite : kLockDiscard, s.indexCount, 6);
  if (!indices) {
    vb->Unlock();
    return;
  }
  // The square turned by the frame's angle, corner by corner.
  vertices[0] = GroundMarkerVertex{x - C, y - S, z, color, uv[0][0], uv[0][1]};
  vertices[1] = GroundMarkerVertex{x + S, y - C, z, color, uv[1][0], uv[1][1]};
  vertices[2] = GroundMarkerVertex{x - S, y + C, z, color, uv[2][0], uv[2][1]};
  vertices[3] = GroundMarkerVertex{x + C, y + S, z, color, uv[3][0], uv[3][1]};
  // Stored one by one: gathered in a local array first, they were read back
  // from the stack in wider words than written, a stall per marker.
  const uint16_t b = s.vertexCount;
  indices[0] = b;
  indices[1] = indices[3] = uint16_t(b + 1);
  indices[2] = indices[5] = uint16_t(b + 2);
  indices[4] = uint16_t(b + 3);
  vb->Unlock();
  ib->Unlock();
  s.vertexCount = uint16_t(s.vertexCount + 4);
  s.indexCount = uint16_t(s.indexCount + 6);
}

void GroundMarkerRenderer::CollectRun(const GroundMarkerUnitSource::Unit* units, uint32_t count, void* context) {
  Collection& c = *static_cast<Collection*>(context);
  GroundMarkerRenderer& r = *c.renderer;
  if (!units) return;
  for (uint32_t start = 0; start < count; start += kMarkerRunChunk) {
    const uint32_t end = count - start < kMarkerRunChunk ? count : start + kMarkerRunChunk;
    // The units that show a marker, then all their heights in one call.
    // Each set's markers in the units' order (a set's order is all a draw
    // sees), written set by set so the set's buffers and counts stay at hand.
    PendingMarker pending[kSetCount][kMarkerRunChunk];
    uint32_t pendingCount[kSetCount] = {};
    GroundMarkerUnitSource::GroundPoint points[kMarkerRunChunk];
    uint32_t n = 0;
    for (uint32_t i = start; i < end; ++i) {
      const GroundMarkerUnitSource::Unit& u = units[i];
      if (!(u.selectionIntensity > 0.0f) || !u.hasTypeRecord || u.linkedTypeIndex != -1) continue;
      const uint8_t relation = c.RelationOf(u.owner);
      if (u.hidden && !u.revealedToLocalPlayer && !(relation & kRelationAllied)) continue;
      const uint32_t set = u.largeMarker ? 1u : 0u;
      const uint32_t column = Column(u.markerKind, (relation & kRelationEnemy) != 0);
      // A missing animation leaves its markers out.
      if (!(c.shown[set] >> column & 1u)) continue;
      pending[set][pendingCount[set]++] = {&u, column, n};
      points[n++] = {u.x, u.y, u.onWalkableSurface, u.walkableSurface};
    }
    if (!n) continue;
    float heights[kMarkerRunChunk];
    c.source->GroundHeights(points, n, heights);
    for (uint32_t set = 0; set < kSetCount; ++set) {
      Z_VertexBuffer* vb = r.collectingVertices_[set];
      Z_IndexBuffer* ib = r.collectingIndices_[set];
      if (!vb || !ib) continue;
      r.WriteMarkers(vb, ib, set, pending[set], pendingCount[set], heights);
    }
  }
}

void GroundMarkerRenderer::AddMarker(uint32_t set, int32_t kind, bool hostile, float x, float y, float z,
                                     float radius, float alpha) {
  if (set >= kSetCount) return;
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(sets[set].vertexBuffer);
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(sets[set].indexBuffer);
  if (!vb || !ib) return;
  WriteMarker(vb, ib, set, Column(kind, hostile), x, y, z, radius, WhiteAt(alpha));
}

void GroundMarkerRenderer::Draw() {
  Z_Material* m = Z_MaterialManager::GetMaterial(material);
  if (m && (sets[0].vertexCount || sets[1].vertexCount)) {
    m->SetAsCurrentMaterial();
    Z_Matrix identity;
    identity.Identity();
    Z_Rasterizer::SetWorldMatrix(identity);
    for (uint32_t set = 0; set < kSetCount; ++set) {
      const BufferSet& s = sets[set];
      if (!s.vertexCount || !s.indexCount) continue;
      const UVAnimation* first = UVAnimationCache::Instance().Get(animations[set][0]);
      if (!first || !first->texture) continue;
      m->samplers[0].texture = first->texture;
      m->SetAsCurrentMaterialTextureOnly(0);
      Z_Rasterizer::DrawTriangleList(s.vertexBuffer, s.indexBuffer, 0, s.indexCount / 3u, 0, s.vertexCount);
    }
  }
  // Emptied whether drawn or not; a set not drawn lets its buffers go too.
  for (BufferSet& s : sets) {
    s.vertexCount = s.indexCount = 0;
    if (Z_VertexBuffer* vb = Z_VertexBufferManager::Get(s.vertexBuffer)) vb->ReleaseMapping();
    if (Z_IndexBuffer* ib = Z_IndexBufferManager::Get(s.indexBuffer)) ib->ReleaseMapping();
  }
}
