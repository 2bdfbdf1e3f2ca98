// The interface and the mission log look after a quick load as they looked
// at the quick save, though the battle ran on between the two: in the demo
// mission a minute in (its objectives, hint, dialogue and minimap marker set
// by its script; the minimap, which shows the world, is left out), with a
// hero in a slot and the script's countdown held, the
// battle is stopped and the mission log, opened by the HUD's button, shot in
// each of its three views; F5 saves and the HUD is shot. The battle runs on
// and the interface changes (another objective, a hint, the dialogue, the
// hero slot emptied, the countdown running). F9 loads: the HUD and each view
// of the log equal the shots taken at the save, where the changed interface
// did not.
//
// SavedInterfaceImages.* runs SavedInterfaceImagesRun.* in a child test
// program; the child keeps its screenshots in VORNS_SAVED_INTERFACE_IMAGES_DIR
// when set.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "buildings/PlayerManager.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/MissionLogScreen.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "hud/HeroPortraitPanel.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "save/SaveGame.h"
#include "tests/game/BattleFreeze.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/FrontEndChildTest.h"
#include "tools/kit/KitHudPanels.h"
#include "tools/kit/KitHudScreen.h"
#include "tools/kit/KitMenuScreens.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace saved_interface_images {

using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_SAVED_INTERFACE_IMAGES_RUN";
constexpr int32_t kWarden = 12;
std::vector<std::string> g_compared;

TEST(SavedInterfaceImages, TheHudAndTheMissionLogLookAsAtTheQuickSaveAfterTheQuickLoad) {
  childgame::RunInChildProgram(kRunFlag, "SavedInterfaceImagesRun.*", 600000);
}

class SavedInterfaceImagesRun : public childgame::FrontEndChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SAVED_INTERFACE_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (SavedInterfaceImages.*)";
    // The seed of the other demo-mission runs, whose scenes end in time.
    setenv("VORNS_BATTLE_SEED", "4242", 1);
  }
  void Deliver() override { Frames(2); }
  // The battle stopped between turns; the number of ticks that ran meanwhile.
  uint32_t Freeze() { return childgame::FreezeBattle([this] { Frames(1); }); }
  void Thaw() { childgame::ThawBattle(); }
  void ClickHud(const kit::DemoHudRect& r) { ClickAt(r.x + r.width * 0.5f, r.y + r.height * 0.5f); }

  // The mission log opened by the HUD's button (which takes no clicks while
  // the game is paused) and shot paused in its objectives, hints and
  // dialogue views, then closed.
  std::vector<Shot> LogShots(const std::string& when) {
    std::vector<Shot> shots;
    Thaw();
    ClickHud(kit::kDemoHudMenuButtons[1]);
    if (!RunUntil([] { return OnTop(FrontEndFlow::kMissionLog); }, 20000)) {
      ADD_FAILURE() << "the mission log did not open";
      return shots;
    }
    Freeze();
    Frames(3);
    shots.push_back(TakeShot("log-objectives-" + when));
    ClickControl(kit::kDemoMissionLogScreen, MissionLogScreen::kHintsTab);
    Frames(3);
    shots.push_back(TakeShot("log-hints-" + when));
    ClickControl(kit::kDemoMissionLogScreen, MissionLogScreen::kDialogueTab);
    Frames(3);
    shots.push_back(TakeShot("log-dialogue-" + when));
    ClickControl(kit::kDemoMissionLogScreen, MissionLogScreen::kObjectivesTab);
    ClickControl(kit::kDemoMissionLogScreen, MissionLogScreen::kClose);
    if (!RunUntil([] { return FrontEndFlow::CurrentKind() == -1; }, 20000)) ADD_FAILURE() << "the log did not close";
    Frames(3);
    return shots;
  }
  // A part of the screen, as fractions of its size.
  struct Rect {
    float x, y, width, height;
  };
  // Pixels of the part that differ by more than a little.
  static int Differing(const Shot& a, const Shot& b, const Rect& r) {
    int n = 0;
    const int x0 = int(r.x * float(a.width)), x1 = int((r.x + r.width) * float(a.width));
    const int y0 = int(r.y * float(a.height)), y1 = int((r.y + r.height) * float(a.height));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += childgame::ChannelDistance(a.Pixel(x, y), b.Pixel(x, y)) > 24;
    return n;
  }
  // The HUD's bar right of the minimap, the inside of the second hero slot's
  // portrait, and the log's panel but for its corner under the minimap.
  static constexpr Rect kHudBar = {0.13f, 0.865f, 0.87f, 0.135f},
                        kHeroPortrait = {kit::kDemoHeroX + 0.01f, kit::kDemoHeroTop + HeroPortraitPanel::kSlotHeight,
                                         kit::kDemoHeroWidth - 0.02f, kit::kDemoHeroPortraitHeight},
                        kLogPanel = {0.06f, 0.06f, 0.87f, 0.8f}, kLogFoot = {0.13f, 0.86f, 0.8f, 0.08f};
};

TEST_F(SavedInterfaceImagesRun, StoppedAtTheSaveAndAfterTheLoad) {
  AddDemoMission();
  ASSERT_TRUE(StartDemoMission(kFrontEndWidth, kFrontEndHeight));
  window_ = Application::Instance().window;
  renderPixels_ = false;
  Application& app = Application::Instance();
  // A minute in: the mission's cinematic is over and its dialogue scene
  // filled the objectives, the hint, the log's lines and a marker.
  ASSERT_TRUE(TickFor(62000));
  ASSERT_TRUE(RunUntil([] { return InGameInterface::inputEnabled != 0 && InGameInterface::consoleShown != 0; }));
  MainHud* hud = MainHud::Current();
  ASSERT_NE(hud, nullptr);
  ASSERT_NE(hud->FindObjective(1203), nullptr) << "the mission's objective";
  ASSERT_FALSE(MissionLogScreen::dialogueLines.empty()) << "the mission's dialogue";
  // A Warden of the local player in the first hero slot, and the script's
  // countdown held (a held countdown shows the same text whatever ticks run
  // before a frame).
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  Z_Matrix at;
  at.Identity();
  at.m[3][0] = 20.0f;
  at.m[3][1] = 28.0f;
  ASSERT_NE(UnitManager::CreateUnit(at, local, kWarden, 1.0f, UnitManager::kAnySlot, false, false), nullptr);
  ASSERT_EQ(hud->AddHeroSlot(kWarden), 1);
  GameClock& clock = GameClock::Instance();
  hud->TimerStartScriptTimer(7);
  ASSERT_TRUE(TickFor(1500));
  hud->TimerPauseScriptTimer(true);
  ASSERT_TRUE(TickFor(1500));
  Freeze();
  const std::vector<Shot> logBefore = LogShots("before");
  ASSERT_EQ(logBefore.size(), 3u);
  SaveGame::KeepLoadedBytes();
  Key(SDL_SCANCODE_F5);
  ASSERT_TRUE(RunUntil([&] { return QuickSaveWritten(); }, 20000)) << "F5 quick-saves";
  const uint32_t remaining = hud->timer.remaining, ticks = clock.tickCount;
  // The HUD as it was saved: the game stays stopped.
  Frames(3);
  const Shot hudBefore = TakeShot("hud-before");
  ASSERT_TRUE(hudBefore.Valid());
  ASSERT_EQ(clock.tickCount, ticks);

  // The battle runs on and the interface changes.
  Thaw();
  ASSERT_TRUE(TickFor(5000));
  hud->AddNewMainObjective(1300, true);
  hud->MarkObjectiveAsComplete(1203);
  hud->AddHintText(1211);
  hud->SetHeroSlot(1, -1);
  hud->TimerPauseScriptTimer(false);
  MissionLogScreen::dialogueLines.clear();
  MissionLogScreen::AddDialogueText(Z_String(u"Ana"), Z_String(u"the ford is lost"));
  ASSERT_TRUE(TickFor(2000));
  Freeze();
  const std::vector<Shot> logChanged = LogShots("changed");
  ASSERT_EQ(logChanged.size(), 3u);
  const Shot hudChanged = TakeShot("hud-changed");

  Thaw();
  Key(SDL_SCANCODE_F9);
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateReloadBattle || app.state != kStateBattle; }, 20000));
  ASSERT_TRUE(RunUntil([&] { return app.state == kStateBattle && !SaveGame::IsLoading(); }, 120000))
      << SaveGame::LastLoadFailure();
  ASSERT_TRUE(SaveGame::HoldsLoadedBytes()) << "no tick ran after the load yet";
  hud = MainHud::Current();
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->timer.remaining, remaining);
  EXPECT_EQ(hud->timer.paused, 1);
  g_compared.clear();
  SaveGame::CompareLoadedBlocks([](const char* text) { g_compared.emplace_back(text); });
  std::string lines;
  for (const std::string& l : g_compared) lines += l + "\n";
  for (const char* block : {"block 16 same\n", "block 18 same\n", "block 20 same\n"})
    EXPECT_NE(lines.find(block), std::string::npos) << lines;
  // The loaded battle draws once its first turn came; then it stops.
  ASSERT_TRUE(Frames(1));
  Freeze();
  Frames(3);
  const Shot hudAfter = TakeShot("hud-after");
  const std::vector<Shot> logAfter = LogShots("after");
  ASSERT_EQ(logAfter.size(), 3u);

  // The interface's parts of each shot: the HUD's bar right of the minimap
  // (timer, resources, buttons) and the hero portraits at the left edge;
  // the log's panel. The battle behind them and the minimap show the world,
  // and the notice rows at the top left are what happened lately, not kept.
  struct Compared {
    const char* name;
    const Shot *before, *changed, *after;
    std::vector<Rect> rects;
  };
  const std::vector<Rect> hudParts = {kHudBar, kHeroPortrait}, logPart = {kLogPanel, kLogFoot};
  const Compared compared[] = {{"the HUD", &hudBefore, &hudChanged, &hudAfter, hudParts},
                               {"the log's objectives", &logBefore[0], &logChanged[0], &logAfter[0], logPart},
                               {"the log's hints", &logBefore[1], &logChanged[1], &logAfter[1], logPart},
                               {"the log's dialogue", &logBefore[2], &logChanged[2], &logAfter[2], logPart}};
  for (const Compared& c : compared) {
    ASSERT_TRUE(c.after->Valid() && c.changed->Valid()) << c.name;
    ASSERT_EQ(c.after->width, c.before->width);
    ASSERT_EQ(c.after->height, c.before->height);
    int differing = 0, changedBy = 0;
    for (const Rect& r : c.rects) {
      differing += Differing(*c.before, *c.after, r);
      changedBy += Differing(*c.before, *c.changed, r);
    }
    std::cout << c.name << ": " << differing << " pixels differ after the load, " << changedBy
              << " in the changed battle\n";
    EXPECT_GT(changedBy, 40) << c.name << ": the changed battle looks otherwise";
    EXPECT_EQ(differing, 0) << c.name;
  }
}

}  // namespace saved_interface_images
