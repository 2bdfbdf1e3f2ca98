#pragma once
// A child game whose test walks the front end with the one input driver: the
// start until the main menu shows, clicks at a control of a demo menu screen,
// and the close a window's close request makes.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <vector>

#include "frontend/FrontEndFlow.h"
#include "frontend/ScreenManager.h"
#include "game/ApplicationState.h"
#include "tests/game/MainMenuChildTest.h"
#include "tools/kit/KitMenuScreens.h"
#include "ui/UIManager.h"

namespace childgame {

class FrontEndChildTest : public MainMenuChildTest {
 protected:
  static constexpr int kFrontEndWidth = kMenuWidth, kFrontEndHeight = kMenuHeight;

  // The game as `vorns` starts it with these arguments, in a window of the
  // render size (clicks go where the controls are drawn), until its start-up ran.
  ::testing::AssertionResult StartGame(int argc, const char** argv, bool renderPixels) {
    setenv("VORNS_TRACE", "1", 1);
    return StartProgram(std::vector<const char*>(argv + 1, argv + argc), true, renderPixels);
  }
  // The game without a level until the main menu shows after the intro
  // (which a key press skips).
  ::testing::AssertionResult StartFrontEnd(bool renderPixels = false) {
    const char* argv[] = {"vorns"};
    if (::testing::AssertionResult started = StartGame(1, argv, renderPixels); !started) return started;
    return SkipIntroToMainMenu(false);
  }
  // The screen of this kind is the flow's and the interface's top screen.
  static bool OnTop(int32_t kind) {
    return FrontEndFlow::CurrentKind() == kind && UIManager::GetTopScreen() == ScreenManager::PeekScreen(kind);
  }
  // A click at a point given as fractions of the screen, the pointer moved there first.
  void ClickAt(float fx, float fy) {
    const int x = int(fx * float(kFrontEndWidth)), y = int(fy * float(kFrontEndHeight));
    Move(x, y);
    ASSERT_TRUE(Frames(2));
    Click(x, y);
    ASSERT_TRUE(Frames(2));
  }
  // The middle of a control of a demo menu screen.
  void ClickControl(uint32_t entry, int32_t id) {
    const kit::DemoMenuRect r = kit::DemoMenuControlRect(entry, id);
    ClickAt(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
  }
  // The close request as SIGTERM makes it; the program quits and shuts down.
  void Close() {
    platform::AppWindow::InstallCloseSignals();
    raise(SIGTERM);
    ASSERT_TRUE(RunUntil([] { return Application::Instance().state == kStateQuit; }, 20000));
    started_ = false;
    RunShutDown();
    platform::AppWindow::Destroy();
  }
};

}  // namespace childgame
