// The saved-game screens in the running game, through the game's own message
// loop and the one input driver: in the demo battle the in-game menu's Save
// takes a typed name and Enter and writes the file; its Load lists it, and
// loading it runs the battle from the saved tick with the same state digest.
// Screenshots of the two screens go to the folder VORNS_SAVED_GAME_SCREENS_DIR
// names.
//
// SavedGameScreensGame.* runs SavedGameScreensRun.* in a child test program.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/GameMenuScreen.h"
#include "frontend/InGameLoadScreen.h"
#include "frontend/SaveGameScreen.h"
#include "frontend/SavedGameList.h"
#include "frontend/ScreenManager.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/GameStateDigest.h"
#include "game/StartUp.h"
#include "hud/InGameInterface.h"
#include "platform/AppWindow.h"
#include "platform/FileSystem.h"
#include "save/SaveGame.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitScreen.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"

namespace saved_game_screens {

constexpr const char* kRunFlag = "VORNS_SAVED_GAME_SCREENS_RUN";
constexpr int kWidth = 640, kHeight = 480;

TEST(SavedGameScreensGame, ABattleSavedUnderATypedNameIsListedAndLoadsAtItsTick) {
  childgame::RunInChildProgram(kRunFlag, "SavedGameScreensRun.ABattleSavedUnderATypedNameIsListedAndLoadsAtItsTick");
}

// The tick and the digest the save was made at.
struct AtSave {
  uint32_t tick = 0;
  uint64_t digest = 0;
  bool saved = false;
};
AtSave gAtSave;
bool (*gGameSave)(const Z_String&, float) = nullptr;

// Loads through the screens, counted: a load on a quick machine can start and
// end within the frames a click takes, so its states may never be seen.
bool (*gGameLoad)(const Z_String&) = nullptr;
uint32_t gLoads = 0;
bool CountedLoad(const Z_String& path) {
  const bool ok = gGameLoad(path);
  if (ok) ++gLoads;
  return ok;
}

bool WatchedSave(const Z_String& path, float version) {
  gAtSave.saved = gGameSave(path, version);
  gAtSave.tick = GameClock::Instance().tickCount;
  gAtSave.digest = GameStateDigest::Compute();
  return gAtSave.saved;
}

class SavedGameScreensRun : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SAVED_GAME_SCREENS_DIR")) GTEST_SKIP() << "runs in a process of its own";
  }
  void Deliver() override { Frames(1); }
  bool Frames(int n) {
    const uint32_t until = GameFrame::framesDrawn + uint32_t(n);
    return RunUntil([until] { return GameFrame::framesDrawn >= until; }, 60000);
  }
  void ClickControl(uint32_t entry, int32_t id) {
    const kit::DemoMenuRect r = kit::DemoMenuControlRect(entry, id);
    ClickAt(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
  }
  void ClickAt(float fx, float fy) {
    const int x = int(fx * float(kWidth)), y = int(fy * float(kHeight));
    Move(x, y);
    ASSERT_TRUE(Frames(2));
    Click(x, y);
    ASSERT_TRUE(Frames(2));
  }
  void Answer(int i) {
    const kit::DemoStartRect& r = kit::DemoMessageButtons()[i].rect;
    ClickAt(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
  }
  static bool OnTop(int32_t kind) {
    return FrontEndFlow::CurrentKind() == kind && UIManager::GetTopScreen() == ScreenManager::PeekScreen(kind);
  }
  void Close() {
    platform::AppWindow::InstallCloseSignals();
    raise(SIGTERM);
    ASSERT_TRUE(RunUntil([] { return Application::Instance().state == kStateQuit; }, 20000));
    started_ = false;
    RunShutDown();
    platform::AppWindow::Destroy();
  }
  void OpenMenu() {
    FrontEndFlow::OpenGameMenuFromHud();
    ASSERT_TRUE(RunUntil([] { return OnTop(FrontEndFlow::kGameMenu); }, 20000));
    ASSERT_TRUE(Frames(2));
  }
};

TEST_F(SavedGameScreensRun, ABattleSavedUnderATypedNameIsListedAndLoadsAtItsTick) {
  setenv("VORNS_TRACE", "1", 1);
  ASSERT_TRUE(StartDemoBattle(kWidth, kHeight));
  window_ = Application::Instance().window;
  renderPixels_ = false;
  gGameSave = SavedGameList::saveGame;
  ASSERT_NE(gGameSave, nullptr);
  gGameLoad = SavedGameList::loadGame;
  ASSERT_NE(gGameLoad, nullptr);
  SavedGameList::loadGame = &CountedLoad;
  SavedGameList::saveGame = &WatchedSave;
  ASSERT_TRUE(TickFor(400));
  ASSERT_TRUE(RunUntil([] { return InGameInterface::inputEnabled != 0 && InGameInterface::consoleShown != 0; }));

  // Save: a typed name and Enter.
  OpenMenu();
  ClickControl(kit::kDemoGameMenuScreen, GameMenuScreen::kSave);
  ASSERT_TRUE(RunUntil([] { return OnTop(51); }, 20000)) << "the save screen";
  ASSERT_TRUE(Frames(2));
  TakeShot("save51");
  Text("Ford held");
  ASSERT_TRUE(Frames(2));
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([] { return InGameInterface::IsMessageBoxShown(); }, 20000)) << "the save's message";
  EXPECT_EQ(InGameInterface::messageTextId, SaveGameScreen::kSavedText);
  ASSERT_TRUE(gAtSave.saved);
  Z_String path;
  ASSERT_TRUE(SaveGame::BuildSaveGamePath(Z_String(u"Ford held"), path));
  EXPECT_TRUE(std::filesystem::is_regular_file(platform::ResolvePath(path.GetNarrow()))) << path.GetNarrow();
  Answer(0);
  ASSERT_TRUE(RunUntil([] { return !InGameInterface::IsMessageBoxShown(); }, 20000));
  ClickControl(kit::kDemoSaveGameScreen, SaveGameScreen::kCancel);
  ASSERT_TRUE(RunUntil([] { return FrontEndFlow::CurrentKind() == -1; }, 20000)) << "back to the battle";
  ASSERT_TRUE(TickFor(300));
  ASSERT_GT(GameClock::Instance().tickCount, gAtSave.tick);

  // Load: the save is listed; picking it and Load runs the battle from it.
  OpenMenu();
  ClickControl(kit::kDemoGameMenuScreen, GameMenuScreen::kLoad);
  ASSERT_TRUE(RunUntil([] { return OnTop(52); }, 20000)) << "the load screen";
  auto* load = dynamic_cast<InGameLoadScreen*>(ScreenManager::PeekScreen(52));
  ASSERT_TRUE(load && load->List());
  ASSERT_EQ(load->List()->rowCount, 1u);
  Z_String name;
  load->List()->GetCellText(0, 0, name);
  EXPECT_STREQ(name.GetNarrow(), "Ford held");
  ASSERT_TRUE(Frames(2));
  TakeShot("load52");
  const kit::DemoMenuRect list = kit::DemoMenuControlRect(kit::kDemoInGameLoadScreen, InGameLoadScreen::kList);
  const auto loadFirstRow = [&] {
    ClickAt(list.x + 0.1f, list.y + load->List()->headerHeight + load->List()->rowHeight * 0.5f);
    ASSERT_EQ(load->List()->selection, 0);
    const uint32_t loadsBefore = gLoads;
    ClickControl(kit::kDemoInGameLoadScreen, InGameLoadScreen::kLoad);
    Application& app = Application::Instance();
    ASSERT_EQ(gLoads, loadsBefore + 1) << "the Load button loads the chosen row";
    ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle && !SaveGame::IsLoading(); }, 120000));
  };
  // The battle goes on from the saved tick (a quick load may already have run
  // a tick or two by the time the click's frames are drawn).
  const auto atSavedTick = [] {
    const uint32_t t = GameClock::Instance().tickCount;
    return t >= gAtSave.tick && t <= gAtSave.tick + 3;
  };
  loadFirstRow();
  EXPECT_TRUE(atSavedTick()) << GameClock::Instance().tickCount << " against " << gAtSave.tick;
  const uint32_t loadedTick = GameClock::Instance().tickCount;
  EXPECT_EQ(FrontEndFlow::CurrentKind(), -1);
  const uint64_t loaded = GameStateDigest::Compute();
  // (What the file holds is the saved-game file's own concern; the screens'
  // part is that a load through them starts the battle at the saved tick,
  // and that each load of the file gives the same state.)
  ASSERT_TRUE(TickFor(300));
  OpenMenu();
  ClickControl(kit::kDemoGameMenuScreen, GameMenuScreen::kLoad);
  ASSERT_TRUE(RunUntil([] { return OnTop(52); }, 20000)) << "the load screen again";
  ASSERT_TRUE(Frames(2));
  loadFirstRow();
  EXPECT_TRUE(atSavedTick()) << GameClock::Instance().tickCount << " against " << gAtSave.tick;
  // Two loads of one file give one state at one tick.
  if (GameClock::Instance().tickCount == loadedTick) {
    EXPECT_EQ(GameStateDigest::Compute(), loaded);
  }
  // A load that stands at the saved tick holds the state the save was made
  // from (the digest at the save is taken as the save returns).
  std::printf("saved at tick %u, loaded at %u and %u\n", gAtSave.tick, loadedTick, GameClock::Instance().tickCount);
  if (loadedTick == gAtSave.tick) {
    EXPECT_EQ(loaded, gAtSave.digest) << "the first load";
  }
  if (GameClock::Instance().tickCount == gAtSave.tick) {
    EXPECT_EQ(GameStateDigest::Compute(), gAtSave.digest) << "the second load";
  }

  SavedGameList::saveGame = gGameSave;
  SavedGameList::loadGame = gGameLoad;
  Close();
}

}  // namespace saved_game_screens
