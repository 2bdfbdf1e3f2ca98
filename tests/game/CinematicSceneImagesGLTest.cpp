// The demo mission's cinematic scene as the game runs it, in a process of its
// own, headless on the GL device: mid-flight the picture has the letterbox
// bars with the title and text lines on them and the view is the Ridge
// path's; clicks on the hero then select and order nothing; after the scene
// the player's camera holds the view again inside the Riverbank boundary,
// with the console and the damage back and no bars.
//
// CinematicSceneImages.* runs CinematicSceneRun.* in a child test program.
// The child keeps its screenshots in VORNS_CINEMATIC_SCENE_IMAGES_DIR when set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/CameraPath.h"
#include "control/GameCamera.h"
#include "control/ScriptCamera.h"
#include "control/SelectionManager.h"
#include "foundation/Z_Quaternion.h"
#include "game/Application.h"
#include "game/CommandLine.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/StartUp.h"
#include "hud/InGameInterface.h"
#include "hud/TextLineArea.h"
#include "platform/AppWindow.h"
#include "render/Z_Rasterizer.h"
#include "script/ScriptManager.h"
#include "script/exports/ScriptExports.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tools/kit/KitMap.h"
#include "ui/FadeQuad.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace cinematic_scene_images {

using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_CINEMATIC_SCENE_RUN";
constexpr int kBoundMs = 300000;
constexpr int32_t kKnight = 1;

TEST(CinematicSceneImages, TheSceneFilmsTheHeroAndGivesTheViewBack) {
  childgame::RunInChildProgram(kRunFlag, "CinematicSceneRun.*", 600000);
}

// The share (in hundredths) of a row's pixels that are all but black.
int DarkShare(const Shot& shot, int y) {
  int dark = 0;
  for (int x = 0; x < shot.width; ++x) {
    const uint32_t p = shot.Pixel(x, y);
    if ((p >> 16 & 255) < 12 && (p >> 8 & 255) < 12 && (p & 255) < 12) ++dark;
  }
  return shot.width ? dark * 100 / shot.width : 0;
}

class CinematicSceneRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_CINEMATIC_SCENE_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (CinematicSceneImages.*)";
    setenv("VORNS_BATTLE_SEED", "4242", 1);
    AddDemoMission();
  }
  void Deliver() override { Frames(1); }
  // The scene's hero: player 0's knight.
  static Unit* Hero() {
    UnitManager::Cursor cursor = nullptr;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(0, cursor); u; u = UnitManager::GetNextPlayerUnit(0, cursor))
      if (!u->IsDeadOrDying() && u->typeId == kKnight) return u;
    return nullptr;
  }
  static bool Filming() {
    const ScriptCamera& s = ScriptCamera::Instance();
    return s.enabled && s.pathActive && !TextLineArea::Area(TextLineArea::kCinematicLower).IsEmpty() &&
           !TextLineArea::Area(TextLineArea::kTitle).IsEmpty();
  }
};

TEST_F(CinematicSceneRun, MidFlightBarsLinesAndThePathsViewThenThePlayersViewAgain) {
  ASSERT_TRUE(StartDemoMission(childgame::kShotWidth, childgame::kShotHeight));
  window_ = Application::Instance().window;
  renderPixels_ = true;
  // The earlier scenes at the game's pace without frames, up to the cinematic.
  ASSERT_TRUE(TickUntil([] { return ScriptCamera::Instance().enabled != 0; }, kBoundMs));
  ASSERT_TRUE(RunUntil(&Filming, kBoundMs)) << "the flight with its lines";
  ASSERT_TRUE(Frames(3));
  const Shot mid = TakeShot("mid-flight");
  ASSERT_TRUE(mid.Valid());
  // The bars over the top and bottom rows, the picture between them.
  EXPECT_GE(DarkShare(mid, 2), 95);
  EXPECT_GE(DarkShare(mid, mid.height - 3), 95);
  EXPECT_LT(DarkShare(mid, mid.height / 2), 50);
  // The view is the flight's: the eye on the path at its time.
  const ScriptCamera& script = ScriptCamera::Instance();
  const CameraPath* ridge = ScriptManager::FindCameraPath(Z_String(u"Ridge"));
  ASSERT_NE(ridge, nullptr);
  if (script.pathActive && script.pathDuration) {
    Z_Vector at;
    Z_Quaternion turn;
    const float t = float(GameClock::Instance().gameTime - script.pathStart) / float(script.pathDuration);
    ASSERT_TRUE(ridge->Evaluate(t, at, turn));
    // The camera's own view (the portraits draw with views of their own).
    EXPECT_NEAR(script.eye.x, at.x, 3.0f) << t;
    EXPECT_NEAR(script.eye.y, at.y, 3.0f) << t;
  }
  // The lines are what the bars show: without them the bars' middle is bare.
  TextLineArea::Area(TextLineArea::kCinematicLower).Clear();
  TextLineArea::Area(TextLineArea::kTitle).Clear();
  const Shot bare = TakeShot("mid-flight-bare");
  ASSERT_TRUE(bare.Valid());
  const int text = childgame::DifferingAround(mid, bare, mid.width / 2, mid.height * 94 / 100, mid.height / 20);
  const int title = childgame::DifferingAround(mid, bare, mid.width / 2, mid.height * 7 / 100, mid.height / 20);
  std::printf("text pixels %d, title pixels %d\n", text, title);
  EXPECT_GT(text, 20);
  EXPECT_GT(title, 20);
  // The player's clicks on the hero select and order nothing.
  Unit* hero = Hero();
  ASSERT_NE(hero, nullptr);
  int hx = 0, hy = 0;
  Z_Rasterizer::WorldToScreen(hero->renderPosition, hx, hy);
  const Z_Vector before = hero->position;
  Click(hx, hy);
  RightClick(mid.width / 4, mid.height / 2);
  ASSERT_TRUE(Frames(4));
  EXPECT_EQ(SelectionManager::SelectionCount(), 0u);
  EXPECT_FALSE(SelectionManager::IsSelected(hero->GetHandle()));
  ASSERT_TRUE(TickFor(1000));
  // The hero may strike an enemy that comes to it on its own; no order of
  // the player's took it anywhere.
  EXPECT_EQ(hero->orderController.GetFrontOrderType(), 0) << "no order given to the hero";
  const float movedX = hero->position.x - before.x, movedY = hero->position.y - before.y;
  EXPECT_LT(movedX * movedX + movedY * movedY, 1.0f) << "no order moved the hero";
  // The scene ends: the player's camera, the console and damage back, the
  // fade over, the boundary the Riverbank one, the view's glide to the bank
  // done (a glide still under way would take the view off the hero below).
  ASSERT_TRUE(RunUntil(
      [] {
        const GameCamera& c = GameCamera::Instance();
        return c.enabled && !ScriptCamera::Instance().enabled && Unit::IsDamageEnabled() &&
               !FadeQuad::Global().fading && !c.ScrollToActive() && c.QueuedScrollTos() == 0;
      },
      kBoundMs));
  ASSERT_TRUE(Frames(3));
  const Shot after = TakeShot("after");
  ASSERT_TRUE(after.Valid());
  EXPECT_LT(DarkShare(after, after.height - 3), 50) << "the console where the bottom bar was";
  EXPECT_EQ(InGameInterface::consoleShown, 1);
  EXPECT_EQ(InGameInterface::inputEnabled, 1);
  EXPECT_EQ(ScriptManager::ActiveCameraBoundary(), ScriptManager::GetCameraBoundaryID(Z_String(u"Riverbank")));
  // The player selects again once the view is back: a box about the hero
  // (a click there may land on another player's unit standing by it).
  hero = Hero();
  ASSERT_NE(hero, nullptr);
  GameCamera& camera = GameCamera::Instance();
  camera.SetTarget(hero->renderPosition.x, hero->renderPosition.y);
  ASSERT_TRUE(Frames(3));
  camera.ApplyGameViewport();
  Z_Rasterizer::WorldToScreen(hero->renderPosition, hx, hy);
  Button(true, hx - 40, hy - 50);
  // The input reads a poll's moves before its buttons: the press goes in a
  // frame of its own, or the drag's move would come before it.
  ASSERT_TRUE(Frames(1));
  Move(hx + 40, hy + 20, SDL_BUTTON_LMASK);
  ASSERT_TRUE(Frames(2));
  Button(false, hx + 40, hy + 20);
  ASSERT_TRUE(Frames(4));
  EXPECT_GT(SelectionManager::SelectionCount(), 0u) << hx << "," << hy;
}

}  // namespace cinematic_scene_images
