#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "control/GameCamera.h"
#include "control/ScriptCamera.h"
#include "render/Z_Rasterizer.h"

namespace {

TEST(GameCamera, SetupCopiesTheGridAndLooksAtTheMiddle) {
  GameCamera& camera = GameCamera::Instance();
  // 3 × 2 heights over a 200 × 100 map: columns 100 apart, rows 100 apart.
  std::vector<float> grid{0, 10, 20, 4, 14, 24};
  ASSERT_TRUE(camera.Setup(grid.data(), grid.size(), 3, 2, 200, 100, nullptr));
  grid.assign(6, 99.0f);  // the camera keeps its own copy
  EXPECT_EQ(camera.TargetX(), 100.0f);
  EXPECT_EQ(camera.TargetY(), 50.0f);
  EXPECT_FLOAT_EQ(camera.GridHeight(100, 0), 10.0f);
  EXPECT_FLOAT_EQ(camera.GridHeight(200, 100), 24.0f);
  EXPECT_FLOAT_EQ(camera.GridHeight(50, 50), 7.0f);
  EXPECT_FLOAT_EQ(camera.GridHeight(-50, 500), 4.0f);

  // The first update places the eye behind and above the target on the ground.
  EXPECT_TRUE(camera.Update(1234));
  EXPECT_EQ(camera.LastUpdate(), 1234u);
  Z_Vector eye, target, forward, up;
  camera.GetEyeAndTarget(eye, target);
  EXPECT_FLOAT_EQ(target.z, 12.0f);
  EXPECT_FLOAT_EQ(eye.x, 100.0f);
  EXPECT_LT(eye.y, 50.0f);
  EXPECT_GT(eye.z, 12.0f);
  EXPECT_NEAR(std::sqrt(Z_Vector::DistanceSquared(eye, target)), GameCamera::kDistance, 0.05f);
  camera.GetHeadingVectors(forward, up);
  EXPECT_FLOAT_EQ(forward.y, 1.0f);
  EXPECT_FLOAT_EQ(up.z, 1.0f);
  // ...and makes that the rasterizer's view.
  Z_Vector viewEye, viewTarget, viewUp;
  Z_Rasterizer::GetViewParameters(viewEye, viewTarget, viewUp);
  EXPECT_EQ(viewEye.y, eye.y);
  EXPECT_FALSE(camera.Update(1300));  // nothing changed since

  camera.enabled = 0;
  camera.SetTarget(10, 10);
  EXPECT_FALSE(camera.Update(1400));
  camera.enabled = 1;
  EXPECT_TRUE(camera.Update(1500));

  // A grid of the wrong size is refused; the camera still has a target.
  EXPECT_FALSE(camera.Setup(grid.data(), 5, 3, 2, 200, 100, nullptr));
  EXPECT_EQ(camera.GridHeight(100, 50), 0.0f);
  EXPECT_EQ(camera.TargetX(), 100.0f);
  EXPECT_FALSE(ScriptCamera::IsActive());
  camera.LevelEnd();
}

TEST(GameCamera, TargetStaysInTheMapAndTheBoundary) {
  GameCamera& camera = GameCamera::Instance();
  const float margins[4] = {10, 20, 30, 5};  // low x, high y, high x, low y
  const struct {
    const float* margins;
    float x, y, expectX, expectY;
  } cases[] = {
      {nullptr, -5, -5, 0, 0},       {nullptr, 500, 500, 199.99f, 99.99f}, {nullptr, 200, 100, 199.99f, 99.99f},
      {nullptr, NAN, 40, 0, 40},     {margins, 0, 0, 10, 5},               {margins, 500, 500, 170, 80},
      {margins, 60, 50, 60, 50},     {margins, NAN, NAN, 10, 5},
  };
  for (const auto& c : cases) {
    camera.Setup(nullptr, 0, 0, 0, 200, 100, c.margins);
    camera.SetTarget(c.x, c.y);
    EXPECT_FLOAT_EQ(camera.TargetX(), c.expectX) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(camera.TargetY(), c.expectY) << c.x << "," << c.y;
    EXPECT_TRUE(camera.IsChanged());
  }
  camera.LevelEnd();
}

}  // namespace

namespace {

// A flat 100 × 100 map, the camera looking at its middle, updated once.
GameCamera& SteadyCamera() {
  GameCamera& camera = GameCamera::Instance();
  camera.LevelEnd();
  const float grid[4] = {0, 0, 0, 0};
  camera.Setup(grid, 4, 2, 2, 100, 100, nullptr);
  camera.Update(0);
  return camera;
}

// The largest offset over many frames at one moment of the shake.
float LargestOffsetAt(GameCamera& camera, uint32_t now) {
  float largest = 0.0f;
  for (int i = 0; i < 200; ++i) {
    camera.UpdateJitter(now, false);
    largest = std::max(largest, camera.JitterAmplitude());
  }
  return largest;
}

TEST(GameCamera, ShakeAmplitudeFollowsItsMode) {
  struct Case {
    int32_t mode;
    uint32_t at;  // ms into a 1000 ms shake of intensity 4
    float amplitude;
  };
  const Case cases[] = {
      {0, 100, 4.0f}, {0, 900, 4.0f}, {1, 250, 1.0f}, {1, 750, 3.0f}, {2, 250, 3.0f}, {2, 750, 1.0f},
      {3, 250, 2.0f}, {3, 500, 4.0f}, {3, 750, 2.0f}, {3, 0, 0.0f},   {7, 500, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.at);
    GameCamera& camera = SteadyCamera();
    camera.StartJitter(1.0f, c.mode, 4.0f, 5000);
    const float largest = LargestOffsetAt(camera, 5000 + c.at);
    EXPECT_LE(largest, c.amplitude);
    EXPECT_GE(largest, c.amplitude * 0.9f);
  }
  GameCamera::Instance().LevelEnd();
}

TEST(GameCamera, ShakeStartsOnlyWhenEnabledAndEndsAfterItsTime) {
  GameCamera& camera = SteadyCamera();
  Z_Vector steadyEye, steadyTarget;
  camera.GetEyeAndTarget(steadyEye, steadyTarget);

  camera.StartJitter(0.25f, 0, 15.0f, 1000);
  EXPECT_EQ(camera.JitterIntensity(), GameCamera::kMaxJitterIntensity);
  EXPECT_EQ(camera.JitterDuration(), 250u);
  for (float bad : {-1.0f, std::nanf("")}) {
    camera.StartJitter(bad, 0, bad, 1000);
    EXPECT_EQ(camera.JitterDuration(), 0u);
    EXPECT_EQ(camera.JitterIntensity(), 0.0f);
  }
  camera.StartJitter(0.25f, 0, 2.0f, 1000);

  // Paused or before its start: nothing moves.
  camera.UpdateJitter(1100, true);
  camera.UpdateJitter(900, false);
  EXPECT_EQ(camera.JitterAmplitude(), 0.0f);
  EXPECT_FALSE(camera.Update(900));

  // Running: the drawn view moves, the steady eye and target the rest of the
  // game reads do not.
  camera.UpdateJitter(1100, false);
  EXPECT_GT(camera.JitterAmplitude(), 0.0f);
  EXPECT_TRUE(camera.Update(1100));
  Z_Vector eye, target, viewEye, viewTarget, viewUp;
  camera.GetEyeAndTarget(eye, target);
  EXPECT_EQ(eye.x, steadyEye.x);
  EXPECT_EQ(eye.y, steadyEye.y);
  EXPECT_EQ(target.x, steadyTarget.x);
  Z_Rasterizer::GetViewParameters(viewEye, viewTarget, viewUp);
  EXPECT_GT(Z_Vector::DistanceSquared(viewEye, steadyEye), 0.0f);
  EXPECT_EQ(viewTarget.z, steadyTarget.z);  // the look-at keeps the steady height

  // The last moment still shakes; a millisecond later the shake is over and
  // the view is the steady one again.
  camera.UpdateJitter(1250, false);
  EXPECT_EQ(camera.JitterMode(), 0);
  camera.UpdateJitter(1251, false);
  EXPECT_EQ(camera.JitterMode(), GameCamera::kNoJitter);
  EXPECT_EQ(camera.JitterAmplitude(), 0.0f);
  EXPECT_TRUE(camera.Update(1251));
  Z_Rasterizer::GetViewParameters(viewEye, viewTarget, viewUp);
  EXPECT_EQ(viewEye.x, steadyEye.x);
  EXPECT_EQ(viewEye.y, steadyEye.y);
  EXPECT_EQ(viewEye.z, steadyEye.z);

  // A disabled camera (a script camera holds the view) takes no shake.
  camera.enabled = 0;
  camera.StartJitter(1.0f, 0, 5.0f, 2000);
  EXPECT_EQ(camera.JitterMode(), GameCamera::kNoJitter);
  camera.LevelEnd();
}

}  // namespace
