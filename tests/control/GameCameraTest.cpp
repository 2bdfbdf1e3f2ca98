#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "control/GameCamera.h"
#include "foundation/SineTable.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/control/KitCameraLevel.h"

namespace {

constexpr float kFrameRate = 50.0f;  // the fake measured frame rate
constexpr uint32_t kFrameMs = 20;

using camera_level::KitLevel;
using camera_level::KitTerrain;

// The camera over a level, enabled, with the fake frame rate and clock and
// no services but those a test installs.
class GameCameraTest : public testing::Test {
 protected:
  void SetUp() override {
    GameCamera::services = GameCameraServices{};
    Camera().SetFrameRate(kFrameRate);
    Camera().SetScrollSpeed(0.5f);
    now_ = 1000;
    Camera().SetGameTime(now_);
  }
  void TearDown() override {
    GameCamera::services = GameCameraServices{};
    Camera().Reset();
  }
  static GameCamera& Camera() { return GameCamera::Instance(); }
  void Start(float size, float slope = 0.0f, const float margins[4] = nullptr) {
    const KitLevel kit(KitTerrain(size, slope), margins);
    ASSERT_TRUE(Camera().InitLevel(kit.level));
    Camera().Activate();
  }
  // One frame: the clock moves on (unless paused), then the camera's steps.
  void Frame(bool clockRuns = true) {
    if (clockRuns) now_ += kFrameMs;
    Camera().UpdateJitter(now_, !clockRuns);
    Camera().Update(now_);
  }
  void Frames(int n, bool clockRuns = true) {
    for (int i = 0; i < n; ++i) Frame(clockRuns);
  }
  // The target's room: half the visible ground width inside the boundary.
  static float HalfWidth() { return Camera().distance * FastSin(0.5235988f) / FastCos(0.5235988f); }
  uint32_t now_ = 0;
};

TEST_F(GameCameraTest, LevelStartLooksAtTheMiddleFromTheDefaultView) {
  GameCamera& camera = Camera();
  EXPECT_EQ(camera.enabled, 0) << "idle until the level starts";
  const KitLevel kit(KitTerrain(64, 0.25f));
  ASSERT_TRUE(camera.InitLevel(kit.level));
  EXPECT_EQ(camera.enabled, 0);
  EXPECT_EQ(camera.TargetX(), 32.0f);
  EXPECT_EQ(camera.TargetY(), 32.0f);
  EXPECT_EQ(camera.distance, 34.5f);
  EXPECT_EQ(camera.Tilt(), 40.0f);
  EXPECT_EQ(camera.Yaw(), 0.0f);
  EXPECT_EQ(camera.nearPlane, 1.0f);
  EXPECT_EQ(camera.farPlane, 200.0f);
  EXPECT_NEAR(camera.ViewWidth(), 2.0f * 34.5f * std::tan(0.5235988f), 0.01f);
  camera.Activate();
  EXPECT_TRUE(camera.ConsumeChanged()) << "an activation counts as a change once";

  // The eye stands 34.5 from the target on the -y side, 40 degrees from the
  // vertical; the target lies on the ramp.
  Z_Vector eye, target;
  camera.GetEyeAndTarget(eye, target);
  EXPECT_NEAR(target.z, 8.0f, 1e-4f);
  EXPECT_NEAR(eye.x, 32.0f, 1e-3f);
  EXPECT_NEAR(32.0f - eye.y, 34.5f * std::sin(40.0f * 0.017453292f), 0.01f);
  EXPECT_NEAR(eye.z - target.z, 34.5f * std::cos(40.0f * 0.017453292f), 0.01f);
  Z_Vector forward, up;
  camera.GetListenerAxes(forward, up);
  EXPECT_NEAR(forward.y, 1.0f, 1e-6f);
  EXPECT_EQ(up.z, 1.0f);
  Frame();
  EXPECT_FALSE(camera.ConsumeChanged()) << "nothing moved since";

  // A grid of the wrong size is refused, the camera still has its target.
  KitLevel bad(KitTerrain(64, 0.25f));
  bad.level.heightGridCount -= 1;
  EXPECT_FALSE(camera.InitLevel(bad.level));
  EXPECT_EQ(camera.GetCameraHeight(40, 40), 0.0f);
  EXPECT_EQ(camera.TargetX(), 32.0f);

  // The nine default locations: a sixth, a half and five sixths of each axis.
  Z_Vector at[9];
  camera.SetDefaultCameraLocations(at);
  EXPECT_FLOAT_EQ(at[0].x, 64.0f / 6.0f);
  EXPECT_FLOAT_EQ(at[5].x, 64.0f * 5.0f / 6.0f);
  EXPECT_FLOAT_EQ(at[5].y, 32.0f);
  EXPECT_FLOAT_EQ(at[7].y, 64.0f * 5.0f / 6.0f);
}

// The grid's two triangles per cell, split from (i+1, j) to (i, j+1).
TEST_F(GameCameraTest, CameraHeightIsThePlaneOfTheCellsTriangle) {
  // 3 × 3 samples, cells 2 apart (terrain cells of 1) over a 4 × 4 world.
  const std::vector<float> grid{0, 4, 6, 8, 2, 1, 3, 5, 7};
  GameCameraLevel level;
  level.heightGrid = grid.data();
  level.heightGridCount = grid.size();
  level.heightGridWidth = level.heightGridHeight = 3;
  level.terrainCellSize = 1.0f;
  level.worldWidth = level.worldHeight = 4.0f;
  level.hasTerrain = true;
  GameCamera& camera = Camera();
  ASSERT_TRUE(camera.InitLevel(level));
  // Lower triangle (0,0,0) (2,0,4) (0,2,8): z = 2x + 4y. Upper triangle
  // (2,0,4) (0,2,8) (2,2,2): z = 10 - 3x - y.
  const struct {
    float x, y, height;
  } cases[] = {
      {0.5f, 0.5f, 3.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.5f, 4.0f}, {1.5f, 1.5f, 4.0f}, {1.9f, 1.0f, 3.3f},
      // Outside the world: limited to 0..extent - 0.1 (the far corner cell's
      // samples (1,1) (2,1) (1,2) (2,2) = 2, 1, 5, 7).
      {-3.0f, -3.0f, 0.0f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(camera.GetCameraHeight(c.x, c.y), c.height, 1e-4f) << c.x << "," << c.y;
  // Past the far corner: (3.9, 3.9) in cell (1, 1), its upper triangle
  // (4,2,1) (2,4,5) (4,4,7): z = -1 + fx + 3 fy.
  EXPECT_NEAR(camera.GetCameraHeight(9.0f, 9.0f), 6.6f, 1e-4f);

  // A grid smaller than the world its counts claim: the samples past its end
  // are its last ones, never memory beyond it.
  const std::vector<float> small{1, 2, 3, 9};
  level.heightGrid = small.data();
  level.heightGridCount = 4;
  level.heightGridWidth = level.heightGridHeight = 2;
  level.worldWidth = level.worldHeight = 40.0f;
  ASSERT_TRUE(camera.InitLevel(level));
  EXPECT_EQ(camera.GetCameraHeight(39.0f, 39.0f), 9.0f);
  EXPECT_EQ(camera.GetCameraHeight(30.0f, 1.0f), 2.0f + (9.0f - 2.0f) * 0.5f);
  // No cell size or no grid: no height.
  level.terrainCellSize = 0.0f;
  camera.InitLevel(level);
  EXPECT_EQ(camera.GetCameraHeight(1.0f, 1.0f), 0.0f);
  level.heightGrid = nullptr;
  level.heightGridCount = 0;
  level.heightGridWidth = level.heightGridHeight = 0;
  camera.InitLevel(level);
  EXPECT_EQ(camera.GetCameraHeight(1.0f, 1.0f), 0.0f);
}

TEST_F(GameCameraTest, RotationFollowsTheProfileOptionAndStopsAtSixtyDegrees) {
  Start(200);
  GameCamera& camera = Camera();
  camera.SetRotateKeys(false, true);
  Frames(20);
  EXPECT_EQ(camera.Yaw(), 0.0f) << "rotation is off without the profile's option";
  GameCamera::services.rotationAllowed = [] { return false; };
  Frames(20);
  EXPECT_EQ(camera.Yaw(), 0.0f);
  GameCamera::services.rotationAllowed = [] { return true; };
  Frame();
  EXPECT_NEAR(camera.Yaw(), 90.0f / kFrameRate, 1e-3f) << "90 degrees a second";
  Frames(100);
  EXPECT_EQ(camera.Yaw(), 60.0f);
  camera.SetRotateKeys(true, false);
  Frames(200);
  EXPECT_EQ(camera.Yaw(), -60.0f);
  // Scrolling forward goes along the turned heading.
  camera.SetRotateKeys(false, false);
  const float x = camera.TargetX(), y = camera.TargetY();
  camera.SetScrollForward(true);
  Frame();
  camera.SetScrollForward(false);
  const float step = 30.0f * (0.5f + 0.5f) / kFrameRate;
  EXPECT_NEAR(camera.TargetX() - x, step * std::sin(60.0f * 0.017453292f), 1e-3f);
  EXPECT_NEAR(camera.TargetY() - y, step * std::cos(60.0f * 0.017453292f), 1e-3f);
}

TEST_F(GameCameraTest, ZoomAlphaMovesDistanceAndTilt) {
  Start(200);
  GameCamera& camera = Camera();
  camera.SetZoomKeys(true, false);
  Frame();
  EXPECT_NEAR(camera.ZoomAlphaTarget(), 0.1f, 1e-6f) << "the first frame of a press moves the target by 0.1 at most";
  Frames(400);
  camera.SetZoomKeys(false, false);
  Frames(200);
  EXPECT_EQ(camera.ZoomAlpha(), 1.0f);
  EXPECT_EQ(camera.distance, 17.25f);
  EXPECT_EQ(camera.Tilt(), 64.0f);
  camera.SetZoomKeys(false, true);
  Frames(400);
  camera.SetZoomKeys(false, false);
  Frames(200);
  EXPECT_EQ(camera.ZoomAlpha(), 0.0f);
  EXPECT_EQ(camera.distance, 34.5f);
  EXPECT_EQ(camera.Tilt(), 40.0f);

  // The wheel's notches move the target alpha a tenth each; the alpha follows.
  camera.ZoomInStep();
  camera.ZoomInStep();
  EXPECT_NEAR(camera.ZoomAlphaTarget(), 0.2f, 1e-6f);
  Frames(300);
  EXPECT_NEAR(camera.ZoomAlpha(), 0.2f, 1e-5f);
  EXPECT_NEAR(camera.distance, 34.5f - 17.25f * 0.2f, 1e-3f);
  for (int i = 0; i < 15; ++i) camera.ZoomOutStep();
  EXPECT_EQ(camera.ZoomAlphaTarget(), 0.0f);
  camera.enabled = 0;
  camera.ZoomInStep();
  EXPECT_EQ(camera.ZoomAlphaTarget(), 0.0f) << "the wheel zooms only an enabled camera";
  camera.enabled = 1;

  // The reset action: the default view over the same target.
  camera.SetPendingYaw(30.0f);
  camera.ZoomInStep();
  Frames(50);
  camera.ScrollToLocation(20, 20, 5);
  camera.ResetView();
  Frame();
  EXPECT_EQ(camera.Yaw(), 0.0f);
  EXPECT_EQ(camera.Tilt(), 40.0f);
  EXPECT_EQ(camera.distance, 34.5f);
  EXPECT_EQ(camera.ZoomAlpha(), 0.0f);
  EXPECT_EQ(camera.QueuedScrollTos(), 0u);
}

TEST_F(GameCameraTest, EdgeScrollingLeavesAFollowAndAScrollKeyEndsIt) {
  Start(200);
  GameCamera& camera = Camera();
  static Z_Vector unitAt;
  static bool unitThere;
  unitAt = Z_Vector{100.0f, 100.0f, 0.0f, 1.0f};
  unitThere = true;
  GameCamera::services.followPosition = [](uint32_t unit, Z_Vector& at) {
    at = unitAt;
    return unit == 7 && unitThere;
  };
  camera.FollowUnit(9);
  EXPECT_EQ(camera.FollowedUnit(), 0u) << "a unit the game refuses is not followed";
  camera.FollowUnit(7);
  EXPECT_EQ(camera.FollowedUnit(), 7u);
  Frames(3);
  camera.SetEdgeFlags(true, false, true, false);
  Frame();
  EXPECT_EQ(camera.FollowedUnit(), 7u);
  EXPECT_EQ(camera.TargetX(), 100.0f);
  EXPECT_EQ(camera.TargetY(), 100.0f);
  EXPECT_EQ(camera.Input().edgeForward, 0) << "the edge flags are the frame's";

  // The camera glides after the unit (averaged over five frames).
  unitAt = Z_Vector{120.0f, 100.0f, 0.0f, 1.0f};
  Frames(100);
  EXPECT_NEAR(camera.TargetX(), 120.0f, 1e-3f);

  camera.SetScrollBack(true);
  Frame();
  EXPECT_EQ(camera.FollowedUnit(), 0u);
  EXPECT_LT(camera.TargetY(), 100.0f);
  camera.SetScrollBack(false);

  // The followed unit is looked up every frame: gone, the follow ends.
  camera.FollowUnit(7);
  Frame();
  unitThere = false;
  Frame();
  EXPECT_EQ(camera.FollowedUnit(), 0u);

  // Cleared input stops everything.
  camera.SetScrollKeys(true, true, true, true);
  camera.SetZoomKeys(true, false);
  camera.ClearInputState();
  const GameCameraInput none;
  EXPECT_EQ(std::memcmp(&camera.Input(), &none, sizeof none), 0);
}

TEST_F(GameCameraTest, TimedScrollToGlidesInGameTime) {
  Start(200);
  GameCamera& camera = Camera();
  camera.SetTarget(100, 100);
  Frame();
  camera.ScrollToLocation(140, 100, 2.0f);
  Frame();  // starts the glide at this frame's game time
  EXPECT_TRUE(camera.ScrollToActive());
  const uint32_t start = now_;
  // Each frame's step is taken at the next update: one frame behind.
  for (int i = 0; i < 40; ++i) {
    Frame();
    const float expected = 100.0f + 40.0f * float(now_ - kFrameMs - start) / 2000.0f;
    ASSERT_NEAR(camera.TargetX(), expected, 1e-3f) << i;
  }
  // Paused: the game clock stands and so does the glide (after the step
  // already taken).
  Frame(false);
  const float stood = camera.TargetX();
  Frames(20, false);
  EXPECT_EQ(camera.TargetX(), stood);
  // Scrolling waits for the glide.
  camera.SetScrollRight(true);
  Frame();
  camera.SetScrollRight(false);
  Frames(70);
  EXPECT_NEAR(camera.TargetX(), 140.0f, 1e-3f);
  EXPECT_FALSE(camera.ScrollToActive());

  // Two queued glides run one after the other.
  camera.ScrollToLocation(160, 100, 1.0f);
  camera.ScrollToLocation(160, 120, 1.0f);
  EXPECT_EQ(camera.QueuedScrollTos(), 2u);
  Frames(30);
  EXPECT_GT(camera.TargetX(), 140.0f);
  EXPECT_EQ(camera.TargetY(), 100.0f) << "the second waits for the first";
  Frames(100);
  EXPECT_NEAR(camera.TargetX(), 160.0f, 1e-3f);
  EXPECT_NEAR(camera.TargetY(), 120.0f, 1e-3f);

  // None starts while a unit is followed.
  GameCamera::services.followPosition = [](uint32_t, Z_Vector& at) {
    at = Z_Vector{160.0f, 120.0f, 0.0f, 1.0f};
    return true;
  };
  camera.FollowUnit(3);
  camera.ScrollToLocation(50, 50, 1.0f);
  Frames(100);
  EXPECT_EQ(camera.QueuedScrollTos(), 1u);
  EXPECT_FALSE(camera.ScrollToActive());
  camera.StopFollowing();
  camera.StopScrollTo();

  // No time (0, negative, not a number): at the next update. Coordinates
  // that are not numbers are no request.
  for (float seconds : {0.0f, -3.0f, std::nanf(""), -INFINITY}) {
    camera.ScrollToLocation(90, 80, seconds);
    EXPECT_NE(camera.TargetX(), 90.0f);
    Frame();
    EXPECT_EQ(camera.TargetX(), 90.0f) << seconds;
    EXPECT_EQ(camera.TargetY(), 80.0f);
    camera.SetTarget(100, 100);
    Frame();
  }
  camera.ScrollToLocation(std::nanf(""), 10, 1.0f);
  camera.ScrollToLocation(10, INFINITY, 0.0f);
  camera.SetTarget(std::nanf(""), 5);
  EXPECT_EQ(camera.QueuedScrollTos(), 0u);
  Frame();
  EXPECT_EQ(camera.TargetX(), 100.0f);
}

TEST_F(GameCameraTest, TheTargetKeepsTheVisibleGroundInsideTheBoundary) {
  const float margins[4] = {4, 6, 8, 2};  // left, top, right, bottom
  Start(100, 0.25f, margins);
  GameCamera& camera = Camera();
  const float half = HalfWidth();
  EXPECT_NEAR(half * 2.0f, camera.ViewWidth(), 1e-3f);
  const struct {
    float x, y, expectX, expectY;
  } cases[] = {
      {-50, -50, 4 + half, 2 + half},
      {500, 500, 100 - 8 - half, 100 - 6 - half},
      {50, 50, 50, 50},
  };
  for (const auto& c : cases) {
    camera.SetTarget(c.x, c.y);
    EXPECT_NE(camera.TargetX(), c.expectX) << "the move waits for the update";
    Frame();
    EXPECT_NEAR(camera.TargetX(), c.expectX, 1e-4f) << c.x;
    EXPECT_NEAR(camera.TargetY(), c.expectY, 1e-4f) << c.y;
  }
  // Scrolling into a side stops there and marks the contact.
  camera.SetScrollLeft(true);
  Frames(200);
  EXPECT_NEAR(camera.TargetX(), 4 + half, 1e-4f);
  EXPECT_TRUE(camera.AtMinX());
  camera.SetScrollLeft(false);
  // Zooming in keeps the view against that side (the half width shrinks).
  camera.SetZoomKeys(true, false);
  Frames(300);
  camera.SetZoomKeys(false, false);
  Frames(200);
  EXPECT_EQ(camera.distance, 17.25f);
  EXPECT_NEAR(camera.TargetX(), 4 + HalfWidth(), 1e-3f);

  // Without a boundary the world's edge, less 0.01, is the limit once the view
  // would show nothing beyond it (a view looking straight down shows no width).
  const float none[4] = {0, 0, 0, 0};
  camera.InitLevel(KitLevel(KitTerrain(100, 0.0f), none).level);
  camera.Activate();
  camera.SetTarget(1000, 1000);
  Frame();
  EXPECT_NEAR(camera.TargetX(), std::min(100.0f - 0.01f, 100.0f - HalfWidth()), 1e-4f);
}

TEST_F(GameCameraTest, AViewWiderThanItsRoomStandsInTheMiddle) {
  const float margins[4] = {4, 4, 4, 4};
  Start(30, 0.0f, margins);  // 22 units between the margins, a view 40 wide
  GameCamera& camera = Camera();
  camera.SetTarget(0, 29);
  Frame();
  EXPECT_NEAR(camera.TargetX(), 15.0f, 1e-4f);
  EXPECT_NEAR(camera.TargetY(), 15.0f, 1e-4f);
  // Held scrolling does not swing it between the two limits.
  camera.SetScrollKeys(true, false, false, true);
  for (int i = 0; i < 10; ++i) {
    Frame();
    ASSERT_NEAR(camera.TargetX(), 15.0f, 1e-4f);
    ASSERT_NEAR(camera.TargetY(), 15.0f, 1e-4f);
  }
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

TEST_F(GameCameraTest, ShakeAmplitudeFollowsItsMode) {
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
    Start(100);
    Camera().StartJitter(1.0f, c.mode, 4.0f, 5000);
    const float largest = LargestOffsetAt(Camera(), 5000 + c.at);
    EXPECT_LE(largest, c.amplitude);
    EXPECT_GE(largest, c.amplitude * 0.9f);
  }
}

TEST_F(GameCameraTest, ShakeStartsOnlyWhenEnabledAndLeavesTheSynchronisedGenerators) {
  Start(100, 0.25f);
  GameCamera& camera = Camera();
  Frame();
  Z_Vector steadyEye, steadyTarget;
  camera.GetEyeAndTarget(steadyEye, steadyTarget);
  SynchronisedRandoms::Seed(77);
  std::vector<uint32_t> before;
  for (int n = 0; n < SynchronisedRandoms::kPurposeCount; ++n) before.push_back(SynchronisedRandoms::PurposeAt(n)->Next());
  before.push_back(SynchronisedRandoms::General().Next());
  SynchronisedRandoms::Seed(77);

  camera.StartJitter(0.25f, 0, 15.0f, 1000);
  EXPECT_EQ(camera.JitterIntensity(), 10.0f) << "intensity is clamped to 10";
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
  // Running: the drawn view moves, the steady eye the rest of the game reads
  // does not; the look-at keeps the steady height.
  camera.UpdateJitter(1100, false);
  EXPECT_GT(camera.JitterAmplitude(), 0.0f);
  camera.Update(1100);
  EXPECT_TRUE(camera.ConsumeChanged());
  Z_Vector eye, target;
  camera.GetEyeAndTarget(eye, target);
  EXPECT_EQ(eye.x, steadyEye.x);
  EXPECT_EQ(eye.y, steadyEye.y);
  EXPECT_GT(Z_Vector::DistanceSquared(camera.View().eye, steadyEye), 0.0f);
  EXPECT_EQ(camera.View().target.z, steadyTarget.z);
  // A millisecond after its end the shake is over and the view steady again.
  camera.UpdateJitter(1250, false);
  EXPECT_EQ(camera.JitterMode(), 0);
  camera.UpdateJitter(1251, false);
  EXPECT_EQ(camera.JitterMode(), GameCamera::kNoJitter);
  camera.Update(1251);
  EXPECT_TRUE(camera.ConsumeChanged());
  EXPECT_NEAR(camera.View().eye.x, steadyEye.x, 1e-4f);
  EXPECT_NEAR(camera.View().eye.z, steadyEye.z, 1e-4f);

  // A disabled camera (a script camera holds the view) takes no shake.
  camera.enabled = 0;
  camera.StartJitter(1.0f, 0, 5.0f, 2000);
  EXPECT_EQ(camera.JitterMode(), GameCamera::kNoJitter);

  // None of it drew from a synchronised generator.
  std::vector<uint32_t> after;
  for (int n = 0; n < SynchronisedRandoms::kPurposeCount; ++n) after.push_back(SynchronisedRandoms::PurposeAt(n)->Next());
  after.push_back(SynchronisedRandoms::General().Next());
  EXPECT_EQ(after, before);
}

int g_window;

TEST_F(GameCameraTest, TheGameViewportIsTallerThanTheScreen) {
  auto* system = new platform::GfxRecordingSystem();
  system->clientWidth = 1024;
  system->clientHeight = 768;
  Z_Rasterizer::SetSystem(system);
  Z_DisplaySettings settings;
  settings.modeIndex = 0;
  ASSERT_TRUE(Z_Rasterizer::Init(settings, &g_window));
  Start(100);
  GameCamera& camera = Camera();
  int w = 0, h = 0;
  camera.ApplyGameViewport();
  camera.GetViewportSize(w, h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 798);
  EXPECT_EQ(Z_Rasterizer::GetViewport().height, 798u);
  EXPECT_FLOAT_EQ(Z_Rasterizer::GetProjectionParameters().aspect, 1024.0f / 798.0f);
  EXPECT_FLOAT_EQ(Z_Rasterizer::GetProjectionParameters().fieldOfView, 1.0471976f);
  camera.ApplyFullViewport();
  camera.GetViewportSize(w, h);
  EXPECT_EQ(h, 768);
  EXPECT_EQ(Z_Rasterizer::GetViewport().height, 768u);
  EXPECT_FLOAT_EQ(Z_Rasterizer::GetProjectionParameters().aspect, 1024.0f / 768.0f);
  // The script's switch turns the taller viewport off.
  camera.gameViewportEnabled = 0;
  camera.ApplyGameViewport();
  EXPECT_EQ(Z_Rasterizer::GetViewport().height, 768u);
  camera.gameViewportEnabled = 1;

  // A minimised window has no height: the projection stays as it was.
  system->clientHeight = 0;
  camera.ApplyGameViewport();
  camera.ApplyFullViewport();
  EXPECT_FLOAT_EQ(camera.View().projection.aspect, 1024.0f / 768.0f);
  EXPECT_TRUE(std::isfinite(Z_Rasterizer::GetProjectionParameters().aspect));
  Z_Rasterizer::Kill();
}

}  // namespace
