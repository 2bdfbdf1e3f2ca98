/*
 * Hands out shadow lights, casters and meshes from fixed arrays through free lists, and draws a
 * light's volumes into the stencil buffer in two passes. Init must come first; then a light is
 * created and casters are added to it, and for each drawing UpdateShadowLight builds the volumes
 * that DrawShadowLight copies into the shared buffers. Pools, buffers and draw records sit in one
 * static object, so the records describe only the batch filled last.
 */
#include "render/ShadowVolumes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/Z_Matrix.h"
#include "platform/GfxTypes.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_ShadowCaster.h"
#include "render/Z_ShadowLight.h"
#include "render/Z_ShadowMesh.h"
#include "render/Z_VertexBufferManager.h"

namespace {

// Where one caster's volume sits in the shared index buffer and the pose to draw it with, kept so
// that a batch can be drawn again without refilling the buffers.
struct DrawRecord {
  float position[3];
  float orientation[4];  // w, x, y, z
  float scale[3];
  uint32_t firstIndex;
  uint32_t triangleCount;
};

// The arrays own the objects and the free lists only point into them, so the lists must be emptied
// whenever the arrays go.
struct Pools {
  std::unique_ptr<Z_ShadowCaster[]> casters;
  std::unique_ptr<Z_ShadowLight[]> lights;
  std::unique_ptr<Z_ShadowMesh[]> meshes;
  std::vector<Z_ShadowCaster*> freeCasters;
  std::vector<Z_ShadowLight*> freeLights;
  std::vector<Z_ShadowMesh*> freeMeshes;
  uint32_t vertexBuffer = 0;
  uint32_t indexBuffer = 0;
  DrawRecord records[ShadowVolumes::kMaxRecords];
  uint32_t recordCount = 0;
};

Pools& P() {
  static Pools pools;
  return pools;
}

bool Differs(const Z_Vector& a, const Z_Vector& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

// Draws whatever the records describe, with the cull mode and stencil operation the caller has
// set. It leaves the last caster's world matrix in place, which is why DrawShadowLight saves and
// restores that matrix.
void DrawRecords() {
  Pools& p = P();
  for (uint32_t i = 0; i < p.recordCount; ++i) {
    const DrawRecord& r = p.records[i];
    Z_Matrix world;
    world.Identity();
    Z_Quaternion q;
    q.w = r.orientation[0];
    q.x = r.orientation[1];
    q.y = r.orientation[2];
    q.z = r.orientation[3];
    world.SetPositionRotation(Z_Vector{r.position[0], r.position[1], r.position[2], 1.0f}, q);
    world.ScaleBy(r.scale[0], r.scale[1], r.scale[2]);
    Z_Rasterizer::SetWorldMatrix(world);
    Z_Rasterizer::DrawTriangleListFromBuffers(p.vertexBuffer, p.indexBuffer, r.firstIndex, r.triangleCount);
  }
}

// Fills the shared buffers with the casters to draw, drawing each full batch;
// the last batch is drawn too. Returns the number of batches.
uint32_t BatchAndDraw(Z_ShadowLight& light) {
  Pools& p = P();
  Z_VertexBuffer* vb = Z_VertexBufferManager::Get(p.vertexBuffer);
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(p.indexBuffer);
  // Zero makes DrawShadowLight skip its second pass; with both buffers present the result is at
  // least 1, even when no caster qualifies.
  if (!vb || !ib) return 0;
  auto* vertices = static_cast<float*>(vb->Lock(platform::GfxLock::Discard, 0, ShadowVolumes::kMaxVertices));
  uint16_t* indices = ib->Lock(platform::GfxLock::Discard, 0, ShadowVolumes::kMaxIndices);
  uint32_t batches = 1, vertexCount = 0, indexCount = 0;
  p.recordCount = 0;
  for (Z_ShadowCaster* c : light.casters) {
    if (!c->enabled || !c->visibleThisFrame || !c->volumeBuilt || c->volumeIndexCount == 0) continue;
    // A volume larger than the buffers could never be drawn: leave it out
    // rather than start batch after batch.
    if (c->volumeVertexCount > ShadowVolumes::kMaxVertices || c->volumeIndexCount > ShadowVolumes::kMaxIndices)
      continue;
    // With 5000 vertices already in, a caster of 600 would reach 5600, over the 5460 allowed, so
    // the batch is drawn first and this caster opens the next. The record test keeps records from
    // overflowing.
    if (vertexCount + c->volumeVertexCount > ShadowVolumes::kMaxVertices ||
        indexCount + c->volumeIndexCount > ShadowVolumes::kMaxIndices || p.recordCount >= ShadowVolumes::kMaxRecords) {
      vb->Unlock();
      ib->Unlock();
      DrawRecords();
      p.recordCount = 0;
      vertexCount = indexCount = 0;
      ++batches;
      vertices = static_cast<float*>(vb->Lock(platform::GfxLock::Discard, 0, ShadowVolumes::kMaxVertices));
      indices = ib->Lock(platform::GfxLock::Discard, 0, ShadowVolumes::kMaxIndices);
    }
    if (vertices && indices) {
      std::memcpy(vertices + size_t(vertexCount) * 3, c->volumeVertices.data(),
                  size_t(c->volumeVertexCount) * 3 * sizeof(float));
      // The draw calls carry no base vertex, so indices are shifted to where the volume's vertices
      // landed: index 2 of a volume placed after 100 vertices becomes 102. With at most 5460
      // vertices the result fits 16 bits.
      for (uint32_t i = 0; i < c->volumeIndexCount; ++i)
        indices[indexCount + i] = uint16_t(c->volumeIndices[i] + vertexCount);
    }
    DrawRecord& r = p.records[p.recordCount++];
    r.position[0] = c->position.x;
    r.position[1] = c->position.y;
    r.position[2] = c->position.z;
    r.orientation[0] = c->orientation.w;
    r.orientation[1] = c->orientation.x;
    r.orientation[2] = c->orientation.y;
    r.orientation[3] = c->orientation.z;
    // Slightly shrunk so a volume does not fight its own model's depth.
    r.scale[0] = c->scale.x - 0.01f;
    r.scale[1] = c->scale.y - 0.01f;
    r.scale[2] = c->scale.z - 0.01f;
    r.firstIndex = indexCount;
    r.triangleCount = c->volumeIndexCount / 3;
    vertexCount += c->volumeVertexCount;
    indexCount += c->volumeIndexCount;
  }
  vb->Unlock();
  ib->Unlock();
  DrawRecords();
  return batches;
}

}  // namespace

// Calling it again first drops everything handed out before. When it answers false the pools are
// filled all the same, and a buffer that was created stays until Shutdown.
bool ShadowVolumes::Init() {
  Shutdown();
  Pools& p = P();
  p.casters = std::make_unique<Z_ShadowCaster[]>(kMaxCasters);
  p.lights = std::make_unique<Z_ShadowLight[]>(kMaxLights);
  p.meshes = std::make_unique<Z_ShadowMesh[]>(kMaxMeshes);
  // Pushed from last to first, so that pop_back hands out element 0 first.
  for (uint32_t i = kMaxCasters; i-- > 0;) p.freeCasters.push_back(&p.casters[i]);
  for (uint32_t i = kMaxLights; i-- > 0;) p.freeLights.push_back(&p.lights[i]);
  for (uint32_t i = kMaxMeshes; i-- > 0;) p.freeMeshes.push_back(&p.meshes[i]);
  p.vertexBuffer = Z_VertexBufferManager::CreateDynamic(0x2, 12, kMaxVertices, true);
  p.indexBuffer = Z_IndexBufferManager::CreateIndexBuffer(kMaxIndices, true);
  return p.vertexBuffer != 0 && p.indexBuffer != 0;
}

void ShadowVolumes::Shutdown() {
  Pools& p = P();
  // Lights go first, while the arrays and free lists their casters return to still exist.
  if (p.lights)
    for (uint32_t i = 0; i < kMaxLights; ++i)
      if (p.lights[i].inUse) ReleaseShadowLight(&p.lights[i]);
  if (p.vertexBuffer) Z_VertexBufferManager::DeleteVertexBuffer(p.vertexBuffer);
  if (p.indexBuffer) Z_IndexBufferManager::DeleteIndexBuffer(p.indexBuffer);
  p.vertexBuffer = p.indexBuffer = 0;
  p.freeCasters.clear();
  p.freeLights.clear();
  p.freeMeshes.clear();
  p.casters.reset();
  p.lights.reset();
  p.meshes.reset();
  p.recordCount = 0;
}

Z_ShadowLight* ShadowVolumes::CreateShadowLight(HZLIGHT light, uint32_t casterCapacity) {
  Pools& p = P();
  if (casterCapacity == 0 || p.freeLights.empty()) return nullptr;
  Z_ShadowLight* l = p.freeLights.back();
  p.freeLights.pop_back();
  *l = Z_ShadowLight{};
  l->light = light;
  l->casterCapacity = casterCapacity;
  // AddShadowCaster refuses to go beyond this capacity, so the list does not reallocate as casters
  // are added.
  l->casters.reserve(casterCapacity);
  l->inUse = true;
  return l;
}

// The light's casters return to the pool with it, taken from the back so that erasing shifts
// nothing. The inUse test stops a second release from putting the same record on the free list
// twice.
void ShadowVolumes::ReleaseShadowLight(Z_ShadowLight* light) {
  if (!light || !light->inUse) return;
  while (!light->casters.empty()) RemoveShadowCaster(light->casters.back(), light);
  *light = Z_ShadowLight{};
  P().freeLights.push_back(light);
}

void ShadowVolumes::UpdateShadowLight(Z_ShadowLight* record) {
  if (!record || !record->inUse) return;
  const Z_Light* l = Z_LightManager::GetLight(record->light);
  if (!l || !l->active) return;
  const bool directional = l->type == Z_Light::kDirectional;
  if (directional) {
    if (Differs(l->direction, record->lastDirection)) {
      record->lastDirection = l->direction;
      // Hidden and disabled casters are invalidated too: the new direction is already recorded, so
      // a caster shown later would otherwise not learn of the change.
      for (Z_ShadowCaster* c : record->casters) c->Invalidate();
    }
  } else if (l->type == Z_Light::kPoint || l->type == Z_Light::kSpot) {
    if (Differs(l->position, record->lastPosition)) {
      record->lastPosition = l->position;
      for (Z_ShadowCaster* c : record->casters) c->Invalidate();
    }
  } else {
    return;
  }
  const Z_Vector L = directional ? l->direction : l->position;
  for (Z_ShadowCaster* c : record->casters)
    if (c->enabled && c->visibleThisFrame) c->BuildVolume(L, directional);
}

// A surface inside a volume lies in front of its back face only: the first pass adds 1 and the
// second takes nothing off, leaving 1. A surface in front of the whole volume gets 1 - 1 = 0, and
// one behind it is not counted at all.
void ShadowVolumes::DrawShadowLight(Z_ShadowLight* record) {
  if (!record || !record->inUse || record->casters.empty()) return;
  const Z_Matrix savedWorld = Z_Rasterizer::GetWorldMatrix();
  const bool lighting = Z_Rasterizer::EnableLighting(false);
  const bool blend = Z_Rasterizer::EnableAlphaBlend(true);
  const uint32_t source = Z_Rasterizer::SetSourceBlend(1);
  const uint32_t destination = Z_Rasterizer::SetDestinationBlend(2);
  const bool alphaTest = Z_Rasterizer::EnableAlphaTest(false);
  const bool zWrites = Z_Rasterizer::EnableZWrites(false);
  const bool specular = Z_Rasterizer::EnableSpecular(false);
  const uint32_t shade = Z_Rasterizer::SetShadeMode(1);
  const uint32_t zCompare = Z_Rasterizer::SetZCompare(2);
  const bool stencil = Z_Rasterizer::EnableStencilBuffer(true);
  const uint32_t stencilCompare = Z_Rasterizer::SetStencilCompare(8);
  const uint32_t zFail = Z_Rasterizer::SetOnStencilZFailMode(7);
  const uint32_t cull = Z_Rasterizer::SetCullMode(2);

  // The second pass may run BatchAndDraw again and must choose the same casters, so
  // visibleThisFrame is cleared only after it.
  const uint32_t batches = BatchAndDraw(*record);
  Z_Rasterizer::SetOnStencilZFailMode(8);
  Z_Rasterizer::SetCullMode(3);
  // One batch still sits in the buffers; otherwise they hold only the last.
  if (batches == 1)
    DrawRecords();
  else if (batches > 1)
    BatchAndDraw(*record);

  if (record->clearVisibleAfterDrawing)
    for (Z_ShadowCaster* c : record->casters) c->visibleThisFrame = 0;

  Z_Rasterizer::SetCullMode(cull);
  Z_Rasterizer::SetOnStencilZFailMode(zFail);
  Z_Rasterizer::SetStencilCompare(stencilCompare);
  Z_Rasterizer::EnableStencilBuffer(stencil);
  Z_Rasterizer::SetZCompare(zCompare);
  Z_Rasterizer::SetShadeMode(shade);
  Z_Rasterizer::EnableSpecular(specular);
  Z_Rasterizer::EnableZWrites(zWrites);
  Z_Rasterizer::EnableAlphaTest(alphaTest);
  Z_Rasterizer::SetDestinationBlend(destination);
  Z_Rasterizer::SetSourceBlend(source);
  Z_Rasterizer::EnableAlphaBlend(blend);
  Z_Rasterizer::EnableLighting(lighting);
  Z_Rasterizer::SetWorldMatrix(savedWorld);
}

// Each refusal comes before the pop, so a null answer takes nothing from the pool. The caster
// stays with the light until RemoveShadowCaster or ReleaseShadowLight.
Z_ShadowCaster* ShadowVolumes::AddShadowCaster(Z_ShadowLight* light, Z_ShadowMesh* mesh, Z_ModelInstance* instance,
                                               Z_SkinnedMesh* skinned) {
  Pools& p = P();
  if (!light || !light->inUse || !mesh || light->casters.size() >= light->casterCapacity) return nullptr;
  // A volume of more positions can never fit the shared buffers.
  if (mesh->vertexCount == 0 || mesh->vertexCount > Z_ShadowMesh::kMaxPositions) return nullptr;
  if (p.freeCasters.empty()) return nullptr;
  Z_ShadowCaster* c = p.freeCasters.back();
  p.freeCasters.pop_back();
  c->Init(mesh, instance, skinned);
  light->casters.push_back(c);
  return c;
}

// A caster that is not in this light's list is ignored, which keeps a second removal from entering
// it in the free list twice.
void ShadowVolumes::RemoveShadowCaster(Z_ShadowCaster* caster, Z_ShadowLight* light) {
  if (!caster || !light) return;
  auto it = std::find(light->casters.begin(), light->casters.end(), caster);
  if (it == light->casters.end()) return;
  light->casters.erase(it);
  caster->Release();
  P().freeCasters.push_back(caster);
}

Z_ShadowMesh* ShadowVolumes::AcquireShadowMesh() {
  Pools& p = P();
  if (p.freeMeshes.empty()) return nullptr;
  Z_ShadowMesh* m = p.freeMeshes.back();
  p.freeMeshes.pop_back();
  m->useCount = 1;
  return m;
}

// Gives back one use, such as the one AcquireShadowMesh starts with. Going from 2 to 1 keeps the
// mesh; going from 1 to 0 clears it and returns it to the pool. A count already at 0 is ignored,
// so the mesh is not returned twice.
void ShadowVolumes::ReleaseShadowMesh(Z_ShadowMesh* mesh) {
  if (!mesh || mesh->useCount == 0) return;
  if (--mesh->useCount > 0) return;
  mesh->Clear();
  P().freeMeshes.push_back(mesh);
}

uint32_t ShadowVolumes::FreeCasterCount() { return uint32_t(P().freeCasters.size()); }
uint32_t ShadowVolumes::FreeLightCount() { return uint32_t(P().freeLights.size()); }
uint32_t ShadowVolumes::FreeMeshCount() { return uint32_t(P().freeMeshes.size()); }
