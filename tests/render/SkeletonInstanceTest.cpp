#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "render/Z_SkeletonCache.h"
#include "render/Z_SkeletonInstance.h"
#include "tests/render/TwoBoneModel.h"

namespace {

using twobone::kHalf;

class SkeletonInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    src.paths[u"Models\\two.zsk"] = kit::WriteSkeleton(twobone::Skeleton());
    cache.Setup(200);
    cache.SetSource(&src);
  }
  void Acquire(Z_SkeletonInstance& s) { ASSERT_TRUE(s.Acquire(u"Models\\two.zsk", &cache)) << cache.LastError(); }

  twobone::MemorySource src;
  Z_SkeletonCache cache;
};

void ExpectMatrix(const Z_Matrix& m, const float (&want)[4][4]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], want[r][c], 1e-5f) << "row " << r << " column " << c;
}

void ExpectVector(const Z_Vector& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST_F(SkeletonInstanceTest, AcquireUsesTheCacheAndPosesAnimationZero) {
  Z_SkeletonInstance s;
  EXPECT_FALSE(s.Acquire(u"Models\\missing.zsk", &cache));
  EXPECT_EQ(s.GetSkeleton(), nullptr);
  EXPECT_EQ(s.GetAnimation(), -1);

  Acquire(s);
  EXPECT_EQ(s.GetBoneCount(), 2u);
  EXPECT_EQ(s.GetAnimation(), 0);
  EXPECT_EQ(s.GetAnimationB(), 0);
  EXPECT_EQ(cache.GetUseCount(s.GetSkeleton()), 1);
  ExpectMatrix(s.GetBoneMatrix(1), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 1}});
  const Z_Skeleton* held = s.GetSkeleton();
  s.Release();
  EXPECT_EQ(cache.GetUseCount(held), 0);
  EXPECT_EQ(s.GetBoneCount(), 0u);
}

TEST_F(SkeletonInstanceTest, PoseAtChosenTimesMatchesHandComputedMatrices) {
  Z_SkeletonInstance s;
  Acquire(s);
  s.StartTimelines(1000, true);
  s.Update(1500, false);  // half a cycle: root at x = 1, arm turned 45 degrees
  ExpectMatrix(s.GetBoneMatrix(0), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 1}});
  ExpectMatrix(s.GetBoneMatrix(1), {{kHalf, kHalf, 0, 0}, {-kHalf, kHalf, 0, 0}, {0, 0, 1, 0}, {1, 1, 0, 1}});
  ExpectVector(s.GetChannelA().rootStepPosition, 1, 0, 0);

  // The same pose from the keys alone.
  Z_Matrix at;
  ASSERT_TRUE(s.GetBoneMatrixAt(1, 0, 0.5f, at));
  EXPECT_EQ(std::memcmp(&at, &s.GetBoneMatrix(1), sizeof at), 0);
  EXPECT_FALSE(s.GetBoneMatrixAt(2, 0, 0.5f, at));

  // A track without keys leaves the arm at rest with no rotation.
  s.SetAnimation(1, 1500, true);
  ExpectMatrix(s.GetBoneMatrix(1), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 5, 1}});
}

TEST_F(SkeletonInstanceTest, ChannelBFollowsEveryChangeOfA) {
  Z_SkeletonInstance s;
  Acquire(s);
  s.StartTimelines(0, true);
  s.Update(250, false);
  EXPECT_EQ(s.GetChannelB().timeline.position, s.GetChannelA().timeline.position);
  ExpectVector(s.GetChannelB().rootPosition, 0.5f, 0, 0);
  s.SetAnimation(1, 250, true);
  EXPECT_EQ(s.GetAnimationB(), 1);
  // B alone: A keeps its animation.
  s.SetAnimationB(0, 250, true);
  EXPECT_EQ(s.GetAnimation(), 1);
  EXPECT_EQ(s.GetAnimationB(), 0);
}

TEST_F(SkeletonInstanceTest, RootStepAcrossLoopWrapCarriesTheMotionNotTheJumpBack) {
  Z_SkeletonInstance s;
  Acquire(s);
  s.StartTimelines(1000, true);
  s.Update(1500, false);  // x = 1
  s.Update(2250, false);  // 1.25 cycles: wraps to 0.25, x = 0.5
  EXPECT_TRUE(s.GetChannelA().timeline.wrapped);
  ExpectVector(s.GetChannelA().rootPosition, 0.5f, 0, 0);
  ExpectVector(s.GetChannelA().rootStepPosition, 1.5f, 0, 0);  // 1 to the end, 0.5 from the start
  ExpectVector(s.GetChannelB().rootStepPosition, 1.5f, 0, 0);

  // Backward across the start: the step keeps the backward direction.
  s.GetTimelineA().SetSpeed(-1.0f);
  s.Update(2500, false);  // back to exactly 0: not yet wrapped
  ExpectVector(s.GetChannelA().rootStepPosition, -0.5f, 0, 0);
  s.Update(2750, false);  // 0 - 0.25 wraps to 0.75: x = 1.5
  ASSERT_TRUE(s.GetChannelA().timeline.wrapped);
  ExpectVector(s.GetChannelA().rootPosition, 1.5f, 0, 0);
  ExpectVector(s.GetChannelA().rootStepPosition, -0.5f, 0, 0);
}

TEST_F(SkeletonInstanceTest, RootTurnAcrossLoopWrapIsTheTurnPlayed) {
  Z_SkeletonInstance s;
  Acquire(s);
  s.SetAnimation(2, 0, true);
  s.StartTimelines(0, true);
  s.Update(500, false);   // 45 degrees
  s.Update(1250, false);  // to the end (45 more), then 22.5 into the next cycle
  ASSERT_TRUE(s.GetChannelA().timeline.wrapped);
  const Z_Quaternion& step = s.GetChannelA().rootStepRotation;  // 67.5 degrees about z
  EXPECT_NEAR(step.w, 0.83146961f, 1e-5f);
  EXPECT_NEAR(step.z, 0.55557023f, 1e-5f);
  EXPECT_NEAR(step.x, 0.0f, 1e-6f);
}

TEST_F(SkeletonInstanceTest, NoStepWhileStoppedOrHeld) {
  Z_SkeletonInstance s;
  Acquire(s);
  s.StartTimelines(0, true);
  s.Update(100, false);
  s.Finish();
  s.Update(200, false);  // held now, not held before: one more pose, no motion
  s.Update(300, false);
  ExpectVector(s.GetChannelA().rootStepPosition, 0, 0, 0);
  EXPECT_EQ(s.GetChannelA().rootStepRotation, Z_Quaternion{});
  s.Stop();
  ExpectVector(s.GetChannelA().rootPosition, 0, 0, 0);
  EXPECT_EQ(s.GetChannelA().timeline.position, 0.0f);
}

TEST_F(SkeletonInstanceTest, LockRootKeepsBoneZeroInPlaceButReportsTheStep) {
  Z_SkeletonInstance s;
  Acquire(s);
  s.SetLockRootTranslation(true);
  s.StartTimelines(0, true);
  s.Update(500, false);
  ExpectMatrix(s.GetBoneMatrix(0), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
  ExpectMatrix(s.GetBoneMatrix(1), {{kHalf, kHalf, 0, 0}, {-kHalf, kHalf, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 1}});
  ExpectVector(s.GetChannelA().rootStepPosition, 1, 0, 0);
}

TEST_F(SkeletonInstanceTest, ForcedSwitchBlendsFromThePredictedPoseOverTheBlendTime) {
  Z_SkeletonInstance s;
  Acquire(s);
  s.SetBlendEnabled(true);
  s.SetBlendTime(0.3f);
  s.StartTimelines(1000, true);
  s.Update(1500, false);
  // Forced switch to idle at 1600: the snapshot is walk at 0.6 (x = 1.2, 54 degrees).
  s.SetAnimation(1, 1600, true, 7);
  EXPECT_EQ(s.GetBlendFrom(), 0);
  EXPECT_EQ(s.GetBlendValue(), 7);
  EXPECT_FLOAT_EQ(s.GetBlendWeight(), 0.0f);
  EXPECT_FLOAT_EQ(s.GetChannelA().blendRemaining, 0.3f);
  EXPECT_NEAR(s.GetSnapshotRotation(1).w, 0.89100652f, 1e-5f);  // 54 degrees about z
  EXPECT_NEAR(s.GetSnapshotRotation(1).z, 0.45399050f, 1e-5f);
  // Weight 0: the pose is the snapshot, except along x where the walk
  // travelled: there the new animation's position is kept.
  ExpectVector(s.GetChannelA().rootPosition, 0, 0, 0);

  s.StartTimelines(1600, true);
  s.Update(1750, false);  // half the blend time
  EXPECT_FLOAT_EQ(s.GetChannelA().blendRemaining, 0.15f);
  EXPECT_FLOAT_EQ(s.GetBlendWeight(), 0.5f);
  ExpectVector(s.GetChannelA().rootPosition, 0, 0, 2.5f);
  Z_Quaternion arm;  // halfway between 54 degrees and none: 27 degrees about z
  Z_Matrix::GetRotation(s.GetBoneMatrix(1), arm);
  EXPECT_NEAR(arm.w, 0.97236992f, 1e-5f);
  EXPECT_NEAR(arm.z, 0.23344536f, 1e-5f);

  s.Update(2000, false);  // time used up: fully idle
  EXPECT_FLOAT_EQ(s.GetBlendWeight(), 1.0f);
  EXPECT_FLOAT_EQ(s.GetChannelA().blendRemaining, 0.0f);
  ExpectVector(s.GetChannelA().rootPosition, 0, 0, 5);
}

TEST_F(SkeletonInstanceTest, VariantSwitchTakesThePlayedTimeOffTheBlend) {
  Z_SkeletonInstance s;
  Acquire(s);
  s.SetBlendEnabled(true);
  s.SetBlendTime(0.3f);
  s.StartTimelines(1000, true);
  s.Update(1900, false);
  s.Update(2050, false);  // wrapped; the new cycle is at 0.05
  s.SetAnimation(1, 2100, false);  // predicted 0.1 of a 1 s cycle already played
  EXPECT_NEAR(s.GetChannelA().blendRemaining, 0.2f, 1e-6f);
  EXPECT_NEAR(s.GetBlendWeight(), 1.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(s.GetChannelA().timeline.position, 0.1f, 1e-6f);
  EXPECT_NEAR(s.GetSnapshotRotation(1).z, kHalf, 1e-5f);  // the old animation's end pose

  // Switching to the animation already playing changes nothing, not even the blend.
  const float before = s.GetChannelA().blendRemaining;
  s.SetAnimation(1, 2200, true);
  EXPECT_EQ(s.GetChannelA().blendRemaining, before);
  EXPECT_EQ(s.GetBlendFrom(), 0);
}

TEST_F(SkeletonInstanceTest, ChannelBBlendsOnlyWhileAIsNotBlending) {
  Z_SkeletonInstance s;
  Acquire(s);
  s.SetBlendEnabled(true);
  s.SetBlendTime(0.3f);
  s.StartTimelines(0, true);
  s.Update(100, false);
  s.SetAnimation(1, 100, true);  // A blends
  ASSERT_GT(s.GetChannelA().blendRemaining, 0.0f);
  s.SetAnimationB(0, 100, true);
  EXPECT_EQ(s.GetChannelB().blendRemaining, 0.0f);
  EXPECT_TRUE(s.BlendStartedOnA());

  s.StartTimelines(100, true);
  s.Update(1000, false);  // A's blend used up
  s.SetAnimationB(2, 1000, true);
  EXPECT_FLOAT_EQ(s.GetChannelB().blendRemaining, 0.3f);
  EXPECT_FALSE(s.BlendStartedOnA());
  EXPECT_EQ(s.GetAnimation(), 1);  // A untouched
  EXPECT_EQ(s.GetChannelA().blendRemaining, 0.0f);
}

void TurnArm(Z_SkeletonInstance* s, uint32_t bone, void* user) {
  ++*static_cast<int*>(user);
  if (bone != 1) return;
  Z_Quaternion quarter{kHalf, kHalf, 0, 0};  // 90 degrees about x
  Z_Matrix turn(quarter);
  Z_Matrix::Multiply(s->GetBoneMatrix(1), turn, s->GetBoneMatrix(1));
}

TEST_F(SkeletonInstanceTest, BoneCallbackTurnsABone) {
  Z_SkeletonInstance s;
  Acquire(s);
  int calls = 0;
  s.SetBoneCallback(TurnArm, &calls);
  s.StartTimelines(0, true);
  s.Update(1, false);
  EXPECT_EQ(calls, 2);
  s.SetAnimation(1, 1, true);  // arm at rest above the root at z = 5
  // The arm's y axis now points along z.
  ExpectMatrix(s.GetBoneMatrix(1), {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 1, 5, 1}});
}

TEST_F(SkeletonInstanceTest, SameCallsGiveTheSameBits) {
  Z_SkeletonInstance a, b;
  Acquire(a);
  Acquire(b);
  for (Z_SkeletonInstance* s : {&a, &b}) {
    s->SetBlendEnabled(true);
    s->SetBlendTime(0.3f);
    s->StartTimelines(17, true);
    for (uint32_t t = 17; t < 3000; t += 33) {
      if (t == 1007) s->SetAnimation(1, t, true);
      if (t == 2030) s->SetAnimation(0, t, false);
      s->Update(t, false);
    }
  }
  for (uint32_t i = 0; i < 2; ++i)
    EXPECT_EQ(std::memcmp(&a.GetBoneMatrix(i), &b.GetBoneMatrix(i), sizeof(Z_Matrix)), 0);
  EXPECT_EQ(std::memcmp(&a.GetChannelA().rootStepPosition, &b.GetChannelA().rootStepPosition, sizeof(Z_Vector)), 0);
}

TEST_F(SkeletonInstanceTest, BlendingBackwardMirrorsTheRootSnapshotOncePerBlend) {
  Z_SkeletonInstance s;
  Acquire(s);
  s.SetAnimation(1, 1000, true);  // idle, standing at z = 5, without a blend
  s.StartTimelines(1000, true);
  s.SetBlendEnabled(true);
  s.SetBlendTime(0.3f);
  s.SetAnimation(0, 1000, true);  // walk, blending from the idle pose
  s.GetTimelineA().SetSpeed(-1.0f);
  s.StartTimelines(1000, true);
  // Each evaluation of the backward blend sees the same mirrored snapshot;
  // x follows the walk, which travels along it.
  for (uint32_t t : {1100u, 1150u, 1200u}) {
    s.Update(t, false);
    EXPECT_FLOAT_EQ(s.GetSnapshotPosition(0).z, -5.0f) << t;
    const float w = std::clamp(s.GetBlendWeight(), 0.0f, 1.0f);
    EXPECT_NEAR(s.GetChannelA().rootPosition.z, -5.0f * (1.0f - w), 1e-5f) << t;
  }
  // A new blend takes a fresh snapshot and mirrors that one once.
  s.GetTimelineA().SetSpeed(1.0f);
  s.SetAnimation(1, 1300, true);
  s.StartTimelines(1300, true);
  s.Update(1350, false);
  EXPECT_GE(s.GetSnapshotPosition(0).z, 0.0f) << "forward playback is not mirrored";
}

}  // namespace
