/*
 * Keeps one user's place in a cached texture animation: binding seeds the position, starting
 * records the time base, and updates hand the elapsed time to the shared frame clock. The handle
 * is looked up again on each use, so no animation pointer is held.
 */
#include "render/TextureAnimationPlayer.h"

#include "render/AnimationFrameClock.h"
#include "render/TextureAnimation.h"
#include "render/TextureAnimationCache.h"

void TextureAnimationPlayer::Reset() {
  handle_ = 0;
  started_ = backwards_ = 0;
  lastTime_ = 0xFFFFFFFFu;
  position_ = -1;
  frameTime_ = currentFrame_ = 0;
}

bool TextureAnimationPlayer::SetAnimation(uint32_t handle) {
  Reset();
  const TextureAnimation* a = TextureAnimationCache::Instance().Get(handle);
  if (!a) return false;
  handle_ = handle;
  currentFrame_ = 0;
  position_ = 0;
  frameTime_ = a->frameTime;
  // The two backward modes begin one frame time in: with a frame time of 40 the position starts at
  // 40 instead of 0.
  if (a->playMode == 3 || a->playMode == 4) {
    backwards_ = 1;
    position_ = frameTime_;
  }
  return true;
}

void TextureAnimationPlayer::Start(uint32_t time) {
  if (started_) return;
  lastTime_ = time;
  started_ = 1;
}

void TextureAnimationPlayer::Update(uint32_t time) {
  const TextureAnimation* a = TextureAnimationCache::Instance().Get(handle_);
  if (!started_ || !a || time == lastTime_) return;
  // Unsigned subtraction stays correct when the time counter wraps past zero.
  const uint32_t elapsed = time - lastTime_;
  lastTime_ = time;
  AnimationFrameClock::Advance(a->playMode, a->frameCount, frameTime_, elapsed, backwards_, position_, currentFrame_);
}

HZTEXTURE TextureAnimationPlayer::GetTexture() const {
  const TextureAnimation* a = TextureAnimationCache::Instance().Get(handle_);
  return a ? a->GetFrameTexture(currentFrame_) : 0;
}
