// Transforms, pick rays and world-to-screen on the recording device.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Z_Matrix.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_Vector.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "RasterizerTestSupport.h"
#include "render/Z_CameraSetup.h"
#include "render/Z_Rasterizer.h"

using namespace platform;

namespace {

// Checks the camera side of Z_Rasterizer without drawing pixels. Each test starts from a fresh
// Init on a recording system, so the starting camera is at (0, -5, 0), looking along +Y at the
// origin with +Z up. The tests change the camera through static Z_Rasterizer calls or
// Z_CameraSetup, then compare the getters with the matrices the recording device holds. Pick rays
// and WorldToScreen are also checked as inverses of each other.
int g_window;

class RasterizerCamera : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    // Must come before Init, which then creates the device that Device() casts to
    // GfxRecordingDevice.
    Z_Rasterizer::SetSystem(new GfxRecordingSystem());  // client area 800 x 600
    Z_DisplaySettings s;
    s.modeIndex = 0;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_window));
  }
  void TearDown() override { Z_Rasterizer::Kill(); }
  // Fetched from Z_Rasterizer on every call, so it also gives the current device after
  // ResetDevice.
  GfxRecordingDevice& Device() { return *static_cast<GfxRecordingDevice*>(Z_Rasterizer::GetDevice()); }
};

void ExpectVector(const Z_Vector& v, float x, float y, float z, float tol = 1e-5f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

TEST_F(RasterizerCamera, DefaultsGiveHalfExtentsAndCameraAxes) {
  const float t = 0.41421356f;  // tan(pi/8)
  EXPECT_NEAR(Z_Rasterizer::GetHalfWidth(), t, 1e-5);
  // The aspect here is 1.25, not the client area's 800 / 600, so the half height is about 0.331.
  EXPECT_NEAR(Z_Rasterizer::GetHalfHeight(), t / 1.25f, 1e-5);
  Z_Vector v;
  Z_Rasterizer::GetCameraRightVector(v);
  ExpectVector(v, 1, 0, 0);
  Z_Rasterizer::GetCameraForwardVector(v);
  ExpectVector(v, 0, 1, 0);
  Z_Rasterizer::GetCameraUpVector(v);
  ExpectVector(v, 0, 0, 1);
  // The view sent is the look-at of eye (0,-5,0) at the origin.
  const GfxMatrix& view = Device().State().view;
  // The view's Z axis points from target to eye, (0, -1, 0), so points ahead have negative view Z:
  // the origin lands at -5.
  EXPECT_NEAR(view.m[3][2], -5.0f, 1e-5);
  EXPECT_NEAR(view.m[1][2], -1.0f, 1e-6);
  // The projection widens by the aspect: the field of view is horizontal.
  const GfxMatrix& proj = Device().State().projection;
  EXPECT_NEAR(proj.m[0][0], 1.0f / t, 1e-4);
  EXPECT_NEAR(proj.m[1][1], 1.25f / t, 1e-4);
  EXPECT_EQ(proj.m[2][3], -1.0f);
  EXPECT_TRUE(Z_Rasterizer::IsSphereInView({0, 0, 0, 1}, 1.0f));
  // This centre is 15 units behind the eye, far more than the radius of 1.
  EXPECT_FALSE(Z_Rasterizer::IsSphereInView({0, -20, 0, 1}, 1.0f));
}

TEST_F(RasterizerCamera, ViewTooCloseToItsTargetIsIgnored) {
  Device().ClearCalls();
  // Eye and target are only 0.5 apart, so no view transform is sent and the stored eye stays at
  // its starting value.
  Z_Rasterizer::SetViewMatrix({3, 3, 3, 1}, {3, 3.5f, 3, 1}, {0, 0, 1, 1});
  EXPECT_EQ(Device().Count(GfxCallKind::SetTransform, GfxTS::View), 0);
  Z_Vector eye, target, up;
  Z_Rasterizer::GetViewParameters(eye, target, up);
  ExpectVector(eye, 0, -5, 0);
  // From a direction: the target lies near + 1 along it.
  Z_Rasterizer::SetViewFromDirection({0, 0, -3, 1}, {1, 2, 10, 1}, {0, 1, 0, 1});
  Z_Rasterizer::GetViewParameters(eye, target, up);
  // The direction's length of 3 drops out: with near at 1 the target lies 2 along (0, 0, -1), so Z
  // goes from 10 to 8.
  ExpectVector(target, 1, 2, 8);
  // A zero direction gives no target, so the previous view stays.
  Z_Rasterizer::SetViewFromDirection({0, 0, 0, 1}, {5, 5, 5, 1}, {0, 0, 1, 1});
  Z_Rasterizer::GetViewParameters(eye, target, up);
  ExpectVector(eye, 1, 2, 10);
}

TEST_F(RasterizerCamera, PickRayThroughPixels) {
  Z_Rect screen(0, 0, 800, 600);
  Z_Vector d;
  Z_Rasterizer::GetPickRay(screen, 400, 300, d);
  ExpectVector(d, 0, 1, 0);
  const float hw = Z_Rasterizer::GetHalfWidth(), hh = Z_Rasterizer::GetHalfHeight();
  // Length of the unnormalised corner ray (hw, 1, hh), about 1.132. Screen Y grows downwards while
  // world Z grows upwards, hence the opposite signs of Z at the two corners.
  const float len = std::sqrt(hw * hw + 1 + hh * hh);
  Z_Rasterizer::GetPickRay(screen, 0, 0, d);  // top-left: left and up
  ExpectVector(d, -hw / len, 1 / len, hh / len);
  Z_Rasterizer::GetPickRay(screen, 800, 600, d);  // bottom-right
  ExpectVector(d, hw / len, 1 / len, -hh / len);
  EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.0f, 1e-6);
}

TEST_F(RasterizerCamera, WorldToScreenCases) {
  // Starting at -1 shows that the zeros for the eye, which has no depth to divide by, are really
  // written.
  int x = -1, y = -1;
  Z_Rasterizer::WorldToScreen({0, -5, 0, 1}, x, y);  // the eye itself
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  Z_Rasterizer::WorldToScreen({0, 0, 0, 1}, x, y);  // the target: the centre
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
  // A point right of the centre at the near plane's edge, and one above.
  // (Truncation may land one pixel short.)
  Z_Rasterizer::WorldToScreen({Z_Rasterizer::GetHalfWidth() * 0.5f, -4, 0, 1}, x, y);
  // At depth 1 the point is halfway to the right edge: 400 + 0.5 * 400 = 600.
  EXPECT_NEAR(x, 600, 1);
  EXPECT_EQ(y, 300);
  Z_Rasterizer::WorldToScreen({0, -4, Z_Rasterizer::GetHalfHeight() * 0.5f, 1}, x, y);
  EXPECT_EQ(x, 400);
  EXPECT_NEAR(y, 150, 1);
  // A pick ray's points project back onto its pixel.
  Z_Rect screen(0, 0, 800, 600);
  const int pixels[][2] = {{10, 20}, {400, 300}, {777, 555}, {123, 456}};
  for (auto& p : pixels) {
    Z_Vector d;
    Z_Rasterizer::GetPickRay(screen, p[0], p[1], d);
    // The ray starts at the eye, hence the -5 on Y. The distance of 50 cancels in the perspective
    // divide.
    Z_Rasterizer::WorldToScreen({d.x * 50, -5 + d.y * 50, d.z * 50, 1}, x, y);
    EXPECT_NEAR(x, p[0], 1) << p[0] << "," << p[1];
    EXPECT_NEAR(y, p[1], 1) << p[0] << "," << p[1];
  }
}

TEST_F(RasterizerCamera, TransformsAreSentAgainAfterReCreation) {
  Z_Matrix world;
  world.Identity();
  world.m[3][0] = 7.0f;
  Z_Rasterizer::SetWorldMatrix(world);
  Z_CameraSetup camera;
  camera.SetView({10, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 1, 1});
  camera.projection.fieldOfView = 1.0f;
  camera.Apply();
  // Copies, so the comparison below is with the values from before the reset. This camera differs
  // from the starting one, so falling back to defaults would fail.
  GfxMatrix viewBefore = Device().State().view;
  GfxMatrix projBefore = Device().State().projection;
  Z_Rasterizer::ResetDevice();
  EXPECT_EQ(Device().State().world.m[3][0], 7.0f);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(Device().State().view.m[i][j], viewBefore.m[i][j]);
      EXPECT_EQ(Device().State().projection.m[i][j], projBefore.m[i][j]);
    }
  EXPECT_EQ(Device().State().viewport.width, 800u);
  Z_CameraSetup captured;
  // Reads the camera back from Z_Rasterizer, showing that its own state survived the reset as well
  // as the device's matrices.
  captured.Capture();
  EXPECT_EQ(captured.projection.fieldOfView, 1.0f);
  ExpectVector(captured.eye, 10, 0, 0);
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

}  // namespace
