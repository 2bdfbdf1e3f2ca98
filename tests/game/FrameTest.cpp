#include "game/GameFrame.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/InputContextStack.h"
#include "control/Z_Input.h"
#include "platform/Keyboard.h"
#include "frontend/FrontEndFlow.h"
#include "game/AppMain.h"
#include "game/Application.h"
#include "game/BattleLoader.h"
#include "game/GameClock.h"
#include "game/InputHooks.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"
#include "net/MultiplayerSession.h"
#include "platform/AppWindow.h"
#include "platform/BaseFolder.h"
#include "render/Z_DisplaySettings.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "render/Z_Rasterizer.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The GL driver keeps allocations of its own past its unloading at exit; the
// leak checker of sanitizer builds is not to count them.
struct DriverAllocations {
#if defined(__SANITIZE_ADDRESS__)
  DriverAllocations() { __lsan_disable(); }
  ~DriverAllocations() { __lsan_enable(); }
#endif
};

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application& app = Application::Instance();
    app.state = kStateBattle;
    app.active = 1;
    app.foreground = 1;
    GameFrame::drawingSuspended = 0;
    MultiplayerSession::StopTurnClock();
    GameClock& clock = GameClock::Instance();
    clock.Reset();
    clock.SetSpeedIndex(5);
    clock.requestedSpeedIndex = 5;
  }
  void TearDown() override {
    FrontEndFlow::currentKind = -1;
    GameSettings::Instance().gameType = 0;
    GameClock::Instance().Reset();
    Application::Instance().state = kStateStartUp;
    GameFrame::drawingSuspended = 1;
  }
  BattleLoader loader;
};

std::string TempFolder() {
  char name[] = "/tmp/vorns-frame-XXXXXX";
  return std::string(mkdtemp(name)) + "/";
}

TEST(FrameModes, ScreenTable) {
  const struct {
    int32_t screen;
    uint8_t scene, interface;
  } cases[] = {{7, 1, 0},  {12, 1, 0}, {18, 1, 0}, {34, 1, 0}, {0, 0, 1},  {9, 0, 1},  {40, 0, 1},
               {64, 0, 1}, {11, 0, 0}, {21, 0, 0}, {55, 0, 0}, {60, 0, 0}, {65, 0, 0}, {-1, 0, 0}};
  for (const auto& c : cases) {
    uint8_t scene = 9, interface = 9;
    GameFrame::FrameModesForScreen(c.screen, scene, interface);
    EXPECT_EQ(scene, c.scene) << c.screen;
    EXPECT_EQ(interface, c.interface) << c.screen;
  }
}

TEST_F(FrameTest, ThreeTicksDueGiveThreeTicksAndOneDraw) {
  GameClock& clock = GameClock::Instance();
  clock.turnCredit = 3.0f;
  clock.speedMultiplier = 0.5f;  // 50 ms ticks
  clock.lastTickTime = 1000;
  uint32_t ticks = GameFrame::ticksRun, frames = GameFrame::framesDrawn;
  GameFrame::RunFrame(loader, 1150);
  EXPECT_EQ(GameFrame::ticksRun - ticks, 3u);
  EXPECT_EQ(GameFrame::framesDrawn - frames, 1u);
}

// The frame cap waits until the next frame is due, a tick the credit allows
// ends the wait sooner (at once when already due, never while paused), and
// loading and start-up run uncapped.
TEST_F(FrameTest, TheFrameCapWaitsForTheNextFrameOrTick) {
  GameClock& clock = GameClock::Instance();  // 100 ms ticks at speed 5
  const struct {
    uint32_t cap;
    int32_t state;
    float credit;
    uint32_t lastTick, now;
    uint8_t paused;
    uint32_t wait;
  } cases[] = {
      {0, kStateBattle, 0.0f, 0, 1010, 0, 0},            // no cap
      {30, kStateBattle, 0.0f, 0, 1010, 0, 23},          // 33 ms frames, no credit
      {30, kStateBattle, 0.0f, 0, 1040, 0, 0},           // the frame is late already
      {30, kStateBattle, 1.0f, 920, 1010, 0, 10},        // the tick at 1020 comes first
      {30, kStateBattle, 1.0f, 950, 1010, 0, 23},        // the frame at 1033 comes first
      {30, kStateBattle, 1.0f, 900, 1010, 0, 0},         // the tick is due
      {30, kStateBattle, 1.0f, 900, 1010, 1, 23},        // paused: no tick runs
      {30, kStateFrontEnd, 0.0f, 0, 1010, 0, 23},
      {30, kStateBattleResults, 0.0f, 0, 1010, 0, 23},
      {30, kStateBattleLoading, 0.0f, 0, 1010, 0, 0},
      {30, kStateStartUp, 0.0f, 0, 1010, 0, 0},
      {2000, kStateBattle, 0.0f, 0, 1000, 0, 1},         // at most one frame a millisecond
  };
  for (const auto& c : cases) {
    GameFrame::frameCap = c.cap;
    GameFrame::lastPacedFrame = 1000;
    Application::Instance().state = c.state;
    clock.turnCredit = c.credit;
    clock.lastTickTime = c.lastTick;
    clock.renderTime.frozen = c.paused;
    EXPECT_EQ(GameFrame::PacingWait(c.now), c.wait) << c.cap << " " << c.state << " " << c.now << " " << c.lastTick;
  }
  GameFrame::frameCap = 0;
  clock.renderTime.frozen = 0;
}

TEST_F(FrameTest, MenuScreensLimitTicksExceptInNetworkedGames) {
  GameClock& clock = GameClock::Instance();
  FrontEndFlow::currentKind = 40;  // an interface-mode screen
  for (int gameType : {2, 3}) {
    GameSettings::Instance().gameType = gameType;
    clock.turnCredit = 3.0f;
    clock.speedMultiplier = 0.5f;
    clock.lastTickTime = 1000;
    uint32_t ticks = GameFrame::ticksRun;
    GameFrame::RunFrame(loader, 1150);
    EXPECT_EQ(GameFrame::interfaceMode, 1);  // what is drawn follows the screen
    if (gameType < 3) {
      EXPECT_EQ(GameFrame::ticksRun - ticks, 1u);  // at most one tick under a menu screen
    } else {
      // The local screen may not change what a networked game simulates.
      EXPECT_EQ(GameFrame::ticksRun - ticks, 3u);
    }
  }
}

TEST_F(FrameTest, ScreenshotKeyWritesNumberedTgaFiles) {
  [[maybe_unused]] DriverAllocations driver;
  std::string base = TempFolder();
  platform::SetBaseFolder(base);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  void* window = platform::AppWindow::Create("Kestrovar", 320, 240);
  ASSERT_NE(window, nullptr);
  Z_DisplaySettings display;
  display.modeIndex = 0;  // the window's client area
  display.windowed = 1;
  ASSERT_TRUE(Z_Rasterizer::Init(display, window));
  Application::Instance().state = kStateFrontEnd;

  ASSERT_TRUE(Z_Input::Init(window, 50));
  // The shell's contexts with the menus' one live, as in the front end.
  InputHooks::Install();
  InputContextStack::Reset(InputContextStack::kMenus);
  const auto tap = [&](uint32_t key) {
    platform::Keyboard::Push(key, true);
    Z_Input::Poll();
    GameFrame::MenuTickFrame(loader, 0);
    platform::Keyboard::Push(key, false);
    Z_Input::Poll();
  };
  tap(0xB7);  // Print Screen
  EXPECT_EQ(GameFrame::ScreenshotRequested, 0);
  EXPECT_TRUE(std::filesystem::exists(base + "Screenshots/Screenshot0000.tga"));
  tap(0x58);  // F12 takes none
  EXPECT_FALSE(std::filesystem::exists(base + "Screenshots/Screenshot0001.tga"));
  tap(0xB7);
  EXPECT_FALSE(std::filesystem::exists(base + "Screenshots/Screenshot0002.tga"));
  Z_Input::Shutdown();

  for (const char* name : {"Screenshot0000.tga", "Screenshot0001.tga"}) {
    std::ifstream in(base + "Screenshots/" + name, std::ios::binary);
    ASSERT_TRUE(in.good()) << name;
    unsigned char header[18] = {};
    in.read(reinterpret_cast<char*>(header), 18);
    EXPECT_EQ(header[2], 2);  // uncompressed true colour
    EXPECT_EQ(header[12] | header[13] << 8, 320);
    EXPECT_EQ(header[14] | header[15] << 8, 240);
    EXPECT_EQ(header[16], 32);
    in.seekg(0, std::ios::end);
    EXPECT_EQ(static_cast<long>(in.tellg()), 18L + 320L * 240L * 4L);
  }
  Z_Rasterizer::Kill();
  platform::AppWindow::Destroy();
  platform::SetBaseFolder("");
  std::filesystem::remove_all(base);
}

TEST(Screenshot, TheTenThousandAndFirstWritesNothing) {
  std::string folder = TempFolder();
  char path[512];
  ASSERT_TRUE(GameFrame::NextScreenshotName(folder.c_str(), path, sizeof path));
  EXPECT_EQ(std::string(path), folder + "/Screenshot0000.tga");
  for (int n = 0; n < 10000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "Screenshot%04d.tga", n);
    std::ofstream(folder + name).put('x');
  }
  EXPECT_FALSE(GameFrame::NextScreenshotName(folder.c_str(), path, sizeof path));
  std::filesystem::remove(folder + "Screenshot0042.tga");
  ASSERT_TRUE(GameFrame::NextScreenshotName(folder.c_str(), path, sizeof path));
  EXPECT_EQ(std::string(path), folder + "/Screenshot0042.tga");
  std::filesystem::remove_all(folder);
}

// The test aid's tick list: rising numbers separated by commas; anything
// else takes no screenshot at all.
TEST(Screenshot, TheTickListTakesRisingNumbersOrNone) {
  const struct {
    const char* text;
    std::vector<uint32_t> ticks;
  } cases[] = {
      {"65", {65}},
      {"40,65,480", {40, 65, 480}},
      {"1,2,3,4,5,6,7,8", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"1,2,3,4,5,6,7,8,9", {}},  // past the table
      {"65,40", {}},              // not rising
      {"40,40", {}},
      {"0", {}},
      {"", {}},
      {"40,", {}},
      {",40", {}},
      {"40;65", {}},
      {"-5", {}},
      {" 40", {}},
      {"40, 65", {}},
      {"4294967296", {}},
      {"x", {}},
  };
  for (const auto& c : cases) {
    uint32_t ticks[8] = {};
    const uint32_t n = GameFrame::ParseScreenshotTicks(c.text, ticks, 8);
    EXPECT_EQ(std::vector<uint32_t>(ticks, ticks + n), c.ticks) << '"' << c.text << '"';
  }
  uint32_t none[8] = {};
  EXPECT_EQ(GameFrame::ParseScreenshotTicks(nullptr, none, 8), 0u);
}

TEST_F(FrameTest, FirstFrameWithAMapFillsATwoPlayerGame) {
  GameSetup& setup = GameSetup::Instance();
  setup.Reset();
  setup.mapPath = u"hills.ksv";
  setup.gameName = u"the game";  // names the game, not the player
  // The local player takes the current profile's player name: its online name when it has one.
  if (!ProfileManager::GetCurrentProfile()) {
    ASSERT_TRUE(ProfileManager::LoadAllProfiles());
  }
  PlayerProfile* profile = ProfileManager::GetCurrentProfile();
  ASSERT_NE(profile, nullptr);
  const auto onlineName = profile->info.onlineName;
  profile->info.onlineName = u"bob";
  Application::Instance().state = kStateStartUp;
  GameFrame::RunFrame(loader, 0);
  EXPECT_EQ(Application::Instance().state, kStateBattleStart);
  EXPECT_EQ(Z_String(u"hills.ksv").Compare(setup.mapPath, true), 0);
  const GameSetup::Slot& human = setup.slots[0];
  const GameSetup::Slot& ai = setup.slots[1];
  EXPECT_EQ(human.kind, 3u);
  EXPECT_EQ(human.side, 1u);
  EXPECT_EQ(human.colour, 1);
  EXPECT_EQ(Z_String(u"bob").Compare(human.name, true), 0);
  profile->info.onlineName = onlineName;
  EXPECT_EQ(ai.kind, 1u);
  EXPECT_EQ(ai.side, 2u);
  EXPECT_EQ(ai.colour, 0);
  EXPECT_EQ(Z_String(u"AI Player").Compare(ai.name, true), 0);
  EXPECT_EQ(setup.CountTakenSlots(), 2);
  EXPECT_EQ(GameSettings::Instance().gameType, 2);
  setup.Reset();

  // Without a map the front end follows.
  Application::Instance().state = kStateStartUp;
  GameFrame::RunFrame(loader, 0);
  EXPECT_EQ(Application::Instance().state, kStateReturnToFrontEnd);
  GameFrame::RunFrame(loader, 0);
  EXPECT_EQ(Application::Instance().state, kStateFrontEnd);
}

// A fixed seed for a -map battle comes from VORNS_BATTLE_SEED; an unreadable
// value (or none) leaves the clock's.
TEST_F(FrameTest, AMapStartTakesAFixedSeedFromTheEnvironment) {
  const struct {
    const char* value;
    bool fixed;
    uint32_t seed;
  } cases[] = {{"20261215", true, 20261215u}, {"4294967295", true, 4294967295u}, {"12x", false, 12u},
               {"4294967296", false, 0u}, {"", false, 0u}, {"0", false, 0u}};
  GameSetup& setup = GameSetup::Instance();
  for (const auto& c : cases) {
    setenv("VORNS_BATTLE_SEED", c.value, 1);
    setup.Reset();
    setup.mapPath = u"hills.ksv";
    Application::Instance().state = kStateStartUp;
    GameFrame::RunFrame(loader, 0);
    EXPECT_EQ(Application::Instance().state, kStateBattleStart);
    if (c.fixed) {
      EXPECT_EQ(setup.seed, c.seed) << c.value;
    } else {
      EXPECT_NE(setup.seed, 0u) << c.value;
      if (c.seed != 0) {
        EXPECT_NE(setup.seed, c.seed) << c.value;
      }
    }
  }
  unsetenv("VORNS_BATTLE_SEED");
  setup.Reset();
}

TEST_F(FrameTest, EndOfBattleRoad) {
  Application& app = Application::Instance();
  app.state = kStateBattleEndFade;
  const int32_t road[] = {kStateEndBattle, kStateReturnToFrontEnd, kStateFrontEnd, kStateFrontEnd};
  for (int32_t next : road) {
    GameFrame::RunFrame(loader, 0);
    EXPECT_EQ(app.state, next);
  }
}

TEST_F(FrameTest, CloseRequestQuitsFromAnyState) {
  for (int32_t state : {kStateStartUp, kStateFrontEnd, kStateBattle, kStateBattleLoading}) {
    Application::Instance().state = state;
    OnClose();
    EXPECT_EQ(Application::Instance().state, kStateQuit);
  }
}

}  // namespace
