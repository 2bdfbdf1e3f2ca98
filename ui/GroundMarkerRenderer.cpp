#include "ui/GroundMarkerRenderer.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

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
constexpr uint32_t kMarkerLockDiscard = 0x2000;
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

// The alpha byte of a selection intensity above 0 (a marked unit's): only
// the top needs clamping.
inline uint32_t IntensityByte(float intensity) { return uint32_t(int32_t(std::min(intensity, 1.0f) * 255.0f)); }

// A waiting marker's packed word: the colour's alpha byte (bits 24..31),
// the animation column (8..15) and the marker's place in its chunk (0..7).
constexpr uint32_t kPackedPointMask = 0xFFu;
constexpr uint32_t kPackedColumnShift = 8;
constexpr uint32_t kPackedAlphaShift = 24;
static_assert(kMarkerRunChunk - 1 <= kPackedPointMask, "a chunk's height index fits its byte");

// What every marker of a set shares in a frame, laid out for StoreMarker:
// the turn as the corners' offsets per unit of radius (radius x -c is
// -(radius x c) exactly, so the corners are those WriteMarker computes),
// lane masks, and each animation's coordinate pairs already in the lanes
// of the 16-byte words they go into.
struct MarkerWords {
  __m128 turn01, turn23;  // (-c, -s, s, -c), (-s, c, c, s)
  __m128 low, high;       // all-ones in lanes 0-1, in lanes 2-3
  struct Column {
    __m128 uvLow01, uvHigh01, uvLow23, uvHigh23;
  } columns[4];

  MarkerWords(const float* uvs, float c, float s) {
    turn01 = _mm_setr_ps(-c, -s, s, -c);
    turn23 = _mm_setr_ps(-s, c, c, s);
    const __m128 ones = _mm_castsi128_ps(_mm_set1_epi32(-1));
    low = _mm_movelh_ps(ones, _mm_setzero_ps());
    high = _mm_movelh_ps(_mm_setzero_ps(), ones);
    for (uint32_t column = 0; column < 4; ++column) {
      const __m128 uv01 = _mm_loadu_ps(uvs + 8 * column), uv23 = _mm_loadu_ps(uvs + 8 * column + 4);
      columns[column] = {_mm_and_ps(uv01, low), _mm_and_ps(uv01, high), _mm_and_ps(uv23, low), _mm_and_ps(uv23, high)};
    }
  }
};

// One marker's four vertices stored as six 16-byte words and its six
// indices as one 8-byte and one 4-byte word. The words are put together
// with lane masks rather than shuffles, which all wait for one port.
inline void StoreMarker(GroundMarkerVertex* vertices, uint16_t* indices, uint32_t first, uint32_t packed,
                        const GroundMarkerUnitSource::GroundPoint* points, const float* radii, const float* heights,
                        const MarkerWords& w) {
  const uint32_t point = packed & kPackedPointMask, column = packed >> kPackedColumnShift & 3u;
  const __m128 x0y0 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&points[point].x)));
  const __m128 xy = _mm_movelh_ps(x0y0, x0y0);
  const __m128 r = _mm_set1_ps(radii[point]);
  const __m128 corners01 = _mm_add_ps(xy, _mm_mul_ps(r, w.turn01));
  const __m128 corners23 = _mm_add_ps(xy, _mm_mul_ps(r, w.turn23));
  // (z, colour, 0, 0) and (0, 0, z, colour).
  const __m128 zColor = _mm_unpacklo_ps(_mm_load_ss(heights + point),
                                        _mm_castsi128_ps(_mm_cvtsi32_si128(int32_t(packed | 0x00FFFFFFu))));
  const __m128 zColorHigh = _mm_movelh_ps(_mm_setzero_ps(), zColor);
  float* out = reinterpret_cast<float*>(vertices);
  const MarkerWords::Column& uv = w.columns[column];
  _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(corners01, w.low), zColorHigh));
  _mm_storeu_ps(out + 4, _mm_or_ps(uv.uvLow01, _mm_and_ps(corners01, w.high)));
  _mm_storeu_ps(out + 8, _mm_or_ps(zColor, uv.uvHigh01));
  _mm_storeu_ps(out + 12, _mm_or_ps(_mm_and_ps(corners23, w.low), zColorHigh));
  _mm_storeu_ps(out + 16, _mm_or_ps(uv.uvLow23, _mm_and_ps(corners23, w.high)));
  _mm_storeu_ps(out + 20, _mm_or_ps(zColor, uv.uvHigh23));
  // b, b+1, b+2, b+1 | b+3, b+2 in little-endian words (b is at most 1020,
  // so no lane carries into the next).
  const uint64_t b = first;
  const uint64_t lowIndices = b * 0x0001000100010001ull + 0x0001000200010000ull;
  const uint32_t highIndices = uint32_t(b) * 0x00010001u + 0x00020003u;
  std::memcpy(indices, &lowIndices, sizeof lowIndices);
  std::memcpy(indices + 4, &highIndices, sizeof highIndices);
}

using MarkerUnit = GroundMarkerUnitSource::Unit;
using MarkerPoint = GroundMarkerUnitSource::GroundPoint;
static_assert(sizeof(MarkerPoint) == 16 && offsetof(MarkerPoint, y) == 4 && offsetof(MarkerPoint, onWalkableSurface) == 8 &&
                  offsetof(MarkerPoint, walkableSurface) == 12,
              "a ground point is four 4-byte words");
static_assert(offsetof(MarkerUnit, y) == offsetof(MarkerUnit, x) + 4 &&
                  offsetof(MarkerUnit, onWalkableSurface) == offsetof(MarkerUnit, x) + 8 &&
                  offsetof(MarkerUnit, walkableSurface) == offsetof(MarkerUnit, x) + 12,
              "a unit's ground-point fields lie as a ground point's");

// The units of a chunk that show a marker, by their place in it: where
// each stands, its radius and, once asked for, the ground height there.
struct GroundMarkerRenderer::PendingChunk {
  GroundMarkerUnitSource::GroundPoint points[kMarkerRunChunk];
  float radii[kMarkerRunChunk];
  float heights[kMarkerRunChunk];
};

// WriteMarker for a run of one set's markers, with the set's counts, turn
// and animations held in locals: the byte stores of the locks would
// otherwise make every member be read again for each marker. The markers
// are all of shown animations (CollectRun leaves the others out).
void GroundMarkerRenderer::WriteMarkers(Z_VertexBuffer* vb, Z_IndexBuffer* ib, uint32_t set, const uint32_t* markers,
                                        uint32_t count, const PendingChunk& chunk) {
  BufferSet& s = sets[set];
  uint32_t vertexCount = s.vertexCount, indexCount = s.indexCount;
  const MarkerWords words(&frameUVs[set][0][0][0], rotationCos, rotationSin);
  uint32_t k = 0;
  // Until the set holds a marker each lock discards (the frame's first
  // marker of the set, or again after a failed lock).
  for (; k < count && vertexCount == 0; ++k) {
    auto* vertices = static_cast<GroundMarkerVertex*>(vb->Lock(kMarkerLockDiscard, 0, 4));
    if (!vertices) continue;
    uint16_t* indices = ib->Lock(kMarkerLockDiscard, 0, 6);
    if (!indices) {
      vb->Unlock();
      continue;
    }
    StoreMarker(vertices, indices, 0, markers[k], chunk.points, chunk.radii, chunk.heights, words);
    vb->Unlock();
    ib->Unlock();
    vertexCount = 4;
    indexCount = 6;
  }
  // Full: so is it for every later marker.
  const uint32_t vertexRoom = (kVertexCapacity - vertexCount) / 4, indexRoom = (kIndexCapacity - indexCount) / 6;
  uint32_t room = vertexRoom < indexRoom ? vertexRoom : indexRoom;
  // While both buffers keep their mapping, a no-overwrite lock inside them
  // is served from the mapping and fails only when the buffer is already
  // locked, which no marker of the run changes: the run's markers are
  // written under one lock of their whole range, leaving the buffers and
  // the device's calls exactly as a lock per marker would.
  if (const uint32_t n = std::min(count - k, room); n && vb->mapped && ib->mapped) {
    if (auto* vertices = static_cast<GroundMarkerVertex*>(vb->Lock(kLockNoOverwrite, vertexCount, 4 * n))) {
      if (uint16_t* indices = ib->Lock(kLockNoOverwrite, indexCount, 6 * n)) {
        for (uint32_t j = 0; j < n; ++j)
          StoreMarker(vertices + 4 * j, indices + 6 * j, vertexCount + 4 * j, markers[k + j], chunk.points,
                      chunk.radii, chunk.heights, words);
        ib->Unlock();
        vertexCount += 4 * n;
        indexCount += 6 * n;
        room -= n;
        k += n;
      }
      vb->Unlock();
    }
  }
  for (; k < count && room; ++k) {
    auto* vertices = static_cast<GroundMarkerVertex*>(vb->Lock(kLockNoOverwrite, vertexCount, 4));
    if (!vertices) continue;
    uint16_t* indices = ib->Lock(kLockNoOverwrite, indexCount, 6);
    if (!indices) {
      vb->Unlock();
      continue;
    }
    StoreMarker(vertices, indices, vertexCount, markers[k], chunk.points, chunk.radii, chunk.heights, words);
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
    if (owner >= 0 && owner < kMarkerKnownOwners && relations[owner]) return relations[owner];
    return AskRelation(owner);
  }
  // Out of line: the calls would otherwise take registers from the filter
  // loop around them for every unit.
  [[gnu::noinline, gnu::cold]] uint8_t AskRelation(int32_t owner) {
    const bool kept = owner >= 0 && owner < kMarkerKnownOwners;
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
      vb->Lock(s.vertexCount ? kLockNoOverwrite : kMarkerLockDiscard, s.vertexCount, 4));
  if (!vertices) return;
  uint16_t* indices = ib->Lock(s.indexCount ? kLockNoOverwrite : kMarkerLockDiscard, s.indexCount, 6);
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
    // Per set, its markers' packed words; the rest is in the chunk by place.
    uint32_t pending[kSetCount][kMarkerRunChunk];
    // Counted in locals (not an array, which would put a store and a load
    // on the path from one unit to the next). Every unit that shows a
    // marker takes the chunk's next place, so their sum is that place.
    uint32_t smallCount = 0, largeCount = 0;
    PendingChunk chunk;
    for (uint32_t i = start; i < end; ++i) {
      const GroundMarkerUnitSource::Unit& u = units[i];
      if (!(u.selectionIntensity > 0.0f) | !u.hasTypeRecord | (u.linkedTypeIndex != -1)) continue;
      const uint8_t relation = c.RelationOf(u.owner);
      if (u.hidden && !u.revealedToLocalPlayer && !(relation & kRelationAllied)) continue;
      const uint32_t set = u.largeMarker ? 1u : 0u;
      const uint32_t column = Column(u.markerKind, (relation & kRelationEnemy) != 0);
      // A missing animation leaves its markers out.
      if (!(c.shown[set] >> column & 1u)) continue;
      const uint32_t n = smallCount + largeCount;
      const uint32_t word = IntensityByte(u.selectionIntensity) << kPackedAlphaShift | column << kPackedColumnShift | n;
      // Into both sets' lists (each has room: n is below the chunk's size),
      // counted only in the unit's: no address to choose.
      pending[0][smallCount] = word;
      pending[1][largeCount] = word;
      smallCount += set ^ 1u;
      largeCount += set;
      chunk.radii[n] = u.markerRadius;
      // The unit's ground-point fields lie as a GroundPoint does: one copy.
      std::memcpy(&chunk.points[n], &u.x, sizeof(GroundMarkerUnitSource::GroundPoint));
    }
    if (!(smallCount + largeCount)) continue;
    c.source->GroundHeights(chunk.points, smallCount + largeCount, chunk.heights);
    for (uint32_t set = 0; set < kSetCount; ++set) {
      Z_VertexBuffer* vb = r.collectingVertices_[set];
      Z_IndexBuffer* ib = r.collectingIndices_[set];
      if (!vb || !ib) continue;
      r.WriteMarkers(vb, ib, set, pending[set], set ? largeCount : smallCount, chunk);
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
