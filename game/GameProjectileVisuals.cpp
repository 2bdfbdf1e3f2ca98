/*
 * Gives projectiles their pooled models, effects and positional sounds. TakeModel initialises an
 * instance, starts its animation and stores a FixedPose under the instance's pool index;
 * JointMatrix later computes joints from that record, while DrawModel advances and queues the live
 * instance. Blocks, free list and poses belong together: a model's place in the blocks is also its
 * place in poses_. A model goes back through GiveBackModel before it can be reused, and FreeModels
 * ends the pool as a whole.
 */
#include "game/GameProjectileVisuals.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "audio/GameAudio.h"
#include "effects/Effect.h"
#include "effects/EffectManager.h"
#include "effects/EffectSystem.h"
#include "foundation/Z_Matrix.h"
#include "game/GameRenderContexts.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_RenderContext.h"
#include "render/Z_SkeletonInstance.h"

namespace {

// The effect system projectile effects play in: the manager's ordinary one.
constexpr uint32_t kSystem = 1;

}  // namespace

GameProjectileVisuals& GameProjectileVisuals::Instance() {
  static GameProjectileVisuals visuals;
  return visuals;
}

Z_ModelInstance* GameProjectileVisuals::TakeModel(int32_t modelId, uint32_t startTime) {
  if (free_.empty()) {
    std::unique_ptr<Z_ModelInstance[]> block(new (std::nothrow) Z_ModelInstance[kModelBlock]);
    // A failed allocation leaves the pool as it was, and the caller gets no model.
    if (!block) return nullptr;
    // Handed out from the block's start.
    for (uint32_t i = kModelBlock; i-- > 0;) free_.push_back(&block[i]);
    // Moving the owner does not move the array, so the pointers just put on free_ stay valid, also
    // when blocks_ itself grows later.
    blocks_.push_back(std::move(block));
    // Kept as long as the pool's capacity, so a pool index is a valid index here: two blocks give
    // 1024 poses.
    poses_.resize(blocks_.size() * kModelBlock);
  }
  // The instance stays on free_ until Init succeeds; after a failure it only needs releasing and
  // is tried again by the next call.
  Z_ModelInstance* model = free_.back();
  const uint8_t flags[4] = {0, 0, 0, 0};
  if (!model->Init(modelId, &GameRenderContexts::Main(), 0, nullptr, flags)) {
    model->Release();
    return nullptr;
  }
  free_.pop_back();
  model->PlayAnimationSet(0, startTime, false, false, false);
  // Taken after PlayAnimationSet, because FixPose reads the clock that call has set going. It also
  // replaces the pose of the instance's previous user.
  poses_[size_t(PoolIndex(model))] = FixPose(*model, startTime);
  return model;
}

void GameProjectileVisuals::GiveBackModel(Z_ModelInstance* model) {
  // Only the pool's own instances (the engine gives each back once).
  if (!IsPoolModel(model)) return;
  // An instance must come back once per TakeModel: a second entry on free_ would hand it to two
  // projectiles.
  model->Release();
  free_.push_back(model);
}

bool GameProjectileVisuals::IsPoolModel(const Z_ModelInstance* model) const {
  if (!model) return false;
  for (const std::unique_ptr<Z_ModelInstance[]>& block : blocks_)
    if (model >= &block[0] && model < &block[0] + kModelBlock) return true;
  return false;
}

// Block number times 512 plus the offset in the block: the sixth instance of the second block is 1
// * 512 + 5 = 517.
int32_t GameProjectileVisuals::PoolIndex(const Z_ModelInstance* model) const {
  if (!model) return -1;
  for (size_t b = 0; b < blocks_.size(); ++b)
    if (model >= &blocks_[b][0] && model < &blocks_[b][0] + kModelBlock)
      return int32_t(b * kModelBlock + size_t(model - &blocks_[b][0]));
  return -1;
}

// Releases only what is still handed out, since instances on free_ were released when given back
// or never set up. Pointers still held by projectiles are invalid afterwards.
void GameProjectileVisuals::FreeModels() {
  for (const std::unique_ptr<Z_ModelInstance[]>& block : blocks_)
    for (uint32_t i = 0; i < kModelBlock; ++i)
      if (std::find(free_.begin(), free_.end(), &block[i]) == free_.end()) block[i].Release();
  free_.clear();
  blocks_.clear();
  poses_.clear();
}

// The effect system's flag has the opposite sense to alwaysVisible, hence the negation. A type
// outside the table gives no effect.
Effect* GameProjectileVisuals::CreateEffect(int32_t effectType, bool alwaysVisible, uint32_t startTime) {
  if (effectType < 0 || uint32_t(effectType) >= EffectManager::kTypeCount) return nullptr;
  Effect* effect = EffectManager::GetSystem(kSystem).CreateEffectByIndex(uint32_t(effectType), !alwaysVisible);
  if (effect) effect->Start(startTime);
  return effect;
}

void GameProjectileVisuals::DestroyEffect(Effect* effect) {
  if (effect) EffectManager::GetSystem(kSystem).DestroyEffect(effect);
}

// A null effect, which CreateEffect may return, counts as finished, so nobody waits for it.
bool GameProjectileVisuals::IsEffectFinished(Effect* effect, uint32_t time) { return !effect || effect->IsDone(time); }

void GameProjectileVisuals::SetModelOpacity(Z_ModelInstance* model, float opacity) {
  if (model) model->SetOpacity(0, opacity, true);
}

// The fog dims a shot's effects as it dims placed effects, over their own keys.
void GameProjectileVisuals::SetEffectOpacity(Effect* effect, float opacity) {
  if (effect) effect->SetInstanceOpacity(opacity);
}

// The scale is ignored; the matrix alone places the effect.
void GameProjectileVisuals::PlaceEffect(Effect* effect, const Z_Matrix& transform, float) {
  if (effect) effect->SetTransformFromMatrix(transform);
}

bool GameProjectileVisuals::JointMatrix(Z_ModelInstance* model, uint32_t joint, uint32_t time,
                                        const Z_Matrix& transform, Z_Matrix& out) {
  const int32_t i = PoolIndex(model);
  return i >= 0 && PoseJoint(*model, poses_[size_t(i)], joint, time, transform, out);
}

GameProjectileVisuals::FixedPose GameProjectileVisuals::FixPose(const Z_ModelInstance& model, uint32_t startTime) {
  FixedPose p;
  p.startTime = startTime;
  const Z_SkeletonInstance* skeleton = model.GetSkeleton();
  if (!skeleton) return p;
  const Z_AnimationTimeline& clock = skeleton->GetChannelA().timeline;
  p.animation = skeleton->GetAnimation();
  p.startPosition = clock.position;
  p.speed = clock.speed;
  p.inverseDuration = clock.inverseDuration;
  // A clock that is stopped, held or without duration leaves moving at 0, and PositionAt then
  // returns the start position for any time.
  p.moving = clock.playing && !clock.held && clock.duration > 0.0f ? 1 : 0;
  p.looping = clock.looping;
  return p;
}

float GameProjectileVisuals::PositionAt(const FixedPose& pose, uint32_t time) {
  if (!pose.moving) return pose.startPosition;
  // A time before the start (a shot's previous step at launch) stays at it.
  const uint32_t ms = time > pose.startTime ? time - pose.startTime : 0u;
  // Milliseconds become seconds. Starting at 0.25 with speed 1 and inverse duration 0.5, 3000 ms
  // give 0.25 + 0.5 * 3 = 1.75: 0.75 when looping, otherwise held at 1.
  const float elapsed = float(ms) * pose.speed * 0.001f;
  float pos = pose.startPosition + pose.inverseDuration * elapsed;
  if (pos > 1.0f) pos = pose.looping ? pos - std::trunc(pos) : 1.0f;
  // Playing backwards wraps from the other end: -0.25 becomes -0.25 - trunc(-1.25) = 0.75 when
  // looping, otherwise 0.
  if (pos < 0.0f) pos = pose.looping ? pos - std::trunc(pos - 1.0f) : 0.0f;
  return pos;
}

bool GameProjectileVisuals::PoseJoint(const Z_ModelInstance& model, const FixedPose& pose, uint32_t joint,
                                      uint32_t time, const Z_Matrix& transform, Z_Matrix& out) {
  const Z_SkeletonInstance* skeleton = model.GetSkeleton();
  Z_Matrix local;
  if (!skeleton || !skeleton->GetBoneMatrixAt(joint, pose.animation, PositionAt(pose, time), local)) return false;
  // The model's scale goes in before the world transform, so the transform's own translation is
  // not scaled.
  local.ScaleBy(model.GetScale());
  Z_Matrix::Multiply(out, local, transform);
  return true;
}

void GameProjectileVisuals::DrawModel(Z_ModelInstance* model, const Z_Matrix& transform, uint32_t time, bool tinted,
                                      uint32_t tint) {
  if (!model) return;
  if (tinted) model->SetTintColor(Z_Color(tint), true);
  model->Update(time, transform);
  model->Render(0);
}

// Flushes the whole main context, so anything else queued there is drawn too.
void GameProjectileVisuals::FlushModels() { GameRenderContexts::Main().Flush(); }

void GameProjectileVisuals::PlaySound(int32_t soundId, const Z_Vector& position, float minDistance,
                                      float maxDistance) {
  GameAudio::PlaySoundAtPosition(soundId, position, 0.0f, -1.0f, minDistance, maxDistance);
}
