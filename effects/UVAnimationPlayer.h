#pragma once
#include <cstdint>

struct UVAnimation;

// Plays one UV animation against a millisecond clock and gives the current
// frame's rectangle and texture.
class UVAnimationPlayer {
 public:
  // Binds the player to an animation (null for none) and resets it.
  void SetAnimation(const UVAnimation* animation);
  const UVAnimation* GetAnimation() const { return animation_; }
  // Records the start time, once.
  void Start(uint32_t timeMs);
  // Moves the current frame to the given time.
  void Update(uint32_t timeMs);
  void Reset();

  // The current frame's rectangle (u start, v start, u end, v end); the whole
  // texture without an animation.
  void GetRect(float rect[4]) const;
  uint32_t GetTexture() const;
  uint32_t CurrentFrame() const { return frame_; }

 private:
  const UVAnimation* animation_ = nullptr;
  uint32_t startMs_ = 0;
  bool started_ = false;
  uint32_t frame_ = 0;
};
