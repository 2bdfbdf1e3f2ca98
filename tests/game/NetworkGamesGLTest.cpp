// Two programs meet through the local-network screens, each a child game of
// its own driven by the one input driver: the host opens the network game
// browser, hosts "Test" on Demo.ksv through the host game dialog and reaches
// the staging room; the client's browser lists the game within two discovery
// periods (a screenshot), the player selects its row and joins through the
// joining dialog into the staging room, where both see both rows. The
// client's player clicks Ready, the host's Start, and both play the same
// battle: the same start turn and the same sync words turn by turn.
// The multiplayer menu is not written yet: both reach the browser by the
// flow's switch, the client in client mode as that menu would leave it.
//
// NetworkGames.* runs NetworkGamesRun.Host and NetworkGamesRun.Client at once
// under the CTest entry that locks the game ports. The search stays on the
// loopback address.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/FrontEndFlow.h"
#include "frontend/HostGameScreen.h"
#include "frontend/JoiningScreen.h"
#include "frontend/LevelList.h"
#include "frontend/MultiplayerMenuScreen.h"
#include "frontend/MainMenuScreen.h"
#include "frontend/NetworkGameScreen.h"
#include "frontend/ScreenManager.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/CommandLineOptions.h"
#include "game/CommandLine.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "net/MultiplayerSession.h"
#include "net/Z_Session.h"
#include "platform/AppWindow.h"
#include "render/Z_Rasterizer.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/TickDigestLines.h"
#include "tests/game/StagingRoomChildTest.h"
#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitNetworkScreens.h"
#include "tools/kit/KitOnlineMenus.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UITextList.h"

namespace network_games {

constexpr const char* kRunFlag = "VORNS_NETWORK_GAMES_RUN";
constexpr uint32_t kLoopback = 0x7F000001u;

constexpr uint32_t kTurns = 20;

using childgame::LinesWith;
// The battle's turns: those after the lobby's start (the main menu's level
// ran turns of its own before).
std::vector<std::string> SyncLines(const std::string& log) {
  std::vector<std::string> out;
  const size_t start = log.find("vorns: lobby start turn ");
  if (start == std::string::npos) return out;
  for (const std::string& line : LinesWith(log.substr(start), "vorns: turn "))
    if (line.find(" sync") != std::string::npos) out.push_back(line);
  return out;
}

using childgame::InOrder;

TEST(NetworkGames, OneHostsThroughTheDialogAndTheOtherJoinsFromTheList) {
  if (!std::getenv("VORNS_GAME_PORTS_LOCKED")) GTEST_SKIP() << "takes the game ports: run by network_games_two_programs";
  char name[] = "/tmp/vorns-network-games-XXXXXX";
  const std::string shared = mkdtemp(name);
  const std::vector<std::string> logs = childgame::RunTwoChildPrograms(
      kRunFlag, "NetworkGamesRun.Host", "NetworkGamesRun.Client", 600000,
      {"VORNS_NETWORK_SHARED=" + shared, "VORNS_TRACE=1", "LP_NUM_THREADS=2"});
  std::filesystem::remove_all(shared);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_TRUE(InOrder(logs[0], {"front end kind 36 NetworkGameScreen", "front end kind 37 HostGameScreen",
                                "front end kind 41 "}))
      << logs[0];
  EXPECT_TRUE(InOrder(logs[1], {"front end kind 36 NetworkGameScreen", "front end kind 48 JoiningScreen",
                                "session notice kind 0 ", "front end kind 41 ", "staging ready"}))
      << logs[1];
  // One start, the same on both, then the same turns with equal words.
  const std::vector<std::string> hostStart = LinesWith(logs[0], "vorns: lobby start turn ");
  ASSERT_EQ(hostStart.size(), 1u) << logs[0];
  EXPECT_EQ(hostStart, LinesWith(logs[1], "vorns: lobby start turn "));
  std::vector<std::string> hostTurns = SyncLines(logs[0]), clientTurns = SyncLines(logs[1]);
  ASSERT_GE(hostTurns.size(), kTurns);
  ASSERT_GE(clientTurns.size(), kTurns);
  hostTurns.resize(kTurns);
  clientTurns.resize(kTurns);
  EXPECT_EQ(hostTurns, clientTurns);
  for (const std::string& line : hostTurns) {
    const size_t a = line.find(" 0:"), b = line.find(" 1:");
    ASSERT_TRUE(a != std::string::npos && b != std::string::npos) << line;
    EXPECT_EQ(line.substr(a + 3, 8), line.substr(b + 3, 8)) << line;
  }
}

class NetworkGamesRun : public childgame::StagingRoomChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_NETWORK_GAMES_DIR")) GTEST_SKIP() << "runs in a process of its own";
    const char* shared = std::getenv("VORNS_NETWORK_SHARED");
    ASSERT_NE(shared, nullptr);
    shared_ = shared;
  }
  void Mark(const std::string& what) { std::ofstream(shared_ + "/" + what) << "1"; }
  bool WaitFor(const std::string& what, int ms = 180000) {
    return RunUntil([&] { return std::filesystem::exists(shared_ + "/" + what); }, ms);
  }
  static bool Ready(int32_t kind) {
    UIScreen* s = ScreenManager::PeekScreen(kind);
    return FrontEndFlow::CurrentKind() == kind && s && UIManager::GetTopScreen() == s && s->IsInputEnabled();
  }
  void ClickControl(uint32_t entry, int32_t id) {
    const kit::DemoNetworkRect r = kit::DemoNetworkControlRect(entry, id);
    ClickAt(r.x + 0.5f * r.width, r.y + 0.5f * r.height);
  }
  // From the main menu as the player goes: Multiplayer, then Local network
  // (through the name prompt when the profile has no player name), to the
  // network game screen.
  void ToNetworkGameScreen(const char* name) {
    using MP = MultiplayerMenuScreen;
    const kit::DemoMenuRect multiplayer = kit::DemoMenuControlRect(kit::kDemoMainMenuScreen, MainMenuScreen::kMultiplayer);
    ClickAt(multiplayer.x + 0.5f * multiplayer.width, multiplayer.y + 0.5f * multiplayer.height);
    ASSERT_TRUE(RunUntil([] { return Ready(FrontEndFlow::kMultiplayerMenu) && FrontEndFlow::NoFadeRunning(nullptr); },
                         30000))
        << "the multiplayer menu";
    const auto clickMenu = [this](int32_t id) {
      const kit::DemoMenuRect r = kit::DemoOnlineMenuRect(kit::kDemoMultiplayerMenuScreen, id);
      ClickAt(r.x + 0.5f * r.width, r.y + 0.5f * r.height);
    };
    clickMenu(MP::kLocalButton);
    ASSERT_TRUE(Frames(3));
    if (MP::Instance()->PromptState() == MP::kNamePrompt) {
      ASSERT_TRUE(RunUntil([] { return MP::Instance()->IsInputEnabled(); }, 20000));
      ASSERT_TRUE(Frames(3));
      clickMenu(MP::kNickEdit);
      Text(name);
      ASSERT_TRUE(Frames(2));
      Key(SDL_SCANCODE_RETURN);
    }
  }
  // Both players' rows in the staging room, then each waits for the other.
  void MeetInTheRoom(int32_t local, int32_t other, const char* mine, const char* theirs) {
    ASSERT_TRUE(RunUntil([local, other] { return BothRows(local, other); }, 120000)) << "both rows";
    Mark(mine);
    ASSERT_TRUE(WaitFor(theirs, 120000));
    Frames(5);
  }
  // The battle runs its turns at the game's own pace (counted from its
  // start: the main menu's level ran turns before).
  bool PlayTurns(uint32_t turns) {
    const uint32_t until = MultiplayerSession::executedTurns + turns;
    return RunUntil([until] { return MultiplayerSession::executedTurns >= until; }, 600000);
  }
  std::string shared_;
};

TEST_F(NetworkGamesRun, Host) {
  ASSERT_TRUE(StartToMainMenu({}));
  ToNetworkGameScreen("Hosta");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(RunUntil([] { return Ready(NetworkGameScreen::kKind); }, 20000)) << "the browser";
  ClickControl(kit::kDemoNetworkBrowserScreen, NetworkGameScreen::kHost);
  ASSERT_TRUE(RunUntil([] { return Ready(HostGameScreen::kKind); }, 20000)) << "the host dialog";
  HostGameScreen* dialog = HostGameScreen::Instance();
  ASSERT_NE(dialog, nullptr);
  // The name: the default goes, "Test" is typed.
  ClickControl(kit::kDemoHostGameScreen, HostGameScreen::kName);
  Key(SDL_SCANCODE_END);
  for (int i = 0; i < 40; ++i) Key(SDL_SCANCODE_BACKSPACE);
  Text("Test");
  Frames(2);
  // The demo map's line.
  UITextList* levels = dialog->Levels();
  ASSERT_NE(levels, nullptr);
  const int32_t line = LevelList::LineOfLevel(*levels, LevelList::IndexOfPath(Z_String("Demo.ksv")));
  ASSERT_GE(line, 0);
  if (levels->FirstSelected() != line) {
    const kit::DemoNetworkRect r = kit::DemoNetworkControlRect(kit::kDemoHostGameScreen, HostGameScreen::kLevels);
    ClickAt(r.x + 0.3f * r.width, r.y + levels->rowHeight * (float(line) + 0.5f));
  }
  ASSERT_EQ(levels->FirstSelected(), line);
  ClickControl(kit::kDemoHostGameScreen, HostGameScreen::kCreate);
  ASSERT_TRUE(RunUntil([] { return FrontEndFlow::CurrentKind() == 41; }, 20000)) << "the staging room";
  EXPECT_EQ(MultiplayerSession::Mode(), 1);
  EXPECT_TRUE(MultiplayerSession::IsOpen()) << "port " << MultiplayerSession::Port();
  EXPECT_TRUE(Z_Session::Instance().IsListed());
  EXPECT_TRUE(RunUntil([] { return !MultiplayerSession::PublishedListing().empty(); }, 10000)) << "the listing";
  Mark("hosted");
  MeetInTheRoom(0, 1, "host met", "client met");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor("client ready"));
  ASSERT_TRUE(ClickStart());
  ASSERT_TRUE(RunUntil(&InBattle, 300000)) << "the battle";
  ASSERT_TRUE(PlayTurns(kTurns));
  Mark("host turns");
  ASSERT_TRUE(WaitFor("client turns", 600000));
}

TEST_F(NetworkGamesRun, Client) {
  ASSERT_TRUE(StartToMainMenu({"-GamePort", "7176"}));
  ASSERT_TRUE(WaitFor("hosted"));
  // A search on the loopback address only.
  Z_Session::Instance().SetBroadcastAddress(kLoopback);
  const auto shown = std::chrono::steady_clock::now();
  ToNetworkGameScreen("Guesta");
  if (HasFatalFailure()) return;
  Z_Session::Instance().SetBroadcastAddress(kLoopback);
  NetworkGameScreen* browser = NetworkGameScreen::Instance();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(RunUntil([&] { return Ready(NetworkGameScreen::kKind) && !browser->Records().empty(); }, 20000))
      << "the host's game listed (found " << MultiplayerSession::DiscoveredGames().size() << ", session state "
      << int(Z_Session::Instance().GetState()) << ", mode " << MultiplayerSession::Mode() << ", application state "
      << int(Application::Instance().state) << ", searching " << Z_Session::Instance().IsSearching() << ", port "
      << MultiplayerSession::Port() << ", core found " << Z_Session::Instance().FoundSessions() << ")";
  const auto listedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shown).count();
  EXPECT_LE(listedMs, long(2 * Z_Session::kLocalSearchPeriod) + 1500) << "within two discovery periods";
  ASSERT_EQ(browser->Records().size(), 1u);
  EXPECT_TRUE(browser->Records()[0].gameName == u"Test");
  Frames(3);
  EXPECT_TRUE(TakeShot("browser").Valid());
  // The row, then Join.
  const kit::DemoNetworkRect r = kit::DemoNetworkControlRect(kit::kDemoNetworkBrowserScreen, NetworkGameScreen::kList);
  UIListBox* list = browser->List();
  ASSERT_NE(list, nullptr);
  ClickAt(r.x + 0.2f * r.width, r.y + list->headerHeight + 0.5f * list->rowHeight);
  EXPECT_STREQ(browser->SelectedAddress().GetNarrow(), "127.0.0.1");
  ClickControl(kit::kDemoNetworkBrowserScreen, NetworkGameScreen::kJoin);
  ASSERT_TRUE(RunUntil([] { return FrontEndFlow::CurrentKind() == 41; }, 60000)) << "the staging room";
  EXPECT_EQ(browser->joined, 1);
  MeetInTheRoom(1, 0, "client met", "host met");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ClickReady());
  Mark("client ready");
  ASSERT_TRUE(RunUntil(&InBattle, 300000)) << "the battle";
  ASSERT_TRUE(PlayTurns(kTurns + 5));
  Mark("client turns");
  ASSERT_TRUE(WaitFor("host turns", 600000));
}

}  // namespace network_games
