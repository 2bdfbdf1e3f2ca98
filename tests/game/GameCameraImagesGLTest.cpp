// The game camera in the demo battle as the game runs it, in a process of its
// own, headless on the GL device: the battle opens over player 0's start;
// held scroll keys move the view, the mouse wheel zooms it in, the rotation
// keys turn it once the profile allows it, and a timed scroll-to glides it in
// game time; each step's screenshot shows the ground where the new view puts it.
//
// GameCameraImages.* runs GameCameraImagesRun.* in a child test program. The
// child keeps its screenshots in VORNS_CAMERA_IMAGES_DIR when set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "render/Z_Rasterizer.h"
#include "save/PlayerProfile.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "save/ProfileManager.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/TickDigestLines.h"

namespace camera_images {

using childgame::Shot;

constexpr const char* kCameraRunFlag = "VORNS_CAMERA_IMAGES_RUN";

TEST(GameCameraImages, ScrollZoomRotationAndScrollToMoveTheView) {
  childgame::RunInChildProgram(kCameraRunFlag, "GameCameraImagesRun.*");
}

// The camera is view code: the demo battle's state digest of every tick is
// the same whether the camera scrolls, zooms, follows a unit and shakes or
// stands still.
constexpr const char* kDigestRunFlag = "VORNS_CAMERA_DIGESTS_RUN";
constexpr uint32_t kDigestTicks = 60;

TEST(GameCameraImages, CameraMovesLeaveTheTickDigestsAlone) {
  char name[] = "/tmp/vorns-camera-digests-XXXXXX";
  const std::string folder = mkdtemp(name);
  for (const char* moves : {"0", "1"})
    childgame::RunInChildProgram(kDigestRunFlag, "GameCameraDigestsRun.*", 240000,
                                 {std::string("VORNS_CAMERA_MOVES=") + moves, "VORNS_BATTLE_SEED=4242",
                                  "VORNS_CAMERA_DIGESTS=" + folder + "/digests-" + moves});
  const std::vector<std::string> still = childgame::TickLines(folder + "/digests-0");
  const std::vector<std::string> moved = childgame::TickLines(folder + "/digests-1");
  std::filesystem::remove_all(folder);
  ASSERT_GE(still.size(), size_t(kDigestTicks - 2));
  EXPECT_EQ(still, moved);
}

class GameCameraImagesRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kCameraRunFlag, "VORNS_CAMERA_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (GameCameraImages.*)";
  }
  void Deliver() override { Frames(1); }
  // Frames until the camera stands still (its view unchanged for a frame).
  // Frames until any glide is done and the zoom all but so, then two more (a request
  // takes effect at the camera's next update).
  bool Settle() {
    if (!Frames(2)) return false;
    const bool done = RunUntil(
        [] {
          const GameCamera& c = GameCamera::Instance();
          return !c.ScrollToActive() && c.QueuedScrollTos() == 0 &&
                 std::fabs(c.ZoomAlpha() - c.ZoomAlphaTarget()) < 0.002f;
        },
        120000);
    return done && Frames(2);
  }
  // Where a ground point lands in the current view.
  static void OnScreen(float x, float y, int& sx, int& sy) {
    GameCamera& camera = GameCamera::Instance();
    camera.ApplyGameViewport();  // the view the world was drawn with
    Z_Rasterizer::WorldToScreen(Z_Vector{x, y, camera.GetCameraHeight(x, y), 1.0f}, sx, sy);
  }
  // Pixels of the middle half of the picture that differ between two shots.
  int MiddleDiffers(const Shot& a, const Shot& b) const {
    return childgame::DifferingAround(a, b, width_ / 2, height_ / 2, height_ / 4);
  }
  // A share of the middle half's pixels.
  int Share(int denominator) const { return (height_ / 2) * (height_ / 2) / denominator; }
  // The render area (the shots' size).
  int width_ = 0, height_ = 0;
};

TEST_F(GameCameraImagesRun, ScrollZoomRotationAndScrollToMoveTheView) {
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));
  window_ = Application::Instance().window;
  renderPixels_ = true;
  Z_Rasterizer::GetScreenSize(width_, height_);
  ASSERT_GT(height_, 0);
  GameCamera& camera = GameCamera::Instance();
  ASSERT_TRUE(Settle());
  // The view opens over the local player's start, as far as the boundary
  // margin (4) and half the visible width let it.
  const Player* local = PlayerManager::GetLocalPlayer();
  ASSERT_NE(local, nullptr);
  const float half = camera.distance * std::tan(0.5235988f);
  const float low = 4.0f + half, high = 64.0f - 4.0f - half;
  EXPECT_NEAR(camera.TargetX(), std::clamp(local->startPosition.x, low, high), 0.01f);
  EXPECT_NEAR(camera.TargetY(), std::clamp(local->startPosition.y, low, high), 0.01f);
  EXPECT_EQ(camera.distance, 34.5f);
  EXPECT_EQ(camera.Tilt(), 40.0f);
  // Into the middle of the map first: there is room to scroll either way.
  camera.SetTarget(32.0f, 32.0f);
  ASSERT_TRUE(Frames(2));
  ASSERT_TRUE(Settle());
  const Shot start = TakeShot("start");
  ASSERT_TRUE(start.Valid());

  // ---- held scroll keys: right, then forward ----
  const float x0 = camera.TargetX(), y0 = camera.TargetY();
  camera.SetScrollRight(true);
  ASSERT_TRUE(Frames(4));
  camera.SetScrollRight(false);
  camera.SetScrollForward(true);
  ASSERT_TRUE(Frames(4));
  camera.SetScrollForward(false);
  ASSERT_TRUE(Settle());
  EXPECT_GT(camera.TargetX(), x0 + 1.0f);
  EXPECT_GT(camera.TargetY(), y0 + 1.0f);
  const Shot scrolled = TakeShot("scrolled");
  ASSERT_TRUE(scrolled.Valid());
  EXPECT_GT(MiddleDiffers(start, scrolled), Share(4)) << "the ground moved";
  // The old target now lies left of and below the middle.
  int sx = 0, sy = 0;
  OnScreen(x0, y0, sx, sy);
  EXPECT_LT(sx, width_ / 2 - 10);
  EXPECT_GT(sy, height_ / 2 + 10);

  // ---- held scrolling runs into the boundary and stops there ----
  camera.SetScrollLeft(true);
  ASSERT_TRUE(RunUntil([&] { return camera.AtMinX(); }));
  ASSERT_TRUE(Frames(3));
  camera.SetScrollLeft(false);
  ASSERT_TRUE(Settle());
  EXPECT_NEAR(camera.TargetX(), low, 0.01f);

  // ---- the mouse wheel over the battle zooms in ----
  const float target[2] = {camera.TargetX(), camera.TargetY()};
  int ax = 0, ay = 0, bx = 0, by = 0;
  OnScreen(target[0] - 5.0f, target[1], ax, ay);
  OnScreen(target[0] + 5.0f, target[1], bx, by);
  const Shot wide = TakeShot("wide");
  Move(width_ / 2, height_ / 2);
  Wheel(3);
  // Three notches: the alpha's target moves by 0.3; the alpha follows it a
  // tenth of the way each frame, distance and tilt with it.
  ASSERT_TRUE(RunUntil([&] { return camera.ZoomAlpha() > 0.29f; }, 120000));
  ASSERT_TRUE(Frames(1));
  EXPECT_NEAR(camera.ZoomAlphaTarget(), 0.3f, 1e-5f);
  const float alpha = camera.ZoomAlpha();
  EXPECT_NEAR(camera.distance, 34.5f - 17.25f * alpha, 0.01f);
  EXPECT_NEAR(camera.Tilt(), 40.0f + 24.0f * alpha, 0.01f);
  int cx = 0, cy = 0, dx = 0, dy = 0;
  OnScreen(target[0] - 5.0f, target[1], cx, cy);
  OnScreen(target[0] + 5.0f, target[1], dx, dy);
  EXPECT_GT(dx - cx, (bx - ax) * 11 / 10) << "ten units of ground look wider";
  const Shot zoomed = TakeShot("zoomed");
  ASSERT_TRUE(zoomed.Valid());
  EXPECT_GT(MiddleDiffers(wide, zoomed), Share(4));

  // ---- rotation: nothing until the profile allows it ----
  camera.SetRotateKeys(false, true);
  ASSERT_TRUE(Frames(5));
  EXPECT_EQ(camera.Yaw(), 0.0f);
  PlayerProfile* profile = ProfileManager::GetCurrentProfile();
  ASSERT_NE(profile, nullptr);
  profile->info.cameraOption = 1;
  ASSERT_TRUE(Frames(10));
  camera.SetRotateKeys(false, false);
  ASSERT_TRUE(Settle());
  EXPECT_GT(camera.Yaw(), 0.0f);
  EXPECT_LE(camera.Yaw(), 60.0f);
  const Shot turned = TakeShot("turned");
  ASSERT_TRUE(turned.Valid());
  EXPECT_GT(MiddleDiffers(zoomed, turned), Share(8));
  profile->info.cameraOption = 0;

  // ---- a timed scroll-to over one second of game time ----
  const uint32_t from = GameClock::Instance().gameTime;
  camera.ScrollToLocation(32.0f, 30.0f, 1.0f);
  ASSERT_TRUE(RunUntil([&] { return camera.ScrollToActive(); }));
  ASSERT_TRUE(Settle());
  EXPECT_GE(GameClock::Instance().gameTime - from, 1000u) << "the glide takes its second of game time";
  EXPECT_NEAR(camera.TargetX(), 32.0f, 0.01f);
  EXPECT_NEAR(camera.TargetY(), 30.0f, 0.01f);
  const Shot glided = TakeShot("glided");
  ASSERT_TRUE(glided.Valid());
  EXPECT_GT(MiddleDiffers(turned, glided), Share(4));
  OnScreen(32.0f, 30.0f, sx, sy);
  EXPECT_NEAR(sx, width_ / 2, 2);
}

class GameCameraDigestsRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kDigestRunFlag, "VORNS_CAMERA_DIGESTS_DIR"))
      GTEST_SKIP() << "runs in a process of its own (GameCameraImages.*)";
  }
};

TEST_F(GameCameraDigestsRun, TicksWithAndWithoutCameraMoves) {
  // The tick trace goes to this child's log, which the test reads back.
  setenv("VORNS_TRACE", "1", 1);
  const char* movesSetting = std::getenv("VORNS_CAMERA_MOVES");
  const char* out = std::getenv("VORNS_CAMERA_DIGESTS");
  ASSERT_TRUE(movesSetting && out);
  const bool moves = movesSetting[0] == '1';
  ASSERT_TRUE(StartDemoBattle(640, 480));
  GameCamera& camera = GameCamera::Instance();
  UnitManager::Cursor cursor = nullptr;
  const Unit* unit = UnitManager::GetFirstPlayerUnit(0, cursor);
  ASSERT_NE(unit, nullptr);
  const uint32_t handle = unit->GetHandle();
  for (int step = 0; GameClock::Instance().tickCount <= kDigestTicks + 2; ++step) {
    ASSERT_LT(step, 400);
    if (moves) {
      switch (step % 6) {
        case 0: camera.SetScrollKeys(true, false, false, true); break;
        case 1: camera.SetScrollKeys(false, false, false, false); camera.ZoomInStep(); break;
        case 2: camera.FollowUnit(handle); break;
        case 3: camera.StartJitter(0.5f, 3, 4.0f, GameClock::Instance().gameTime); break;
        case 4: camera.SetScrollKeys(false, true, true, false); camera.ZoomOutStep(); break;
        default: camera.SetScrollKeys(false, false, false, false); camera.ScrollToLocation(30, 30, 0.3f); break;
      }
    }
    ASSERT_TRUE(Frames(2));
    const uint32_t next = GameClock::Instance().tickCount + 4;
    ASSERT_TRUE(TickUntil([next] { return GameClock::Instance().tickCount >= next; }));
  }
  // This child's log: the tick lines of the first ticks, in order.
  childgame::KeepTickLines(root_ + "/log", out, kDigestTicks);
}

}  // namespace camera_images
