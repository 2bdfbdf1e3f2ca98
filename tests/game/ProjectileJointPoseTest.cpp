#include <gtest/gtest.h>

#include "foundation/Z_Matrix.h"
#include "game/GameProjectileVisuals.h"
#include "render/Z_ModelInstance.h"
#include "tests/render/ModelInstanceFixture.h"

namespace {

using Pose = GameProjectileVisuals::FixedPose;

Z_Vector At(const Z_Matrix& m) { return Z_Vector{m.m[3][0], m.m[3][1], m.m[3][2], 1.0f}; }

// A shot's joint is posed at the asked time from what was fixed when the
// model was handed out: the root walks 2 units a second, the arm stands one
// unit off it; frames drawing the model in between change nothing, and the
// looping clock wraps.
TEST(ProjectileJointPose, AJointAtAnAgeIsTheSameWhateverTheFramesDrew) {
  modelfix::World world;
  Z_ModelInstance model;
  ASSERT_TRUE(world.Make(model));
  model.PlayAnimationSet(4, 1000, false, false, false);  // looping, one variant
  const Pose pose = GameProjectileVisuals::FixPose(model, 1000);
  ASSERT_EQ(pose.moving, 1);
  ASSERT_EQ(pose.looping, 1);

  Z_Matrix place;
  place.Identity();
  place.m[3][2] = 5.0f;
  Z_Matrix first, again, wrapped;
  ASSERT_TRUE(GameProjectileVisuals::PoseJoint(model, pose, 1, 1500, place, first));
  EXPECT_NEAR(At(first).x, 1.0f, 1e-4f);
  EXPECT_NEAR(At(first).y, 1.0f, 1e-4f);
  EXPECT_NEAR(At(first).z, 5.0f, 1e-4f);

  Z_Matrix identity;
  identity.Identity();
  for (uint32_t frame : {1017u, 1234u, 1777u, 2950u}) model.Update(frame, identity);
  ASSERT_TRUE(GameProjectileVisuals::PoseJoint(model, pose, 1, 1500, place, again));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(first.m[r][c], again.m[r][c]) << r << c;

  ASSERT_TRUE(GameProjectileVisuals::PoseJoint(model, pose, 1, 2500, place, wrapped));
  EXPECT_NEAR(At(wrapped).x, 1.0f, 1e-4f);
  // Before the start the pose stays at it; no such joint is no answer.
  ASSERT_TRUE(GameProjectileVisuals::PoseJoint(model, pose, 1, 900, place, again));
  EXPECT_NEAR(At(again).x, 0.0f, 1e-4f);
  EXPECT_FALSE(GameProjectileVisuals::PoseJoint(model, pose, 2, 1500, place, again));
  model.Release();
}

// A clock that stops at its end holds the last key; one not playing holds
// where it stood.
TEST(ProjectileJointPose, AnEndingClockHoldsItsLastKey) {
  Pose pose;
  pose.startTime = 100;
  pose.speed = 1.0f;
  pose.inverseDuration = 0.5f;  // two seconds
  pose.moving = 1;
  EXPECT_FLOAT_EQ(GameProjectileVisuals::PositionAt(pose, 1100), 0.5f);
  EXPECT_EQ(GameProjectileVisuals::PositionAt(pose, 9100), 1.0f);
  pose.speed = -1.0f;
  pose.startPosition = 1.0f;
  EXPECT_FLOAT_EQ(GameProjectileVisuals::PositionAt(pose, 1100), 0.5f);
  EXPECT_EQ(GameProjectileVisuals::PositionAt(pose, 9100), 0.0f);
  pose.looping = 1;
  EXPECT_NEAR(GameProjectileVisuals::PositionAt(pose, 3600), 0.25f, 1e-6f);
  pose.moving = 0;
  EXPECT_EQ(GameProjectileVisuals::PositionAt(pose, 3600), 1.0f);
}

}  // namespace
