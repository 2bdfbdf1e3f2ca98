/*
 * Plays a skeleton's animations on two channels, A and B, and works out the bone matrices and the
 * root's movement. UpdateChannel advances a timeline, Pose evaluates the bones parents first, and
 * RootStep compares the root before and after. Changing the animation can take a snapshot of the
 * old one, from which PoseBone then blends. The channels share the bone matrices and the snapshot,
 * and channel A's results are copied to B, so B follows A until UpdateB or SetAnimationB drives
 * it.
 */
#include "render/Z_SkeletonInstance.h"

#include <algorithm>

#include "render/Z_Skeleton.h"
#include "render/Z_SkeletonAnimation.h"
#include "render/Z_SkeletonCache.h"

namespace {

// For a unit quaternion this is the inverse, so Conj(Q) x E is the turn that leads from Q to E.
Z_Quaternion Conj(const Z_Quaternion& q) { return Z_Quaternion{q.w, -q.x, -q.y, -q.z}; }

// a x b in the order MultiplyInto composes.
Z_Quaternion Mul(const Z_Quaternion& a, const Z_Quaternion& b) {
  Z_Quaternion q = a;
  Z_Quaternion::MultiplyInto(b, q);
  return q;
}

Z_Matrix IdentityMatrix() {
  Z_Matrix m;
  m.Identity();
  return m;
}

}  // namespace

Z_SkeletonInstance::Z_SkeletonInstance() { Reset(); }

Z_SkeletonInstance::~Z_SkeletonInstance() { Release(); }

void Z_SkeletonInstance::ClearStep(Channel& ch) {
  ch.rootStepPosition = Z_Vector{0, 0, 0, 1};
  ch.rootStepRotation = Z_Quaternion{};
}

void Z_SkeletonInstance::Reset() {
  cache_ = nullptr;
  skeleton_ = nullptr;
  callback_ = nullptr;
  callbackUser_ = nullptr;
  for (Channel* ch : {&a_, &b_}) {
    ch->timeline.Reset();
    ch->rootPosition = Z_Vector{0, 0, 0, 1};
    ch->rootRotation = Z_Quaternion{};
    ClearStep(*ch);
    ch->rootMotion = IdentityMatrix();
    ch->rootMotionInverse = IdentityMatrix();
    ch->animation = -1;
    ch->previousPosition = 0.0f;
    // Lets the next update pose once even on a stopped timeline, unless it is held.
    ch->wasPlaying = 1;
    ch->wasHeld = 1;
    ch->blendRemaining = 0.0f;
    ch->lastBlendTime = 0;
  }
  a_.blendWeight = 1.0f;
  b_.blendWeight = 0.0f;
  boneMatrices_.clear();
  snapshotPositions_.clear();
  snapshotRotations_.clear();
  snapshotMirrored_.clear();
  lockRootTranslation_ = 0;
  blendingEnabled_ = 0;
  blendStartedOnA_ = 0;
  blendFrom_ = -1;
  blendValue_ = -1;
  blendTime_ = 0.0f;
  inverseBlendTime_ = 0.0f;
  clearedWord_ = 0;
}

// Release also resets the callback, the root lock and the blend settings, so these have to be set
// after acquiring. A null cache counts as a failed acquire.
bool Z_SkeletonInstance::Acquire(const std::u16string& path, Z_SkeletonCache* cache) {
  Release();
  return Attach(cache ? cache->Acquire(path) : nullptr, cache);
}

bool Z_SkeletonInstance::AcquireByIndex(Z_Archive* archive, uint32_t n, Z_SkeletonCache* cache) {
  Release();
  return Attach(cache ? cache->AcquireByIndex(archive, n) : nullptr, cache);
}

bool Z_SkeletonInstance::Attach(Z_Skeleton* skeleton, Z_SkeletonCache* cache) {
  if (!skeleton) {
    Release();
    return false;
  }
  cache_ = cache;
  skeleton_ = skeleton;
  const uint32_t n = skeleton->GetBoneCount();
  boneMatrices_.assign(n, IdentityMatrix());
  snapshotPositions_.assign(n, Z_Vector{0, 0, 0, 1});
  snapshotRotations_.assign(n, Z_Quaternion{});
  snapshotMirrored_.assign(n, 0);
  a_.timeline.SetSpeed(1.0f);
  b_.timeline.SetSpeed(1.0f);
  // Reset left the animation at -1, so this counts as a change and poses the bones at once.
  // Without an animation 0 they take their rest translations and identity rotations.
  SetAnimation(0, 0, true);
  return true;
}

void Z_SkeletonInstance::Release() {
  if (cache_ && skeleton_) cache_->Release(skeleton_);
  Reset();
}

void Z_SkeletonInstance::SetBlendTime(float seconds) {
  blendTime_ = seconds;
  // A time of 0 keeps the inverse at 0 instead of dividing by it, and SetChannelAnimation then
  // starts no blend.
  inverseBlendTime_ = seconds != 0.0f ? 1.0f / seconds : 0.0f;
}

void Z_SkeletonInstance::StartTimelines(uint32_t startTime, bool looping) {
  a_.timeline.Start(startTime, looping);
  b_.timeline.Start(startTime, looping);
}

void Z_SkeletonInstance::Finish() {
  for (Channel* ch : {&a_, &b_})
    if (ch->timeline.playing) ch->timeline.SetHeld(true);
}

void Z_SkeletonInstance::Stop() {
  a_.timeline.Stop();
  b_.timeline.Stop();
  if (skeleton_ && skeleton_->GetBoneCount() > 0) {
    // Bone 0 is a root, so its matrix at position 0 is exactly its keys there.
    Z_Vector pos = skeleton_->GetRestTranslation(0);
    Z_Quaternion rot;
    EvaluateKeys(0, Animation(a_.animation), 0.0f, pos, rot);
    // The next root step is measured from here, so the way back to the start is not counted as
    // movement.
    a_.rootPosition = pos;
    a_.rootRotation = rot;
  }
  b_.rootPosition = a_.rootPosition;
  b_.rootRotation = a_.rootRotation;
  for (Channel* ch : {&a_, &b_}) {
    ch->wasPlaying = 1;
    ch->wasHeld = 0;
  }
}

void Z_SkeletonInstance::SetPosition(float p) {
  for (Channel* ch : {&a_, &b_}) {
    // Only the timelines move here; the bones follow at the next update, which the flags below
    // keep from being skipped.
    ch->timeline.SetPosition(p);
    ch->wasPlaying = 1;
    ch->wasHeld = 0;
  }
}

const Z_SkeletonAnimation* Z_SkeletonInstance::Animation(int32_t a) const {
  if (!skeleton_ || a < 0) return nullptr;
  return skeleton_->GetAnimation(uint32_t(a));
}

void Z_SkeletonInstance::EvaluateKeys(uint32_t bone, const Z_SkeletonAnimation* anim, float x, Z_Vector& pos,
                                      Z_Quaternion& rot) const {
  // Without keys pos and rot stay untouched, so callers fill in the rest translation and an
  // identity rotation first.
  if (!anim || bone >= anim->tracks.size()) return;
  const Z_BoneTrack& track = anim->tracks[bone];
  if (!track.HasPositions() && !track.HasRotations()) return;
  // The key search of a timeline over the track's own key times; a local
  // timeline keeps the pose free of shared state.
  Z_AnimationTimeline search;
  search.SetKeys(track.keyCount, anim->duration, track.keyTimes.data());
  search.SetPosition(x);
  uint32_t k0 = search.currentKey, k1 = search.nextKey;
  float f = search.keyFraction;
  if (f < 0.0f) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  if (track.HasPositions()) {
    const size_t n = track.positions.size();
    if (k0 >= n) k0 = uint32_t(n - 1);
    if (k1 >= n) k1 = uint32_t(n - 1);
    VectorLerpClamped(track.positions[k0], track.positions[k1], pos, f);
  }
  if (track.HasRotations()) {
    const size_t n = track.rotations.size();
    // Starts again from the search result, because k0 and k1 may have been cut to the number of
    // positions.
    uint32_t r0 = search.currentKey < n ? search.currentKey : uint32_t(n - 1);
    uint32_t r1 = search.nextKey < n ? search.nextKey : uint32_t(n - 1);
    Z_Quaternion::Slerp(track.rotations[r0], track.rotations[r1], rot, f);
  }
}

// Evaluates one bone relative to its parent, blends it with the snapshot while a blend runs, then
// applies the parent's matrix. That matrix must already belong to this pose, which Pose ensures by
// going up in bone number. pos and rot return the values before the parent is applied.
void Z_SkeletonInstance::PoseBone(uint32_t bone, const Z_SkeletonAnimation* anim, float x, const Channel& ch,
                                  Z_Vector& pos, Z_Quaternion& rot) {
  pos = skeleton_->GetRestTranslation(bone);
  pos.w = 1.0f;
  rot = Z_Quaternion{};
  EvaluateKeys(bone, anim, x, pos, rot);
  const int32_t parent = skeleton_->GetBone(bone).parent;
  if (blendingEnabled_ && ch.blendRemaining > 0.0f) {
    Z_Vector& snapPos = snapshotPositions_[bone];
    const Z_SkeletonAnimation* from = Animation(blendFrom_);
    if (parent < 0 && ch.timeline.speed < 0.0f && !snapshotMirrored_[bone]) {
      // Played backward, a root blends from the mirrored snapshot. Mirrored
      // once per blend: flipping it at every evaluation would make the pose
      // jump between two sides from one frame to the next.
      snapPos.x = -snapPos.x, snapPos.y = -snapPos.y, snapPos.z = -snapPos.z;
      snapshotMirrored_[bone] = 1;
    }
    if (parent < 0 && from && from->HasPositionDelta(bone)) {
      // Keep the travelling axes of the new animation: the snapshot follows
      // the new position on every axis the old one moved along.
      Z_Vector delta;
      from->GetRootDelta(bone, delta);
      if (delta.x != 0.0f) snapPos.x = pos.x;
      if (delta.y != 0.0f) snapPos.y = pos.y;
      if (delta.z != 0.0f) snapPos.z = pos.z;
    }
    // Weight 0 gives the snapshot and 1 the new animation: from x = 4 to 8, a weight of 0.25 gives
    // 5.
    VectorLerpClamped(snapPos, pos, pos, ch.blendWeight);
    Z_Quaternion blended;
    Z_Quaternion::Slerp(snapshotRotations_[bone], rot, blended, ch.blendWeight);
    rot = blended;
  }
  Z_Matrix& m = boneMatrices_[bone];
  m = Z_Matrix(pos, rot);
  if (parent >= 0) Z_Matrix::Multiply(m, m, boneMatrices_[uint32_t(parent)]);
}

void Z_SkeletonInstance::Pose(float x, bool channelB, bool rootsOnly) {
  if (!skeleton_) return;
  const uint32_t n = uint32_t(boneMatrices_.size());
  if (n == 0) return;
  const Channel& ch = channelB ? b_ : a_;
  const Z_SkeletonAnimation* anim = Animation(ch.animation);
  Z_Vector pos;
  Z_Quaternion rot;
  PoseBone(0, anim, x, ch, pos, rot);
  // Written for both channels, so that b_.rootPosition is bone 0 of this pose in the lock code
  // below. It is stored before the lock clears the translation, so RootStep still sees the
  // movement.
  b_.rootPosition = pos;
  b_.rootRotation = rot;
  if (!channelB) {
    a_.rootPosition = pos;
    a_.rootRotation = rot;
  }
  if (lockRootTranslation_) {
    boneMatrices_[0].m[3][0] = 0.0f;
    boneMatrices_[0].m[3][1] = 0.0f;
    boneMatrices_[0].m[3][2] = 0.0f;
  }
  // Called once the bone's matrix is set and before its children use it, so a change the callback
  // makes to it carries down to them.
  if (callback_) callback_(this, 0, callbackUser_);
  for (uint32_t i = 1; i < n; ++i) {
    const bool isRoot = skeleton_->GetBone(i).parent < 0;
    // Ends at the first bone with a parent, so it relies on the roots being stored first.
    if (rootsOnly && !isRoot) break;
    PoseBone(i, anim, x, ch, pos, rot);
    if (isRoot && lockRootTranslation_) {
      // Other roots stay where they are relative to bone 0.
      boneMatrices_[i].m[3][0] = pos.x - b_.rootPosition.x;
      boneMatrices_[i].m[3][1] = pos.y - b_.rootPosition.y;
      boneMatrices_[i].m[3][2] = pos.z - b_.rootPosition.z;
    }
    if (callback_) callback_(this, i, callbackUser_);
  }
}

// Gives the root as if n more cycles had been played, or taken back when n is negative. With a
// cycle that moves 2 along x without turning, a root at 0.5 and n = 3 give 6.5.
void Z_SkeletonInstance::GetRootMatrix(bool channelB, int32_t n, Z_Matrix& out) const {
  const Channel& ch = channelB ? b_ : a_;
  out = Z_Matrix(ch.rootPosition, ch.rootRotation);
  for (int32_t k = 0; k < n; ++k) Z_Matrix::Multiply(out, out, ch.rootMotion);
  for (int32_t k = 0; k > n; --k) Z_Matrix::Multiply(out, out, ch.rootMotionInverse);
}

// Works out how the root moved from P and Q, which the caller saved before Pose overwrote them, to
// the channel's present values. A wrap and a continued change of animation are handled apart,
// since there the raw difference would contain a jump.
void Z_SkeletonInstance::RootStep(Channel& ch, const Z_Vector& P, const Z_Quaternion& Q, int32_t wraps, bool wrapped,
                                  int32_t previousAnimation, bool continued) {
  const Z_Vector C = ch.rootPosition;
  const Z_Quaternion Crot = ch.rootRotation;
  Z_Vector N = C;
  Z_Quaternion E = Crot;
  if (wraps != 0) {
    Z_Matrix rm;
    GetRootMatrix(&ch == &b_, wraps, rm);
    N = Z_Vector{rm.m[3][0], rm.m[3][1], rm.m[3][2], 1.0f};
    Z_Matrix::GetRotation(rm, E);
  }
  Z_Vector& step = ch.rootStepPosition;
  step.w = 1.0f;
  if (wrapped) {
    // Across the end of a loop: the motion to the cycle's end plus the
    // motion from the cycle's start, never the jump back between them.
    Z_Vector F{0, 0, 0, 1}, G{0, 0, 0, 1};
    Z_Quaternion H, K;
    const Z_SkeletonAnimation* anim = Animation(ch.animation);
    if (anim && !anim->tracks.empty()) {
      const Z_BoneTrack& t = anim->tracks[0];
      if (t.HasPositions()) {
        F = t.positions.front();
        G = t.positions.back();
      }
      if (t.HasRotations()) {
        H = t.rotations.front();
        K = t.rotations.back();
      }
    }
    if (ch.timeline.speed > 0.0f) {
      // For a cycle from 0 to 10, going from P = 9 to C = 1 gives (1 - 0) + (10 - 9) = 2, where
      // the plain difference would be -8.
      step.x = (C.x - F.x) + (G.x - P.x);
      step.y = (C.y - F.y) + (G.y - P.y);
      step.z = (C.z - F.z) + (G.z - P.z);
      ch.rootStepRotation = Mul(Mul(Conj(Q), K), Mul(Conj(H), Crot));
    } else {
      // Backward: back to the cycle's start, then from its end back to C.
      step.x = (F.x - P.x) + (C.x - G.x);
      step.y = (F.y - P.y) + (C.y - G.y);
      step.z = (F.z - P.z) + (C.z - G.z);
      ch.rootStepRotation = Mul(Mul(Conj(Q), H), Mul(Conj(K), Crot));
    }
    return;
  }
  if (continued) {
    Z_Vector delta{0, 0, 0, 1};
    Z_Quaternion rotDelta;
    if (const Z_SkeletonAnimation* prev = Animation(previousAnimation)) {
      prev->GetRootDelta(0, delta);
      prev->GetRootRotationDelta(0, rotDelta);
    }
    // The previous animation's cycle counts as completed: if it moves 10 per cycle, leaving it at
    // 9 and entering the new one at 1 gives 1 - 9 + 10 = 2.
    step.x = N.x - P.x + delta.x;
    step.y = N.y - P.y + delta.y;
    step.z = N.z - P.z + delta.z;
    ch.rootStepRotation = Mul(Mul(Conj(Q), rotDelta), E);
    return;
  }
  step.x = N.x - P.x;
  step.y = N.y - P.y;
  step.z = N.z - P.z;
  ch.rootStepRotation = Mul(Conj(Q), E);
}

// The timeline goes through its own Copy, and whatever that leaves alone keeps B's value.
// Assigning the channel would overwrite it, hence the saved timeline that is put back.
void Z_SkeletonInstance::CopyAToB() {
  Z_AnimationTimeline timeline = b_.timeline;
  timeline.Copy(a_.timeline);
  b_ = a_;
  b_.timeline = timeline;
}

void Z_SkeletonInstance::UpdateChannel(uint32_t now, bool force, bool channelB, bool rootsOnly) {
  Channel& ch = channelB ? b_ : a_;
  ch.previousPosition = ch.timeline.position;
  ch.timeline.Update(now, false);
  const bool playing = ch.timeline.playing != 0;
  const bool held = ch.timeline.held != 0;
  // A timeline that stays stopped or held needs no new pose. The steps are cleared, or a caller
  // adding them up would apply the last one again.
  if (!force && ((!playing && !ch.wasPlaying) || (held && ch.wasHeld))) {
    ClearStep(b_);
    if (!channelB) ClearStep(a_);
    return;
  }
  ch.wasPlaying = playing;
  ch.wasHeld = held;
  const Z_Vector P = ch.rootPosition;
  const Z_Quaternion Q = ch.rootRotation;
  if (blendingEnabled_ && ch.blendRemaining > 0.0f) {
    // With a blend time of 0.5 s, 100 ms at speed 1 bring the remainder from 0.5 to 0.4 and the
    // weight to 0.2. The unsigned difference stays right when the millisecond count wraps.
    float r = ch.blendRemaining - ch.timeline.speed * float(now - ch.lastBlendTime) * 0.001f;
    if (r < 0.0f) r = 0.0f;
    ch.blendRemaining = r;
    ch.blendWeight = blendTime_ != 0.0f ? 1.0f - r / blendTime_ : 1.0f;
    ch.lastBlendTime = now;
  }
  Pose(ch.timeline.position, channelB, rootsOnly);
  RootStep(ch, P, Q, ch.timeline.wrapCount, ch.timeline.wrapped != 0, ch.animation, false);
  if (!channelB) CopyAToB();
}

void Z_SkeletonInstance::Update(uint32_t now, bool force) { UpdateChannel(now, force, false, false); }
// Bones with a parent keep the matrices of an earlier pose.
void Z_SkeletonInstance::UpdateRoots(uint32_t now, bool force) { UpdateChannel(now, force, false, true); }
// Writes the shared bone matrices, so after a new pose they hold B's bones, while channel A's root
// values stay as they were.
void Z_SkeletonInstance::UpdateB(uint32_t now, bool force) { UpdateChannel(now, force, true, false); }

// Stores values relative to the parent, since PoseBone blends before it applies the parent. They
// come from the keys alone, so a blend that interrupts another starts from the unblended old
// animation.
void Z_SkeletonInstance::TakeSnapshot(int32_t from, float x) {
  if (!skeleton_) return;
  const Z_SkeletonAnimation* anim = Animation(from);
  for (uint32_t i = 0; i < snapshotPositions_.size(); ++i) {
    Z_Vector pos = skeleton_->GetRestTranslation(i);
    pos.w = 1.0f;
    Z_Quaternion rot;
    EvaluateKeys(i, anim, x, pos, rot);
    snapshotPositions_[i] = pos;
    snapshotRotations_[i] = rot;
  }
  std::fill(snapshotMirrored_.begin(), snapshotMirrored_.end(), uint8_t(0));
}

// Asking for the animation already set does nothing, so it does not restart. A forced change poses
// the new animation at 0; otherwise it goes on at the position predicted for the given time.
void Z_SkeletonInstance::SetChannelAnimation(int32_t animation, uint32_t time, bool forced, int32_t value,
                                             bool rootsOnly, bool channelB) {
  Channel& ch = channelB ? b_ : a_;
  if (animation == ch.animation) return;
  ch.previousPosition = ch.timeline.position;
  const Z_Vector P = ch.rootPosition;
  const Z_Quaternion Q = ch.rootRotation;
  int32_t w = 0;
  const float c = ch.timeline.PredictPosition(time, w);
  if (blendingEnabled_ && blendTime_ != 0.0f) {
    if (channelB && a_.blendRemaining > 0.0f) {
      b_.blendRemaining = 0.0f;  // channel A's blend owns the snapshot
    } else {
      float remaining = blendTime_;
      if (!forced) {
        const Z_SkeletonAnimation* current = Animation(ch.animation);
        // The time the new animation has already run, c times the old duration, is taken off the
        // blend. With a blend time of 0.5, c = 0.1 and a duration of 2, 0.3 remain and the weight
        // starts at 0.4.
        remaining = blendTime_ - c * (current ? current->duration : 0.0f);
        if (remaining < 0.0f) remaining = 0.0f;
        if (remaining > blendTime_) remaining = blendTime_;
      }
      const float weight = 1.0f - remaining / blendTime_;
      for (Channel* target : {&a_, &b_}) {
        if (!channelB || target == &b_) {
          target->blendRemaining = remaining;
          target->lastBlendTime = time;
        }
      }
      ch.blendWeight = weight;
      blendStartedOnA_ = channelB ? 0 : 1;
      blendFrom_ = ch.animation;
      blendValue_ = value;
      // Unforced, the old animation counts as played to its end, so its last pose is the snapshot.
      TakeSnapshot(blendFrom_, forced ? c : 1.0f);
    }
  }
  const int32_t previous = ch.animation;
  const Z_SkeletonAnimation* next = Animation(animation);
  const float duration = next ? next->duration : 0.0f;
  for (Channel* target : {&a_, &b_}) {
    if (channelB && target != &b_) continue;
    target->animation = animation;
    target->rootMotion = next ? next->rootMotion : IdentityMatrix();
    target->rootMotionInverse = next ? next->rootMotionInverse : IdentityMatrix();
    target->timeline.Init(0, duration, nullptr);
  }
  if (!forced) {
    Pose(c, channelB, rootsOnly);
    for (Channel* target : {&a_, &b_})
      if (!channelB || target == &b_) target->timeline.SetPosition(c);
  } else {
    Pose(0.0f, channelB, rootsOnly);
  }
  RootStep(ch, P, Q, ch.timeline.wrapCount, ch.timeline.wrapped != 0, previous, !forced);
  if (!channelB) CopyAToB();
  // Set after RootStep, so that this wrap does not send it into its wrapped branch.
  if (!forced && w != 0)
    for (Channel* target : {&a_, &b_})
      if (!channelB || target == &b_) target->timeline.wrapped = 1;
}

void Z_SkeletonInstance::SetAnimation(int32_t animation, uint32_t time, bool forced, int32_t value, bool rootsOnly) {
  SetChannelAnimation(animation, time, forced, value, rootsOnly, false);
}

void Z_SkeletonInstance::SetAnimationB(int32_t animation, uint32_t time, bool forced, int32_t value,
                                       bool rootsOnly) {
  SetChannelAnimation(animation, time, forced, value, rootsOnly, true);
}

// Follows the parents up to the root by recursion, which ends because a parent comes before its
// bone. Blending, the root lock and the callback have no part in the result, and the instance is
// not changed. On false, out is untouched.
bool Z_SkeletonInstance::GetBoneMatrixAt(uint32_t bone, int32_t animation, float position, Z_Matrix& out) const {
  if (!skeleton_ || bone >= skeleton_->GetBoneCount()) return false;
  Z_Vector pos = skeleton_->GetRestTranslation(bone);
  pos.w = 1.0f;
  Z_Quaternion rot;
  EvaluateKeys(bone, Animation(animation), position, pos, rot);
  out = Z_Matrix(pos, rot);
  const int32_t parent = skeleton_->GetBone(bone).parent;
  if (parent >= 0) {
    Z_Matrix pm;
    GetBoneMatrixAt(uint32_t(parent), animation, position, pm);
    Z_Matrix::Multiply(out, out, pm);
  }
  return true;
}
