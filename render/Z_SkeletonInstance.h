#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "render/Z_AnimationTimeline.h"

class Z_Archive;
class Z_Skeleton;
class Z_SkeletonAnimation;
class Z_SkeletonCache;

// Poses one shared skeleton for one model instance. Two channels each play
// one skeletal animation on their own timeline: A is the main channel, B
// plays ahead (the next variant of a randomly varied set); every change of A
// is copied to B. A switch of animation blends over a fixed time from a
// snapshot of the previous pose. Every bone gets a 4x4 matrix (row vectors,
// parent applied after the bone), and each update reports how far the root
// moved (the root step) so the owner can move the model.
//
// The pose at a given time is a pure function of the skeleton, the calls made
// and their times: one exact code path, no shared scratch state.
class alignas(16) Z_SkeletonInstance {
 public:
  using BoneCallback = void (*)(Z_SkeletonInstance* instance, uint32_t bone, void* user);

  struct Channel {
    Z_AnimationTimeline timeline;
    Z_Vector rootPosition{0, 0, 0, 1};
    Z_Vector rootStepPosition{0, 0, 0, 1};
    Z_Quaternion rootRotation;
    Z_Quaternion rootStepRotation;
    Z_Matrix rootMotion = Z_Matrix(Z_Quaternion{});
    Z_Matrix rootMotionInverse = Z_Matrix(Z_Quaternion{});
    int32_t animation = -1;
    float previousPosition = 0.0f;
    uint8_t wasPlaying = 1;
    uint8_t wasHeld = 1;
    float blendWeight = 0.0f;
    float blendRemaining = 0.0f;
    uint32_t lastBlendTime = 0;
  };

  Z_SkeletonInstance();
  ~Z_SkeletonInstance();
  Z_SkeletonInstance(const Z_SkeletonInstance&) = delete;
  Z_SkeletonInstance& operator=(const Z_SkeletonInstance&) = delete;

  void Reset();
  bool Acquire(const std::u16string& path, Z_SkeletonCache* cache);
  bool AcquireByIndex(Z_Archive* archive, uint32_t n, Z_SkeletonCache* cache);
  void Release();

  void SetBlendTime(float seconds);
  void SetBlendEnabled(bool on) { blendingEnabled_ = on; }
  void SetLockRootTranslation(bool on) { lockRootTranslation_ = on; }
  void SetBoneCallback(BoneCallback cb, void* user) {
    callback_ = cb;
    callbackUser_ = user;
  }

  void StartTimelines(uint32_t startTime, bool looping);
  void Finish();
  void Stop();
  void SetPosition(float p);

  void SetAnimation(int32_t animation, uint32_t time, bool forced, int32_t value = -1, bool rootsOnly = false);
  void SetAnimationB(int32_t animation, uint32_t time, bool forced, int32_t value = -1, bool rootsOnly = false);
  void Update(uint32_t now, bool force);
  void UpdateRoots(uint32_t now, bool force);
  void UpdateB(uint32_t now, bool force);

  // The bone's matrix in an animation at a position from its keys alone (no
  // blend), parents multiplied in up to the root. False for a bone out of range.
  bool GetBoneMatrixAt(uint32_t bone, int32_t animation, float position, Z_Matrix& out) const;

  // The root transform of a channel with the animation's root motion applied
  // n times (its inverse |n| times for n < 0).
  void GetRootMatrix(bool channelB, int32_t n, Z_Matrix& out) const;

  const Z_Skeleton* GetSkeleton() const { return skeleton_; }
  uint32_t GetBoneCount() const { return uint32_t(boneMatrices_.size()); }
  const Z_Matrix& GetBoneMatrix(uint32_t i) const { return boneMatrices_[i]; }
  Z_Matrix& GetBoneMatrix(uint32_t i) { return boneMatrices_[i]; }
  const Z_Matrix* GetBoneMatrices() const { return boneMatrices_.data(); }
  const Channel& GetChannelA() const { return a_; }
  const Channel& GetChannelB() const { return b_; }
  Z_AnimationTimeline& GetTimelineA() { return a_.timeline; }
  Z_AnimationTimeline& GetTimelineB() { return b_.timeline; }
  int32_t GetAnimation() const { return a_.animation; }
  int32_t GetAnimationB() const { return b_.animation; }
  float GetBlendWeight() const { return a_.blendWeight; }
  float GetBlendTime() const { return blendTime_; }
  bool IsBlendEnabled() const { return blendingEnabled_ != 0; }
  bool IsRootLocked() const { return lockRootTranslation_ != 0; }
  int32_t GetBlendFrom() const { return blendFrom_; }
  int32_t GetBlendValue() const { return blendValue_; }
  bool BlendStartedOnA() const { return blendStartedOnA_ != 0; }
  const Z_Vector& GetSnapshotPosition(uint32_t i) const { return snapshotPositions_[i]; }
  const Z_Quaternion& GetSnapshotRotation(uint32_t i) const { return snapshotRotations_[i]; }

 private:
  const Z_SkeletonAnimation* Animation(int32_t a) const;
  bool Attach(Z_Skeleton* skeleton, Z_SkeletonCache* cache);
  // The bone's local position and rotation in an animation at a position:
  // its rest translation and the identity, replaced by the keys it has.
  void EvaluateKeys(uint32_t bone, const Z_SkeletonAnimation* anim, float x, Z_Vector& pos, Z_Quaternion& rot) const;
  void PoseBone(uint32_t bone, const Z_SkeletonAnimation* anim, float x, const Channel& ch, Z_Vector& pos,
                Z_Quaternion& rot);
  void Pose(float x, bool channelB, bool rootsOnly);
  void RootStep(Channel& ch, const Z_Vector& P, const Z_Quaternion& Q, int32_t wraps, bool wrapped,
                int32_t previousAnimation, bool continued);
  void UpdateChannel(uint32_t now, bool force, bool channelB, bool rootsOnly);
  void SetChannelAnimation(int32_t animation, uint32_t time, bool forced, int32_t value, bool rootsOnly, bool channelB);
  void TakeSnapshot(int32_t from, float x);
  void CopyAToB();
  static void ClearStep(Channel& ch);

  Z_SkeletonCache* cache_ = nullptr;
  const Z_Skeleton* skeleton_ = nullptr;
  BoneCallback callback_ = nullptr;
  void* callbackUser_ = nullptr;
  Channel a_;
  Channel b_;
  std::vector<Z_Matrix> boneMatrices_;
  uint8_t lockRootTranslation_ = 0;
  uint8_t blendingEnabled_ = 0;
  uint8_t blendStartedOnA_ = 0;
  int32_t blendFrom_ = -1;
  int32_t blendValue_ = -1;
  float blendTime_ = 0.0f;
  float inverseBlendTime_ = 0.0f;
  uint32_t clearedWord_ = 0;
  std::vector<Z_Vector> snapshotPositions_;
  std::vector<Z_Quaternion> snapshotRotations_;
  std::vector<uint8_t> snapshotMirrored_;  // per bone: mirrored for this blend
};
