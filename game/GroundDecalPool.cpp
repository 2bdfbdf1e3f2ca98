/*
 * Hands out ground decals from one owned array and keeps each decal's scene object in step with
 * the base pool's free and active lists. Creating a decal takes it off the free list, activates
 * its handle and enters it in the culler, and releasing takes those steps back. For drawing, one
 * static routine flags the decals the culler found, and another writes the walkable triangles
 * under a decal into a batch. Init has to run before decals can be made.
 */
#include "game/GroundDecalPool.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "database/DatabaseCatalogue.h"
#include "game/GameSettings.h"
#include "game/WalkableSurfaceSource.h"
#include "render/Z_VertexFormat.h"
#include "scene/SObjectVisibilityCuller.h"
#include "terrain/Z_DecalBatch.h"
#include "terrain/Z_Terrain.h"

namespace {

WalkableSurfaceSource* g_surfaces = nullptr;

}  // namespace

GroundDecalPool& GroundDecalPool::Global() {
  static GroundDecalPool pool;
  return pool;
}

GroundDecalPool::GroundDecalPool() = default;

GroundDecalPool::~GroundDecalPool() { Free(); }

bool GroundDecalPool::Init(uint32_t count, uint32_t fvf, uint32_t vertexCapacity, Z_Decal::WaterTest waterTest,
                           Z_Decal::WaterDepth waterHeight, uint32_t) {
  // Makes a second Init possible: the lists let go of the old decals before the array is replaced.
  Free();
  if (count == 0) return false;
  // Handles carry 16-bit slots.
  count = std::min(count, object_handle::kSlotMask + 1);
  decals_ = std::make_unique<GroundDecal[]>(count);
  count_ = count;
  const bool buffers = Z_DecalPool::Init(false, count, fvf, vertexCapacity, waterTest, waterHeight, false);
  // Slot and array index are made equal here; ClaimByIndex and the saved games rely on that.
  for (uint32_t i = 0; i < count; ++i) {
    decals_[i].scene.InitHandle(i, object_handle::kGroundDecal);
    AddFreeDecal(&decals_[i]);
  }
  SetClearVisibilityAfterPass(true);
  Z_Decal::SetFillHook(ProjectOntoWalkableSurfaces);
  return buffers;
}

void GroundDecalPool::Free() {
  // The pool's lists point into the array: empty them before it goes.
  Shutdown();
  decals_.reset();
  count_ = 0;
}

bool GroundDecalPool::IsMatureContentAllowed() { return GameSettings::Instance().GetMaturity() != 0; }
void GroundDecalPool::SetWalkableSurfaceSource(WalkableSurfaceSource* source) { g_surfaces = source; }

Z_DecalPool::Handle GroundDecalPool::CreateByType(uint32_t startTime, int32_t type) {
  if (!IsInitialised()) return nullptr;
  const GroundDecalTypeRecord* r = GetGroundDecalTypeRecord(type);
  // Refused before Allocate, so no decal has to be handed back. A type without a record is not
  // refused here.
  if (r && r->matureContent && !IsMatureContentAllowed()) return nullptr;
  Handle h = Allocate(startTime);
  GroundDecal* d = GetGroundDecal(h);
  if (!d) return nullptr;
  d->scene.ActivateHandle();
  d->type = type;
  d->ApplyType();
  // The type is applied and the cell worked out before the culler receives the object.
  d->scene.UpdateCullerCell();
  SObjectVisibilityCuller::Primary().AddObject(d->scene);
  return h;
}

void GroundDecalPool::Release(Handle handle) {
  GroundDecal* d = GetGroundDecal(handle);
  if (!d) return;
  d->scene.Reset();  // out of the culler, inactive
  Z_DecalPool::Release(handle);
}

Z_DecalPool::Handle GroundDecalPool::FindByObjectHandle(ObjectHandle handle) {
  if (handle == object_handle::kNone) return nullptr;
  // Only active decals are searched, so the inactive handle of a free one is not found.
  for (Handle n = ActiveList().Head(); n; n = n->next)
    if (static_cast<GroundDecal*>(n->value)->scene.GetHandle() == handle) return n;
  return nullptr;
}

GroundDecal* GroundDecalPool::ClaimByIndex(uint32_t index) {
  if (index >= count_) return nullptr;
  GroundDecal* d = &decals_[index];
  // A decal already active is not on the free list, so claiming the same index twice gives null
  // the second time.
  Z_List<Z_Decal>::Node* node = FreeList().FindNode(d);
  if (!node) return nullptr;
  FreeList().Remove(node);
  // Only the lists change: unlike CreateByType, this neither activates a handle nor touches the
  // culler, so the caller has to load the decal's state.
  ActiveList().Add(d);
  return d;
}

void GroundDecalPool::MarkVisible(SObjectVisibilityCuller& culler) {
  Z_List<void>& list = culler.VisibleList(SObjectVisibilityCuller::kGroundDecals);
  for (void* p = list.First(); p; p = list.Next()) {
    auto* scene = static_cast<SceneObject*>(p);
    // The handle's kind must be tested before the downcast below, as the list itself holds untyped
    // pointers.
    if (object_handle::KindOf(scene->GetHandle()) != object_handle::kGroundDecal) continue;
    static_cast<GroundDecal::Scene*>(scene)->Owner().visibleThisFrame = 1;
  }
}

// ---- the walkable-surface projection ----

bool GroundDecalPool::ProjectOntoWalkableSurfaces(Z_Decal& decal, Z_DecalBatch& batch) {
  if (!g_surfaces) return false;
  const float width = decal.scaleX * decal.baseSize.x, depth = decal.scaleY * decal.baseSize.y;
  // Both are divisors further down. The negated tests turn away NaN as well as zero and negative
  // sizes.
  if (!(width > 0.0f) || !(depth > 0.0f)) return false;
  const float px = decal.position.x, py = decal.position.y, pz = decal.position.z;
  // Kept between calls to reuse its storage, so the function must not be entered again while it
  // runs.
  static std::vector<WalkableSurfaceSource::Triangle> found;
  found.clear();
  g_surfaces->CollectTriangles(px - width * 0.5f, py - depth * 0.5f, px + width * 0.5f, py + depth * 0.5f, found);
  // Walkable ones only, and unless told otherwise only those at the decal's height.
  size_t kept = 0;
  for (const WalkableSurfaceSource::Triangle& t : found) {
    if (!t.walkable) continue;
    if (!decal.noHeightCheck) {
      // The mean corner height decides: corners at 2, 3 and 4 give 3, which passes for a decal
      // between 2 and 4.
      const float z = (t.corners[0].z + t.corners[1].z + t.corners[2].z) / 3.0f;
      if (!(std::fabs(z - pz) <= 1.0f)) continue;
    }
    // Compacts in place; kept never runs ahead of the triangle being read.
    found[kept++] = t;
  }
  if (kept == 0) return false;

  const Z_VertexFormat& f = batch.Format();
  // In pieces the batch can hold: a plain triangle list of three vertices each.
  const size_t perPiece = batch.VertexCapacity() / 3;
  // A step of zero would keep the loop below from ever ending.
  if (perPiece == 0) return true;
  for (size_t first = 0; first < kept; first += perPiece) {
    // With room for 100 vertices a piece is 33 triangles, so 70 triangles go out as 33, 33 and 4.
    const size_t n = std::min(perPiece, kept - first);
    Z_DecalBatch::Reservation r;
    if (!batch.Reserve(static_cast<uint32_t>(n * 3), 0, Z_Decal::DrawMaterial(), decal.sortValue, decal.additive != 0,
                       r))
      break;
    uint32_t v = r.firstVertex;
    for (size_t i = first; i < first + n; ++i)
      for (const Z_Vector& c : found[i].corners) {
        // The small lift keeps the decal from sharing the surface's exact depth.
        f.SetPosition(r.vertices, v, Z_Vector{c.x, c.y, c.z + 0.01f, 1.0f});
        f.SetNormal(r.vertices, v, Z_Vector{0.0f, 0.0f, 1.0f, 1.0f});
        uint32_t col = 0, row = 0;
        if (decal.terrain) decal.terrain->GetVertexIndex(c.x, c.y, col, row);
        Z_Color d = decal.terrain || decal.diffuseCallback ? decal.DiffuseAt(c.x, c.y, col, row) : decal.diffuse;
        d.SetAlpha(decal.alpha);
        f.SetDiffuse(r.vertices, v, d.argb);
        const Z_Color s = decal.terrain || decal.specularCallback ? decal.SpecularAt(c.x, c.y, col, row) : decal.specular;
        f.SetSpecular(r.vertices, v, s.argb);
        float p, q;
        // Offsets become fractions of the footprint, are rotated about its centre, then shifted by
        // half, with V flipped. Unrotated, a corner a quarter of the size along both axes gets U
        // 0.75 and V 0.25.
        decal.Rotate((c.x - px) / width, (c.y - py) / depth, p, q);
        f.SetTexCoordU(r.vertices, v, 0, p + 0.5f);
        f.SetTexCoordV(r.vertices, v, 0, 1.0f - (q + 0.5f));
        ++v;
      }
  }
  return true;
}
