/*
 * Turns elapsed time into a frame of a cached animation. The order is SetAnimation, Start, Update,
 * then GetFrame; Update does nothing until Start was called. The player takes no use of the handle
 * itself.
 */
#include "effects/UVAnimationPlayer.h"

void UVAnimationPlayer::SetAnimation(uint32_t handle) {
  handle_ = handle;
  Reset();
}

void UVAnimationPlayer::Reset() {
  startTime_ = 0;
  started_ = 0;
  frame_ = 0;
}

void UVAnimationPlayer::Start(uint32_t time) {
  if (started_) return;
  started_ = 1;
  startTime_ = time;
}

void UVAnimationPlayer::Update(uint32_t time) {
  const UVAnimationCache::Animation* a = UVAnimationCache::Instance().Get(handle_);
  if (!a || !started_ || a->frames.empty()) return;
  const uint32_t count = uint32_t(a->frames.size());
  const uint32_t elapsed = time - startTime_;  // unsigned: survives the counter's wrap
  const uint32_t step = a->frameTime ? elapsed / a->frameTime : 0;
  // With four frames of 100 ms, 450 ms gives step 4: frame 0 when looping, otherwise the last
  // frame, 3.
  frame_ = a->looping ? step % count : (step < count ? step : count - 1);
}

UVAnimationCache::Frame UVAnimationPlayer::GetFrame() const {
  const UVAnimationCache::Animation* a = UVAnimationCache::Instance().Get(handle_);
  if (!a || frame_ >= a->frames.size()) return UVAnimationCache::Frame{};
  return a->frames[frame_];
}
