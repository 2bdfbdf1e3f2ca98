#pragma once
// A child game whose test plays the menus with the one input driver: the
// program started from its command line in a window of the menus' size, and
// the way a player reaches the main menu (the intro, which a key press skips).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "frontend/FrontEndFlow.h"
#include "frontend/ScreenManager.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace childgame {

class MainMenuChildTest : public ChildGameTest, protected SdlInputDriver {
 public:
  static constexpr int kMenuWidth = 640, kMenuHeight = 480;

 protected:
  void Deliver() override { Frames(1); }

  // `vorns` with these arguments, until its start-up ran. With screenMode the
  // game's settings name the window's size (else the back buffer keeps the
  // game's default mode); with renderPixels the driver's positions are
  // render-area pixels.
  ::testing::AssertionResult StartProgram(const std::vector<const char*>& arguments, bool screenMode = true,
                                          bool renderPixels = false) {
    if (screenMode && !UseScreenMode(kMenuWidth, kMenuHeight)) return ::testing::AssertionFailure() << "no screen mode";
    renderPixels_ = renderPixels;
    return LaunchProgram(arguments, kMenuWidth, kMenuHeight, window_);
  }
  // The intro, skipped with a key, then the main menu on top; settled waits
  // on until the menu takes input and no fade runs.
  ::testing::AssertionResult SkipIntroToMainMenu(bool settled) {
    if (!RunUntil([] { return FrontEndFlow::IsPlayingMovie(); })) return ::testing::AssertionFailure() << "no intro";
    Key(SDL_SCANCODE_SPACE);
    const bool shown = RunUntil([settled] {
      UIScreen* menu = ScreenManager::PeekScreen(FrontEndFlow::kMainMenu);
      if (FrontEndFlow::CurrentKind() != FrontEndFlow::kMainMenu || !menu || UIManager::GetTopScreen() != menu)
        return false;
      return !settled || (menu->IsInputEnabled() && FrontEndFlow::NoFadeRunning(nullptr));
    });
    if (!shown) return ::testing::AssertionFailure() << "no main menu";
    return ::testing::AssertionSuccess();
  }
  // Both, as a player starts the game: the main menu settled, positions in
  // render-area pixels.
  ::testing::AssertionResult StartToMainMenu(const std::vector<const char*>& arguments = {}, bool screenMode = false) {
    if (::testing::AssertionResult started = StartProgram(arguments, screenMode, true); !started) return started;
    return SkipIntroToMainMenu(true);
  }
};

}  // namespace childgame
