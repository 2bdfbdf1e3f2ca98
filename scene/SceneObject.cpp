/*
 * Implements the shared state of a placed object: its handle, its bounds, its reset and its
 * sync-check values. The culler and the spatial index record their links in the object's own
 * fields, so the reset paths differ in whether they undo those links or merely forget them. The
 * surface lookup at the end is a free function that uses no object.
 */
#include "scene/SceneObject.h"

#include "database/DatabaseCatalogue.h"
#include "foundation/Z_AxisBox.h"
#include "render/Z_Rasterizer.h"
#include "scene/SyncCheckBuffer.h"

namespace {

Z_Vector Scaled(const Z_Vector& half, const Z_Vector& scale, const Z_Vector& modifier) {
  return Z_Vector{half.x * scale.x * modifier.x, half.y * scale.y * modifier.y, half.z * scale.z * modifier.z, 1.0f};
}

}  // namespace

void SceneObject::InitHandle(uint32_t slot, uint32_t kind) {
  using namespace object_handle;
  // Bits 21 to 27 of the slot are cleared before the kind is merged in, so stray slot bits cannot
  // alter it.
  handle = (((slot & 0xF01FFFFFu) | (kind << kKindShift)) & ~kGenerationMask) | kInactiveBit;
}

void SceneObject::ActivateHandle() {
  using namespace object_handle;
  // Each activation changes the generation, so a handle kept from the slot's previous use no
  // longer equals the current one until the count wraps round.
  uint32_t generation = GenerationOf(handle) + 1;
  if (generation >= kGenerationCount) generation = 0;
  handle = (handle & ~(kGenerationMask | kInactiveBit)) | (generation << kGenerationShift);
}

void SceneObject::GetBounds(Z_AxisBox& out) const {
  out.centre = Z_Vector{position.x, position.y, position.z, 1.0f};
  out.halfExtents = Scaled(footprintHalfExtents, scale, scaleModifier);
}

bool SceneObject::IsInView() const {
  Z_AxisBox box;
  GetCullBounds(box);
  bool inside = false;
  // The sphere's radius is the length of the box's half diagonal. The inside result is not needed:
  // partly in view counts as in view.
  return Z_Rasterizer::ClassifySphere(box.centre, box.halfExtents.Length(), inside);
}

// Only x, y and z are written, so the vectors keep their w. The scales go to 1, not 0, because the
// bounds are multiplied by them.
void SceneObject::ClearTransform() {
  rotation = Z_Quaternion{};
  position.x = position.y = position.z = 0.0f;
  for (Z_Vector* v : {&secondVector, &cullOffset, &cullHalfExtents, &footprintHalfExtents}) v->x = v->y = v->z = 0.0f;
  scale.x = scale.y = scale.z = 1.0f;
  scaleModifier.x = scaleModifier.y = scaleModifier.z = 1.0f;
  classNumber = -1;
}

// Forgets the culler and index links without undoing them, so the object must already be out of
// both. Reset is the call for an object that may still be linked.
void SceneObject::ResetPlacement() {
  cullerCell = -1;
  nextInCullerCell = nullptr;
  spatialIndexEntry = kNoIndexEntry;
  placementFlag = 0;
  ClearTransform();
}

void SceneObject::Reset() {
  // Unlinking comes first, while the object still holds the cell, index entry and handle that say
  // where it is linked.
  if (cullerCell != -1) RemoveFromCuller();
  if (spatialIndexEntry != kNoIndexEntry) RemoveFromSpatialIndex();
  handle |= object_handle::kInactiveBit;
  cullerCell = -1;
  nextInCullerCell = nullptr;
  spatialIndexEntry = kNoIndexEntry;
  ClearTransform();
}

void SceneObject::AddSyncCheck() const {
  SyncCheckBuffer::AddMarker(498);
  SyncCheckBuffer::AddPosition(445, position.x, position.y, position.z);
  SyncCheckBuffer::AddPosition(446, secondVector.x, secondVector.y, secondVector.z);
  // The w component goes first, in the same order as Save writes it.
  const float q[4] = {rotation.w, rotation.x, rotation.y, rotation.z};
  SyncCheckBuffer::AddVector4(447, q);
}

int32_t GetSurfaceEffectKind(uint32_t mask) {
  for (int32_t i = 0; i < 32; ++i) {
    if (!(mask & (1u << i))) continue;
    const Table43Record* surface = GetSurfaceRecord(i);
    if (!surface || !surface->present) continue;
    // A surface whose kind is -1 does not end the search. For mask 6, record 1 is asked first and
    // record 2 only if record 1 has none.
    const int32_t kind = surface->effectKind.Int();
    if (kind != -1) return kind;
  }
  return -1;
}
