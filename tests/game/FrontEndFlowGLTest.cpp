// The front-end flow as a player meets it, through the game's own message
// loop and the one input driver: the intro movie a second in, Space to the
// logo, a click to the main-menu level and the main menu over it with the
// pointer, and the continue screen's button with its chime; a replay played
// to its end, whose end message's OK leads back to the main menu; and in the
// demo battle the HUD's menu button and the menu key, which bring the
// in-game menu up through the flow. A close
// request (SIGTERM) ends each run cleanly.
//
// FrontEndFlowGame.* runs FrontEndFlowRun.* in a child test program.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "audio/VoicePool.h"
#include "control/InputContextStack.h"
#include "script/exports/ScriptExports.h"
#include "frontend/StatisticsWindow.h"
#include "frontend/FrontEndCursor.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/ScreenManager.h"
#include "game/AppMain.h"
#include "game/Application.h"
#include "game/CommandLine.h"
#include "game/GameFrame.h"
#include "game/StartUp.h"
#include "hud/InGameInterface.h"
#include "platform/AppWindow.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/FrontEndChildTest.h"
#include "tools/kit/KitHudScreen.h"
#include "tools/kit/KitReplay.h"
#include "tools/kit/KitScreen.h"
#include "tools/kit/KitStatisticsScreens.h"
#include "tools/kit/KitSoundDemo.h"
#include "ui/FadeQuad.h"
#include "ui/UIManager.h"

namespace front_end_flow {

constexpr const char* kRunFlag = "VORNS_FRONT_END_FLOW_RUN";
constexpr int kWidth = 640, kHeight = 480;

TEST(FrontEndFlowGame, IntroLogoAndTheMainMenuOverItsLevel) {
  childgame::RunInChildProgram(kRunFlag, "FrontEndFlowRun.IntroLogoAndTheMainMenuOverItsLevel");
}
TEST(FrontEndFlowGame, AReplaysEndLeadsBackToTheMainMenu) {
  childgame::RunInChildProgram(kRunFlag, "FrontEndFlowRun.AReplaysEndLeadsBackToTheMainMenu");
}
TEST(FrontEndFlowGame, TheHudsMenuButtonAndTheMenuKeyOpenTheInGameMenu) {
  childgame::RunInChildProgram(kRunFlag, "FrontEndFlowRun.TheHudsMenuButtonAndTheMenuKeyOpenTheInGameMenu");
}

// ---- the child: the game in this process ----

class FrontEndFlowRun : public childgame::FrontEndChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_FRONT_END_FLOW_DIR")) GTEST_SKIP() << "runs in a process of its own";
  }
  static bool Near(uint32_t pixel, uint32_t rgb) { return childgame::ChannelDistance(pixel, rgb) < 48; }
  static bool InOrder(const std::string& log, std::initializer_list<const char*> lines) {
    size_t at = 0;
    for (const char* line : lines) {
      at = log.find(line, at);
      if (at == std::string::npos) return false;
    }
    return true;
  }
};

TEST_F(FrontEndFlowRun, IntroLogoAndTheMainMenuOverItsLevel) {
  // The demo content's scripts, the menu level's among them.
  std::filesystem::create_directory_symlink(std::filesystem::absolute(std::filesystem::path(childgame::BinaryDir()) / "demo/Scripts"),
                                            home_ + "/Scripts");
  ScriptExports::Install();  // as the program's main does
  const char* argv[] = {"vorns"};
  ASSERT_TRUE(StartGame(1, argv, true));
  ASSERT_TRUE(RunUntil([] { return FrontEndFlow::IsPlayingMovie(); })) << "no intro";
  // A second in: the movie's bars over the full height (white at the left,
  // black at the right).
  const uint32_t introStart = GameFrame::framesDrawn;
  ASSERT_TRUE(RunUntil([&] { return GameFrame::framesDrawn >= introStart + 20; }));
  const childgame::Shot intro = TakeShot("intro");
  ASSERT_TRUE(intro.Valid());
  EXPECT_TRUE(Near(intro.Pixel(intro.width / 16, 10), 0xFFFFFF)) << std::hex << intro.Pixel(intro.width / 16, 10);
  EXPECT_TRUE(Near(intro.Pixel(intro.width - intro.width / 16, intro.height - 10), 0x000000));

  // Space skips to the logo, which fades in from black over the plate.
  Key(SDL_SCANCODE_SPACE);
  ASSERT_TRUE(RunUntil([] { return FrontEndFlow::CurrentKind() == FrontEndFlow::kLogo; }, 20000));
  ASSERT_TRUE(RunUntil([] { return FrontEndFlow::OverlayAlpha() == 0.0f; }, 20000));
  ASSERT_TRUE(Frames(2));
  const childgame::Shot logo = TakeShot("logo");
  ASSERT_TRUE(logo.Valid());
  const kit::DemoStartRect& plate = kit::kDemoFlowPlate;
  EXPECT_TRUE(Near(logo.Pixel(5, 5), 0x000000)) << "black round the plate";
  int lit = 0;
  for (int i = 1; i < 8; ++i) {
    const uint32_t p = logo.Pixel(int((plate.x + plate.width * float(i) / 8) * float(logo.width)), logo.height / 2);
    lit += !Near(p, 0x000000);
  }
  EXPECT_GT(lit, 3) << "the plate shows";

  // A click goes on: the menu level loads and the main menu comes over it.
  Click(kWidth / 2, kHeight / 2);
  ASSERT_TRUE(RunUntil([] { return OnTop(FrontEndFlow::kMainMenu); }, 120000)) << "no main menu";
  EXPECT_EQ(GameFrame::menuLevelLoaded, 1);
  EXPECT_EQ(Application::Instance().state.load(), kStateBattle);
  EXPECT_EQ(FrontEndFlow::overLevel, 1);
  EXPECT_EQ(GameFrame::sceneMode, 1);
  EXPECT_EQ(UIManager::ScreenCount(), 2u);
  EXPECT_TRUE(UIManager::IsScreenShown(ScreenManager::PeekScreen(FrontEndFlow::kBackdrop)));
  EXPECT_TRUE(FrontEndCursor::IsCreated());
  // The pointer draws where the mouse is.
  Move(300, 200);
  ASSERT_TRUE(Frames(3));
  const childgame::Shot menu = TakeShot("menu");
  ASSERT_TRUE(menu.Valid());
  int white = 0;
  for (int dy = -6; dy <= 6; ++dy)
    for (int dx = -6; dx <= 6; ++dx) white += Near(menu.Pixel(300 + dx, 200 + dy), 0xFFFFFF);
  EXPECT_GT(white, 6) << "the pointer";

  // The continue screen: once it has faded in, its button plays the chime.
  FrontEndFlow::Switch(FrontEndFlow::kContinue);
  ASSERT_TRUE(RunUntil([] { return FrontEndFlow::OverlayAlpha() == 0.0f; }, 20000));
  ASSERT_TRUE(Frames(2));
  const kit::DemoStartRect& button = kit::kDemoContinueButton;
  const int bx = int((button.x + button.width / 2) * float(kWidth)), by = int((button.y + button.height / 2) * float(kHeight));
  Move(bx, by);
  Deliver();
  Click(bx, by);
  ASSERT_TRUE(RunUntil([] { return FrontEndFlow::continuePressed == 1; }, 20000)) << "the button";
  EXPECT_GT(VoicePool::InstanceCount(kit::kDemoContinueSound), 0u) << "the chime";

  Close();
  EXPECT_TRUE(InOrder(Log(), {"front end kind 4 ", "front end kind 64 LogoScreen", "front end kind 3 ",
                              "front end kind 6 ", "front end menu level loaded", "front end kind 27 BackdropScreen",
                              "front end kind 7 MainMenuScreen"}))
      << Log();
  EXPECT_NE(Log().find("MenuScene: setup"), std::string::npos) << "the menu level's script runs";
  EXPECT_EQ(Log().find("menu level runs without its script"), std::string::npos);
}

TEST_F(FrontEndFlowRun, AReplaysEndLeadsBackToTheMainMenu) {
  // A short replay of the demo battle with no commands.
  kit::ReplayDesc replay;
  for (int turn = 0; turn < 8; ++turn) replay.records.push_back(kit::ReplayTurnRecord({}, 0));
  std::string error;
  std::filesystem::create_directories(home_ + "/Replays");
  ASSERT_TRUE(kit::WriteReplay(home_ + "/Replays/Short.kvp", replay, error)) << error;
  const char* argv[] = {"vorns", "-replay", "Short.kvp"};
  ASSERT_TRUE(StartGame(3, argv, true));
  ASSERT_TRUE(RunUntil([] { return InGameInterface::IsMessageBoxShown() && InGameInterface::messageTextId == 4302; },
                       180000))
      << "no end-of-replay message";
  // Its OK, clicked.
  const kit::DemoMessageButton& ok = kit::DemoMessageButtons()[0];
  const int x = int((ok.rect.x + ok.rect.width / 2) * float(kWidth));
  const int y = int((ok.rect.y + ok.rect.height / 2) * float(kHeight));
  // The window is the render size: its pixels are the render's (the battle
  // leaves the game viewport set between frames, which is not the screen).
  renderPixels_ = false;
  Move(x, y);
  Deliver();
  Click(x, y);
  // The results come up; Leave goes on to the menus.
  ASSERT_TRUE(RunUntil([] {
    StatisticsWindow* results = StatisticsWindow::Main();
    return results && UIManager::IsScreenShown(results) && !FadeQuad::Global().fading;
  }, 60000)) << "the replay's results";
  const kit::DemoMenuRect leave =
      kit::DemoStatisticsControlRect(kit::kDemoStatisticsScreen, StatisticsWindow::kButtons[5]);
  Move(int((leave.x + leave.width / 2) * float(kWidth)), int((leave.y + leave.height / 2) * float(kHeight)));
  Deliver();
  Click(int((leave.x + leave.width / 2) * float(kWidth)), int((leave.y + leave.height / 2) * float(kHeight)));
  ASSERT_TRUE(RunUntil([] { return OnTop(FrontEndFlow::kMainMenu); }, 120000)) << "not back on the main menu";
  EXPECT_EQ(GameFrame::menuLevelLoaded, 1);
  Close();
  EXPECT_TRUE(InOrder(Log(), {"replay end message 4302 shown", "battle end confirmed", "battle results left", "front end kind 3 ",
                              "front end kind 6 ", "front end kind 7 MainMenuScreen"}))
      << Log();
  // No intro after a battle.
  EXPECT_EQ(Log().find("front end kind 4 "), std::string::npos);
}

TEST_F(FrontEndFlowRun, TheHudsMenuButtonAndTheMenuKeyOpenTheInGameMenu) {
  setenv("VORNS_TRACE", "1", 1);
  ASSERT_TRUE(StartDemoBattle(kWidth, kHeight));
  window_ = Application::Instance().window;
  // The window is the render size (see the replay's end above).
  renderPixels_ = false;
  ASSERT_TRUE(TickFor(400));
  ASSERT_TRUE(RunUntil([] { return InGameInterface::inputEnabled != 0 && InGameInterface::consoleShown != 0; }));
  const auto clickHud = [&](const kit::DemoHudRect& r) {
    const int x = int((r.x + r.width * 0.5f) * float(kWidth)), y = int((r.y + r.height * 0.5f) * float(kHeight));
    Move(x, y);
    ASSERT_TRUE(Frames(2));
    Click(x, y);
  };
  const auto shownOnTop = [](int32_t kind) {
    return FrontEndFlow::CurrentKind() == kind && UIManager::GetTopScreen() == ScreenManager::PeekScreen(kind);
  };
  // What the menus' own way back will do once they have one: the kind left,
  // the menus' context off, the console and the battle's input back.
  const auto back = [] {
    FrontEndFlow::Leave();
    InputContextStack::Pop();
    InGameInterface::consoleShown = 1;
    InGameInterface::inputEnabled = 1;
  };

  // The HUD's menu button queues its request in the flow, which brings the
  // menu up a frame later with the menus' input context on top. (The
  // mission-log button beside it is off in a battle without a mission.)
  clickHud(kit::kDemoHudMenuButtons[0]);
  ASSERT_TRUE(RunUntil([&] { return shownOnTop(FrontEndFlow::kGameMenu); }, 20000)) << "the menu button";
  EXPECT_EQ(InputContextStack::Top(), InputContextStack::kMenus);
  EXPECT_EQ(InGameInterface::consoleShown, 0);
  EXPECT_EQ(FrontEndFlow::QueuedCount(), 0u);
  back();
  ASSERT_TRUE(Frames(2));

  // The menu key opens the menu at once and takes the battle's input away;
  // in the menus' context it opens nothing more, and on the menu (which has
  // no contents yet) Escape goes back to the battle.
  const int32_t battleDepth = InputContextStack::Depth();
  Key(SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(RunUntil([&] { return shownOnTop(FrontEndFlow::kGameMenu); }, 20000)) << "the menu key";
  EXPECT_EQ(InGameInterface::inputEnabled, 0);
  EXPECT_EQ(InputContextStack::Top(), InputContextStack::kMenus);
  EXPECT_EQ(InputContextStack::Depth(), battleDepth + 1);
  // (Held for a few frames, as a hand holds it: the menu reads the key.)
  KeyDown(SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(Frames(3));
  KeyUp(SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(RunUntil([&] { return InGameInterface::inputEnabled == 1; }, 20000)) << "back to the battle";
  EXPECT_EQ(InputContextStack::Depth(), battleDepth);
  EXPECT_NE(FrontEndFlow::CurrentKind(), FrontEndFlow::kGameMenu);
  EXPECT_EQ(InGameInterface::consoleShown, 1);

  Close();
  EXPECT_TRUE(InOrder(Log(), {"front end kind 49 GameMenuScreen", "front end kind 49 GameMenuScreen"})) << Log();
}

}  // namespace front_end_flow
