// The model instance's cloth attachments and the colliders they bump into.
#include "foundation/Z_String.h"
#include "render/Z_Cloth.h"
#include "render/Z_ClothCollider.h"
#include "render/Z_ClothColliderRef.h"
#include "render/Z_ClothSystem.h"
#include "render/Z_Mesh.h"
#include "render/Z_ModelData.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_Skeleton.h"
#include "render/Z_SkeletonInstance.h"
#include "render/Z_RenderContext.h"
#include "render/Z_SkinnedMesh.h"

// Sets up colliders, cloth slots, clocks and masks from the model's records. It dereferences model
// without a check and allocates over the old pointers, so it needs a model and an instance that
// holds no cloth yet. A cloth that fails to load does not change the result, which is true on each
// path.
bool Z_ModelInstance::BuildCloth() {
  const Z_ModelData* d = model;
  // Colliders first: the cloths take theirs from this array.
  colliderCount = uint32_t(d->colliders.size());
  if (colliderCount) colliders = new Z_ClothColliderRef[colliderCount];
  for (uint32_t i = 0; i < colliderCount; ++i) {
    // A record with no body, or none left in its pool, holds nothing.
    colliders[i].Init(d->colliders[i]);
    // Colliders and cloths take one scale factor, not three, and z supplies it. PlaceCollider
    // still applies all three axes to a collider's position.
    if (colliders[i].collider) colliders[i].collider->SetScale(scale.z);
  }

  clothCount = uint32_t(d->cloths.size());
  CreateClocks(kClothClocks, clothCount);
  if (clothCount) {
    cloths = new Z_Cloth*[clothCount]();
    clothRest = new std::vector<Z_Vector>[clothCount];
  }
  for (uint32_t i = 0; i < clothCount; ++i) {
    const Z_ClothAttachment& rec = d->cloths[i];
    // The cloth draws beside the meshes, in their vertex format.
    const Z_VertexFormat* description = context ? &context->MeshCache().GetDescription() : nullptr;
    Z_Cloth* c = rec.head.byEntry ? Z_ClothSystem::CreateFromArchive(rec.head.ref.entry, description)
                                  : Z_ClothSystem::CreateFromFile(Z_String(rec.head.ref.path.c_str()), description);
    cloths[i] = c;  // a cloth that cannot be created leaves its slot empty
    if (!c) continue;
    // clothRest[i][k] belongs to the k-th pin of this walk, and UpdateCloth relies on that order.
    // A pin that resolves to no particle therefore still pushes an entry, at the origin, or later
    // pins would read their neighbour's rest position. Next takes no argument, so the walk's place
    // is kept behind Pinned(): do not start another walk of the same list inside the loop.
    for (ClothPinned* pin = c->Pinned().First(); pin; pin = c->Pinned().Next()) {
      const uint32_t p = c->ArrayPosition(pin->number);
      clothRest[i].push_back(p < uint32_t(c->ParticleCount()) ? c->Particles()[p].position
                                                              : Z_Vector{0, 0, 0, 1});
    }
    // A negative or out-of-range set leaves the cloth without colliders. Indexes that point past
    // the array or at an empty slot are passed over one by one.
    if (rec.colliderSet >= 0 && uint32_t(rec.colliderSet) < d->colliderSets.size())
      for (uint32_t k : d->colliderSets[rec.colliderSet].indexes)
        if (k < colliderCount && colliders[k].collider) c->AddCollider(colliders[k].collider);
    c->SetScale(scale.z);
  }
  clothUserMask.Allocate(clothCount);
  clothUserMask.SetAll();
  clothAnimMask.Allocate(clothCount);
  clothAnimMask.ClearAll();
  PrepareClocks(kClothClocks);
  return true;
}

void Z_ModelInstance::ReleaseCloth() {
  // Cloths go back before the colliders are deleted, because AddCollider handed them pointers to
  // those colliders. Pointers and counts are cleared afterwards, so a second call finds nothing to
  // release.
  for (uint32_t i = 0; i < clothCount; ++i)
    if (cloths && cloths[i]) Z_ClothSystem::ReleaseCloth(cloths[i]);
  delete[] cloths;
  delete[] clothRest;
  cloths = nullptr;
  clothRest = nullptr;
  clothCount = 0;
  CreateClocks(kClothClocks, 0);
  delete[] colliders;  // each reference gives its collider back
  colliders = nullptr;
  colliderCount = 0;
}

Z_ClothCollider* Z_ModelInstance::GetCollider(uint32_t i) const {
  return i < colliderCount ? colliders[i].collider : nullptr;
}

bool Z_ModelInstance::IsClothPresent(uint32_t i) const {
  // The record holds one bit per detail level: level 2 asks for bit 2. A negative level means no
  // cloth, and a level beyond the stored bits also tests false.
  return model && i < clothCount && detailLevel >= 0 && model->cloths[i].head.bits.Test(uint32_t(detailLevel));
}

namespace {

// The bone list of a cloth attachment's bone set; null when it names none.
const std::vector<uint32_t>* BoneSet(const Z_ModelData* d, uint32_t i) {
  // For a cloth this field is an index into boneSets, not a bone number.
  const int32_t set = d->cloths[i].head.bone;
  if (set < 0 || uint32_t(set) >= d->boneSets.size()) return nullptr;
  return &d->boneSets[set].indexes;
}

}  // namespace

// Scales the time difference by ten and caps it: 16 gives 160, 300 would give 3000 and returns
// 2500. The unsigned subtraction still yields the right difference when the counter has wrapped
// between the two times.
static uint32_t ClothElapsed(uint32_t time, uint32_t since) {
  // A long pause steps at most 2500.
  const uint32_t elapsed = (time - since) * 10u;
  return elapsed > 2500u ? 2500u : elapsed;
}

// The slot must hold a collider; StepClothAttachments checks that before calling. Position and
// rotation come from two separate products, since only the position may contain the instance
// scale.
void Z_ModelInstance::PlaceCollider(uint32_t i) {
  const Z_ClothColliderDef& def = model->colliders[i];
  // Local rotation and translation, on the bone the record names, then the
  // instance scale (offsets scale with the model) and the world.
  Z_Matrix local(def.position, def.rotation);
  // Without a usable bone the record's placement counts from the model's own origin.
  if (def.index1 >= 0 && skeleton && uint32_t(def.index1) < GetBoneCount()) {
    const Z_Matrix bone = GetBoneMatrix(uint32_t(def.index1), false);
    Z_Matrix::Multiply(local, local, bone);
  }
  Z_Matrix scaled;
  scaled.Identity();
  scaled.m[0][0] = scale.x, scaled.m[1][1] = scale.y, scaled.m[2][2] = scale.z;
  // With row vectors the left factor applies first, so the scale acts after the bone and before
  // the world. An offset of 2 along x with scale.x 3 becomes 6 in model space.
  Z_Matrix::Multiply(scaled, local, scaled);
  Z_Matrix::Multiply(scaled, scaled, world);
  Z_Matrix turned;
  // The same chain without the scale, because a scaled basis would not read back as a clean
  // rotation.
  Z_Matrix::Multiply(turned, local, world);
  Z_Quaternion rotation;
  Z_Matrix::GetRotation(turned, rotation);
  colliders[i].collider->Place(Z_Vector{scaled.m[3][0], scaled.m[3][1], scaled.m[3][2], 1.0f}, rotation);
}

// Reads updateTime but does not advance it. If the caller has already stored the new time there,
// the step has length zero.
void Z_ModelInstance::UpdateClothAttachments(uint32_t time) { StepClothAttachments(ClothElapsed(time, updateTime)); }

// Runs the simulation for a given span in one go: total 250 with step 100 makes steps of 100, 100
// and 50. These values reach Step directly, without the factor of ten or the cap of ClothElapsed.
// A zero step is refused because the loop would never advance.
void Z_ModelInstance::SettleCloth(uint32_t total, uint32_t step) {
  if (!model || !animation || step == 0) return;
  for (uint32_t done = 0; done < total; done += step) StepClothAttachments(total - done < step ? total - done : step);
}

void Z_ModelInstance::StepClothAttachments(uint32_t elapsed) {
  // Clearing the flags here lets each collider be placed again in this step, and at most once in
  // it.
  for (uint32_t i = 0; i < colliderCount; ++i) colliders[i].placed = 0;
  for (uint32_t i = 0; i < clothCount; ++i) {
    Z_Cloth* c = cloths[i];
    if (!c || !IsClothPresent(i) || !IsClothAttachmentEnabled(i)) continue;
    // The colliders this cloth bumps into move with the model first (once a
    // frame, however many cloths share them).
    const int32_t set = model->cloths[i].colliderSet;
    if (set >= 0 && uint32_t(set) < model->colliderSets.size())
      for (uint32_t k : model->colliderSets[set].indexes)
        if (k < colliderCount && colliders[k].collider && !colliders[k].placed) {
          PlaceCollider(k);
          colliders[k].placed = 1;
        }
    if (const std::vector<uint32_t>* bones = BoneSet(model, i)) {
      // World position of the bone that holds pin k; the k-th bone of the set pairs with the k-th
      // pin. Setting w to 1 lets the world translation take effect.
      auto anchorAt = [&](uint32_t k) {
        Z_Vector at = GetBonePosition((*bones)[k], true);
        at.w = 1.0f;
        Z_Matrix::TransformPoint(world, at);
        return at;
      };
      // A cloth never stepped still lies where its file put it, about the
      // origin: the first time it is hung it moves whole with its anchors,
      // instead of stretching from there to wherever the model stands.
      if (c->Clock() == 0) {
        Z_Vector shift{0, 0, 0, 0};
        uint32_t anchors = 0, k = 0;
        for (ClothPinned* pin = c->Pinned().First(); pin && k < bones->size(); pin = c->Pinned().Next(), ++k) {
          const uint32_t p = c->ArrayPosition(pin->number);
          // The loop header still advances k for a skipped pin, so the following pins keep their
          // own bones.
          if (p >= uint32_t(c->ParticleCount())) continue;
          const Z_Vector at = anchorAt(k);
          const Z_Vector& from = c->Particles()[p].position;
          shift.x += at.x - from.x, shift.y += at.y - from.y, shift.z += at.z - from.z;
          ++anchors;
        }
        if (anchors) {
          // The whole cloth moves by the mean of its anchors' distances, which keeps its shape:
          // distances of 4 and 6 along x move each particle by 5. No usable anchor means no move.
          const float n = float(anchors);
          for (int32_t p = 0; p < c->ParticleCount(); ++p) {
            Z_Vector& x = c->Particles()[p].position;
            x.x += shift.x / n, x.y += shift.y / n, x.z += shift.z / n;
          }
        }
      }
      uint32_t k = 0;
      for (ClothPinned* pin = c->Pinned().First(); pin && k < bones->size(); pin = c->Pinned().Next(), ++k) {
        const uint32_t p = c->ArrayPosition(pin->number);
        if (p >= uint32_t(c->ParticleCount())) continue;
        const Z_Vector at = anchorAt(k);
        ClothParticle& particle = c->Particles()[p];
        // A pinned particle is driven by its bone alone. Its velocity and force are zeroed so
        // nothing left from the last step pulls it off the anchor. This has to happen before Step,
        // which works from these positions.
        particle.position = at;
        particle.velocity = Z_Vector{0, 0, 0, 0};
        particle.force = Z_Vector{0, 0, 0, 0};
      }
    }
    c->Step(elapsed, true);
  }
}

// Hangs each cloth from the bones' reference pose under the given matrix, rather than from the
// current pose as StepClothAttachments does. It neither places colliders nor asks whether the
// cloth is present or enabled. Cloths without a bone set are not stepped here.
void Z_ModelInstance::UpdateCloth(const Z_Matrix& worldMatrix, uint32_t time) {
  for (uint32_t i = 0; i < clothCount; ++i) {
    if (!model || i >= model->cloths.size()) {
      // A record gone from under the instance: no cloth can be hung safely.
      ReleaseCloth();
      return;
    }
    Z_Cloth* c = cloths[i];
    const std::vector<uint32_t>* bones = BoneSet(model, i);
    if (!c || !bones) continue;
    Z_Vector boneSum{0, 0, 0, 0}, restSum{0, 0, 0, 0};
    Z_Quaternion lastRotation;
    uint32_t pairs = 0;
    for (uint32_t k = 0; k < clothRest[i].size() && k < bones->size(); ++k) {
      Z_Vector at = GetBoneReferencePosition((*bones)[k], false);
      at.w = 1.0f;
      Z_Matrix::TransformPoint(worldMatrix, at);
      boneSum.x += at.x, boneSum.y += at.y, boneSum.z += at.z;
      restSum.x += clothRest[i][k].x, restSum.y += clothRest[i][k].y, restSum.z += clothRest[i][k].z;
      // Positions are averaged over the pairs, but the rotation is simply that of the last paired
      // bone.
      lastRotation = GetBoneReferenceRotation((*bones)[k]);
      ++pairs;
    }
    if (!pairs) continue;
    const float n = float(pairs);
    // Mean bone position less mean rest position: bones averaging x = 10 over rest points
    // averaging x = 4 give a move of 6.
    const Z_Vector move{boneSum.x / n - restSum.x / n, boneSum.y / n - restSum.y / n, boneSum.z / n - restSum.z / n,
                        1.0f};
    // The anchors hang where the bones put them; the rest of the cloth follows
    // through the step.
    const Z_Matrix hang(move, lastRotation);
    uint32_t k = 0;
    // Bounded by the rest positions, not by the bones. With four pins and two bones, two pairs set
    // the transform and all four pins are placed by it.
    for (ClothPinned* pin = c->Pinned().First(); pin && k < clothRest[i].size(); pin = c->Pinned().Next(), ++k) {
      const uint32_t p = c->ArrayPosition(pin->number);
      if (p >= uint32_t(c->ParticleCount())) continue;
      Z_Vector at = clothRest[i][k];
      Z_Matrix::TransformPoint(hang, at);
      c->Particles()[p].position = at;
    }
    c->Step(ClothElapsed(time, updateTime), true);
  }
}

// ---------------------------------------------------------------- per-mesh cloth

void Z_ModelInstance::CreateMeshCloths() {
  // Links and simulations are stored under the mesh's own index, so the arrays can have gaps. The
  // slots must be empty beforehand; SetMeshClothSet ensures that by calling RemoveMeshCloths
  // first. Meshes served before the pool ran out keep their cloth.
  for (uint32_t i = 0; i < meshCount; ++i) {
    const Z_Mesh* mesh = meshes[i] ? meshes[i]->GetMesh() : nullptr;
    if (!mesh || !(mesh->GetFlags() & kMeshClothCapable)) continue;
    Z_Cloth* sim = MeshClothAttachment::CreateSimulation();
    if (!sim) break;  // the pool is exhausted: the walk stops
    MeshClothAttachment::Link* link = MeshClothAttachment::CreateLink(sim, this, mesh);
    if (!link) {
      // The simulation is not stored in a slot yet, so RemoveMeshCloths could not give it back
      // later.
      MeshClothAttachment::ReleaseSimulation(sim);
      break;
    }
    MeshClothAttachment::SetScale(link, scale.z);
    meshClothSims[i] = sim;
    meshClothLinks[i] = link;
    ++meshClothCount;
  }
}

void Z_ModelInstance::RemoveMeshCloths() {
  // Walks the full array instead of stopping at meshCount or meshClothCount, because the filled
  // slots need not be contiguous. The link goes before the simulation it was made on.
  for (uint32_t i = 0; i < kMaxMeshes; ++i) {
    if (meshClothLinks[i]) MeshClothAttachment::RemoveLink(meshClothLinks[i]);
    if (meshClothSims[i]) MeshClothAttachment::ReleaseSimulation(meshClothSims[i]);
    meshClothLinks[i] = nullptr;
    meshClothSims[i] = nullptr;
  }
  meshClothCount = 0;
}

void Z_ModelInstance::ApplyMeshClothVisibility(uint32_t mesh) {
  // hidden follows mesh visibility and is separate from enabled, so showing a mesh again does not
  // undo a caller's choice to switch its cloth off.
  if (meshClothCount && mesh < kMaxMeshes && meshClothLinks[mesh])
    meshClothLinks[mesh]->hidden = IsMeshVisible(mesh) ? 0 : 1;
}

// Only hides. Links of a visible sub-model are left as they are.
void Z_ModelInstance::RefreshSubModelClothVisibility() {
  for (uint32_t i = 0; i < subModelCount; ++i) {
    if (IsSubModelVisible(i)) continue;
    for (MeshClothAttachment::Link* link : subModels[i].meshClothLinks)
      if (link) link->hidden = 1;
  }
}

void Z_ModelInstance::SetMeshClothSet(int32_t slot, const void* set, bool recursive) {
  if (recursive)
    for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetMeshClothSet(slot, set, true);
  if (slot != 0) return;  // one slot is kept
  uint8_t enabled[kMaxMeshes];
  // The links are about to be destroyed, so their switches are saved first. They are restored only
  // when one set replaces another; after a null set, the new links keep the state they were
  // created with.
  for (uint32_t i = 0; i < kMaxMeshes; ++i) enabled[i] = meshClothLinks[i] ? meshClothLinks[i]->enabled : 1;
  const bool hadSet = meshClothSet != nullptr;
  RemoveMeshCloths();
  meshClothSet = set;
  if (set) {
    CreateMeshCloths();
    if (hadSet)
      for (uint32_t i = 0; i < kMaxMeshes; ++i)
        if (meshClothLinks[i]) meshClothLinks[i]->enabled = enabled[i];
    for (uint32_t i = 0; i < meshCount; ++i) ApplyMeshClothVisibility(i);
  }
  if (recursive) RefreshSubModelClothVisibility();
}

// A mesh of -1 addresses all meshes and a slot of -1 means slot 0. Other slots change nothing,
// here or in the sub-models.
void Z_ModelInstance::SetMeshClothEnabled(int32_t mesh, int32_t slot, bool value, bool recursive) {
  if (recursive)
    for (uint32_t i = 0; i < subModelCount; ++i) subModels[i].SetMeshClothEnabled(mesh, slot, value, true);
  if (slot == -1) slot = 0;
  if (slot != 0) return;
  for (uint32_t i = 0; i < kMaxMeshes; ++i)
    if ((mesh == -1 || uint32_t(mesh) == i) && meshClothLinks[i]) meshClothLinks[i]->enabled = value ? 1 : 0;
}

// One enabled link anywhere in the searched tree is enough for true. A link that is enabled but
// hidden counts too.
bool Z_ModelInstance::IsMeshClothEnabled(int32_t mesh, int32_t slot, bool recursive) const {
  if (recursive)
    for (uint32_t i = 0; i < subModelCount; ++i)
      if (subModels[i].IsMeshClothEnabled(mesh, slot, true)) return true;
  if (slot == -1) slot = 0;
  if (slot != 0) return false;
  for (uint32_t i = 0; i < kMaxMeshes; ++i)
    if ((mesh == -1 || uint32_t(mesh) == i) && meshClothLinks[i] && meshClothLinks[i]->enabled) return true;
  return false;
}

void Z_ModelInstance::UpdateMeshCloths() {
  if (!meshClothCount || !meshClothSet) return;
  Z_Quaternion now, before;
  Z_Matrix::GetRotation(world, now);
  Z_Matrix::GetRotation(previousWorld, before);
  const bool moved = world.m[3][0] != previousWorld.m[3][0] || world.m[3][1] != previousWorld.m[3][1] ||
                     world.m[3][2] != previousWorld.m[3][2];
  // The comparison is exact and looks at position and rotation only. It needs previousWorld to
  // still hold the last placement, so this must run before that is overwritten.
  if (!moved && now == before) return;
  const Z_Vector position{world.m[3][0], world.m[3][1], world.m[3][2], 1.0f};
  for (MeshClothAttachment::Link* link : meshClothLinks)
    if (link) {
      MeshClothAttachment::SetPosition(link, position);
      MeshClothAttachment::SetRotation(link, now);
    }
}
