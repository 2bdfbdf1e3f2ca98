#include "effects/UVAnimationPlayer.h"

#include "effects/UVAnimation.h"

void UVAnimationPlayer::SetAnimation(const UVAnimation* animation) {
  Reset();
  animation_ = animation;
}

void UVAnimationPlayer::Start(uint32_t timeMs) {
  if (started_) return;
  started_ = true;
  startMs_ = timeMs;
}

void UVAnimationPlayer::Update(uint32_t timeMs) {
  if (!animation_ || animation_->frames.empty() || !started_) return;
  const uint32_t count = uint32_t(animation_->frames.size());
  const uint32_t step = animation_->frameMs ? animation_->frameMs : 1;
  const uint32_t elapsed = timeMs - startMs_;
  const uint32_t n = elapsed / step;
  frame_ = animation_->looping ? n % count : (n < count ? n : count - 1);
}

void UVAnimationPlayer::Reset() {
  animation_ = nullptr;
  startMs_ = 0;
  started_ = false;
  frame_ = 0;
}

void UVAnimationPlayer::GetRect(float rect[4]) const {
  UVAnimation::Frame f;
  if (animation_ && frame_ < animation_->frames.size()) f = animation_->frames[frame_];
  rect[0] = f.uStart;
  rect[1] = f.vStart;
  rect[2] = f.uEnd;
  rect[3] = f.vEnd;
}

uint32_t UVAnimationPlayer::GetTexture() const { return animation_ ? animation_->texture : 0; }
