// The in-game menus in the running game, through the game's own message loop
// and the one input driver: in the demo battle the in-game menu comes up
// through the flow; its options (whose music slider lowers the music at once,
// measured in the mixed output the test renders, and whose cancel goes back), its help pages and its quit window lead there
// and back; the HUD's road opens the mission log; restart asks, and its yes
// loads the same battle again; and the quit window's end of the battle
// (which sets the game's time scale back) reaches the front end. Screenshots of each screen go to the
// folder VORNS_IN_GAME_MENUS_DIR names.
//
// InGameMenusGame.* runs InGameMenusRun.* in a child test program.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/DialogueSpeech.h"
#include "audio/GameAudio.h"
#include "audio/SoundDevice.h"
#include "control/InputContextStack.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/GameMenuScreen.h"
#include "frontend/HelpBrowserScreen.h"
#include "frontend/InGameMenus.h"
#include "frontend/InGameOptionsScreen.h"
#include "frontend/MissionLogScreen.h"
#include "frontend/QuitMenuWindow.h"
#include "frontend/ScreenManager.h"
#include "frontend/StatisticsWindow.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/StartUp.h"
#include "hud/InGameInterface.h"
#include "platform/AppWindow.h"
#include "platform/SndDevice.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/FrontEndChildTest.h"
#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitStatisticsScreens.h"
#include "tools/kit/KitScreen.h"
#include "ui/FadeQuad.h"
#include "ui/UIManager.h"
#include "ui/UISlider.h"

namespace in_game_menus {

constexpr const char* kRunFlag = "VORNS_IN_GAME_MENUS_RUN";
constexpr int kWidth = 640, kHeight = 480;

TEST(InGameMenusGame, EveryRoadOfTheMenuAndBackThenTheEndOfTheBattle) {
  childgame::RunInChildProgram(kRunFlag, "InGameMenusRun.EveryRoadOfTheMenuAndBackThenTheEndOfTheBattle");
}

class InGameMenusRun : public childgame::FrontEndChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_IN_GAME_MENUS_DIR")) GTEST_SKIP() << "runs in a process of its own";
  }
  // The root mean square of a quarter second of the mixed output, rendered a
  // frame's share at a time while the game's frames go on.
  double CapturedLevel() {
    constexpr uint32_t kChunk = 1024, kChunks = 11;
    std::vector<int16_t> out(2 * kChunk);
    double sum = 0.0;
    for (uint32_t c = 0; c < kChunks; ++c) {
      Frames(1);
      if (!SoundDevice::Device() || !SoundDevice::Device()->Render(out.data(), kChunk)) return 0.0;
      for (int16_t v : out) sum += double(v) * double(v);
    }
    return std::sqrt(sum / double(2 * kChunk * kChunks));
  }
  // Pixels of the screenshots that differ inside a rectangle of the screen.
  static int Changed(const childgame::Shot& a, const childgame::Shot& b, const kit::DemoMenuRect& r) {
    int changed = 0;
    for (int i = 1; i < 8; ++i)
      for (int j = 1; j < 8; ++j) {
        const int x = int((r.x + r.width * float(i) / 8) * float(a.width));
        const int y = int((r.y + r.height * float(j) / 8) * float(a.height));
        changed += childgame::ChannelDistance(a.Pixel(x, y), b.Pixel(x, y)) > 24;
      }
    return changed;
  }
};

TEST_F(InGameMenusRun, EveryRoadOfTheMenuAndBackThenTheEndOfTheBattle) {
  setenv("VORNS_TRACE", "1", 1);
  // The mix is rendered by the test, so what the player would hear is measured.
  SoundDevice::backend = platform::SndBackend::Capture;
  ASSERT_TRUE(StartDemoBattle(kWidth, kHeight));
  window_ = Application::Instance().window;
  // The window is the render size.
  renderPixels_ = false;
  ASSERT_TRUE(TickFor(400));
  ASSERT_TRUE(RunUntil([] { return InGameInterface::inputEnabled != 0 && InGameInterface::consoleShown != 0; }));
  ASSERT_TRUE(Frames(2));
  const childgame::Shot battle = TakeShot("battle");
  ASSERT_TRUE(battle.Valid());
  const int32_t battleDepth = InputContextStack::Depth();

  // The menu, as the HUD's road opens it: over the battle, which keeps running.
  FrontEndFlow::OpenGameMenuFromHud();
  ASSERT_TRUE(RunUntil([] { return OnTop(FrontEndFlow::kGameMenu); }, 20000));
  EXPECT_EQ(InGameMenus::soundsPausedByMenu, 1);
  ASSERT_TRUE(Frames(2));
  const childgame::Shot menu = TakeShot("menu49");
  EXPECT_GT(Changed(battle, menu, {0.3f, 0.08f, 0.4f, 0.86f}), 20) << "the menu's panel";

  // Options: the music slider acts at once; cancel goes back to the menu.
  ClickControl(kit::kDemoGameMenuScreen, GameMenuScreen::kOptions);
  ASSERT_TRUE(RunUntil([] { return OnTop(54); }, 20000)) << "the options";
  ASSERT_TRUE(Frames(2));
  TakeShot("options54");
  const float musicBefore = GameAudio::GetMusicSystemVolume();
  const kit::DemoMenuRect slider = kit::DemoMenuControlRect(kit::kDemoInGameOptionsScreen, 1089);
  // The music alone in the captured mix: the other sounds muted.
  GameAudio::MuteSoundEffects(true, 0.0f);
  DialogueSpeech::Mute(true);
  ClickAt(slider.x + slider.width * 0.9f, slider.y + slider.height * 0.5f);
  const double loud = CapturedLevel();
  ClickAt(slider.x + slider.width * 0.1f, slider.y + slider.height * 0.5f);
  EXPECT_LT(GameAudio::GetMusicSystemVolume(), musicBefore * 0.5f) << musicBefore;
  const double quiet = CapturedLevel();
  // The battle music may still be fading in: the loud level is a floor.
  EXPECT_GT(loud, 20.0) << "the music plays";
  EXPECT_LT(quiet, loud * 0.5) << "the slider lowers the music heard: " << loud << " then " << quiet;
  GameAudio::MuteSoundEffects(false, 0.0f);
  DialogueSpeech::Mute(false);
  ClickControl(kit::kDemoInGameOptionsScreen, InGameOptionsScreen::kCancel);
  ASSERT_TRUE(RunUntil([] { return OnTop(FrontEndFlow::kGameMenu); }, 20000)) << "back from the options";

  // Help: its first page, the next, and back to the menu.
  ClickControl(kit::kDemoGameMenuScreen, GameMenuScreen::kHelp);
  ASSERT_TRUE(RunUntil([] { return OnTop(56); }, 20000)) << "the help";
  ASSERT_TRUE(Frames(2));
  TakeShot("help53");
  ClickControl(kit::kDemoHelpBrowserScreen, HelpBrowserScreen::kForward);
  ASSERT_TRUE(RunUntil([] { return OnTop(58); }, 20000)) << "the next page";
  ClickControl(kit::kDemoHelpBrowserScreen, HelpBrowserScreen::kClose);
  ASSERT_TRUE(RunUntil([] { return OnTop(FrontEndFlow::kGameMenu); }, 20000)) << "back from the help";

  // Resume, then the mission log by the HUD's road, and its close.
  ClickControl(kit::kDemoGameMenuScreen, GameMenuScreen::kResume);
  ASSERT_TRUE(RunUntil([] { return FrontEndFlow::CurrentKind() == -1; }, 20000)) << "resumed";
  EXPECT_EQ(InputContextStack::Depth(), battleDepth);
  EXPECT_EQ(InGameMenus::soundsPausedByMenu, 0);
  FrontEndFlow::OpenMissionLogFromHud();
  ASSERT_TRUE(RunUntil([] { return OnTop(FrontEndFlow::kMissionLog); }, 20000)) << "the mission log";
  EXPECT_EQ(InGameMenus::soundsPausedByMenu, 1);
  ASSERT_TRUE(Frames(2));
  TakeShot("log50");
  ClickControl(kit::kDemoMissionLogScreen, MissionLogScreen::kClose);
  ASSERT_TRUE(RunUntil([] { return FrontEndFlow::CurrentKind() == -1; }, 20000)) << "the log closed";
  EXPECT_EQ(InputContextStack::Depth(), battleDepth);

  // Restart: no keeps the battle, yes starts the same battle again.
  FrontEndFlow::OpenGameMenuFromHud();
  ASSERT_TRUE(RunUntil([] { return OnTop(FrontEndFlow::kGameMenu); }, 20000));
  ASSERT_TRUE(Frames(2));
  const kit::DemoMessageButton* answers = kit::DemoMessageButtons();
  const auto answer = [&](int i) {
    const kit::DemoStartRect& r = answers[i].rect;
    ClickAt(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
  };
  ClickControl(kit::kDemoGameMenuScreen, GameMenuScreen::kRestart);
  ASSERT_TRUE(RunUntil([] { return InGameInterface::IsMessageBoxShown(); }, 20000)) << "the restart question";
  answer(2);
  ASSERT_TRUE(RunUntil([] { return OnTop(FrontEndFlow::kGameMenu); }, 20000)) << "no: the menu again";
  EXPECT_FALSE(InGameInterface::IsMessageBoxShown());
  ClickControl(kit::kDemoGameMenuScreen, GameMenuScreen::kRestart);
  ASSERT_TRUE(RunUntil([] { return InGameInterface::IsMessageBoxShown(); }, 20000));
  // (The demo battle loads within a frame or two: the sign of the new battle
  // is its clock, back at its start.)
  const uint32_t before = GameClock::Instance().gameTime;
  answer(1);
  ASSERT_TRUE(RunUntil(
      [before] {
        return Application::Instance().state.load() == kStateBattle && GameClock::Instance().gameTime < before;
      },
      120000))
      << "yes: the battle loads again";
  ASSERT_TRUE(RunUntil([] { return InGameInterface::inputEnabled != 0 && InGameInterface::consoleShown != 0; }));
  EXPECT_EQ(FrontEndFlow::CurrentKind(), -1);
  EXPECT_EQ(InGameMenus::soundsPausedByMenu, 0);
  ASSERT_TRUE(Frames(2));

  // Quit: the quit window, back to the menu, then the end of the battle.
  FrontEndFlow::OpenGameMenuFromHud();
  ASSERT_TRUE(RunUntil([] { return OnTop(FrontEndFlow::kGameMenu); }, 20000));
  ASSERT_TRUE(Frames(2));
  ClickControl(kit::kDemoGameMenuScreen, GameMenuScreen::kQuit);
  UIScreen* quit = InGameInterface::GetWindow(InGameInterface::kQuitMenu);
  ASSERT_NE(quit, nullptr);
  ASSERT_TRUE(RunUntil([&] { return UIManager::GetTopScreen() == quit; }, 20000)) << "the quit window";
  ASSERT_TRUE(Frames(2));
  TakeShot("quit");
  ClickControl(kit::kDemoQuitMenuScreen, QuitMenuWindow::kBack);
  ASSERT_TRUE(RunUntil([] { return OnTop(FrontEndFlow::kGameMenu); }, 20000)) << "back from the quit window";
  ClickControl(kit::kDemoGameMenuScreen, GameMenuScreen::kQuit);
  ASSERT_TRUE(RunUntil([&] { return UIManager::GetTopScreen() == quit; }, 20000));
  ASSERT_TRUE(Frames(2));
  GameClock::Instance().speedMultiplier = 2.0f;  // as a script's slower game
  ClickControl(kit::kDemoQuitMenuScreen, QuitMenuWindow::kEndBattle);
  EXPECT_EQ(GameClock::Instance().speedMultiplier, 1.0f) << "the end of the battle sets the time scale back";
  // The results come up; Leave goes on to the front end.
  ASSERT_TRUE(RunUntil([] {
    StatisticsWindow* results = StatisticsWindow::Main();
    return results && UIManager::IsScreenShown(results) && !FadeQuad::Global().fading;
  }, 60000)) << "the battle's results";
  const kit::DemoMenuRect leave =
      kit::DemoStatisticsControlRect(kit::kDemoStatisticsScreen, StatisticsWindow::kButtons[5]);
  ClickAt(leave.x + leave.width * 0.5f, leave.y + leave.height * 0.5f);
  ASSERT_TRUE(RunUntil([] { return FrontEndFlow::CurrentKind() == FrontEndFlow::kMainMenu; }, 120000))
      << "the front end after the battle";

  Close();
  const std::string log = Log();
  size_t at = 0;
  for (const char* line : {"front end kind 49 GameMenuScreen", "front end kind 54 InGameOptionsScreen",
                           "front end kind 56 HelpPageScreen",
                           "front end kind 58 HelpPageScreen", "front end kind 50 MissionLogScreen",
                           "battle restarted from the in-game menu", "front end kind 49 GameMenuScreen",
                           "battle end ended from the quit menu", "battle results shown", "battle results left",
                           "front end kind 7 MainMenuScreen"}) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
  }
}

}  // namespace in_game_menus
