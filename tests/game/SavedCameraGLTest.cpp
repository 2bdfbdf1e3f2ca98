// The game camera through a quick save and a quick load in the running demo
// battle: scrolled with the arrow keys, zoomed with the wheel and shaking,
// F5, F9. The loaded battle looks from where the saved one looked, block 8 is
// written again as it was read before the first tick, and the shake goes on
// from its stored start and ends on time.
// SavedCamera.* runs SavedCameraRun.* in a child test program.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/GameCamera.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "render/Z_Rasterizer.h"
#include "save/SaveGame.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/SavedGameChildTest.h"

namespace saved_camera_game_test {

namespace fs = std::filesystem;
constexpr const char* kRunFlag = "VORNS_SAVED_CAMERA_RUN";
std::vector<std::string> g_lines;

TEST(SavedCamera, TheViewAndAShakeComeBackWithTheQuickLoad) {
  childgame::RunInChildProgram(kRunFlag, "SavedCameraRun.*");
}

class SavedCameraRun : public childgame::SavedGameChildTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SAVED_CAMERA_DIR"))
      GTEST_SKIP() << "runs in a process of its own (SavedCamera.*)";
  }
  void Deliver() override { Frames(1); }
  bool Frames(int n) {
    const uint32_t until = GameFrame::framesDrawn + uint32_t(n);
    return RunUntil([until] { return GameFrame::framesDrawn >= until; }, 60000);
  }
  // What stays put between frames while nothing moves the camera.
  static std::vector<float> View() {
    const GameCamera& c = GameCamera::Instance();
    Z_Vector eye, target, forward, up;
    c.GetEyeAndTarget(eye, target);
    c.GetListenerAxes(forward, up);
    return {c.TargetX(), c.TargetY(), c.distance, c.Tilt(), c.Yaw(), c.ZoomAlpha(), c.ZoomAlphaTarget(),
            c.JitterIntensity(), float(c.JitterDuration()), float(c.JitterMode()), eye.x, eye.y, eye.z,
            target.x, target.y, target.z, forward.x, forward.y};
  }
};

TEST_F(SavedCameraRun, ScrolledZoomedAndShaking) {
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));
  window_ = Application::Instance().window;
  ASSERT_TRUE(RunUntil([] { return GameClock::Instance().tickCount >= 3; }, 60000));
  GameCamera& camera = GameCamera::Instance();
  camera.SetTarget(32.0f, 32.0f);
  ASSERT_TRUE(Frames(3));
  const float x0 = camera.TargetX(), y0 = camera.TargetY();

  // ---- the arrow keys scroll, the wheel zooms ----
  KeyDown(SDL_SCANCODE_RIGHT);
  ASSERT_TRUE(Frames(4));
  KeyUp(SDL_SCANCODE_RIGHT);
  KeyDown(SDL_SCANCODE_UP);
  ASSERT_TRUE(Frames(4));
  KeyUp(SDL_SCANCODE_UP);
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  Move(w / 2, h / 2);
  Wheel(3);
  ASSERT_TRUE(RunUntil(
      [&] { return camera.ZoomAlphaTarget() > 0.29f && camera.ZoomAlpha() == camera.ZoomAlphaTarget(); }, 120000));
  ASSERT_TRUE(Frames(2));
  ASSERT_GT(camera.TargetX(), x0 + 1.0f);
  ASSERT_GT(camera.TargetY(), y0 + 1.0f);
  ASSERT_GT(camera.ZoomAlpha(), 0.29f);

  // ---- a long shake (a collapse or a script starts one; no key does) ----
  const uint32_t start = GameClock::Instance().gameTime;
  camera.StartJitter(4.0f, 3, 2.0f, start);
  ASSERT_TRUE(Frames(3));
  ASSERT_EQ(camera.JitterMode(), 3);
  const std::vector<float> saved = View();

  // ---- F5, F9 ----
  SaveGame::KeepLoadedBytes();
  Key(SDL_SCANCODE_F5);
  ASSERT_TRUE(RunUntil([&] { return QuickSaveWritten(); }, 20000)) << "F5 quick-saves";
  Application& app = Application::Instance();
  Key(SDL_SCANCODE_F9);
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateReloadBattle || app.state != kStateBattle; }, 20000))
      << "F9 reloads";
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle && !SaveGame::IsLoading(); }, 120000));
  ASSERT_TRUE(SaveGame::HoldsLoadedBytes()) << "no tick ran after the load yet";
  g_lines.clear();
  SaveGame::CompareLoadedBlocks([](const char* text) { g_lines.emplace_back(text); });
  std::string lines;
  for (const std::string& l : g_lines) lines += l + "\n";
  EXPECT_NE(lines.find("block 8 same\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("block 8 differs"), std::string::npos) << lines;

  // The loaded battle looks from where the saved one did, still shaking.
  EXPECT_EQ(View(), saved);
  EXPECT_EQ(camera.enabled, 1);
  ASSERT_TRUE(Frames(3));
  EXPECT_EQ(camera.JitterMode(), 3) << "the shake goes on";
  // The ticks alone carry the clock past the shake's end; the frames after
  // let the camera see it.
  ASSERT_TRUE(TickUntil([&] { return GameClock::Instance().gameTime > start + 4000; }, 120000));
  ASSERT_TRUE(Frames(2));
  EXPECT_EQ(camera.JitterMode(), GameCamera::kNoJitter) << "and ends at its stored start + length";
  EXPECT_FLOAT_EQ(camera.TargetX(), saved[0]);
  EXPECT_FLOAT_EQ(camera.ZoomAlpha(), saved[5]);
}

}  // namespace saved_camera_game_test
