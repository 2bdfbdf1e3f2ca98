/*
 * Runs the life cycle of the shared drawing state: Init starts from Reset and then sets up the
 * queue and the caches, ResetCaches drops unused entries, and FreeResources clears the caches
 * outright. The generators and the effect system are borrowed pointers, so calls that need one
 * test it first and do nothing or answer a failure value without it. Effects handed to AddEffect
 * are held as handles, and the list owns their destruction when it is full or purged.
 */
#include "render/Z_RenderContext.h"

#include "foundation/Z_Random.h"
#include "render/Z_EffectSystemBase.h"
#include "render/Z_MeshDrawTarget.h"
#include "render/Z_Rasterizer.h"

Z_RenderContext::Z_RenderContext() { Reset(); }

Z_RenderContext::~Z_RenderContext() {
  // An attached queue may already be gone at exit; the own one is emptied.
  drawQueue_ = &ownQueue_;
  Reset();
}

void Z_RenderContext::Reset() {
  renderRandom_ = nullptr;
  gameRandom_ = nullptr;
  deferQueueAllocation_ = 0;
  materialSet_ = kStandardMaterials;
  if (drawQueue_) drawQueue_->Clear();
  modelDataCache_.ResetList();
  skeletonCache_.Reset();
  meshCache_.Clear();
  weightsCache_.ResetList();
  // Init passes through here as well, so SetEffectSystem has to be called after Init, not before.
  effectSystem_ = nullptr;
  effectList_.Reset(kMaxEffects, kMaxEffects);
  archives_ = Archives{};
}

bool Z_RenderContext::Init(const Settings& settings, const Archives& archives, Z_Random* renderRandom,
                           Z_Random* gameRandom, bool deferQueueAllocation) {
  Reset();
  // A missing generator leaves the context in its reset state, with no archives and no queue set
  // up.
  if (!renderRandom || !gameRandom) return false;
  renderRandom_ = renderRandom;
  gameRandom_ = gameRandom;
  deferQueueAllocation_ = deferQueueAllocation;
  archives_ = archives;
  if (drawQueue_) drawQueue_->Setup(settings.queueCapacity, settings.fvf, deferQueueAllocation);
  modelDataCache_.ResetList();
  meshCache_.Init(settings.fvf, settings.meshCacheCapacity);
  // The cache is given the queue in force now; AttachDrawQueue does not pass a later one on.
  meshCache_.SetDrawTarget(drawQueue_);
  skeletonCache_.Setup(kSkeletonWorkCapacity);
  weightsCache_.ResetList();
  return true;
}

uint32_t Z_RenderContext::ResetCaches() {
  // What is queued is drawn before the meshes it uses can go.
  if (drawQueue_) drawQueue_->Flush();
  uint32_t dropped = modelDataCache_.DropUnused();
  dropped += skeletonCache_.DropUnused();
  dropped += meshCache_.DropUnused();
  dropped += weightsCache_.DropUnused();
  return dropped;
}

void Z_RenderContext::FreeResources() {
  modelDataCache_.Clear();
  skeletonCache_.Clear();
  meshCache_.Clear();
  weightsCache_.Clear();
  if (effectSystem_) effectSystem_->ReleaseAllEffects();
  effectList_.Reset(kMaxEffects, kMaxEffects);
}

void Z_RenderContext::Flush() {
  if (!drawQueue_) return;
  if (materialSet_ != kAlternateMaterials) {
    drawQueue_->Flush();
    return;
  }
  // The alternate set needs specular only while the queue is drawn; the earlier setting is put
  // back afterwards.
  const bool specular = Z_Rasterizer::EnableSpecular(true);
  drawQueue_->Flush();
  Z_Rasterizer::EnableSpecular(specular);
}

bool Z_RenderContext::DrawRenderRandom(int32_t& out, uint32_t n) {
  if (!renderRandom_) {
    out = -1;
    return false;
  }
  out = int32_t(renderRandom_->Below(n));
  return true;
}

bool Z_RenderContext::DrawGameRandom(int32_t& out, uint32_t n) {
  if (!gameRandom_) {
    out = -1;
    return false;
  }
  out = int32_t(gameRandom_->Below(n));
  return true;
}

uint32_t Z_RenderContext::CreateEffect(int32_t definition) {
  return effectSystem_ ? effectSystem_->CreateEffect(definition, true) : 0;
}

void Z_RenderContext::DestroyEffect(uint32_t handle) {
  if (effectSystem_) effectSystem_->DestroyEffect(handle);
}

Effect* Z_RenderContext::GetEffect(uint32_t handle) {
  return handle && effectSystem_ ? effectSystem_->GetEffect(handle) : nullptr;
}

void Z_RenderContext::AddEffect(uint32_t handle) {
  // At 512 handles the oldest effect is destroyed to make room, so the 513th add ends the first
  // one.
  if (effectList_.Count() >= kMaxEffects) {
    uint32_t oldest = 0;
    if (effectList_.PopFront(oldest)) DestroyEffect(oldest);
  }
  effectList_.AddTail(handle);
}

void Z_RenderContext::PurgeFinishedEffects() {
  if (!effectSystem_) {
    effectList_.Reset(kMaxEffects, kMaxEffects);
    return;
  }
  Z_ValueList<uint32_t>::Node* node = nullptr;
  uint32_t* h = effectList_.FirstNode(node);
  while (h) {
    Z_ValueList<uint32_t>::Node* current = node;
    const uint32_t handle = *h;
    // Steps on before the current node can be removed, since a removed node can no longer lead to
    // the next.
    h = effectList_.NextNode(node);
    if (effectSystem_->IsEffectFinished(handle)) {
      effectSystem_->DestroyEffect(handle);
      effectList_.Remove(current);
    }
  }
}
