// The skirmish from the menus, as a player starts it, through the game's own
// message loop and the one input driver: the main menu's Single player, the
// single-player menu's Skirmish, then on the skirmish screen the local player
// takes the evil side and colour 3 against one computer player on the good
// side, and Start loads the battle: both start buildings stand, the players
// have those sides and colours, and the computer player holds the chosen
// profile and queues production within two game minutes. Screenshots of
// kinds 8 and 44 and of the battle are kept (VORNS_SKIRMISH_MENU_DIR). The
// tutorials show from the same menus, the hovered one grown (kind 45), and
// the first is played to its scripted win.
//
// SkirmishMenu.* runs SkirmishMenuRun.* in a child test program.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <filesystem>
#include <string>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "frontend/ConfirmDeleteScreen.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/GameMenuScreen.h"
#include "frontend/LoadGameScreen.h"
#include "frontend/MainMenuScreen.h"
#include "frontend/QuitConfirmScreen.h"
#include "frontend/QuitMenuWindow.h"
#include "frontend/SaveGameScreen.h"
#include "frontend/ScreenManager.h"
#include "frontend/SinglePlayerScreen.h"
#include "frontend/SkirmishSetupScreen.h"
#include "frontend/StatisticsWindow.h"
#include "frontend/TutorialScreen.h"
#include "game/AppMain.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/CommandLine.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/GameSettings.h"
#include "foundation/Z_String.h"
#include "game/GameSetup.h"
#include "game/StartUp.h"
#include "hud/InGameInterface.h"
#include "hud/TextLineArea.h"
#include "platform/AppWindow.h"
#include "render/Z_Rasterizer.h"
#include "script/exports/ScriptExports.h"
#include "tests/game/MainMenuChildTest.h"
#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitStatisticsScreens.h"
#include "save/ReplayFile.h"
#include "ui/FadeQuad.h"
#include "ui/UIDropDownList.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace skirmish_menu {

namespace fs = std::filesystem;

constexpr const char* kRunFlag = "VORNS_SKIRMISH_MENU_RUN";
constexpr uint32_t kReplayTicks = 120;

TEST(SkirmishMenu, MainMenuSinglePlayerSkirmishStartsTheBattle) {
  childgame::RunInChildProgram(kRunFlag, "SkirmishMenuRun.MainMenuSinglePlayerSkirmishStartsTheBattle", 600000,
                               {"VORNS_TRACE=1"});
}

TEST(SkirmishMenu, ASavedBattleLoadsFromTheMainMenu) {
  childgame::RunInChildProgram(kRunFlag, "SkirmishMenuRun.ASavedBattleLoadsFromTheMainMenu", 600000,
                               {"VORNS_TRACE=1"});
}

// The skirmish's recording with a computer player drawn from "any of a
// difficulty", played back in another process, gives every tick's digest:
// the playback gives the players their start as the recorded battle's loader
// did (its record says so), in the recorded battle's game mode, and the
// recorded battle's clock started at 0 though the menus' level ran before it.
TEST(SkirmishMenu, ASkirmishFromTheMenusReplaysItsTicks) {
  childgame::ExpectTheReplayPlaysTheDrivenTicks(kRunFlag, "SkirmishMenuRun.ASkirmishFromTheMenusRecords",
                                                "VORNS_SKIRMISH_REPLAY_OUT", kReplayTicks);
}

TEST(SkirmishMenu, TheTutorialsShowFromTheMenus) {
  childgame::RunInChildProgram(kRunFlag, "SkirmishMenuRun.TheTutorialsShowFromTheMenus", 600000, {"VORNS_TRACE=1"});
}

int32_t CountBuildings(int32_t player) {
  int32_t n = 0;
  BuildingManager::Cursor c = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, c); b;
       b = BuildingManager::NextBuildingOfPlayer(player, c))
    ++n;
  return n;
}

class SkirmishMenuRun : public childgame::MainMenuChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SKIRMISH_MENU_DIR"))
      GTEST_SKIP() << "runs in a process of its own (SkirmishMenu.*)";
  }
  // A kind's screen on top with its input back (its fade-in done).
  static bool Ready(int32_t kind) {
    UIScreen* s = ScreenManager::PeekScreen(kind);
    return FrontEndFlow::CurrentKind() == kind && s && UIManager::GetTopScreen() == s && s->IsInputEnabled();
  }
  // The middle of a control of a demo definition, in render-area pixels.
  void ClickControl(uint32_t entry, int32_t id) {
    const kit::DemoMenuRect r = kit::DemoMenuControlRect(entry, id);
    const Z_Viewport& view = Z_Rasterizer::GetViewport();
    const int x = int((r.x + 0.5f * r.width) * float(view.width)), y = int((r.y + 0.5f * r.height) * float(view.height));
    Move(x, y);
    Deliver();
    Click(x, y);
    Frames(2);
  }
  // Opens a drop-down with a click and picks its entry with the keys.
  void PickEntry(int32_t id, int32_t entry) {
    ClickControl(kit::kDemoSkirmishScreen, id);
    for (int i = 0; i < 10; ++i) Key(SDL_SCANCODE_UP);
    for (int i = 0; i < entry; ++i) Key(SDL_SCANCODE_DOWN);
    Key(SDL_SCANCODE_RETURN);
    Frames(2);
  }
  // The tutorials' scripts call the game's exports.
  ::testing::AssertionResult StartToMainMenu() {
    ScriptExports::Install();
    return MainMenuChildTest::StartToMainMenu();
  }
};

TEST_F(SkirmishMenuRun, MainMenuSinglePlayerSkirmishStartsTheBattle) {
  ASSERT_TRUE(StartToMainMenu());
  Application& app = Application::Instance();
  EXPECT_TRUE(TakeShot("main-menu").Valid());

  ClickControl(kit::kDemoMainMenuScreen, MainMenuScreen::kSinglePlayer);
  ASSERT_TRUE(RunUntil([] { return Ready(8); }, 20000)) << "the single-player menu";
  ASSERT_TRUE(Frames(10));
  EXPECT_TRUE(TakeShot("single-player").Valid());
  ClickControl(kit::kDemoSinglePlayerScreen, SinglePlayerScreen::kSkirmish);
  ASSERT_TRUE(RunUntil([] { return Ready(44); }, 20000)) << "the skirmish screen";
  auto* skirmish = SkirmishSetupScreen::Instance();
  ASSERT_NE(skirmish, nullptr);
  ASSERT_GT(skirmish->Levels()->ItemCount(), 0u) << "the demo's levels are listed";

  // The local player: evil, colour 3. The computer player: good.
  PickEntry(SkirmishSetupScreen::kSideIds[0], 1);
  PickEntry(SkirmishSetupScreen::kColourIds[0], 3);
  PickEntry(SkirmishSetupScreen::kSideIds[1], 0);
  EXPECT_EQ(skirmish->SideList(0)->FirstSelected(), 1);
  EXPECT_EQ(skirmish->ColourList(0)->FirstSelected(), 3);
  EXPECT_EQ(skirmish->SideList(1)->FirstSelected(), 0);
  EXPECT_GT(skirmish->TypeList(1)->FirstSelected(), 0) << "one computer player";
  for (int r = 2; r < SkirmishSetupScreen::kRows; ++r) EXPECT_LE(skirmish->TypeList(r)->FirstSelected(), 0) << r;
  EXPECT_TRUE(TakeShot("skirmish").Valid());

  ClickControl(kit::kDemoSkirmishScreen, SkirmishSetupScreen::kStart);
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle && InGameInterface::inputEnabled != 0; }, 180000))
      << "the battle";
  const GameSetup& setup = GameSetup::Instance();
  EXPECT_EQ(setup.slots[0].side, 2u);
  EXPECT_EQ(setup.slots[0].colour, 3);
  EXPECT_EQ(setup.slots[1].side, 1u);
  EXPECT_EQ(setup.slots[1].kind, 1u);
  EXPECT_EQ(setup.slots[2].occupied, 0);
  EXPECT_EQ(PlayerManager::players[0].side, 2);
  EXPECT_EQ(PlayerManager::players[1].side, 1);
  EXPECT_GT(CountBuildings(0), 0) << "the local player's start building";
  EXPECT_GT(CountBuildings(1), 0) << "the computer player's start building";
  AIPlayer* ai = AIManager::GetAIPlayer(1);
  ASSERT_NE(ai, nullptr) << "slot 1 is a computer player";
  EXPECT_EQ(ai->profileIndex, int32_t(setup.slots[1].profileIndex));

  EXPECT_STREQ(Z_String(setup.mapPath).GetNarrow(), "Demo.ksv");

  // Within two game minutes the computer player queues production: its
  // status shows production requests, or a building is placed, a unit
  // trained or a technique researched.
  const uint32_t end = GameClock::Instance().gameTime + 120000;
  auto producing = [this] {
    const std::string log = Log();
    for (size_t at = log.find("computer player 1 at "); at != std::string::npos;
         at = log.find("computer player 1 at ", at + 1)) {
      const size_t requests = log.find(" requests ", at), line = log.find('\n', at);
      if (requests < line && log.compare(requests, 11, " requests 0") != 0) return true;
    }
    return log.find("computer player 1 places building") != std::string::npos ||
           log.find(" 1 trains unit ") != std::string::npos || log.find("1 researches technique") != std::string::npos;
  };
  TickUntil([&] { return GameClock::Instance().gameTime >= end || producing(); }, 240000);
  EXPECT_TRUE(producing()) << "the computer player queues production";
  EXPECT_TRUE(TakeShot("battle").Valid());
}

TEST_F(SkirmishMenuRun, TheTutorialsShowFromTheMenus) {
  // The tutorials' scripts, as the demo's build made them.
  fs::create_directory_symlink(fs::absolute(fs::path(childgame::BinaryDir()) / "demo" / "Scripts"), home_ + "/Scripts");
  ASSERT_TRUE(StartToMainMenu());
  ClickControl(kit::kDemoMainMenuScreen, MainMenuScreen::kSinglePlayer);
  ASSERT_TRUE(RunUntil([] { return Ready(8); }, 20000)) << "the single-player menu";
  ClickControl(kit::kDemoSinglePlayerScreen, SinglePlayerScreen::kTutorials);
  ASSERT_TRUE(RunUntil([] { return Ready(FrontEndFlow::kTutorials); }, 20000)) << "the tutorials";
  EXPECT_EQ(FrontEndFlow::tutorialMode, 1);
  // Hovering the first tutorial names it.
  const kit::DemoMenuRect r = kit::DemoMenuControlRect(kit::kDemoTutorialScreen, TutorialScreen::kButtons[0]);
  const Z_Viewport& view = Z_Rasterizer::GetViewport();
  Move(int((r.x + 0.5f * r.width) * float(view.width)), int((r.y + 0.5f * r.height) * float(view.height)));
  ASSERT_TRUE(RunUntil([] { return TutorialScreen::Instance()->Hovered() == 0; }, 20000));
  ASSERT_TRUE(Frames(30));
  EXPECT_GT(TutorialScreen::Instance()->Scale(0), 1.2f);
  EXPECT_TRUE(TakeShot("tutorials").Valid());

  // A click starts it: its level (found only in the levels archive) and its
  // script, which declares tutorial mission 21, shows its line and wins
  // after ten seconds of game time; a tutorial has no story, so the
  // victory's OK leads to the results.
  ClickControl(kit::kDemoTutorialScreen, TutorialScreen::kButtons[0]);
  Application& app = Application::Instance();
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle && InGameInterface::inputEnabled != 0; }, 180000))
      << "the tutorial's battle";
  EXPECT_STREQ(Z_String(GameSetup::Instance().mapPath).GetNarrow(), "LS00_Tutorial.ksv");
  EXPECT_EQ(GameSettings::Instance().missionType, 21);
  const TextLineArea& messages = TextLineArea::Area(TextLineArea::kMessages);
  ASSERT_TRUE(RunUntil([&] { return !messages.IsEmpty(); }, 20000)) << "the script's line";
  EXPECT_EQ(messages.ShownText(messages.ShownCount() - 1).rfind(u"First lesson", 0), 0u);
  ASSERT_TRUE(Frames(10));
  EXPECT_TRUE(TakeShot("tutorial-battle").Valid());
  // The ticks alone run the script to its win: no frame drawn meanwhile.
  ASSERT_TRUE(TickUntil([] { return InGameInterface::IsMessageBoxShown(); }, 120000)) << "the script's win";
  // Ten seconds of game time, not much more.
  EXPECT_GE(GameClock::Instance().gameTime, 10000u);
  EXPECT_LE(GameClock::Instance().gameTime, 12000u);
  Frames(2);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattleResults; }, 60000)) << "the results";
  EXPECT_NE(Log().find("TimedWinMission: won"), std::string::npos);
}

TEST_F(SkirmishMenuRun, ASkirmishFromTheMenusRecords) {
  const char* out = std::getenv("VORNS_SKIRMISH_REPLAY_OUT");
  if (!out) GTEST_SKIP() << "runs for ASkirmishFromTheMenusReplaysItsTicks";
  // The tick digests go to this child's log.
  setenv("VORNS_TRACE", "1", 1);
  ASSERT_TRUE(StartToMainMenu());
  Application& app = Application::Instance();
  ClickControl(kit::kDemoMainMenuScreen, MainMenuScreen::kSinglePlayer);
  ASSERT_TRUE(RunUntil([] { return Ready(8); }, 20000));
  ClickControl(kit::kDemoSinglePlayerScreen, SinglePlayerScreen::kSkirmish);
  ASSERT_TRUE(RunUntil([] { return Ready(44); }, 20000));
  auto* skirmish = SkirmishSetupScreen::Instance();
  ASSERT_NE(skirmish, nullptr);
  // Row 1: any profile of the lowest difficulty.
  int32_t any = -1;
  for (size_t i = 0; i < skirmish->TypeEntries().size() && any < 0; ++i)
    if (skirmish->TypeEntries()[i].anyOfDifficulty) any = int32_t(i) + 1;
  ASSERT_GT(any, 0);
  PickEntry(SkirmishSetupScreen::kTypeIds[1], any);
  ASSERT_EQ(skirmish->TypeList(1)->FirstSelected(), any);
  ClickControl(kit::kDemoSkirmishScreen, SkirmishSetupScreen::kStart);
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle; }, 180000)) << "the battle";
  EXPECT_EQ(GameSetup::Instance().slots[1].kind, 1u);
  ASSERT_TRUE(ReplayFile::Instance().IsRecording());
  ASSERT_TRUE(TickUntil([] { return GameClock::Instance().tickCount >= kReplayTicks + 4; }));
  ASSERT_TRUE(ReplayFile::Instance().FinishRecording());
  fs::copy_file(home_ + "/Replays/Replay_Default.kvp", std::string(out) + "/Replay_Default.kvp");
  childgame::KeepTickLines(root_ + "/log", std::string(out) + "/driven", kReplayTicks);
}

// A battle saved in game is listed by the front end's Load game (kind 10)
// and loads from there; on the way the quit question (28) and the delete
// question (13) show and are answered back and no.
TEST_F(SkirmishMenuRun, ASavedBattleLoadsFromTheMainMenu) {
  ASSERT_TRUE(StartToMainMenu());
  Application& app = Application::Instance();
  // The quit question (kind 28) and back.
  ClickControl(kit::kDemoMainMenuScreen, MainMenuScreen::kQuit);
  ASSERT_TRUE(RunUntil([] { return Ready(FrontEndFlow::kQuitConfirm); }, 20000)) << "the quit question";
  EXPECT_TRUE(TakeShot("quit-confirm").Valid());
  ClickControl(kit::kDemoQuitConfirmScreen, QuitConfirmScreen::kBack);
  ASSERT_TRUE(RunUntil([] { return Ready(FrontEndFlow::kMainMenu); }, 20000));
  ClickControl(kit::kDemoMainMenuScreen, MainMenuScreen::kSinglePlayer);
  ASSERT_TRUE(RunUntil([] { return Ready(8); }, 20000));
  ClickControl(kit::kDemoSinglePlayerScreen, SinglePlayerScreen::kSkirmish);
  ASSERT_TRUE(RunUntil([] { return Ready(44); }, 20000));
  ClickControl(kit::kDemoSkirmishScreen, SkirmishSetupScreen::kStart);
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle && InGameInterface::inputEnabled != 0; }, 180000));
  ASSERT_TRUE(TickUntil([] { return GameClock::Instance().tickCount >= 200; }, 120000));

  // Saved in game under a typed name.
  FrontEndFlow::OpenGameMenuFromHud();
  ASSERT_TRUE(RunUntil([] { return Ready(FrontEndFlow::kGameMenu); }, 20000));
  ClickControl(kit::kDemoGameMenuScreen, GameMenuScreen::kSave);
  ASSERT_TRUE(RunUntil([] { return FrontEndFlow::CurrentKind() == 51; }, 20000)) << "the save screen";
  ASSERT_TRUE(Frames(2));
  Text("Ford held");
  ASSERT_TRUE(Frames(2));
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([] { return InGameInterface::IsMessageBoxShown(); }, 20000)) << "the save's message";
  EXPECT_EQ(InGameInterface::messageTextId, SaveGameScreen::kSavedText);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([] { return !InGameInterface::IsMessageBoxShown(); }, 20000));
  ClickControl(kit::kDemoSaveGameScreen, SaveGameScreen::kCancel);
  ASSERT_TRUE(RunUntil([] { return FrontEndFlow::CurrentKind() == -1; }, 20000)) << "back to the battle";

  // The battle ends from the quit menu; the menus come back.
  FrontEndFlow::OpenGameMenuFromHud();
  ASSERT_TRUE(RunUntil([] { return Ready(FrontEndFlow::kGameMenu); }, 20000));
  ClickControl(kit::kDemoGameMenuScreen, GameMenuScreen::kQuit);
  ASSERT_TRUE(Frames(4));
  ClickControl(kit::kDemoQuitMenuScreen, QuitMenuWindow::kEndBattle);
  // The results come up; Leave goes on to the menus.
  ASSERT_TRUE(RunUntil([] {
    StatisticsWindow* results = StatisticsWindow::Main();
    return results && UIManager::IsScreenShown(results) && !FadeQuad::Global().fading;
  }, 60000)) << "the battle's results";
  {
    const kit::DemoMenuRect r =
        kit::DemoStatisticsControlRect(kit::kDemoStatisticsScreen, StatisticsWindow::kButtons[5]);
    const Z_Viewport& view = Z_Rasterizer::GetViewport();
    const int x = int((r.x + 0.5f * r.width) * float(view.width)), y = int((r.y + 0.5f * r.height) * float(view.height));
    Move(x, y);
    Deliver();
    Click(x, y);
  }
  ASSERT_TRUE(RunUntil([] { return Ready(FrontEndFlow::kMainMenu); }, 180000)) << "the main menu after the battle";

  // Load game lists the save; its row and Load run the battle from it.
  ClickControl(kit::kDemoMainMenuScreen, MainMenuScreen::kLoadGame);
  ASSERT_TRUE(RunUntil([] { return Ready(10); }, 20000)) << "the front end's saved games";
  auto* load = dynamic_cast<LoadGameScreen*>(ScreenManager::PeekScreen(10));
  ASSERT_TRUE(load && load->List());
  ASSERT_EQ(load->List()->rowCount, 1u);
  Z_String name;
  load->List()->GetCellText(0, 0, name);
  EXPECT_STREQ(name.GetNarrow(), "Ford held");
  EXPECT_TRUE(TakeShot("load-game").Valid());
  const kit::DemoMenuRect list = kit::DemoMenuControlRect(kit::kDemoLoadGameScreen, LoadGameScreen::kList);
  const Z_Viewport& view = Z_Rasterizer::GetViewport();
  const int x = int((list.x + 0.1f) * float(view.width));
  const int y = int((list.y + load->List()->headerHeight + load->List()->rowHeight * 0.5f) * float(view.height));
  Move(x, y);
  Deliver();
  Click(x, y);
  ASSERT_TRUE(RunUntil([&] { return load->List()->selection == 0; }, 20000));
  // Delete asks (kind 13); no keeps the save.
  ClickControl(kit::kDemoLoadGameScreen, LoadGameScreen::kDelete);
  ASSERT_TRUE(RunUntil([] { return Ready(13); }, 20000)) << "the delete question";
  EXPECT_TRUE(TakeShot("confirm-delete").Valid());
  ClickControl(kit::kDemoConfirmDeleteScreen, ConfirmDeleteScreen::kNo);
  ASSERT_TRUE(RunUntil([] { return Ready(10); }, 20000));
  ASSERT_EQ(load->List()->rowCount, 1u);
  ASSERT_EQ(load->List()->selection, 0);
  ClickControl(kit::kDemoLoadGameScreen, LoadGameScreen::kLoad);
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle && GameClock::Instance().tickCount >= 200; }, 180000))
      << "the saved battle";
  EXPECT_TRUE(TakeShot("loaded-battle").Valid());
}

}  // namespace skirmish_menu
