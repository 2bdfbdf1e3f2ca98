// The battle's results in the running game, through the game's own message
// loop and the one input driver: a skirmish started from the main menu and
// quit through the in-game menu ends on the statistics window, whose figures
// count up (screenshots of the overview and the awards pages); Save replay
// (kind 60) writes the recording under a typed name into the profile's replay
// folder and takes its button away; Watch replay plays the recording back,
// tick for tick as the battle ran, and after its end Leave returns to the main
// menu, where the options' replay page lists the saved replay and plays it.
// Screenshots go to the folder VORNS_BATTLE_RESULTS_DIR names.
//
// BattleResults.* runs BattleResultsRun.* in a child test program.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/FrontEndFlow.h"
#include "frontend/GameMenuScreen.h"
#include "frontend/MainMenuScreen.h"
#include "frontend/QuitMenuWindow.h"
#include "frontend/ReplayPage.h"
#include "frontend/SaveReplayDialog.h"
#include "frontend/ScreenManager.h"
#include "frontend/SinglePlayerScreen.h"
#include "frontend/SkirmishSetupScreen.h"
#include "frontend/StatisticsWindow.h"
#include "game/AppMain.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/CommandLine.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/StartUp.h"
#include "hud/InGameInterface.h"
#include "platform/AppWindow.h"
#include "render/Z_Rasterizer.h"
#include "save/ReplayFile.h"
#include "tests/game/MainMenuChildTest.h"
#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitStatisticsScreens.h"
#include "ui/FadeQuad.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "ui/UITextList.h"
#include "ui/UIWidget.h"

namespace battle_results {

namespace fs = std::filesystem;

constexpr const char* kRunFlag = "VORNS_BATTLE_RESULTS_RUN";

TEST(BattleResults, ASkirmishEndsOnItsResultsThenSavesAndWatchesItsReplay) {
  childgame::RunInChildProgram(kRunFlag, "BattleResultsRun.ASkirmishEndsOnItsResultsThenSavesAndWatchesItsReplay",
                               600000, {"VORNS_TRACE=1"});
}

class BattleResultsRun : public childgame::MainMenuChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_BATTLE_RESULTS_DIR"))
      GTEST_SKIP() << "runs in a process of its own (BattleResults.*)";
  }
  static bool Ready(int32_t kind) {
    UIScreen* s = ScreenManager::PeekScreen(kind);
    return FrontEndFlow::CurrentKind() == kind && s && UIManager::GetTopScreen() == s && s->IsInputEnabled();
  }
  // The middle of a rectangle of the screen, in render-area pixels.
  void ClickRect(const kit::DemoMenuRect& r) {
    const Z_Viewport& view = Z_Rasterizer::GetViewport();
    const int x = int((r.x + 0.5f * r.width) * float(view.width)), y = int((r.y + 0.5f * r.height) * float(view.height));
    Move(x, y);
    Deliver();
    Click(x, y);
    Frames(2);
  }
  void ClickControl(uint32_t entry, int32_t id) { ClickRect(kit::DemoMenuControlRect(entry, id)); }
  void ClickResults(int32_t id) { ClickRect(kit::DemoStatisticsControlRect(kit::kDemoStatisticsScreen, id)); }
  // The results' main window up, its fade from black over.
  static bool ResultsUp() {
    StatisticsWindow* main = StatisticsWindow::Main();
    return Application::Instance().state == kStateBattleResults && main && UIManager::IsScreenShown(main) &&
           !FadeQuad::Global().fading;
  }
  static bool InOrder(const std::string& log, std::initializer_list<const char*> lines) {
    size_t at = 0;
    for (const char* line : lines) {
      at = log.find(line, at);
      if (at == std::string::npos) return false;
    }
    return true;
  }
  // The tick digests the log holds between two offsets, of ticks up to last.
  static std::vector<std::string> TickDigests(const std::string& log, size_t from, size_t to, unsigned last) {
    std::vector<std::string> out;
    for (size_t at = log.find("vorns: tick ", from); at < to; at = log.find("vorns: tick ", at + 1)) {
      const std::string line = log.substr(at, log.find('\n', at) - at);
      unsigned tick = 0;
      if (std::sscanf(line.c_str(), "vorns: tick %u state", &tick) == 1 && tick <= last) out.push_back(line);
    }
    return out;
  }
  // The shown values of the overview's first list, row by row.
  static std::string OverviewColumn() {
    std::string out;
    auto* list = dynamic_cast<UITextList*>(
        InGameInterface::GetWindow(InGameInterface::kEnd20)->GetControlById(StatisticsWindow::kOverviewLists[0].control));
    for (uint32_t r = 0; list && r < list->ItemCount(); ++r) {
      Z_String text;
      list->GetItemText(r, text);
      out += std::string(text.GetNarrow()) + ";";
    }
    return out;
  }
};

TEST_F(BattleResultsRun, ASkirmishEndsOnItsResultsThenSavesAndWatchesItsReplay) {
  ASSERT_TRUE(StartToMainMenu());
  Application& app = Application::Instance();
  ClickControl(kit::kDemoMainMenuScreen, MainMenuScreen::kSinglePlayer);
  ASSERT_TRUE(RunUntil([] { return Ready(8); }, 20000)) << "the single-player menu";
  ClickControl(kit::kDemoSinglePlayerScreen, SinglePlayerScreen::kSkirmish);
  ASSERT_TRUE(RunUntil([] { return Ready(44); }, 20000)) << "the skirmish screen";
  ClickControl(kit::kDemoSkirmishScreen, SkirmishSetupScreen::kStart);
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle && InGameInterface::inputEnabled != 0; }, 180000))
      << "the battle";
  ASSERT_TRUE(ReplayFile::Instance().IsRecording());
  ASSERT_TRUE(TickUntil([] { return GameClock::Instance().tickCount >= 150; }, 120000));

  // The in-game menu (as the HUD's menu button opens it), Quit, End battle.
  FrontEndFlow::OpenGameMenuFromHud();
  ASSERT_TRUE(RunUntil([] { return Ready(FrontEndFlow::kGameMenu); }, 20000)) << "the in-game menu";
  ClickControl(kit::kDemoGameMenuScreen, GameMenuScreen::kQuit);
  UIScreen* quit = InGameInterface::GetWindow(InGameInterface::kQuitMenu);
  ASSERT_TRUE(RunUntil([&] { return quit && UIManager::GetTopScreen() == quit; }, 20000)) << "the quit window";
  Frames(2);
  ClickControl(kit::kDemoQuitMenuScreen, QuitMenuWindow::kEndBattle);

  // The results: a row for each of the two players, counting up to the totals.
  ASSERT_TRUE(RunUntil(&ResultsUp, 60000)) << "the results";
  StatisticsWindow* main = StatisticsWindow::Main();
  EXPECT_EQ(StatisticsWindow::table.used, 2);
  EXPECT_EQ(StatisticsWindow::table.rows[0].player, 0);
  EXPECT_FALSE(ReplayFile::Instance().IsRecording()) << "the recording is finished";
  ASSERT_TRUE(RunUntil([&] { return !main->Counting(); }, 30000)) << "the count-up ends";
  for (int32_t r = 0; r < StatisticsWindow::table.used; ++r)
    for (int32_t i = 0; i < StatisticsWindow::kShownCount; ++i)
      EXPECT_EQ(StatisticsWindow::table.rows[r].shown[i], StatisticsWindow::table.rows[r].Target(i)) << r << " " << i;
  std::string totals;
  for (int32_t r = 0; r < StatisticsWindow::table.used; ++r)
    totals += std::to_string(StatisticsWindow::table.rows[r].statistics[0]) + ";";
  EXPECT_EQ(OverviewColumn(), totals);
  Frames(3);
  EXPECT_TRUE(TakeShot("results-overview").Valid());
  ClickResults(StatisticsWindow::kAwardsTab);
  ASSERT_TRUE(RunUntil([] { return UIManager::IsScreenShown(InGameInterface::GetWindow(InGameInterface::kEnd79)); },
                       20000))
      << "the awards page";
  EXPECT_EQ(main->CurrentTab(), StatisticsWindow::kAwardsCode);
  Frames(3);
  EXPECT_TRUE(TakeShot("results-awards").Valid());

  // A listed local game offers the recording: save it under a name.
  ASSERT_EQ(main->SlotAction(3), StatisticsWindow::kSaveReplay);
  ASSERT_EQ(main->SlotAction(0), StatisticsWindow::kWatchReplay);
  ClickResults(StatisticsWindow::kButtons[3]);
  ASSERT_TRUE(RunUntil([] { return Ready(SaveReplayDialog::kKind); }, 20000)) << "the save-replay dialog";
  Frames(2);
  EXPECT_TRUE(TakeShot("save-replay").Valid());
  Text("Ford");
  Frames(2);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([] { return InGameInterface::IsMessageBoxShown(); }, 20000)) << "the save's message";
  EXPECT_EQ(InGameInterface::messageTextId, SaveReplayDialog::kSavedText);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([] { return !InGameInterface::IsMessageBoxShown(); }, 20000));
  Z_String folder, recording;
  ASSERT_TRUE(SaveReplayDialog::ProfileReplayFolder(folder));
  ASSERT_TRUE(ReplayFile::BuildReplayFilePath(recording));
  const auto host = [](const Z_String& p) {
    std::string s(p.GetNarrow());
    for (char& c : s)
      if (c == '\\') c = '/';
    return s;
  };
  const std::string saved = host(folder) + "Ford.kvp";
  ASSERT_TRUE(fs::exists(saved)) << saved;
  EXPECT_EQ(fs::file_size(saved), fs::file_size(host(recording)));
  EXPECT_TRUE(main->GetControlById(StatisticsWindow::kButtons[3])->hidden) << "saved: its button goes";

  // Watch replay plays the recording back to its end.
  ASSERT_TRUE(RunUntil(&ResultsUp, 20000));
  ClickResults(StatisticsWindow::kButtons[0]);
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle && ReplayFile::Instance().IsPlaying(); }, 180000))
      << "the replay plays";
  // The ticks alone play it to its end: no frame drawn meanwhile.
  ASSERT_TRUE(TickUntil([] { return InGameInterface::IsMessageBoxShown() && InGameInterface::messageTextId == 4302; },
                        240000))
      << "the replay's end";
  // The watched replay agrees with the battle it recorded, tick by tick.
  {
    const std::string log = Log();
    const size_t watch = log.find("battle results watch the replay");
    ASSERT_NE(watch, std::string::npos);
    const size_t load = log.rfind("state 3 BattleLoading", watch);
    ASSERT_NE(load, std::string::npos);
    constexpr unsigned kCompared = 140;
    const std::vector<std::string> recorded = TickDigests(log, load, watch, kCompared);
    ASSERT_GE(recorded.size(), size_t(kCompared - 2));
    EXPECT_EQ(TickDigests(log, watch, log.size(), kCompared), recorded);
  }
  Key(SDL_SCANCODE_RETURN);
  // Its results (the battle's windows are new) offer no recording; Leave
  // goes back to the main menu.
  ASSERT_TRUE(RunUntil(&ResultsUp, 60000)) << "the replay's results";
  main = StatisticsWindow::Main();
  EXPECT_EQ(main->SlotAction(0), StatisticsWindow::kNoAction);
  EXPECT_EQ(main->SlotAction(5), StatisticsWindow::kLeave);
  ClickResults(StatisticsWindow::kButtons[5]);
  ASSERT_TRUE(RunUntil([] { return Ready(FrontEndFlow::kMainMenu); }, 180000)) << "the main menu";

  // The options' replay page (reached only by going to its kind) lists the
  // saved replay; its row and Play start it.
  FrontEndFlow::Switch(15);
  ASSERT_TRUE(RunUntil([] { return ScreenManager::PeekScreen(15)->IsInputEnabled(); }, 20000)) << "the options";
  Frames(2);
  FrontEndFlow::GoTo(31);
  ASSERT_TRUE(RunUntil([] { return Ready(31); }, 20000)) << "the replay page";
  auto* page = dynamic_cast<ReplayPage*>(ScreenManager::PeekScreen(31));
  ASSERT_TRUE(page && page->List());
  ASSERT_EQ(page->List()->rowCount, 1u);
  Z_String row;
  page->List()->GetCellText(0, 0, row);
  EXPECT_STREQ(row.GetNarrow(), "Ford");
  Frames(2);
  EXPECT_TRUE(TakeShot("replay-page").Valid());
  const kit::DemoMenuRect list = kit::DemoStatisticsControlRect(kit::kDemoReplayPage, ReplayPage::kList);
  ClickRect({list.x, list.y + page->List()->headerHeight, list.width * 0.3f, page->List()->rowHeight});
  ASSERT_TRUE(RunUntil([&] { return page->List()->selection == 0; }, 20000)) << "the row chosen";
  ClickRect(kit::DemoStatisticsControlRect(kit::kDemoReplayPage, ReplayPage::kPlay));
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle && ReplayFile::Instance().IsPlaying(); }, 180000))
      << "the saved replay plays";

  EXPECT_TRUE(InOrder(Log(), {"battle end ended from the quit menu", "battle results shown",
                                         "battle results watch the replay", "replay playing",
                                         "replay end message 4302 shown", "battle end confirmed",
                                         "battle results shown", "battle results left",
                                         "front end kind 7 MainMenuScreen", "front end kind 31 ReplayPage",
                                         "replay page play", "replay playing"}))
      << Log();
}

}  // namespace battle_results
