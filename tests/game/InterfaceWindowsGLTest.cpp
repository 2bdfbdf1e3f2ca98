// The in-game interface in the demo game, in a process of its own: the
// loading screen's bar stands part filled during the load and leaves with it,
// the level start builds the battle's windows, the end message comes up in
// the message dialog with its OK button, and the player's click on it (through
// the input driver) ends the battle and takes the per-battle windows down.
//
// InterfaceWindows.* runs InterfaceWindowsRun.* in a child test program. The
// child keeps its screenshots in VORNS_INTERFACE_IMAGES_DIR when set.
#include <gtest/gtest.h>

#include <atomic>

#include "frontend/StatisticsWindow.h"
#include "game/Application.h"
#include "game/BattleLoader.h"
#include "game/ApplicationState.h"
#include "game/GameFrame.h"
#include "hud/InGameInterface.h"
#include "hud/LoadingScreen.h"
#include "render/Z_Rasterizer.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tools/kit/KitScreen.h"
#include "tools/kit/KitStatisticsScreens.h"
#include "ui/FadeQuad.h"
#include "ui/UIManager.h"
#include "ui/UIProgressBar.h"
#include "ui/UIScreen.h"
#include "ui/UIWidget.h"

namespace interface_windows {

constexpr const char* kInterfaceRunFlag = "VORNS_INTERFACE_WINDOWS_RUN";

TEST(InterfaceWindows, LoadingBattleWindowsAndTheEndMessage) {
  childgame::RunInChildProgram(kInterfaceRunFlag, "InterfaceWindowsRun.*");
}

class InterfaceWindowsRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kInterfaceRunFlag, "VORNS_INTERFACE_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (InterfaceWindows.*)";
  }
  void Deliver() override {
    const uint32_t until = GameFrame::framesDrawn + 2;
    RunUntil([until] { return GameFrame::framesDrawn >= until; });
  }
};

TEST_F(InterfaceWindowsRun, LoadingBattleWindowsAndTheEndMessage) {
  // The start-up of StartDemoBattle, stopping while the battle loads.
  ASSERT_TRUE(UseScreenMode(640, 480));
  const char* argv[] = {"vorns", "-map", "Demo.ksv"};
  ProgramCommandLine().Set(3, argv);
  window_ = platform::AppWindow::Create("Kestrovar", 640, 480);
  ASSERT_NE(window_, nullptr);
  Application& app = Application::Instance();
  app.window = window_;
  app.hasFocus = app.active = app.foreground = 1;
  started_ = true;
  // The loader waits at its end for the loading screen's fade: held there
  // until the screenshot is taken, so the demo's short load shows its bar.
  static std::atomic<bool> letGo{false};
  BattleLoader::loadingScreenFaded = [] { return letGo.load(); };
  ASSERT_TRUE(RunStartUp(window_));
  LoadingScreen& loading = LoadingScreen::Instance();
  ASSERT_TRUE(RunUntil([&] {
    return app.state == kStateBattleLoading && UIManager::IsScreenShown(&loading) && loading.ShownProgress() > 0.1f;
  })) << "the loading screen's bar moves during the load";
  // The bar stands part filled while the loader has reached its end.
  auto* bar = dynamic_cast<UIProgressBar*>(loading.GetControlById(kit::kDemoLoadingBarControl));
  ASSERT_NE(bar, nullptr);
  EXPECT_GT(bar->GetValue(), 0.1f);
  EXPECT_LT(bar->GetValue(), 1.0f);
  EXPECT_EQ(LoadingProgress.load(), 1.0f);
  const childgame::Shot shot = TakeShot("loading");
  ASSERT_TRUE(shot.Valid());
  // On screen: the fill's share at the bar's start, the darker track at its
  // end, both unlike the backdrop just above the bar (the bar glides on while
  // the shot is taken, so the ends are read well inside both shares).
  EXPECT_LT(bar->GetValue(), 0.95f);
  const kit::DemoStartRect& r = kit::kDemoLoadingBar;
  const int barY = int((r.y + r.height * 0.5f) * float(shot.height));
  const int above = int((r.y - 0.02f) * float(shot.height));
  const int filledX = int((r.x + r.width * 0.05f) * float(shot.width));
  const int emptyX = int((r.x + r.width * 0.97f) * float(shot.width));
  EXPECT_GT(childgame::ChannelDistance(shot.Pixel(filledX, barY), shot.Pixel(filledX, above)), 48) << "the fill is drawn";
  EXPECT_GT(childgame::ChannelDistance(shot.Pixel(emptyX, barY), shot.Pixel(emptyX, above)), 48) << "the track is drawn";
  EXPECT_GT(childgame::ChannelDistance(shot.Pixel(filledX, barY), shot.Pixel(emptyX, barY)), 48) << "part filled";
  letGo = true;
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle; }, 120000));
  EXPECT_FALSE(UIManager::IsScreenShown(&loading)) << "the shell takes it down";
  EXPECT_GT(loading.ShownProgress(), 0.1f);

  // The level start built the battle's windows (the demo is a local game:
  // the players panel too).
  for (int32_t w = 0; w < InGameInterface::kBattleWindowCount; ++w)
    EXPECT_NE(InGameInterface::GetWindow(w), nullptr) << w;
  EXPECT_EQ(InGameInterface::consoleShown, 1);
  EXPECT_EQ(InGameInterface::inputEnabled, 1);

  // The end message in the dialog, with its OK button.
  InGameInterface::ShowVictory(false);
  ASSERT_TRUE(InGameInterface::IsMessageBoxShown());
  EXPECT_GE(InGameInterface::endTextId, 4600);
  EXPECT_LE(InGameInterface::endTextId, 4602);
  const childgame::Shot message = TakeShot("end message");
  ASSERT_TRUE(message.Valid());
  // Window pixels: the battle's window is the back buffer's size, and the
  // viewport last set (which render-area pixels scale by) is the game view,
  // shorter than the screen once the console stands under it.
  // The middle of the OK button where the dialog placed it.
  UIWidget* button = InGameInterface::GetWindow(InGameInterface::kMessageDialog)->GetControlById(1063);
  ASSERT_NE(button, nullptr);
  const kit::DemoStartRect& ok = kit::DemoMessageButtons()[0].rect;
  const float fx = ok.x + ok.width * 0.5f;
  float top = -1.0f, bottom = -1.0f;
  for (float fy = 0.0f; fy < 1.0f; fy += 0.002f)
    if (button->HitTest(fx, fy)) {
      if (top < 0.0f) top = fy;
      bottom = fy;
    }
  ASSERT_GE(top, 0.0f);
  const int x = int(fx * float(message.width));
  const int y = int((top + bottom) * 0.5f * float(message.height));
  // The click confirms the end: the battle ends and unloads (the front end's
  // menu level then loads). The state is watched from the click on, loop
  // iteration by iteration: no frame is drawn from the fade's end until the
  // menu level runs, so waiting for frames after the click would miss the
  // whole end on a loaded machine. A click can also come before the dialog
  // takes input there, so it is given again a few times.
  bool ended = false;
  for (int attempt = 0; attempt < 4 && !ended; ++attempt) {
    Move(x, y);
    Deliver();
    Click(x, y);
    // (A loaded machine may run the whole end, the unload and the next
    // level's load between two looks: the HUD gone counts as well.)
    ended = RunUntil(
        [&] { return app.state != kStateBattle || InGameInterface::GetWindow(InGameInterface::kHud) == nullptr; },
        15000);
  }
  float mx = -1, my = -1;
  InGameInterface::GetMouseFraction(mx, my);
  ASSERT_TRUE(ended) << "the OK button ends the battle: clicked at " << x << "," << y << " of " << message.width
                     << "x" << message.height << ", the interface's mouse at " << mx << "," << my << " (button rows "
                     << top << ".." << bottom << "), message box shown " << InGameInterface::IsMessageBoxShown()
                     << ", input " << int(InGameInterface::inputEnabled) << ", top screen "
                     << static_cast<const void*>(UIManager::GetTopScreen()) << " capture "
                     << static_cast<const void*>(UIManager::GetCaptureScreen()) << " hover "
                     << static_cast<const void*>(UIManager::GetHoverScreen()) << " dialog "
                     << static_cast<const void*>(InGameInterface::GetWindow(InGameInterface::kMessageDialog))
                     << ", screens " << UIManager::ScreenCount();
  EXPECT_FALSE(InGameInterface::IsMessageBoxShown());
  // The results come up; Leave ends the battle.
  ASSERT_TRUE(RunUntil([] {
    StatisticsWindow* results = StatisticsWindow::Main();
    return results && UIManager::IsScreenShown(results) && !FadeQuad::Global().fading;
  }, 60000)) << "the battle's results";
  const kit::DemoMenuRect leave =
      kit::DemoStatisticsControlRect(kit::kDemoStatisticsScreen, StatisticsWindow::kButtons[5]);
  const int lx = int((leave.x + leave.width * 0.5f) * float(message.width));
  const int ly = int((leave.y + leave.height * 0.5f) * float(message.height));
  Move(lx, ly);
  Deliver();
  Click(lx, ly);
  ASSERT_TRUE(RunUntil([&] { return InGameInterface::GetWindow(InGameInterface::kHud) == nullptr; }, 60000))
      << "the unload takes the windows down";
}

}  // namespace interface_windows
