#pragma once
#include <cstdint>

#include "effects/UVAnimationCache.h"

// Plays one UV animation of the cache: which frame shows at a time, with its
// rectangle of texture coordinates and its texture.
class UVAnimationPlayer {
 public:
  // Binds the player to a handle and resets it.
  void SetAnimation(uint32_t handle);
  // Records the start time; later calls keep the first.
  void Start(uint32_t time);
  // Advances to a time in milliseconds.
  void Update(uint32_t time);
  void Reset();

  uint32_t GetAnimation() const { return handle_; }
  uint32_t GetFrameIndex() const { return frame_; }
  // The current frame; the whole texture with no texture when unbound.
  UVAnimationCache::Frame GetFrame() const;

 private:
  uint32_t handle_ = 0;
  uint32_t startTime_ = 0;
  uint8_t started_ = 0;
  uint32_t frame_ = 0;
};
