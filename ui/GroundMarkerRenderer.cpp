#include "ui/GroundMarkerRenderer.h"

#include "foundation/SineTable.h"
#include "foundation/Z_Color.h"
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

struct Collect {
  GroundMarkerRenderer* renderer;
  GroundMarkerUnitSource* source;
  int32_t localPlayer;
};

void CollectOne(const GroundMarkerUnitSource::Unit& u, void* context) {
  const Collect& c = *static_cast<const Collect*>(context);
  if (!(u.selectionIntensity > 0.0f) || !u.hasTypeRecord || u.linkedTypeIndex != -1) return;
  if (u.hidden && !u.revealedToLocalPlayer && !c.source->AreAllied(u.owner, c.localPlayer)) return;
  const float z = u.onWalkableSurface ? c.source->WalkableSurfaceHeight(u.x, u.y, u.walkableSurface)
                                      : c.source->TerrainHeight(u.x, u.y);
  const bool hostile = c.source->AreEnemies(u.owner, c.localPlayer);
  c.renderer->AddMarker(u.largeMarker ? 1u : 0u, u.markerKind, hostile, u.x, u.y, z, u.markerRadius,
                        u.selectionIntensity);
}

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

void GroundMarkerRenderer::CollectUnits(uint32_t gameTime) {
  SetRotation(gameTime);
  if (!gSource) return;
  for (uint32_t set = 0; set < kSetCount; ++set) {
    collectingVertices_[set] = Z_VertexBufferManager::Get(sets[set].vertexBuffer);
    collectingIndices_[set] = Z_IndexBufferManager::Get(sets[set].indexBuffer);
  }
  Collect c{this, gSource, gSource->LocalPlayer()};
  gSource->ForEachLiveUnit(&CollectOne, &c);
  for (uint32_t set = 0; set < kSetCount; ++set) {
    collectingVertices_[set] = nullptr;
    collectingIndices_[set] = nullptr;
  }
}

void GroundMarkerRenderer::AddMarker(uint32_t set, int32_t kind, bool hostile, float x, float y, float z,
                                     float radius, float alpha) {
  if (set >= kSetCount) return;
  const uint32_t column = Column(kind, hostile);
  if (!animations[set][column]) return;
  BufferSet& s = sets[set];
  if (s.vertexCount + 4u > kVertexCapacity || s.indexCount + 6u > kIndexCapacity) return;
  Z_VertexBuffer* vb = collectingVertices_[set] ? collectingVertices_[set] : Z_VertexBufferManager::Get(s.vertexBuffer);
  Z_IndexBuffer* ib = collectingIndices_[set] ? collectingIndices_[set] : Z_IndexBufferManager::Get(s.indexBuffer);
  if (!vb || !ib) return;
  const float(&uv)[4][2] = frameUVs[set][column];
  // White at the marker's alpha: only the alpha byte needs working out.
  Z_Color white(0xFFFFFFFFu);
  white.SetAlpha(alpha);
  const uint32_t color = white.argb;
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
