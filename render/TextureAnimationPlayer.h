#pragma once
#include <cstdint>

using HZTEXTURE = uint32_t;

// Plays one cached texture animation: which frame's texture shows at a
// time. The owner keeps the handle's use and starts the player with Start.
class TextureAnimationPlayer {
 public:
  TextureAnimationPlayer() { Reset(); }

  // Reset, then bind; false (and unbound) for none.
  bool SetAnimation(uint32_t handle);
  void Reset();
  // Sets the last time and the started flag, on the first call only.
  void Start(uint32_t time);
  void Update(uint32_t time);
  // The current frame's texture; 0 without animation.
  HZTEXTURE GetTexture() const;

  uint32_t GetHandle() const { return handle_; }
  uint32_t GetCurrentFrame() const { return currentFrame_; }
  int64_t GetPosition() const { return position_; }
  bool IsBackwards() const { return backwards_ != 0; }

 private:
  uint32_t handle_;
  uint8_t started_;
  uint8_t backwards_;
  uint32_t lastTime_;
  int64_t position_;
  uint32_t frameTime_;
  uint32_t currentFrame_;
};
