/*
 * Ties one playing effect to its place in the world. The attach calls record a unit, bone or
 * projectile and then run UpdateAttachment, which works out the transform and hands it to
 * SetPosition and SetOrientation; these write it to both the effect and the scene object. The
 * EffectManager repeats UpdateAttachment every frame and releases a normal instance when it
 * returns false. World data comes through hooks that may be unset, and nearly every call allows
 * for an instance without an effect.
 */
#include "effects/EffectInstance.h"

#include <algorithm>

#include "effects/Effect.h"
#include "effects/EffectManager.h"
#include "effects/EffectWorldHooks.h"
#include "foundation/Z_Matrix.h"
#include "render/Z_ModelInstance.h"
#include "scene/SObjectVisibilityCuller.h"

namespace {

constexpr float kEdge = 0.01f;

uint32_t CurrentTime() {
  const EffectWorldHooks& hooks = EffectWorldHooks::Current();
  return hooks.gameTime ? hooks.gameTime() : EffectManager::GetLastUpdateTime();
}

}  // namespace

void EffectInstance::SetScale(const Z_Vector& s) {
  scale = s;
  if (!effect_) return;
  effect_->SetSizeScale(s.z);
  effect_->SetSpawnIntervalScale(s.z);
}

void EffectInstance::UpdateCullerCell() {
  SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  if (culler.IsSetUp()) culler.UpdateObject(*this);
}

void EffectInstance::RemoveFromCuller() {
  SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  // The cell fields are cleared even when no culler is set up, so a freed instance keeps no stale
  // link.
  if (culler.IsSetUp()) culler.Remove(*this);
  cullerCell = -1;
  nextInCullerCell = nullptr;
}

void EffectInstance::SetPosition(const Z_Vector& p) {
  if (!effect_) return;
  Z_Vector at = p;
  const EffectWorldHooks& hooks = EffectWorldHooks::Current();
  float width = 0.0f, height = 0.0f;
  if (hooks.mapSize && hooks.mapSize(width, height)) {
    // On a map 100 wide, x stays within 0.01 and 99.99. The inner max keeps the upper bound from
    // falling below the lower on a map of width 0, which std::clamp does not allow.
    at.x = std::clamp(at.x, kEdge, std::max(width - kEdge, kEdge));
    at.y = std::clamp(at.y, kEdge, std::max(height - kEdge, kEdge));
  }
  effect_->position = at;
  position = at;
  // The cell is updated last, once the new position is stored.
  UpdateCullerCell();
}

void EffectInstance::SetPositionXYZ(float x, float y, float z) { SetPosition(Z_Vector{x, y, z, 1.0f}); }

void EffectInstance::SetOrientation(const Z_Quaternion& q) {
  if (!effect_) return;
  effect_->orientation = q;
  rotation = q;
}

void EffectInstance::AttachToObject(ObjectHandle unit) {
  attachedUnit_ = unit;
  attachedProjectile_ = -1;
  attachToBone_ = 0;
  bone_ = -1;
  UpdateAttachment();
}

void EffectInstance::AttachToObjectBone(ObjectHandle unit, uint32_t bone, uint8_t) {
  attachedUnit_ = unit;
  attachedProjectile_ = -1;
  // Bone numbers come from animation events: one the model lacks is dropped
  // when it is applied (UpdateAttachment), and the unit itself is followed.
  attachToBone_ = 1;
  bone_ = bone <= 0x7FFFFFFFu ? int32_t(bone) : -1;
  UpdateAttachment();
}

void EffectInstance::AttachToProjectile(int32_t id) {
  attachedUnit_ = object_handle::kNone;
  attachedProjectile_ = id;
  attachToBone_ = 0;
  bone_ = -1;
  UpdateAttachment();
}

void EffectInstance::SetAttachOffset(const Z_Vector& offset) {
  attachOffset_ = offset;
  UpdateAttachment();
}

void EffectInstance::SetAttachOrientation(const Z_Quaternion& q) {
  attachOrientation_ = q;
  UpdateAttachment();
}

// The offset and orientation stay as they are; only Clear resets them.
void EffectInstance::ClearAttachment() {
  attachedUnit_ = object_handle::kNone;
  attachedProjectile_ = -1;
  attachToBone_ = 0;
  bone_ = -1;
  snapToGround_ = 0;
}

bool EffectInstance::UpdateAttachment() {
  if (!effect_) return false;
  const EffectWorldHooks& hooks = EffectWorldHooks::Current();
  Z_Vector at;
  Z_Quaternion q;
  bool unit = false;
  EffectUnitView view;
  if (attachedUnit_ != object_handle::kNone) {
    if (!hooks.findUnit || !hooks.findUnit(attachedUnit_, view)) {
      ClearAttachment();
      return false;
    }
    unit = true;
    at = view.position;
    q = view.orientation;
    // Never raised back here: whoever shows the unit again sets the opacity.
    if (view.concealed) SetOpacity(0.0f);
  } else if (attachedProjectile_ != -1) {
    Z_Matrix m;
    if (!hooks.projectileMatrix || !hooks.projectileMatrix(attachedProjectile_, m)) {
      ClearAttachment();
      return false;
    }
    at = Z_Vector{m.m[3][0], m.m[3][1], m.m[3][2], 1.0f};
    Z_Matrix::GetRotation(m, q);
  } else {
    // An effect attached to nothing counts as success, so the manager does not release effects
    // that stand at a fixed place.
    return true;
  }
  if (unit && attachToBone_ && view.model && bone_ >= 0) {
    if (uint32_t(bone_) < view.model->GetBoneCount()) {
      Z_Vector b = view.model->GetBonePosition(uint32_t(bone_), true);
      // The bone's offset turns with the unit before it is added: an unturned unit at (10, 20, 0)
      // with a bone at (0, 0, 5) gives (10, 20, 5).
      Z_Quaternion::RotateVector(view.orientation, b);
      at.x += b.x;
      at.y += b.y;
      at.z += b.z;
    } else {
      attachToBone_ = 0;
      bone_ = -1;
    }
  }
  // The attach offset is added along the world axes and does not turn with the unit.
  at.x += attachOffset_.x;
  at.y += attachOffset_.y;
  at.z += attachOffset_.z;
  Z_Quaternion::MultiplyInto(attachOrientation_, q);
  // Snapping comes after the offsets so that the ground is sampled at the final x and y. It
  // replaces z, so bone height and vertical offset no longer count.
  if (snapToGround_) {
    if (unit && hooks.walkableHeight) at.z = hooks.walkableHeight(at, view.pathMask);
    else if (!unit && hooks.terrainHeight) at.z = hooks.terrainHeight(at.x, at.y);
  }
  SetPosition(at);
  SetOrientation(q);
  return true;
}

void EffectInstance::Start(uint32_t time) {
  if (effect_) effect_->Start(time);
}

void EffectInstance::Stop() {
  if (effect_) effect_->Stop(CurrentTime());
}

bool EffectInstance::IsIdle() const { return !effect_ || effect_->IsIdle(); }
bool EffectInstance::IsNotRunning() const { return !effect_ || !effect_->IsRunning(); }

void EffectInstance::SetParameter(float value) {
  if (effect_) effect_->SetSizeScale(value);
}

void EffectInstance::SetOpacity(float x) {
  // With an opacity scale of 0.5, an x of 0.8 gives 0.4.
  if (effect_) effect_->SetInstanceOpacity(std::clamp(x * opacityScale_, 0.0f, 1.0f));
}

void EffectInstance::SetFogFactor(float x) {
  if (effect_) effect_->fog.SetAlpha(std::clamp(x, 0.0f, 1.0f));
}

void EffectInstance::MarkVisible() { EffectManager::MarkVisible(object_handle::SlotOf(GetHandle())); }

// Only drops the pointer to the effect, so the effect has to be destroyed in its system
// beforehand.
void EffectInstance::Clear() {
  Reset();
  effectType_ = -1;
  effect_ = nullptr;
  opacityScale_ = 1.0f;
  autoRelease_ = 0;
  ClearAttachment();
  attachOffset_ = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  attachOrientation_ = Z_Quaternion{};
}
