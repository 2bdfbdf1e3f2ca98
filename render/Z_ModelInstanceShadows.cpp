// The model instance's side of stencil shadows: a caster per casting mesh
// and shadow light, kept at the instance's placement.
#include "render/ShadowVolumes.h"
#include "render/Z_Mesh.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_ShadowCaster.h"
#include "render/Z_ShadowLight.h"
#include "render/Z_ShadowMesh.h"
#include "render/Z_SkinnedMesh.h"

// All or nothing for one light: either each casting mesh gets a caster or this call's additions
// are taken back. An instance with no casting mesh also returns true.
bool Z_ModelInstance::AddShadowLight(Z_ShadowLight* light) {
  if (!model || !light || !light->inUse) return false;
  for (uint32_t k = 0; k < shadowCasterCount; ++k)
    if (shadowCasters[k].light == light) return true;  // already cast for this light
  const uint32_t first = shadowCasterCount;
  // Pops links back to the count at entry, leaving other lights' casters alone: with 3 links
  // before and 2 added, a failure goes from 5 back to 3.
  auto undo = [&] {
    while (shadowCasterCount > first) {
      ShadowCasterLink& l = shadowCasters[--shadowCasterCount];
      ShadowVolumes::RemoveShadowCaster(l.caster, l.light);
      ShadowVolumes::ReleaseShadowMesh(l.mesh);
      l = ShadowCasterLink{};
    }
    return false;
  };
  for (uint32_t i = 0; i < meshCount; ++i) {
    Z_SkinnedMesh* skinned = meshes[i];
    const Z_Mesh* mesh = skinned ? skinned->GetMesh() : nullptr;
    if (!mesh || !(mesh->GetFlags() & kMeshCastsShadow)) continue;
    if (shadowCasterCount >= kMaxShadowCasters) return undo();
    Z_ShadowMesh* shadowMesh = ShadowVolumes::AcquireShadowMesh();
    if (!shadowMesh) return undo();
    if (!shadowMesh->BuildFromMesh(*mesh)) {
      // This mesh is in no link yet, so undo would not release it.
      ShadowVolumes::ReleaseShadowMesh(shadowMesh);
      return undo();
    }
    Z_ShadowCaster* caster = ShadowVolumes::AddShadowCaster(light, shadowMesh, this, skinned);
    if (!caster) {
      ShadowVolumes::ReleaseShadowMesh(shadowMesh);
      return undo();
    }
    shadowCasters[shadowCasterCount++] = ShadowCasterLink{light, caster, shadowMesh, i};
  }
  ForwardShadowTransform();
  return true;
}

void Z_ModelInstance::RemoveShadowLights() {
  // The shadow mesh is released even when its caster is no longer ours, since the link still holds
  // it.
  while (shadowCasterCount > 0) {
    ShadowCasterLink& l = shadowCasters[--shadowCasterCount];
    // A light released first has returned its casters already; a caster
    // record reused since belongs to another instance.
    if (l.caster && l.caster->instance == this) ShadowVolumes::RemoveShadowCaster(l.caster, l.light);
    ShadowVolumes::ReleaseShadowMesh(l.mesh);
    l = ShadowCasterLink{};
  }
}

void Z_ModelInstance::ForwardShadowTransform() {
  if (shadowCasterCount == 0) return;
  Z_Quaternion q;
  Z_Matrix::GetRotation(world, q);
  // The rotation read from the matrix is brought to unit length before the casters receive it.
  q.Normalize();
  const Z_Vector p{world.m[3][0], world.m[3][1], world.m[3][2], 1.0f};
  for (uint32_t k = 0; k < shadowCasterCount; ++k) {
    Z_ShadowCaster* c = shadowCasters[k].caster;
    // The pointer may lead to a record now used by another instance, which must not be moved.
    if (!c || c->instance != this) continue;
    c->SetPosition(p);
    c->SetOrientation(q);
    c->SetScale(scale);
  }
}

void Z_ModelInstance::MarkShadowCastersDrawn() {
  for (uint32_t k = 0; k < shadowCasterCount; ++k) {
    Z_ShadowCaster* c = shadowCasters[k].caster;
    if (!c || c->instance != this) continue;
    // A hidden mesh keeps its caster and is only switched off; visibleThisFrame is set for it as
    // well.
    c->enabled = IsMeshVisible(shadowCasters[k].meshIndex) ? 1 : 0;
    c->visibleThisFrame = 1;
  }
}
