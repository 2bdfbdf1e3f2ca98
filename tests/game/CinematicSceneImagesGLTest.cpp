// The demo mission's dialogue, world and cinematic scenes as the game runs
// them, in a process of its own, headless on the GL device. While the
// dialogue's lines play, the subtitle with the speaker's name, the speaker's
// face in the right portrait and the scene's matte wall past the world's edge
// each draw what goes when it is taken away (the game held still between the
// shots). As the world scene starts, its arrow flies in the picture. In the
// cinematic, mid-flight, the picture has the letterbox
// bars with the title and text lines on them and the view is the Ridge
// path's; clicks on the hero then select and order nothing; after the scene
// the player's camera holds the view again inside the Riverbank boundary,
// with the console and the damage back and no bars. Fifteen seconds after
// the world scene began it rains, and the picture is darker than the same
// picture under the day's light the scene started from.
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
#include "foundation/Z_Color.h"
#include "hud/CinematicWindow.h"
#include "hud/HintPanel.h"
#include "hud/InGameInterface.h"
#include "hud/MatteBoxList.h"
#include "net/GamePause.h"
#include "hud/TextLineArea.h"
#include "platform/AppWindow.h"
#include "render/Z_Rasterizer.h"
#include "script/ScriptManager.h"
#include "script/exports/ScriptExports.h"
#include "terrain/SkyDome.h"
#include "terrain/TimeOfDay.h"
#include "terrain/Weather.h"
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

// Pixels of the rectangle [x0, x1) x [y0, y1) that differ by more than the
// threshold in some channel.
int DifferingIn(const Shot& a, const Shot& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += a.OnScreen(x, y) && childgame::ChannelDistance(a.Pixel(x, y), b.Pixel(x, y)) > 24;
  return n;
}

// Pixels all but black in the first shot and not in the second.
int DarkOnlyIn(const Shot& a, const Shot& b) {
  const auto dark = [](uint32_t p) { return (p >> 16 & 255) < 12 && (p >> 8 & 255) < 12 && (p & 255) < 12; };
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) n += dark(a.Pixel(x, y)) && !dark(b.Pixel(x, y));
  return n;
}

// The mean of the channels over the grass of the second shot (its pixels
// that lean green), in the first shot. The demo's units and buildings are
// drawn without the sun's light; the ground takes it.
double GrassLevel(const Shot& shot, const Shot& grassOf) {
  double sum = 0;
  long n = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const uint32_t g = grassOf.Pixel(x, y);
      if ((g >> 8 & 255) < (g >> 16 & 255) + 8 || (g >> 8 & 255) < (g & 255) + 8) continue;
      const uint32_t p = shot.Pixel(x, y);
      sum += (p >> 16 & 255) + (p >> 8 & 255) + (p & 255);
      ++n;
    }
  return n ? sum / double(3 * n) : 0.0;
}

// Pixels of the rectangle that lean red in the first shot and not in the second.
int RedOnlyIn(const Shot& a, const Shot& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      n += childgame::Leans(a.Pixel(x, y), 0xFF0000u) && !childgame::Leans(b.Pixel(x, y), 0xFF0000u);
  return n;
}

// The game held as the window's going to the background holds it (no tick,
// no camera shake): shots taken one after another so show one moment, and
// what a change between them takes away is all that differs.
void HoldStill(bool still) {
  GameClock::Instance().renderTime.frozen = still ? 1 : 0;
  GamePause::SetPaused(still);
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
  // The earlier scenes at the game's pace without frames, up to the
  // dialogue's first line.
  auto* cinematic = dynamic_cast<CinematicWindow*>(InGameInterface::GetWindow(InGameInterface::kCinematic));
  ASSERT_NE(cinematic, nullptr);
  TextLineArea& subtitles = TextLineArea::Area(TextLineArea::kCinematicUpper);
  const PortraitView& face = cinematic->Portrait(CinematicWindow::kRight);
  ASSERT_TRUE(TickUntil([&] { return !subtitles.IsEmpty() && face.enabled && face.Actor() >= 0; }, kBoundMs));
  // The line is the speaker's name, ": " and the text.
  const size_t colon = subtitles.ShownText(0).find(u": ");
  EXPECT_TRUE(colon != std::u16string::npos && colon > 0);
  ASSERT_EQ(MatteBoxList::Count(), 1u) << "the scene's wall";
  // The light the world scene later turns to dusk.
  const float dayAmbient = TimeOfDay::GetAmbientIntensity(), dayDiffuse = TimeOfDay::GetDiffuseIntensity();
  const uint32_t dayAmbientColour = TimeOfDay::GetAmbientColour(), dayDiffuseColour = TimeOfDay::GetDiffuseColour();
  HoldStill(true);
  ASSERT_TRUE(Frames(3));
  const Shot spoken = TakeShot("dialogue");
  subtitles.Clear();
  const Shot unspoken = TakeShot("dialogue-without-subtitle");
  cinematic->EnablePortrait(CinematicWindow::kRight, false);
  const Shot faceless = TakeShot("dialogue-without-face");
  cinematic->EnablePortrait(CinematicWindow::kRight, true);
  MatteBox walls[MatteBoxList::kMaxBoxes];
  const uint32_t wallCount = MatteBoxList::Count();
  for (uint32_t i = 0; i < wallCount; ++i) walls[i] = MatteBoxList::Box(i);
  MatteBoxList::Clear();
  const Shot open = TakeShot("dialogue-without-wall");
  ASSERT_TRUE(MatteBoxList::ReplaceWithLoaded(walls, wallCount));
  HoldStill(false);
  ASSERT_TRUE(spoken.Valid() && unspoken.Valid() && faceless.Valid() && open.Valid());
  const int w = spoken.width, h = spoken.height;
  // The subtitle over the view's top; the face inside the right portrait's
  // rectangle (the demo's: from 0.78 of the width and 0.62 of the height, 0.2
  // by 0.24), and nothing of it outside.
  const int subtitle = DifferingIn(spoken, unspoken, 0, 0, w, h / 8);
  const int px0 = w * 78 / 100, py0 = h * 62 / 100, px1 = w * 98 / 100, py1 = h * 86 / 100;
  const int inPortrait = DifferingIn(unspoken, faceless, px0, py0, px1, py1);
  const int outside = DifferingIn(unspoken, faceless, 0, 0, w, h) - inPortrait;
  // The wall fills void the view looked into past the far edge.
  const int wall = DarkOnlyIn(open, faceless);
  std::printf("subtitle pixels %d, face pixels %d (outside %d), wall pixels %d\n", subtitle, inPortrait, outside, wall);
  EXPECT_GT(subtitle, 200);
  EXPECT_GT(inPortrait, (px1 - px0) * (py1 - py0) / 4);
  EXPECT_LT(outside, inPortrait / 20);
  EXPECT_GT(wall, w * h / 100);

  // The world scene: as it starts, its arrow is in the air over the bridge
  // (the projectiles' pass taken away, the arrow goes from the picture).
  const uint32_t sunset = Z_Color(1.0f, 0.6f, 0.4f).argb;
  ASSERT_TRUE(TickUntil([sunset] { return SkyDome::Instance().Color() == sunset; }, kBoundMs));
  const uint32_t worldStart = GameClock::Instance().gameTime;
  HoldStill(true);
  ASSERT_TRUE(Frames(2));
  const Shot arrow = TakeShot("world-arrow");
  GameFrame::projectilePasses = 0;
  const Shot noArrow = TakeShot("world-without-arrow");
  GameFrame::projectilePasses = 1;
  // The dialogue scene's red message among the messages at the top left: it
  // goes when they are cleared.
  TextLineArea& messages = TextLineArea::Area(TextLineArea::kMessages);
  bool told = false;
  for (size_t i = 0; i < messages.ShownCount(); ++i) told = told || messages.ShownText(i) == u"The bridge must hold!";
  EXPECT_TRUE(told);
  messages.Clear();
  const Shot unmessaged = TakeShot("world-without-messages");
  // The new main objective's notice among the hints above them.
  HintPanel* hints = HintPanel::Current();
  ASSERT_NE(hints, nullptr);
  EXPECT_TRUE(hints->IsKindShowing(HintPanel::kNewObjective));
  hints->hidden = true;
  const Shot unhinted = TakeShot("world-without-hints");
  hints->hidden = false;
  HoldStill(false);
  ASSERT_TRUE(arrow.Valid() && noArrow.Valid() && unmessaged.Valid() && unhinted.Valid());
  const int arrowPixels = DifferingIn(arrow, noArrow, 0, 0, w, h);
  const int red = RedOnlyIn(noArrow, unmessaged, 0, 0, w / 3, h / 6);
  const int hinted = DifferingIn(unmessaged, unhinted, 0, 0, w / 2, h / 6);
  std::printf("arrow pixels %d, red message pixels %d, hint pixels %d\n", arrowPixels, red, hinted);
  EXPECT_GT(arrowPixels, 10);
  EXPECT_GT(red, 50);
  EXPECT_GT(hinted, 200);

  // Up to the cinematic.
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
  // The sky over the ridge wears the scene's colour: the same moment under a
  // plain white sky differs there (between the bars, above the middle).
  // Both portraits are up now, under the bars' window: the left one's
  // background (it has no actor) goes with it.
  HoldStill(true);
  const Shot coloured = TakeShot("mid-flight-coloured-sky");
  SkyDome::Instance().SetColor(0xFFFFFFFFu);
  const Shot plain = TakeShot("mid-flight-plain-sky");
  SkyDome::Instance().SetColor(sunset);
  cinematic->EnablePortrait(CinematicWindow::kLeft, false);
  const Shot leftless = TakeShot("mid-flight-without-left-portrait");
  cinematic->EnablePortrait(CinematicWindow::kLeft, true);
  HoldStill(false);
  ASSERT_TRUE(coloured.Valid() && plain.Valid() && leftless.Valid());
  const int skyPixels = DifferingIn(coloured, plain, 0, mid.height / 8, mid.width, mid.height / 2);
  const int lx0 = w * 2 / 100, lx1 = w * 22 / 100;
  const int leftPortrait = DifferingIn(coloured, leftless, lx0, py0, lx1, py1);
  std::printf("sky pixels %d, left portrait pixels %d\n", skyPixels, leftPortrait);
  EXPECT_GT(skyPixels, mid.width * mid.height / 100);
  EXPECT_GT(leftPortrait, (lx1 - lx0) * (py1 - py0) / 4);
  EXPECT_LT(DifferingIn(coloured, leftless, px0, py0, px1, py1), leftPortrait / 20) << "the right one stays";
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

  // Fifteen seconds after the world scene began: rain at the full humidity,
  // and dusk: the same moment under the day's light is brighter.
  ASSERT_TRUE(TickUntil([worldStart] { return GameClock::Instance().gameTime >= worldStart + 15000; }, kBoundMs));
  EXPECT_TRUE(Weather::Instance().IsRaining());
  EXPECT_EQ(SkyDome::Instance().Color(), sunset);
  const float duskAmbient = TimeOfDay::GetAmbientIntensity(), duskDiffuse = TimeOfDay::GetDiffuseIntensity();
  const uint32_t duskAmbientColour = TimeOfDay::GetAmbientColour(), duskDiffuseColour = TimeOfDay::GetDiffuseColour();
  HoldStill(true);
  // The view settles first (the camera moves on real time, still or not).
  for (int i = 0; i < 50; ++i) {
    const GameCamera& c = GameCamera::Instance();
    const float x = c.TargetX(), y = c.TargetY(), zoom = c.ZoomAlpha(), yaw = c.Yaw();
    ASSERT_TRUE(Frames(1));
    if (c.TargetX() == x && c.TargetY() == y && c.ZoomAlpha() == zoom && c.Yaw() == yaw && !c.ScrollToActive()) break;
  }
  const Shot dusk = TakeShot("dusk");
  TimeOfDay::SetSunLight(dayAmbient, dayAmbientColour, dayDiffuse, dayDiffuseColour);
  const Shot day = TakeShot("dusk-under-the-days-light");
  TimeOfDay::SetSunLight(duskAmbient, duskAmbientColour, duskDiffuse, duskDiffuseColour);
  HoldStill(false);
  ASSERT_TRUE(dusk.Valid() && day.Valid());
  const double duskLevel = GrassLevel(dusk, day), dayLevel = GrassLevel(day, day);
  std::printf("dusk level %.1f, day level %.1f\n", duskLevel, dayLevel);
  EXPECT_LT(duskLevel, dayLevel * 0.8);
}

}  // namespace cinematic_scene_images
