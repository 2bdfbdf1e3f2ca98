// The script camera in the demo battle as the game runs it, in a process of
// its own, headless on the GL device: a cinematic takes the view from the
// game camera, flies the demo's "Intro" path while the cinematic height
// narrows, and glides back; the shots along the flight show the path's views
// with the sky over the ground, the last one the player's view again. The
// battle's tick digests are the same with a cinematic flown as without.
//
// ScriptCameraImages.* runs ScriptCameraImagesRun.* in a child test program.
// The child keeps its screenshots in VORNS_CINEMATIC_IMAGES_DIR when set.
#include <gtest/gtest.h>

#include <cmath>

#include "control/CameraPath.h"
#include "control/GameCamera.h"
#include "control/ScriptCamera.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "render/Z_Rasterizer.h"
#include "script/CameraPathList.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/TickDigestLines.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace script_camera_images {

using childgame::Shot;

constexpr const char* kImagesRunFlag = "VORNS_CINEMATIC_IMAGES_RUN";
constexpr const char* kDigestRunFlag = "VORNS_CINEMATIC_DIGESTS_RUN";
constexpr uint32_t kDigestTicks = 60;
constexpr uint32_t kFlightMs = 6000;

TEST(ScriptCameraImages, ACinematicFliesThePathAndGivesTheViewBack) {
  childgame::RunInChildProgram(kImagesRunFlag, "ScriptCameraImagesRun.FliesThePath*");
}

TEST(ScriptCameraImages, ACinematicLeavesTheTickDigestsAlone) {
  char name[] = "/tmp/vorns-cinematic-digests-XXXXXX";
  const std::string folder = mkdtemp(name);
  for (const char* flown : {"0", "1"})
    childgame::RunInChildProgram(kDigestRunFlag, "ScriptCameraImagesRun.Digests*", 240000,
                                 {std::string("VORNS_CINEMATIC_FLOWN=") + flown, "VORNS_BATTLE_SEED=4242",
                                  "VORNS_CINEMATIC_DIGESTS=" + folder + "/digests-" + flown});
  const std::vector<std::string> still = childgame::TickLines(folder + "/digests-0");
  const std::vector<std::string> flown = childgame::TickLines(folder + "/digests-1");
  std::filesystem::remove_all(folder);
  ASSERT_GE(still.size(), size_t(kDigestTicks - 2));
  EXPECT_EQ(still, flown);
}

class ScriptCameraImagesRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kImagesRunFlag, "VORNS_CINEMATIC_IMAGES_DIR") &&
        !PrepareGameFolder(kDigestRunFlag, "VORNS_CINEMATIC_DIGESTS_DIR"))
      GTEST_SKIP() << "runs in a process of its own (ScriptCameraImages.*)";
  }
  // Frames until the game clock reaches the time.
  bool FramesUntil(uint32_t gameTime) {
    return RunUntil([gameTime] { return GameClock::Instance().gameTime >= gameTime; }, 120000);
  }
  // The cinematic starts as a script starts it: the game camera lets go.
  static void TakeTheView() {
    GameCamera::Instance().enabled = 0;
    ScriptCamera::Instance().Enable();
  }
  // And ends so: the game camera drives the view again.
  static void GiveTheViewBack() {
    ScriptCamera::Instance().Disable();
    GameCamera::Instance().Activate();
  }
  // Top-row pixels that are the cleared black: nothing drawn there.
  static int BlackAtTop(const Shot& shot) {
    int n = 0;
    for (int x = 0; x < shot.width; x += 4) n += (shot.Pixel(x, 2) & 0xFFFFFF) == 0;
    return n;
  }
};

TEST_F(ScriptCameraImagesRun, FliesThePathAndGivesTheViewBack) {
  ASSERT_TRUE(StartDemoBattle());
  int width = 0, height = 0;
  Z_Rasterizer::GetScreenSize(width, height);
  ASSERT_TRUE(Frames(4));
  const Shot player = TakeShot("player");
  ASSERT_TRUE(player.Valid());
  // The battle loader kept the level's named paths.
  const CameraPath* path = CameraPathList::Instance().Find(Z_String(u"Intro"));
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->controlPoints.Count(), 5u);
  ASSERT_NE(CameraPathList::Instance().Find(Z_String(u"Ridge")), nullptr);
  EXPECT_TRUE(CameraPathList::Instance().Find(Z_String(u"Ridge"))->HasTimingTable());

  ScriptCamera& script = ScriptCamera::Instance();
  TakeTheView();
  script.EnterCinematicMode(1.0f);
  script.FollowPath(path, kFlightMs, path->lookAlongPath);
  const uint32_t start = script.pathStart;
  // The cinematic height narrows over the first second, then holds.
  bool narrowing = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        narrowing |= script.letterboxAnimating && script.viewHeight < height && script.viewHeight > width * 9 / 16;
        return GameClock::Instance().gameTime >= start + 1200;
      },
      120000));
  EXPECT_TRUE(narrowing);
  ASSERT_TRUE(Frames(1));
  EXPECT_EQ(script.viewHeight, width * 9 / 16);

  // Three shots along the flight: each where the path puts the eye at that
  // time, each a view of its own, the sky above the ground in all of them.
  std::vector<Shot> flight;
  for (uint32_t at : {1500u, 3000u, 4500u}) {
    ASSERT_TRUE(FramesUntil(start + at));
    flight.push_back(TakeShot("flight-" + std::to_string(at)));
    ASSERT_TRUE(flight.back().Valid());
    ASSERT_TRUE(script.IsOnPath());
    Z_Vector eye{}, expected{};
    Z_Quaternion turn;
    ASSERT_TRUE(path->Evaluate(float(script.lastUpdateTime - start) / float(kFlightMs), expected, turn));
    eye = script.eye;
    EXPECT_NEAR(eye.x, expected.x, 1e-3f) << at;
    EXPECT_NEAR(eye.y, expected.y, 1e-3f) << at;
    EXPECT_NEAR(eye.z, expected.z, 1e-3f) << at;
    EXPECT_GT(script.target.y, eye.y) << "looking north over the ford";
    EXPECT_EQ(BlackAtTop(flight.back()), 0) << "the sky fills the top of the picture: " << at;
  }
  const int middle = height / 4;
  EXPECT_GT(childgame::DifferingAround(flight[0], flight[1], width / 2, height / 2, middle), middle * middle / 2);
  EXPECT_GT(childgame::DifferingAround(flight[1], flight[2], width / 2, height / 2, middle), middle * middle / 2);
  EXPECT_GT(childgame::DifferingAround(player, flight[1], width / 2, height / 2, middle), middle * middle / 2);

  // The flight ends in the first update after its time; the camera glides back.
  ASSERT_TRUE(FramesUntil(start + kFlightMs + 100));
  EXPECT_FALSE(script.IsOnPath());
  script.Restore(1.0f);
  ASSERT_TRUE(FramesUntil(GameClock::Instance().gameTime + 1200));
  ASSERT_TRUE(Frames(1));
  EXPECT_EQ(script.viewHeight, height);
  Z_Vector gameEye, gameTarget;
  GameCamera::Instance().GetEyeAndTarget(gameEye, gameTarget);
  EXPECT_NEAR(script.eye.x, gameEye.x, 1e-3f);
  EXPECT_NEAR(script.eye.y, gameEye.y, 1e-3f);
  EXPECT_NEAR(script.eye.z, gameEye.z, 1e-3f);
  GiveTheViewBack();
  ASSERT_TRUE(Frames(2));
  const Shot back = TakeShot("back");
  ASSERT_TRUE(back.Valid());
  // The player's view again: the ground where it was (the units have moved
  // and fought meanwhile), no sky over it, the world's far edge black.
  EXPECT_LT(childgame::DifferingAround(player, back, width / 2, height / 2, middle),
            childgame::DifferingAround(flight[1], back, width / 2, height / 2, middle) / 2);
  EXPECT_GT(BlackAtTop(player), 0);
  EXPECT_GT(BlackAtTop(back), 0);
  Z_Vector eye, target, up;
  Z_Rasterizer::GetViewParameters(eye, target, up);
  EXPECT_NEAR(eye.z, gameEye.z, 1e-3f);

  // A battle left in the middle of a cinematic takes it, its path and its
  // lock with it; the next load builds the level's paths again.
  TakeTheView();
  script.FollowPath(path, kFlightMs, 1);
  UnitManager::Cursor cursor = nullptr;
  const Unit* unit = UnitManager::GetFirstPlayerUnit(0, cursor);
  ASSERT_NE(unit, nullptr);
  script.LockObject(unit->GetHandle(), 0.5f);
  ASSERT_TRUE(Frames(2));
  UnloadBattle();
  EXPECT_EQ(script.enabled, 0);
  EXPECT_EQ(script.path, nullptr);
  EXPECT_EQ(script.lockObject, ScriptCamera::kNoObject);
  EXPECT_EQ(CameraPathList::Instance().Count(), 0u);
  Application& app = Application::Instance();
  app.SetState(kStateBattleStart);
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle; }, 120000)) << "the battle loads again";
  EXPECT_EQ(CameraPathList::Instance().Count(), 2u);
  EXPECT_EQ(script.enabled, 0);
  EXPECT_EQ(GameCamera::Instance().enabled, 1);
}

TEST_F(ScriptCameraImagesRun, DigestsWithAndWithoutACinematic) {
  // The tick trace goes to this child's log, which the test reads back.
  setenv("VORNS_TRACE", "1", 1);
  const char* flownSetting = std::getenv("VORNS_CINEMATIC_FLOWN");
  const char* out = std::getenv("VORNS_CINEMATIC_DIGESTS");
  ASSERT_TRUE(flownSetting && out);
  const bool flown = flownSetting[0] == '1';
  ASSERT_TRUE(StartDemoBattle(640, 480));
  UnitManager::Cursor cursor = nullptr;
  const Unit* unit = UnitManager::GetFirstPlayerUnit(0, cursor);
  ASSERT_NE(unit, nullptr);
  const uint32_t handle = unit->GetHandle();
  const CameraPath* ridge = CameraPathList::Instance().Find(Z_String(u"Ridge"));
  ASSERT_NE(ridge, nullptr);
  ScriptCamera& script = ScriptCamera::Instance();
  for (int step = 0; GameClock::Instance().tickCount <= kDigestTicks + 2; ++step) {
    ASSERT_LT(step, 400);
    if (flown) {
      switch (step % 8) {
        case 0: TakeTheView(); script.EnterCinematicMode(0.5f); break;
        case 1: script.FollowPath(ridge, 400, 1); break;
        case 2: script.LockObject(handle, 0.2f); break;
        case 3: script.StartJitter(0.3f, 3, 2.0f); break;
        case 4: script.FollowObject(handle, 0.1f); break;
        case 5: script.MoveRelative(1, 1, 2, 0.2f); break;
        case 6: script.Restore(0.2f); break;
        default: GiveTheViewBack(); break;
      }
    }
    ASSERT_TRUE(Frames(2));
    const uint32_t next = GameClock::Instance().tickCount + 4;
    ASSERT_TRUE(TickUntil([next] { return GameClock::Instance().tickCount >= next; }));
  }
  // This child's log: the tick lines of the first ticks, in order.
  childgame::KeepTickLines(root_ + "/log", out, kDigestTicks);
}

}  // namespace script_camera_images
