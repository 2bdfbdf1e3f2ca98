// The cinematic window built from the demo content's definition 57 over the
// recording device: the portraits' views laid out from their backgrounds,
// the fades over the interface's clock, the actors kept by handle only, the
// level start's reset, the eye's place and the side's looks.
#include <gtest/gtest.h>

#include <cmath>

#include "hud/CinematicWindow.h"
#include "hud/PortraitView.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "tests/ui/DemoGalleryCaches.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"

namespace cinematic_window_test {

// The service lambdas capture nothing, so they share their state with the tests through these
// globals. A test moves the clock, chooses which handle is alive, and reads back what the window
// asked the game to draw or look up. SetUp puts all five back to known values, so no test sees
// what the one before it left.
uint32_t gNow = 1000;
int32_t gLive = -1;  // the one handle that names a live unit
// The last handle passed to drawActor. A -1 means nothing has been drawn since the value was last
// reset, which is how the tests prove that a draw was refused.
int32_t gDrawn = -1;
float gDrawnAlpha = -1.0f;
uint32_t gAimFlag = 0;

// Builds a real window from the demo caches while the game side is faked by lambdas. The renderer,
// the caches and the screen stack come up before the window is created, and the services are in
// place by then too.
class CinematicWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings settings;
    settings.modeIndex = 0;
    ASSERT_TRUE(Z_Rasterizer::Init(settings, &window_));
    std::string error;
    ASSERT_TRUE(caches_.Open(error)) << error;
    UIManager::InitScreenStack();
    gNow = 1000, gLive = 7, gDrawn = -1, gDrawnAlpha = -1.0f, gAimFlag = 0;
    CinematicWindow::services.now = [] { return gNow; };
    CinematicWindow::services.drawActor = [](int32_t handle, float alpha) { gDrawn = handle, gDrawnAlpha = alpha; };
    PortraitView::ActorSource& a = PortraitView::actors;
    // The whole handle is compared, not just its low bits, so 7 + 65536 is not alive while gLive
    // is 7.
    a.alive = [](int32_t handle) { return handle == gLive; };
    // This fixed half height is the 2.0 in the view distance that the eye test works out.
    a.halfHeight = [](int32_t) { return 2.0f; };
    // Gives the same point for any actor and notes which attachment was asked for, so a test can
    // check both the aim and the flag.
    a.attachPoint = [](int32_t, uint32_t flag, Z_Vector& p) {
      gAimFlag = flag;
      p = Z_Vector{10.0f, 20.0f, 3.0f, 1.0f};
      return true;
    };
    // Every actor faces along +x, so the eye's angle off the facing can be read directly as a
    // cosine in x and a sine in y.
    a.forward = [](int32_t, Z_Vector& f) { f = Z_Vector{1.0f, 0.0f, 0.0f, 0.0f}; };
    window = new CinematicWindow;
    ASSERT_TRUE(window->Create(CinematicWindow::kDefinition));
  }
  // Takes things down in reverse: the window goes first, while its services, the caches and the
  // renderer still exist. Clearing the static services keeps these lambdas from reaching a later
  // test.
  void TearDown() override {
    window->Release();
    delete window;
    CinematicWindow::services = {};
    PortraitView::actors = {};
    UIManager::ShutdownScreenStack();
    caches_.Close();
    Z_Rasterizer::Kill();
  }
  // The window gets the time both as Update's argument and through services.now. Setting the two
  // together keeps a fade's start and its progress on one clock.
  void At(uint32_t now) {
    gNow = now;
    window->Update(now);
  }
  // A control's position and size are fractions of the screen. The viewport is those fractions
  // times the screen size, cut down to whole pixels, so the casts here must truncate and not
  // round.
  static void ExpectLaidOut(const PortraitView& view, const UIWidget& control) {
    int w = 0, h = 0;
    Z_Rasterizer::GetScreenSize(w, h);
    const Z_Viewport& v = view.cameraSetup.viewport;
    EXPECT_EQ(v.x, uint32_t(float(w) * control.position.x));
    EXPECT_EQ(v.y, uint32_t(float(h) * control.position.y));
    EXPECT_EQ(v.width, uint32_t(float(w) * control.width));
    EXPECT_EQ(v.height, uint32_t(float(h) * control.height));
    const Z_ProjectionParameters& p = view.cameraSetup.projection;
    // 25 degrees in radians.
    EXPECT_FLOAT_EQ(p.fieldOfView, 0.4363323f);
    // The aspect comes from the sizes before they are cut to pixels, so it can differ slightly
    // from viewport width over height.
    EXPECT_FLOAT_EQ(p.aspect, (float(w) * control.width) / (float(h) * control.height));
    EXPECT_FLOAT_EQ(p.nearPlane, 0.01f);
    EXPECT_FLOAT_EQ(p.farPlane, 20.0f);
  }
  int window_ = 0;
  DemoGalleryCaches caches_;
  CinematicWindow* window = nullptr;
};

TEST_F(CinematicWindowTest, BuiltWithBothPortraitsHiddenAndLaidOut) {
  for (int32_t i = 0; i < 2; ++i) ASSERT_NE(window->Bar(i), nullptr);
  for (auto side : {CinematicWindow::kRight, CinematicWindow::kLeft}) {
    ASSERT_NE(window->Background(side), nullptr);
    ASSERT_NE(window->Frame(side), nullptr);
    ASSERT_NE(window->Name(side), nullptr);
    EXPECT_TRUE(window->Background(side)->hidden);
    EXPECT_TRUE(window->Frame(side)->hidden);
    EXPECT_TRUE(window->Name(side)->hidden);
    EXPECT_EQ(window->Portrait(side).enabled, 0);
    // The view is laid out even while its portrait is hidden, so enabling it later needs no layout
    // step.
    ExpectLaidOut(window->Portrait(side), *window->Background(side));
  }
  window->EnableRightPortrait(true);
  EXPECT_FALSE(window->Background(CinematicWindow::kRight)->hidden);
  EXPECT_FALSE(window->Name(CinematicWindow::kRight)->hidden);
  EXPECT_TRUE(window->Background(CinematicWindow::kLeft)->hidden);
}

TEST_F(CinematicWindowTest, BackgroundFadeRunsOverItsDurationAndEndsExactly) {
  window->SetRightBackgroundAlpha(1.0f);
  EXPECT_FLOAT_EQ(window->GetRightBackgroundAlpha(), 1.0f);
  // The fade starts at the clock's 1000 and lasts 1000 ms, so 1500 is half way and 2000 is its
  // end.
  window->FadeRightBackground(1000, 0.0f);
  At(1500);
  // 0.5 of the way: the colour's alpha byte holds trunc(0.5 x 255).
  EXPECT_EQ(window->Background(CinematicWindow::kRight)->color.Alpha(), 127);
  // The frame has no fade call of its own here; it follows the background's alpha.
  EXPECT_EQ(window->Frame(CinematicWindow::kRight)->color.Alpha(), 127);
  EXPECT_EQ(window->FadeOf(CinematicWindow::kRightBackgroundFade).duration, 1000u);
  At(2001);
  // Compared exactly, not within a tolerance: once past its end the fade must land on its target.
  // Its duration then drops to 0, which marks it as no longer running.
  EXPECT_EQ(window->GetRightBackgroundAlpha(), 0.0f);
  EXPECT_EQ(window->FadeOf(CinematicWindow::kRightBackgroundFade).duration, 0u);
  // The left side was never touched.
  EXPECT_EQ(window->FadeOf(CinematicWindow::kLeftBackgroundFade).duration, 0u);
}

TEST_F(CinematicWindowTest, ActorFadeCarriesTheNamePlate) {
  // Runs from 0 to 1, so at 1500 the actor is at 0.5 and the name's alpha byte at trunc(127.5) =
  // 127.
  window->FadeLeftUnit(1000, 1.0f);
  At(1500);
  EXPECT_FLOAT_EQ(window->Portrait(CinematicWindow::kLeft).actorAlpha, 0.5f);
  EXPECT_EQ(window->Name(CinematicWindow::kLeft)->textColor.Alpha(), 127);
  // A full second past the end, to show that the alpha stops at 1 and does not run on.
  At(3000);
  EXPECT_EQ(window->Portrait(CinematicWindow::kLeft).actorAlpha, 1.0f);
  EXPECT_EQ(window->Name(CinematicWindow::kLeft)->textColor.Alpha(), 255);
}

TEST_F(CinematicWindowTest, ActorWhoseSlotIsReusedShowsNothing) {
  window->EnableRightPortrait(true);
  window->SetRightActor(7);
  window->SetRightUnitAlpha(0.75f);
  EXPECT_TRUE(window->DrawRightPortrait(gNow));
  EXPECT_EQ(gDrawn, 7);
  EXPECT_FLOAT_EQ(gDrawnAlpha, 0.75f);
  // Killed, and its slot handed out again under another handle.
  gLive = 7 + (1 << 16);
  // Cleared so that a draw with the stale handle would show up below.
  gDrawn = -1;
  EXPECT_FALSE(window->DrawRightPortrait(gNow));
  EXPECT_EQ(gDrawn, -1);
  EXPECT_EQ(window->Portrait(CinematicWindow::kRight).Actor(), -1);
  // A handle that names nothing is no actor at all.
  window->SetLeftActor(3);
  // Enabled so that the refusal can only come from the missing actor, not from a hidden portrait.
  window->EnableLeftPortrait(true);
  EXPECT_FALSE(window->DrawLeftPortrait(gNow));
}

TEST_F(CinematicWindowTest, LevelStartForgetsTheLastBattlesPortraits) {
  window->EnableRightPortrait(true);
  window->SetRightActor(7);
  window->SetRightUnitAlpha(1.0f);
  // One fade is left running on each side, so the reset has something to stop on both.
  window->FadeRightBackground(1000, 0.0f);
  window->FadeLeftUnit(1000, 1.0f);
  window->ResetForBattle();
  for (auto side : {CinematicWindow::kRight, CinematicWindow::kLeft}) {
    EXPECT_EQ(window->Portrait(side).enabled, 0);
    EXPECT_EQ(window->Portrait(side).Actor(), -1);
    EXPECT_EQ(window->Portrait(side).actorAlpha, 0.0f);
    EXPECT_TRUE(window->Background(side)->hidden);
    ExpectLaidOut(window->Portrait(side), *window->Background(side));
  }
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(window->FadeOf(CinematicWindow::FadeKind(k)).duration, 0u) << k;
  // The same handle now names a unit of the new battle: nothing shows until a script sets it.
  EXPECT_FALSE(window->DrawRightPortrait(gNow));
  // Still the value from SetUp, since this test draws nothing before the reset.
  EXPECT_EQ(gDrawn, -1);
}

TEST_F(CinematicWindowTest, EyeSitsOffTheFacingAimedAtTheHeadBone) {
  window->EnableRightPortrait(true);
  window->SetRightActor(7);
  const PortraitView& view = window->Portrait(CinematicWindow::kRight);
  const Z_ProjectionParameters& p = view.cameraSetup.projection;
  // The distance at which 0.6 units, 0.3 of the half height 2.0, fill half the view, plus a tenth
  // as margin. The field of view is divided by the aspect to get the angle used.
  const float d = 1.1f * (0.3f * 2.0f) / std::tan((p.fieldOfView / p.aspect) * 0.5f);
  // Checked before the first draw: the distance is already known once the actor is set.
  EXPECT_FLOAT_EQ(view.viewDistance, d);
  ASSERT_TRUE(window->DrawRightPortrait(gNow));
  EXPECT_EQ(gAimFlag, 22u);
  const Z_Vector& t = view.cameraSetup.target;
  EXPECT_FLOAT_EQ(t.x, 10.0f);
  EXPECT_FLOAT_EQ(t.y, 20.0f);
  EXPECT_FLOAT_EQ(t.z, 3.0f);
  const Z_Vector& e = view.cameraSetup.eye;
  // 0.2617994 is 15 degrees: the eye stands d away in the ground plane, turned that far from the
  // +x facing, and 0.35 d above the target.
  EXPECT_NEAR(e.x, 10.0f + std::cos(0.2617994f) * d, 1e-4f);
  EXPECT_NEAR(e.y, 20.0f + std::sin(0.2617994f) * d, 1e-4f);
  EXPECT_NEAR(e.z, 3.0f + 0.35f * d, 1e-4f);
}

TEST_F(CinematicWindowTest, SideSkinsTheBarsAndFrames) {
  // Only side 1 has its own images; 2, 3 and 0 share the other set, so 0 acts as the default look.
  struct Case {
    int32_t side, top, bottom, frame;
  } cases[] = {{1, 893, 892, 962}, {2, 891, 890, 964}, {3, 891, 890, 964}, {0, 891, 890, 964}};
  for (const Case& c : cases) {
    window->SetSide(c.side);
    EXPECT_EQ(window->Bar(0)->imageIndex, c.top) << c.side;
    EXPECT_EQ(window->Bar(1)->imageIndex, c.bottom) << c.side;
    EXPECT_EQ(window->Frame(CinematicWindow::kRight)->imageIndex, c.frame) << c.side;
    EXPECT_EQ(window->Frame(CinematicWindow::kLeft)->imageIndex, c.frame) << c.side;
  }
}

TEST_F(CinematicWindowTest, ViewportsFollowAResolutionChange) {
  // Laid out for another screen size, then the resize lays them out for this one.
  for (auto side : {CinematicWindow::kRight, CinematicWindow::kLeft})
    window->Portrait(side).Layout(*window->Background(side), 320, 200);
  // Confirms that the 320 wide layout took hold, so the check after the resize is not met by the
  // layout from Create.
  EXPECT_EQ(window->Portrait(CinematicWindow::kRight).cameraSetup.viewport.width,
            uint32_t(320.0f * window->Background(CinematicWindow::kRight)->width));
  window->OnScreenResize();
  for (auto side : {CinematicWindow::kRight, CinematicWindow::kLeft})
    ExpectLaidOut(window->Portrait(side), *window->Background(side));
}

}  // namespace cinematic_window_test
