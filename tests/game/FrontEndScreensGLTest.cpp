// The front end as a player starts it, through the game's own message loop
// and the one input driver: after the intro the main menu (kind 7 of the
// screen registry) shows with the front-end pointer over it, the pointer
// follows the mouse and stands still while hidden, a yes/no message shows
// both its buttons and Escape answers no, and a close request ends the
// program with every registry screen released before the interface went.
//
// FrontEndScreens.* runs FrontEndScreensRun.* in a child test program.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "control/InputContextStack.h"
#include "frontend/FrontEndCursor.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/MessageDialog.h"
#include "frontend/ScreenManager.h"
#include "game/AppMain.h"
#include "game/Application.h"
#include "game/CommandLine.h"
#include "game/GameFrame.h"
#include "game/StartUp.h"
#include "hud/InGameInterface.h"
#include "platform/AppWindow.h"
#include "tests/game/MainMenuChildTest.h"
#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitCursor.h"
#include "tools/kit/KitScreen.h"
#include "tools/kit/KitTexture.h"
#include "ui/UICursorSprite.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace front_end_screens {

constexpr const char* kRunFlag = "VORNS_FRONT_END_SCREENS_RUN";

TEST(FrontEndScreens, MainMenuPointerAndMessageDialog) {
  childgame::RunInChildProgram(kRunFlag, "FrontEndScreensRun.*");
}

// ---- the child: the game in this process ----

int gYes = 0, gNo = 0;

class FrontEndScreensRun : public childgame::MainMenuChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_FRONT_END_SCREENS_DIR"))
      GTEST_SKIP() << "runs in a process of its own (FrontEndScreens.*)";
  }
  // The game without a level, as `vorns` starts it, until the main menu
  // shows after the intro (which a key press skips).
  ::testing::AssertionResult StartFrontEnd() {
    // The game-flow trace goes to this child's log, which the test reads back.
    setenv("VORNS_TRACE", "1", 1);
    if (::testing::AssertionResult started = StartProgram({}, false, true); !started) return started;
    return SkipIntroToMainMenu(false);
  }
  // White pixels (the pointer's cross) in the square of half side r.
  static int WhiteAround(const childgame::Shot& shot, int x, int y, int r) {
    int n = 0;
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        const uint32_t p = shot.Pixel(x + dx, y + dy);
        n += shot.OnScreen(x + dx, y + dy) && (p >> 16 & 255) > 230 && (p >> 8 & 255) > 230 && (p & 255) > 230;
      }
    return n;
  }
  static bool IsColour(uint32_t pixel, uint32_t rgb) { return childgame::ChannelDistance(pixel, rgb) < 24; }
};

TEST_F(FrontEndScreensRun, MainMenuPointerAndMessageDialog) {
  ASSERT_TRUE(StartFrontEnd());
  UIScreen* menu = ScreenManager::PeekScreen(FrontEndFlow::kMainMenu);
  EXPECT_TRUE(menu->IsCreated());
  EXPECT_EQ(menu->definitionIndex, 1);
  EXPECT_TRUE(FrontEndCursor::IsCreated());
  EXPECT_EQ(InputContextStack::Top(), InputContextStack::kMenus);

  // The pointer follows the mouse: its cross is drawn where the mouse is.
  // (Positions are of the render area, which the shots show, clear of the
  // menu's texts.)
  Move(150, 480);
  ASSERT_TRUE(Frames(3));
  const childgame::Shot first = TakeShot("pointer-a");
  ASSERT_TRUE(first.Valid());
  Move(850, 540);
  ASSERT_TRUE(Frames(3));
  const childgame::Shot second = TakeShot("pointer-b");
  ASSERT_TRUE(second.Valid());
  const int r = int(kit::kDemoFrontEndCursorSize * float(first.height) / 2) - 2;
  EXPECT_GT(WhiteAround(first, 150, 480, r), 10);
  EXPECT_EQ(WhiteAround(first, 850, 540, r), 0);
  EXPECT_GT(WhiteAround(second, 850, 540, r), 10);
  EXPECT_EQ(WhiteAround(second, 150, 480, r), 0);

  // Hidden, it neither follows nor draws.
  const float x = FrontEndCursor::Sprite().x, y = FrontEndCursor::Sprite().y;
  FrontEndCursor::SetHidden(true);
  Move(880, 120);
  ASSERT_TRUE(Frames(3));
  EXPECT_EQ(FrontEndCursor::Sprite().x, x);
  EXPECT_EQ(FrontEndCursor::Sprite().y, y);
  const childgame::Shot hidden = TakeShot("pointer-hidden");
  EXPECT_EQ(WhiteAround(hidden, 880, 120, r), 0);
  EXPECT_EQ(WhiteAround(hidden, 850, 540, r), 0);
  FrontEndCursor::SetHidden(false);

  // A yes/no question, modal: both buttons show on the side-1 face; Escape
  // answers no and the dialog leaves with its input context.
  Move(10, 10);
  ASSERT_TRUE(InGameInterface::ShowYesNo(
      u"Leave the game?", [](int32_t) { ++gYes; }, [](int32_t) { ++gNo; }, false, false, true));
  EXPECT_EQ(InputContextStack::Depth(), 2);
  ASSERT_TRUE(Frames(3));
  const childgame::Shot dialog = TakeShot("yes-no");
  ASSERT_TRUE(dialog.Valid());
  const kit::DemoMessageButton* buttons = kit::DemoMessageButtons();
  for (int i : {1, 2}) {
    // Left of the caption, inside the face.
    const int bx = int((buttons[i].rect.x + 0.01f) * float(dialog.width));
    const int by = int((buttons[i].rect.y + buttons[i].rect.height / 2) * float(dialog.height));
    EXPECT_TRUE(IsColour(dialog.Pixel(bx, by), kit::kDemoButtonColors[0])) << "button " << buttons[i].id;
  }
  const int ox = int((buttons[0].rect.x + 0.01f) * float(dialog.width));
  const int oy = int((buttons[0].rect.y + buttons[0].rect.height / 2) * float(dialog.height));
  EXPECT_FALSE(IsColour(dialog.Pixel(ox, oy), kit::kDemoButtonColors[0])) << "no OK button in yes/no";
  Key(SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(RunUntil([] { return gNo == 1; }, 20000)) << "Escape answers no";
  EXPECT_EQ(gYes, 0);
  EXPECT_FALSE(InGameInterface::IsMessageBoxShown());
  EXPECT_EQ(InputContextStack::Depth(), 1);
  EXPECT_EQ(UIManager::GetTopScreen(), menu);

  // A close request, as SIGTERM makes one: the program quits, and its
  // shutdown releases the registry's screens before the interface goes.
  platform::AppWindow::InstallCloseSignals();
  raise(SIGTERM);
  ASSERT_TRUE(RunUntil([] { return Application::Instance().state == kStateQuit; }, 20000));
  started_ = false;
  RunShutDown();
  EXPECT_FALSE(menu->IsCreated());
  EXPECT_FALSE(FrontEndCursor::IsCreated());
  EXPECT_EQ(UIManager::ScreenCount(), 0u);
  platform::AppWindow::Destroy();
  std::ifstream in(root_ + "/log");
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("vorns: front end kind 7 MainMenuScreen\n"), std::string::npos) << log;
}

}  // namespace front_end_screens
