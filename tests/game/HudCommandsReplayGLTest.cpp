// The lockstep of the HUD's clicks: a child game whose player selects the
// demo barracks, trains, researches and cancels an entry from its queue icon
// through the one input driver records a replay; `vorns -replay` of it in another process prints every
// tick's state digest as the driven game did.
//
// HudCommandsReplay.* runs HudCommandsReplayRun.* in a child test program.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "control/SelectionManager.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "hud/MainHud.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"
#include "save/ReplayFile.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/GameCameraView.h"
#include "tests/game/TickDigestLines.h"
#include "tools/kit/KitHudScreen.h"
#include "ui/UIWidget.h"
#include "units/Unit.h"
#include "tools/kit/KitModelDemo.h"

namespace hud_commands_replay {

constexpr const char* kRunFlag = "VORNS_HUD_REPLAY_RUN";
constexpr const char* kFastFlag = "VORNS_HUD_REPLAY_FAST_RUN";
constexpr uint32_t kReplayTicks = 120;
// The fast playback goes on to a minute in, when shots fly at moving units.
constexpr uint32_t kFastTicks = 600;
namespace fs = std::filesystem;

TEST(HudCommandsReplay, AReplayOfHudClicksPlaysTheSameTicks) {
  childgame::ExpectTheReplayPlaysTheDrivenTicks(
      kRunFlag, "HudCommandsReplayRun.*", "VORNS_HUD_REPLAY_OUT", kReplayTicks,
      [](const std::string& folder) {
        // The replay again in a third program, whose player speeds it up from
        // the replay panel: several ticks a frame, each tick's game time
        // unchanged, so the same ticks.
        childgame::RunInChildProgram(kFastFlag, "HudCommandsReplayFast.*", 240000,
                                     {"VORNS_HUD_REPLAY_OUT=" + folder});
        const std::vector<std::string> driven = childgame::TickLines(folder + "/driven-long");
        ASSERT_GE(driven.size(), size_t(kFastTicks - 2));
        childgame::ExpectSameTickLines(driven, childgame::TickLines(folder + "/fast"),
                                       "the replay played at six times the pace");
      });
}

class HudReplayChild : public childgame::ChildGameTest, protected SdlInputDriver {
 protected:
  virtual const char* RunFlag() const = 0;
  void SetUp() override {
    if (!PrepareGameFolder(RunFlag(), "VORNS_HUD_REPLAY_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (HudCommandsReplay.*)";
  }
  void Deliver() override { Frames(1); }
  void ClickHud(const kit::DemoHudRect& r) {
    const Z_Viewport& v = Z_Rasterizer::GetViewport();
    const int x = int((r.x + r.width * 0.5f) * float(v.width)), y = int((r.y + r.height * 0.5f) * float(v.height));
    Move(x, y);
    Frames(2);
    Click(x, y);
    Frames(3);
  }
};

class HudCommandsReplayRun : public HudReplayChild {
 protected:
  const char* RunFlag() const override { return kRunFlag; }
};

class HudCommandsReplayFast : public HudReplayChild {
 protected:
  const char* RunFlag() const override { return kFastFlag; }
};

// The HUD clicks while the battle records; the replay and the tick digests
// go to the parent.
TEST_F(HudCommandsReplayRun, HudClicksWhileTheBattleRecords) {
  constexpr int32_t kBarracks = kit::kDemoBarracksType;
  setenv("VORNS_TRACE", "1", 1);
  const char* out = std::getenv("VORNS_HUD_REPLAY_OUT");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(StartDemoBattle(640, 480));
  window_ = Application::Instance().window;
  renderPixels_ = true;
  ASSERT_TRUE(ReplayFile::Instance().IsRecording());
  ASSERT_TRUE(Frames(3));
  BuildingManager::Cursor cursor = nullptr;
  Building* barracks = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(0, cursor); b && !barracks;
       b = BuildingManager::NextBuildingOfPlayer(0, cursor))
    if (b->GetType() == kBarracks) barracks = b;
  ASSERT_NE(barracks, nullptr);
  SetSteepView(25.0f);
  GameCamera::Instance().SetTarget(barracks->position.x, barracks->position.y - 6.0f);
  ASSERT_TRUE(Frames(3));
  // The selection goes out as its command; the train button's click as the
  // produce command.
  SelectionManager::SelectBuilding(ObjectHandle(barracks->GetHandle()));
  ASSERT_TRUE(Frames(10));
  // Train a knight, research the drill (slot 6), train a second knight and
  // cancel it from its queue icon: every one a game command.
  ClickHud(kit::DemoHudCommandButton(0));
  ASSERT_TRUE(Frames(6));
  ClickHud(kit::DemoHudCommandButton(6));
  ASSERT_TRUE(Frames(6));
  ClickHud(kit::DemoHudCommandButton(0));
  ASSERT_TRUE(RunUntil([&] { return barracks->Queue().Count() >= 3; }, 30000)) << "three entries queued by clicks";
  ASSERT_TRUE(Frames(20));
  MainHud* hud = MainHud::Current();
  ASSERT_NE(hud, nullptr);
  ASSERT_FALSE(hud->Control(53)->hidden) << "the third queue icon";
  ClickHud(kit::DemoHudGridSlot(10));
  ASSERT_TRUE(RunUntil([&] { return barracks->Queue().Count() == 2; }, 30000)) << "the icon's click cancels it";
  ASSERT_LT(GameClock::Instance().tickCount, kReplayTicks - 10) << "the clicks came early enough to compare";
  ASSERT_TRUE(TickUntil([] { return GameClock::Instance().tickCount >= kFastTicks + 4; }));
  ASSERT_TRUE(ReplayFile::Instance().FinishRecording());
  fs::copy_file(home_ + "/Replays/Replay_Default.kvp", std::string(out) + "/Replay_Default.kvp");
  std::fflush(stdout);
  childgame::KeepTickLines(root_ + "/log", std::string(out) + "/driven", kReplayTicks);
  childgame::KeepTickLines(root_ + "/log", std::string(out) + "/driven-long", kFastTicks);
}

// The recorded battle played by `vorns -replay`, its player pressing the
// replay panel's fast button (the command button of slot 2) a few ticks in;
// the tick digests go to the parent.
TEST_F(HudCommandsReplayFast, TheReplayPanelsFastButtonPlaysTheRecordedTicks) {
  setenv("VORNS_TRACE", "1", 1);
  const char* out = std::getenv("VORNS_HUD_REPLAY_OUT");
  ASSERT_NE(out, nullptr);
  fs::create_directories(home_ + "/Replays");
  fs::copy_file(std::string(out) + "/Replay_Default.kvp", home_ + "/Replays/Replay_Default.kvp");
  ASSERT_TRUE(StartBattleFromCommandLine({"-replay", "Replay_Default.kvp"}));
  ASSERT_TRUE(ReplayFile::Instance().IsPlaying());
  window_ = Application::Instance().window;
  renderPixels_ = true;
  ASSERT_TRUE(Frames(2));
  ClickHud(kit::DemoHudCommandButton(2));
  GameClock& clock = GameClock::Instance();
  ASSERT_FLOAT_EQ(clock.speedMultiplier, 1.0f / 6.0f) << "the fast button sets six times the pace";
  EXPECT_LT(clock.tickCount, 40u) << "sped up before the fighting";
  ASSERT_TRUE(RunUntil([&] { return clock.tickCount >= kFastTicks + 2 || !ReplayFile::Instance().IsPlaying(); },
                       180000));
  std::fflush(stdout);
  childgame::KeepTickLines(root_ + "/log", std::string(out) + "/fast", kFastTicks);
}

}  // namespace hud_commands_replay
