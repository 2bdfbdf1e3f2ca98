#pragma once
#include <cstdint>

class UVAnimation;
using HZTEXTURE = uint32_t;

// Plays one UV animation for one user: the start frame, the frame time with
// its drawn variance, the current frame or scroll offsets, the corner
// rotation and flip, and the four current coordinate pairs (slots 0-3).
// Bound to a cached animation by handle, or to an animation object directly
// (animations embedded in effect keys); the owner keeps the handle's use.
class UVAnimationPlayer {
 public:
  UVAnimationPlayer() { Reset(); }

  // Reset, then bind and set up; false (and unbound) for none.
  bool SetAnimation(uint32_t handle);
  bool SetAnimationObject(UVAnimation* animation);
  void Reset();
  // Records the start time; later calls keep the first.
  void Start(uint32_t time);
  // Clears the started flag: the animation stands still until the next Start.
  void Stop() { started_ = 0; }
  bool IsStarted() const { return started_ != 0; }
  // Advances to a time in milliseconds; true while the animation still runs
  // (bound and not finished).
  bool Update(uint32_t time);
  void RestartAtStartFrame();
  // Clamped to the last frame; becomes the given start frame and the current one.
  void SetFrame(uint32_t frame);
  void ApplyFrame();
  bool IsFinished() const;
  void CopyUVs(float out[4][2]) const;
  void SetCornerUV(uint32_t slot, const float pair[2]);

  // The direct object, else the handle's, else null.
  UVAnimation* GetAnimation() const;
  uint32_t GetHandle() const { return handle_; }
  HZTEXTURE GetTexture() const;
  uint32_t GetShape() const;
  uint8_t GetFlag() const;
  uint32_t GetVertexCount() const;
  uint32_t GetIndexCount() const;
  uint32_t GetPrimitiveCount() const;

  uint32_t GetCurrentFrame() const { return currentFrame_; }
  int64_t GetPosition() const { return position_; }
  uint32_t GetFrameTime() const { return frameTime_; }
  uint32_t GetRotation() const { return rotation_; }
  uint32_t GetFlip() const { return flip_; }
  float GetScrollOffsetU() const { return scrollOffsetU_; }
  float GetScrollOffsetV() const { return scrollOffsetV_; }
  float GetScrollSpeedU() const { return scrollSpeedU_; }
  float GetScrollSpeedV() const { return scrollSpeedV_; }
  bool IsBackwards() const { return backwards_ != 0; }
  const float (&UVs() const)[4][2] { return uvs_; }

 private:
  void Setup();
  // The start mode's frame (random for mode 1).
  uint32_t StartFrame(const UVAnimation& a);

  uint32_t handle_;
  UVAnimation* object_;
  uint8_t started_;
  uint8_t backwards_;
  uint32_t lastTime_;
  int64_t position_;
  uint32_t frameTime_;
  uint32_t currentFrame_;
  uint32_t givenStartFrame_;
  float scrollSpeedU_, scrollSpeedV_;
  float scrollOffsetU_, scrollOffsetV_;
  uint32_t rotation_;
  uint32_t flip_;
  float uvs_[4][2];
};
