/*
 * Holds one user's playback state over a shared animation and keeps the coordinate pairs matching
 * it. Binding resets everything, then setup draws the random parts and writes the first pairs.
 * Once started, updates turn elapsed time into either a new frame through the frame clock or new
 * scroll offsets, and rewrite the pairs from the animation. The animation itself is only read
 * here, so several players can share it with different random draws.
 */
#include "render/UVAnimationPlayer.h"

#include <cmath>

#include "render/AnimationFrameClock.h"
#include "render/UVAnimation.h"
#include "render/UVAnimationCache.h"

namespace {

// Brings a scroll offset back into its period in one step: below 0 (when
// the margin does not cover it) into [0, P), above P into (0, P].
float WrapOffset(float offset, float period, float margin) {
  if (offset < 0.0f && offset + margin < 0.0f) {
    // The remainder keeps the sign of the offset, hence the added period. With period 1 and margin
    // 0.25, an offset of -0.2 is left alone while -0.3 becomes 0.7.
    offset = std::fmod(offset, period);
    if (offset < 0.0f) offset += period;
  } else if (offset > period) {
    offset = std::fmod(offset, period);
    // An exact multiple lands on the far end: with period 1, 2.0 becomes 1.0, not 0.
    if (offset == 0.0f) offset = period;
  }
  return offset;
}

}  // namespace

void UVAnimationPlayer::Reset() {
  handle_ = 0;
  object_ = nullptr;
  started_ = backwards_ = 0;
  lastTime_ = 0xFFFFFFFFu;
  position_ = -1;
  frameTime_ = currentFrame_ = givenStartFrame_ = 0;
  scrollSpeedU_ = scrollSpeedV_ = scrollOffsetU_ = scrollOffsetV_ = 0.0f;
  rotation_ = flip_ = 0;
  for (auto& pair : uvs_) pair[0] = pair[1] = 0.0f;
}

bool UVAnimationPlayer::SetAnimation(uint32_t handle) {
  Reset();
  if (!UVAnimationCache::Instance().Get(handle)) return false;
  handle_ = handle;
  Setup();
  return true;
}

// The pointer is borrowed, so the object must outlive the binding; a handle, by contrast, is
// looked up again each time.
bool UVAnimationPlayer::SetAnimationObject(UVAnimation* animation) {
  Reset();
  if (!animation) return false;
  object_ = animation;
  Setup();
  return true;
}

UVAnimation* UVAnimationPlayer::GetAnimation() const {
  if (object_) return object_;
  return handle_ ? UVAnimationCache::Instance().Get(handle_) : nullptr;
}

void UVAnimationPlayer::Start(uint32_t time) {
  if (started_) return;
  lastTime_ = time;
  started_ = 1;
}

uint32_t UVAnimationPlayer::StartFrame(const UVAnimation& a) {
  switch (a.startMode) {
    case 1:
      return UVAnimationCache::RandomBelow(a.FrameCountAtLeastOne());
    case 2:
      // Binding resets this to 0, so setup starts at frame 0; a frame given later through SetFrame
      // is used when restarting.
      return givenStartFrame_;
    case 3:
      return a.FrameCountAtLeastOne() - 1;
    default:
      return 0;
  }
}

void UVAnimationPlayer::Setup() {
  UVAnimation* a = GetAnimation();
  if (!a) return;
  backwards_ = 0;
  // Drawn once per setup, so all frames of this run last equally long.
  frameTime_ = a->frameTime + (a->frameTimeVariance ? UVAnimationCache::RandomBelow(a->frameTimeVariance) : 0);
  currentFrame_ = StartFrame(*a);
  // Widened before multiplying, as the product of two 32-bit values may not fit in 32 bits.
  position_ = int64_t(currentFrame_) * frameTime_;
  const bool randomRotation = a->orientationMode == 1 || a->orientationMode == 3;
  const bool randomFlip = a->orientationMode == 2 || a->orientationMode == 3;
  rotation_ = randomRotation ? UVAnimationCache::RandomBelow(4) : a->rotation;
  flip_ = randomFlip ? UVAnimationCache::RandomBelow(4) : a->flip;
  if (a->playMode == UVAnimation::kOnceBackwards || a->playMode == UVAnimation::kLoopBackwards) {
    // Backward play starts at the end of the start frame: frame 3 at 100 ms gives 300 + 100 = 400.
    // Without this, frame 0 would start at position 0, which already counts as finished for a
    // single backward run.
    position_ += frameTime_;
    backwards_ = 1;
  }
  if (a->playMode == UVAnimation::kScroll) {
    scrollOffsetU_ = a->originU;
    scrollOffsetV_ = a->originV;
    scrollSpeedU_ = a->scrollSpeedU;
    scrollSpeedV_ = a->scrollSpeedV;
    // The variance is the full width of the range: 0.2 changes the speed by up to 0.1 either way.
    if (a->scrollVarianceU != 0.0f)
      scrollSpeedU_ += UVAnimationCache::RandomRangeFloat(-a->scrollVarianceU * 0.5f, a->scrollVarianceU * 0.5f);
    if (a->scrollVarianceV != 0.0f)
      scrollSpeedV_ += UVAnimationCache::RandomRangeFloat(-a->scrollVarianceV * 0.5f, a->scrollVarianceV * 0.5f);
    // Scrolling has no frames, so the frame state set above is cleared again.
    currentFrame_ = frameTime_ = 0;
    position_ = 0;
    backwards_ = 0;
  }
  ApplyFrame();
}

bool UVAnimationPlayer::Update(uint32_t time) {
  UVAnimation* a = GetAnimation();
  // A player that is not started, or is asked for the same time again, changes nothing but still
  // reports whether its animation has an end to reach.
  if (!started_ || !a || time == lastTime_) return a && !IsFinished();
  // Unsigned subtraction survives a wrap of the counter: from 0xFFFFFFF0 to 0x10 is 32 ms.
  const uint32_t elapsed = time - lastTime_;
  lastTime_ = time;
  if (a->playMode == UVAnimation::kScroll) {
    if (scrollSpeedU_ == 0.0f && scrollSpeedV_ == 0.0f) return true;
    // Speeds are per second and the elapsed time is in milliseconds: 0.5 over 200 ms moves the
    // offset by 0.1.
    scrollOffsetU_ += scrollSpeedU_ * float(elapsed) * 0.001f;
    scrollOffsetV_ += scrollSpeedV_ * float(elapsed) * 0.001f;
    // An offset that is no longer a number (an infinite speed) starts over.
    if (!std::isfinite(scrollOffsetU_) || !std::isfinite(scrollOffsetV_)) {
      scrollOffsetU_ = a->originU;
      scrollOffsetV_ = a->originV;
    }
    // A plain quad repeats after one texture and may run negative by up to its frame size. An axis
    // tiled twice uses 2 for both values, while the untiled axis of modes 1 and 2 has margin 1,
    // the full height or width of that quad.
    float periodU = 1.0f, marginU = a->frameWidth, periodV = 1.0f, marginV = a->frameHeight;
    if (a->wrapMode == 1 || a->wrapMode == 3) periodU = marginU = 2.0f;
    if (a->wrapMode == 2 || a->wrapMode == 3) periodV = marginV = 2.0f;
    if (a->wrapMode == 1) marginV = 1.0f;
    if (a->wrapMode == 2) marginU = 1.0f;
    scrollOffsetU_ = WrapOffset(scrollOffsetU_, periodU, marginU);
    scrollOffsetV_ = WrapOffset(scrollOffsetV_, periodV, marginV);
    ApplyFrame();
    return true;
  }
  if (AnimationFrameClock::Advance(a->playMode, a->frameCount, frameTime_, elapsed, backwards_, position_,
                                   currentFrame_))
    ApplyFrame();
  return !IsFinished();
}

bool UVAnimationPlayer::IsFinished() const {
  const UVAnimation* a = GetAnimation();
  if (!a) return false;
  // Forward play ends after the last frame's full time: 4 frames of 100 ms finish at 400, not at
  // 300 when the last one appears. Looping, ping-pong and scrolling do not finish.
  if (a->playMode == UVAnimation::kOnce) return position_ >= int64_t(a->frameCount) * frameTime_;
  if (a->playMode == UVAnimation::kOnceBackwards) return position_ <= 0;
  return false;
}

void UVAnimationPlayer::RestartAtStartFrame() {
  UVAnimation* a = GetAnimation();
  if (!a) return;
  // Start mode 1 draws a new frame here. The stored pairs stay as they are until the frame is next
  // applied.
  currentFrame_ = StartFrame(*a);
  position_ = int64_t(currentFrame_) * frameTime_;
}

void UVAnimationPlayer::SetFrame(uint32_t frame) {
  UVAnimation* a = GetAnimation();
  if (!a) return;
  const uint32_t last = a->FrameCountAtLeastOne() - 1;
  givenStartFrame_ = currentFrame_ = frame < last ? frame : last;
  ApplyFrame();
}

void UVAnimationPlayer::ApplyFrame() {
  const UVAnimation* a = GetAnimation();
  if (!a) return;
  if (a->playMode == UVAnimation::kScroll)
    a->GetScrollUVs(uvs_, rotation_, flip_, scrollOffsetU_, scrollOffsetV_);
  else
    a->GetFrameUVs(currentFrame_, uvs_, rotation_, flip_);
}

void UVAnimationPlayer::CopyUVs(float out[4][2]) const {
  for (int s = 0; s < 4; ++s) {
    out[s][0] = uvs_[s][0];
    out[s][1] = uvs_[s][1];
  }
}

// The override lasts until the next applied frame writes this slot again.
void UVAnimationPlayer::SetCornerUV(uint32_t slot, const float pair[2]) {
  if (slot >= 4) return;
  uvs_[slot][0] = pair[0];
  uvs_[slot][1] = pair[1];
}

HZTEXTURE UVAnimationPlayer::GetTexture() const {
  const UVAnimation* a = GetAnimation();
  return a ? a->texture : 0;
}

uint32_t UVAnimationPlayer::GetShape() const {
  const UVAnimation* a = GetAnimation();
  return a ? a->shape : 0;
}

uint8_t UVAnimationPlayer::GetFlag() const {
  const UVAnimation* a = GetAnimation();
  return a ? a->flag : 0;
}

uint32_t UVAnimationPlayer::GetVertexCount() const {
  const UVAnimation* a = GetAnimation();
  // Without an animation the counts are those of a quad: 4 vertices, 6 indices, 2 primitives.
  return a && a->IsTriangle() ? 3 : 4;
}

uint32_t UVAnimationPlayer::GetIndexCount() const {
  const UVAnimation* a = GetAnimation();
  return a && a->IsTriangle() ? 3 : 6;
}

uint32_t UVAnimationPlayer::GetPrimitiveCount() const {
  const UVAnimation* a = GetAnimation();
  return a && a->IsTriangle() ? 1 : 2;
}
