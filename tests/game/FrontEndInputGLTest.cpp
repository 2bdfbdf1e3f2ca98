// The game as a player starts it, without a level, driven by the one input
// driver through the game's own message loop: a click skips the intro movie,
// the pointer over the main menu's buttons picks their descriptions in the
// menus' input context, Print Screen writes a screenshot and F12 none, typed text and the window losing and regaining the
// focus pass without harm, and the input follows the window's activation.
//
// FrontEndInput.* runs FrontEndInputRun.* in a child test program (a full
// start-up and shutdown would leave this process's engine state to the tests
// after it).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "control/InputContextStack.h"
#include "control/Z_Input.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/MainMenuScreen.h"
#include "frontend/ScreenManager.h"
#include "game/AppMain.h"
#include "game/Application.h"
#include "game/CommandLine.h"
#include "game/GameFrame.h"
#include "game/StartUp.h"
#include "platform/AppWindow.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"
#include "tests/game/MainMenuChildTest.h"
#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitScreen.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace front_end_input {

constexpr const char* kRunFlag = "VORNS_FRONT_END_INPUT_RUN";

TEST(FrontEndInput, ClicksKeysAndTextReachTheStartScreen) {
  childgame::RunInChildProgram(kRunFlag, "FrontEndInputRun.*");
}

// ---- the child: the game in this process ----

class FrontEndInputRun : public childgame::MainMenuChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_FRONT_END_INPUT_DIR"))
      GTEST_SKIP() << "runs in a process of its own (FrontEndInput.*)";
  }
  void Focus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = WindowId();
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
  }
  size_t Screenshots() const {
    const std::filesystem::path folder = home_ + "/Screenshots";
    if (!std::filesystem::is_directory(folder)) return 0;
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
  }
};

TEST_F(FrontEndInputRun, ClicksKeysAndTextReachTheStartScreen) {
  // The game-flow trace goes to this child's log, which the test reads back.
  setenv("VORNS_TRACE", "1", 1);
  ASSERT_TRUE(StartProgram({}, true, true));
  EXPECT_TRUE(Z_Input::IsActive());
  ASSERT_TRUE(RunUntil([] { return FrontEndFlow::IsPlayingMovie(); }, 60000)) << "the intro movie";
  Click(kMenuWidth / 2, kMenuHeight / 2);
  ASSERT_TRUE(RunUntil([] {
    return !FrontEndFlow::IsPlayingMovie() && ScreenManager::PeekScreen(FrontEndFlow::kMainMenu) &&
           UIManager::GetTopScreen() == ScreenManager::PeekScreen(FrontEndFlow::kMainMenu);
  })) << "a click skips the movie to the start screen";

  auto* menu = dynamic_cast<MainMenuScreen*>(ScreenManager::PeekScreen(FrontEndFlow::kMainMenu));
  ASSERT_NE(menu, nullptr);
  // A button's middle in render-area pixels.
  const Z_Viewport& view = Z_Rasterizer::GetViewport();
  auto centre = [&](int32_t id, int& x, int& y) {
    const kit::DemoMenuRect r = kit::DemoMenuControlRect(kit::kDemoMainMenuScreen, id);
    x = int((r.x + 0.5f * r.width) * float(view.width));
    y = int((r.y + 0.5f * r.height) * float(view.height));
  };
  int x = 0, y = 0;
  // The menu's fade-in holds its input back until it ends.
  ASSERT_TRUE(RunUntil([&] { return menu->IsInputEnabled(); }, 20000));
  centre(MainMenuScreen::kLoadGame, x, y);
  Move(x, y);
  ASSERT_TRUE(RunUntil([&] { return menu->Highlight() == 2; }, 20000)) << "the pointer picked the load game's texts";

  // The start screen shows in the menus' context, alone on the stack.
  EXPECT_EQ(InputContextStack::Top(), InputContextStack::kMenus);
  EXPECT_EQ(InputContextStack::Depth(), 1);
  // Print Screen takes a screenshot; F12 is no key of the game.
  const size_t shots = Screenshots();
  Key(SDL_SCANCODE_PRINTSCREEN);
  ASSERT_TRUE(RunUntil([&] { return Screenshots() == shots + 1; }, 20000));
  Key(SDL_SCANCODE_F12);
  Key(SDL_SCANCODE_F12, {SDL_SCANCODE_LSHIFT});
  ASSERT_TRUE(Frames(3));
  EXPECT_EQ(Screenshots(), shots + 1);
  // Text with nothing to take it, a right and a middle click, the wheel.
  Text("hello");
  RightClick(10, 10);
  MiddleClick(10, 10);
  Wheel(1);
  ASSERT_TRUE(Frames(2));

  // Away and back: the input stops while the window is in the background.
  Focus(false);
  ASSERT_TRUE(RunUntil([] { return !Z_Input::IsActive(); }, 20000));
  Focus(true);
  ASSERT_TRUE(RunUntil([] { return Z_Input::IsActive(); }, 20000));
  centre(MainMenuScreen::kSinglePlayer, x, y);
  Move(x, y);
  ASSERT_TRUE(RunUntil([&] { return menu->Highlight() == 1; }, 20000)) << "the pointer counts again";

  std::ifstream in(root_ + "/log");
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  size_t at = 0;
  for (const char* line : {"vorns: startup Input\n", "vorns: input initialised, active\n",
                           "vorns: input contexts reset to 26\n", "vorns: input deactivated\n",
                           "vorns: input activated\n"}) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << log;
  }
}

}  // namespace front_end_input
