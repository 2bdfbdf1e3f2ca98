#include <gtest/gtest.h>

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
