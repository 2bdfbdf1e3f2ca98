/*
 * Resolves an owner tag in steps: KindOf separates object handles from other tags, Model and
 * Transform ask the installed hooks, and Position and BonePosition build on those two. Projectiles
 * are answered by EffectWorldHooks, objects by AnimationEventHooks. A missing hook gives the same
 * false or null as an owner that cannot be resolved.
 */
#include "effects/AnimationEventTarget.h"

#include "effects/AnimationEventHooks.h"
#include "effects/EffectWorldHooks.h"
#include "effects/ToolScriptExecutor.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Vector.h"
#include "render/Z_ModelInstance.h"
#include "scene/ObjectHandle.h"

uint32_t AnimationEventTarget::KindOf(uint32_t owner) {
  // Must come before the decoding below, because a tag that is not a handle has no kind bits to
  // read.
  if (!ToolScriptExecutor::IsObjectOwner(owner)) return kNoKind;
  return object_handle::KindOf(owner);
}

bool AnimationEventTarget::IsKind(uint32_t owner, std::initializer_list<uint32_t> kinds) {
  const uint32_t kind = KindOf(owner);
  for (uint32_t k : kinds)
    if (k == kind) return true;
  return false;
}

Z_ModelInstance* AnimationEventTarget::Model(uint32_t owner) {
  const AnimationEventHooks& hooks = AnimationEventHooks::Current();
  if (KindOf(owner) == kNoKind || !hooks.modelOf) return nullptr;
  return hooks.modelOf(owner);
}

bool AnimationEventTarget::Transform(uint32_t owner, Z_Matrix& out) {
  if (ToolScriptExecutor::IsProjectileOwner(owner)) {
    const EffectWorldHooks& world = EffectWorldHooks::Current();
    return world.projectileMatrix &&
           world.projectileMatrix(int32_t(ToolScriptExecutor::ProjectileOfOwner(owner)), out);
  }
  const AnimationEventHooks& hooks = AnimationEventHooks::Current();
  // Visual buildings and visual objects are left out, so they get false here even when Model finds
  // a model for them, and BonePosition fails for them too.
  return IsKind(owner, {object_handle::kUnit, object_handle::kBuilding, object_handle::kMapObject}) &&
         hooks.objectTransform && hooks.objectTransform(owner, out);
}

bool AnimationEventTarget::Position(uint32_t owner, Z_Vector& out) {
  Z_Matrix m;
  if (!Transform(owner, m)) return false;
  out = Z_Vector{m.m[3][0], m.m[3][1], m.m[3][2], 1.0f};
  return true;
}

bool AnimationEventTarget::BoneTransform(const Z_ModelInstance* model, uint32_t bone, const Z_Matrix& objectTransform,
                                         Z_Matrix& out) {
  // The index is unsigned, so a -1 converted by a caller arrives as 0xFFFFFFFF and is refused as
  // well.
  if (!model || bone >= model->GetBoneCount()) return false;
  const Z_Matrix pose = model->GetBoneMatrix(bone, true);
  // Order matters: the pose places the bone within the model, then the object's transform carries
  // it into the world.
  Z_Matrix::Multiply(out, pose, objectTransform);
  return true;
}

bool AnimationEventTarget::BonePosition(uint32_t owner, uint32_t bone, Z_Vector& out) {
  Z_Matrix object, m;
  // A projectile passes Transform but has no Model, so it fails at the bone step.
  if (!Transform(owner, object) || !BoneTransform(Model(owner), bone, object, m)) return false;
  out = Z_Vector{m.m[3][0], m.m[3][1], m.m[3][2], 1.0f};
  return true;
}
