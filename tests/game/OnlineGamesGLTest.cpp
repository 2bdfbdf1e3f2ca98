// Two programs meet online through the stand-in services program on
// 127.0.0.1, each a child game driven by the one input driver: both log in
// from the multiplayer menu and reach the hub's lobby; one hosts "Online" on
// Demo.ksv from the lobby's host dialog and comes to the online staging room;
// the other's lobby lists the game, the player selects its row and joins,
// and comes to the same room while its session joins the host's in the
// background. The host launches once both are ready, and both reach the
// game's staging room (kind 41) with the return to the online hub set. Both
// battles start by Ready and Start; each player ends its battle through the
// in-game menu and comes back to the hub's lobby, where the guest's chat line
// reaches the host's lobby.
//
// OnlineGames.* runs OnlineGamesRun.Host and OnlineGamesRun.Guest at once
// under the CTest entry that locks the game ports.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "frontend/FrontEndFlow.h"
#include "frontend/GameMenuScreen.h"
#include "frontend/HostGameScreen.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/LevelList.h"
#include "frontend/LobbyScreen.h"
#include "frontend/MultiplayerMenuScreen.h"
#include "frontend/OnlineHubScreen.h"
#include "frontend/OnlineMessageScreen.h"
#include "frontend/OnlinePlayerList.h"
#include "frontend/OnlineStagingScreen.h"
#include "frontend/QuitMenuWindow.h"
#include "frontend/ScreenManager.h"
#include "frontend/StatisticsWindow.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/CommandLine.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "hud/InGameInterface.h"
#include "net/MultiplayerSession.h"
#include "online/OnlineClient.h"
#include "online/OnlineSettings.h"
#include "platform/AppWindow.h"
#include "render/Z_Rasterizer.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/TickDigestLines.h"
#include "tests/game/StagingRoomChildTest.h"
#include "tests/online/ServicesProgram.h"
#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitOnlineMenus.h"
#include "tools/kit/KitStatisticsScreens.h"
#include "ui/FadeQuad.h"
#include "ui/UIEditBox.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "ui/UITextList.h"
#include "ui/UIWidget.h"

namespace online_games {

constexpr const char* kRunFlag = "VORNS_ONLINE_GAMES_RUN";
constexpr const char* kSecret = "Qe41mV";
using F = FrontEndFlow;
constexpr int32_t kMessageKind = OnlineMessageScreen::kKind;

using childgame::InOrder;

TEST(OnlineGames, OneHostsFromTheLobbyAndTheOtherJoinsFromItsList) {
  if (!std::getenv("VORNS_GAME_PORTS_LOCKED")) GTEST_SKIP() << "takes the game ports: run by online_games_two_programs";
  char name[] = "/tmp/vorns-online-games-XXXXXX";
  const std::string shared = mkdtemp(name);
  const std::string out = shared + "/services.out";
  const pid_t pid = services_program::Start(
      {"--chat", "0", "--report", "0", "--list", "0", "--nat", "0", "0", "--secret-key-env", "VORNS_ONLINE_GAMES_KEY"},
      out, {std::string("VORNS_ONLINE_GAMES_KEY=") + kSecret});
  ASSERT_GT(pid, 0);
  const unsigned chat = services_program::PortAfter(out, "chat 127.0.0.1:");
  const unsigned report = services_program::PortAfter(out, "report 127.0.0.1:");
  const unsigned list = services_program::PortAfter(out, "list 127.0.0.1:");
  ASSERT_TRUE(chat && report && list) << services_program::ReadAll(out);
  const std::vector<std::string> logs = childgame::RunTwoChildPrograms(
      kRunFlag, "OnlineGamesRun.Host", "OnlineGamesRun.Guest", 600000,
      {"VORNS_ONLINE_SHARED=" + shared, "VORNS_TRACE=1", "LP_NUM_THREADS=2",
       "VORNS_ONLINE_CHAT=" + std::to_string(chat), "VORNS_ONLINE_REPORT=" + std::to_string(report),
       "VORNS_ONLINE_LIST=" + std::to_string(list)});
  const std::string services = services_program::ReadAll(out);
  EXPECT_TRUE(services_program::Stop(pid));
  std::filesystem::remove_all(shared);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_TRUE(InOrder(logs[0], {"front end kind 37 HostGameScreen",
                                "front end kind 43 OnlineStagingScreen", "front end kind 41 "}))
      << logs[0] << services;
  EXPECT_TRUE(InOrder(logs[1], {"front end kind 43 OnlineStagingScreen",
                                "front end kind 41 "}))
      << logs[1] << services;
  // One start on both: the same turn, seed and setup checksum.
  const std::vector<std::string> hostStart = childgame::LinesWith(logs[0], "vorns: lobby start turn ");
  ASSERT_EQ(hostStart.size(), 1u) << logs[0];
  EXPECT_EQ(hostStart, childgame::LinesWith(logs[1], "vorns: lobby start turn "));
}

class OnlineGamesRun : public childgame::StagingRoomChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_ONLINE_GAMES_DIR")) GTEST_SKIP() << "runs in a process of its own";
    const char* shared = std::getenv("VORNS_ONLINE_SHARED");
    ASSERT_NE(shared, nullptr);
    shared_ = shared;
  }
  void Mark(const std::string& what) { std::ofstream(shared_ + "/" + what) << "1"; }
  bool Marked(const std::string& what) { return std::filesystem::exists(shared_ + "/" + what); }
  // Waits for the other player's mark; false at once when its run has ended without it.
  bool WaitFor(const std::string& what, int ms = 180000) {
    RunUntil([&] { return Marked(what) || Marked(otherDone_); }, ms);
    return Marked(what);
  }
  static bool Ready(int32_t kind) {
    UIScreen* s = ScreenManager::PeekScreen(kind);
    return F::CurrentKind() == kind && s && UIManager::GetTopScreen() == s && s->IsInputEnabled() &&
           F::NoFadeRunning(nullptr);
  }
  void ClickRect(const kit::DemoMenuRect& r) { ClickAt(r.x + 0.5f * r.width, r.y + 0.5f * r.height); }
  void ClickWidget(UIScreen* screen, int32_t id) {
    UIWidget* w = screen ? screen->GetControlById(id) : nullptr;
    ASSERT_NE(w, nullptr) << id;
    ClickAt(w->position.x + 0.5f * w->width, w->position.y + 0.5f * w->height);
  }
  // The player's settings name the stand-in services; the menu logs in
  // under the nick and the hub shows the lobby.
  void LogIn(const char* nick) {
    OnlineSettings::Set(OnlineSettings::kChatServer, {"127.0.0.1", uint16_t(std::atoi(std::getenv("VORNS_ONLINE_CHAT")))});
    OnlineSettings::Set(OnlineSettings::kReportServer,
                        {"127.0.0.1", uint16_t(std::atoi(std::getenv("VORNS_ONLINE_REPORT")))});
    OnlineSettings::Set(OnlineSettings::kListServer, {"127.0.0.1", uint16_t(std::atoi(std::getenv("VORNS_ONLINE_LIST")))});
    OnlineSettings::SetSecretKey(kSecret);
    ClickRect(kit::DemoMenuControlRect(kit::kDemoMainMenuScreen, 225));
    ASSERT_TRUE(RunUntil([] { return Ready(F::kMultiplayerMenu); }, 30000)) << "the multiplayer menu";
    ClickRect(kit::DemoOnlineMenuRect(kit::kDemoMultiplayerMenuScreen, MultiplayerMenuScreen::kOnlineButton));
    ASSERT_TRUE(RunUntil(
        [] {
          MultiplayerMenuScreen* m = MultiplayerMenuScreen::Instance();
          return m && m->PromptState() == MultiplayerMenuScreen::kLoginForm && m->IsInputEnabled();
        },
        30000))
        << "the login form";
    ClickRect(kit::DemoOnlineMenuRect(kit::kDemoMultiplayerMenuScreen, MultiplayerMenuScreen::kNickEdit));
    Text(nick);
    Frames(2);
    ClickRect(kit::DemoOnlineMenuRect(kit::kDemoMultiplayerMenuScreen, MultiplayerMenuScreen::kConnectButton));
    ASSERT_TRUE(RunUntil([] { return LeaveOnlinePlay::online != 0 && (Ready(LobbyScreen::kKind) || Ready(kMessageKind)); },
                         60000))
        << "the lobby";
    // On this machine the service sees 127.0.0.1, not the machine's own
    // address: the lobby's first showing warns of address translation.
    if (Ready(kMessageKind)) {
      EXPECT_TRUE(LobbyScreen::Instance() && UIManager::IsScreenShown(LobbyScreen::Instance()));
      ClickWidget(ScreenManager::PeekScreen(kMessageKind), OnlineMessageScreen::kOk);
      ASSERT_TRUE(RunUntil([] { return Ready(LobbyScreen::kKind); }, 30000)) << "the lobby after the warning";
    }
  }
  // Both in the game's own staging room, come from the online one.
  void InGameStagingRoom() {
    ASSERT_TRUE(RunUntil([] { return F::CurrentKind() == F::kStagingRoom; }, 180000))
        << "the game's staging room: kind " << F::CurrentKind() << ", launched "
        << (OnlineStagingScreen::Instance() && OnlineStagingScreen::Instance()->Launched()) << ", session joined "
        << MultiplayerSession::IsJoined() << ", mode " << MultiplayerSession::Mode() << ", return "
        << int(F::returnToOnline) << ", queued " << F::QueuedCount() << ", fade over " << F::NoFadeRunning(nullptr) << ", hosts "
        << OnlineClient::Instance().IsHost() << ", in room " << OnlineClient::Instance().IsInStagingRoom()
        << ", input " << (OnlineStagingScreen::Instance() && OnlineStagingScreen::Instance()->IsInputEnabled());
    EXPECT_EQ(F::returnToOnline, 1);
    EXPECT_NE(LeaveOnlinePlay::online, 0);
  }
  // The player ends its battle through the in-game menu (as the HUD's menu
  // button opens it): Quit, End battle, the results, Leave. The battle
  // started online returns to the hub's lobby, still logged in, and the
  // lobby takes input once its fade is over.
  void EndBattleToHub() {
    F::OpenGameMenuFromHud();
    ASSERT_TRUE(RunUntil([] { return Ready(F::kGameMenu); }, 20000)) << "the in-game menu";
    ClickRect(kit::DemoMenuControlRect(kit::kDemoGameMenuScreen, GameMenuScreen::kQuit));
    UIScreen* quit = InGameInterface::GetWindow(InGameInterface::kQuitMenu);
    ASSERT_TRUE(RunUntil([&] { return quit && UIManager::GetTopScreen() == quit; }, 20000)) << "the quit window";
    Frames(2);
    ClickRect(kit::DemoMenuControlRect(kit::kDemoQuitMenuScreen, QuitMenuWindow::kEndBattle));
    ASSERT_TRUE(RunUntil(
        [] {
          StatisticsWindow* main = StatisticsWindow::Main();
          return Application::Instance().state == kStateBattleResults && main && UIManager::IsScreenShown(main) &&
                 !FadeQuad::Global().fading;
        },
        60000))
        << "the results";
    StatisticsWindow* main = StatisticsWindow::Main();
    int32_t leave = -1;
    for (int32_t slot = 0; slot < StatisticsWindow::kButtonCount; ++slot)
      if (main->SlotAction(slot) == StatisticsWindow::kLeave) leave = slot;
    ASSERT_NE(leave, -1) << "the results offer Leave";
    ClickRect(kit::DemoStatisticsControlRect(kit::kDemoStatisticsScreen, StatisticsWindow::kButtons[leave]));
    ASSERT_TRUE(RunUntil([] { return F::CurrentKind() == OnlineHubScreen::kLobbyKind; }, 180000))
        << "back at the hub: kind " << F::CurrentKind();
    EXPECT_NE(LeaveOnlinePlay::online, 0) << "still logged in";
    const uint32_t drawn = GameFrame::framesDrawn;
    ASSERT_TRUE(RunUntil([] { return Ready(LobbyScreen::kKind); }, 30000))
        << "the hub's lobby takes input: frames " << GameFrame::framesDrawn - drawn << ", fade "
        << FadeQuad::Global().startTime << ".." << FadeQuad::Global().endTime << " at " << GameClock::TickCount()
        << ", scene/interface/suspended " << int(GameFrame::sceneMode) << int(GameFrame::interfaceMode)
        << int(GameFrame::drawingSuspended) << ", state " << Application::Instance().state.load()
        << ", session mode " << MultiplayerSession::Mode() << ", in game " << MultiplayerSession::IsGameInProgress()
        << ", lobby on top "
        << (UIManager::GetTopScreen() == LobbyScreen::Instance()) << ", input "
        << (LobbyScreen::Instance() && LobbyScreen::Instance()->IsInputEnabled()) << ", queued " << F::QueuedCount();
  }
  static bool ListHas(UITextList* list, const std::string& text) {
    Z_String line;
    for (uint32_t i = 0; list && i < list->ItemCount(); ++i)
      if (list->GetItemText(i, line) && std::string(line.GetNarrow()).find(text) != std::string::npos) return true;
    return false;
  }
  std::string shared_;
  std::string otherDone_;
};

// Marks the end of a player's run however it ends, so that the other one
// stops waiting for it.
struct DoneMark {
  std::function<void()> mark;
  ~DoneMark() { mark(); }
};

TEST_F(OnlineGamesRun, Host) {
  const DoneMark done{[this] { Mark("host done"); }};
  otherDone_ = "guest done";
  ASSERT_TRUE(StartToMainMenu({}));
  LogIn("Hostess");
  if (HasFatalFailure()) return;
  ClickWidget(LobbyScreen::Instance(), LobbyScreen::kHost);
  // Behind address translation (as here) a warning comes over the dialog.
  ASSERT_TRUE(RunUntil([] { return Ready(HostGameScreen::kKind) || Ready(kMessageKind); }, 20000)) << "the host dialog";
  if (Ready(kMessageKind)) ClickWidget(ScreenManager::PeekScreen(kMessageKind), OnlineMessageScreen::kOk);
  ASSERT_TRUE(RunUntil([] { return Ready(HostGameScreen::kKind); }, 20000)) << "the host dialog";
  HostGameScreen* dialog = HostGameScreen::Instance();
  ASSERT_NE(dialog, nullptr);
  ClickWidget(dialog, HostGameScreen::kName);
  Key(SDL_SCANCODE_END);
  for (int i = 0; i < 40; ++i) Key(SDL_SCANCODE_BACKSPACE);
  Text("Online");
  Frames(2);
  UITextList* levels = dialog->Levels();
  ASSERT_NE(levels, nullptr);
  const int32_t line = LevelList::LineOfLevel(*levels, LevelList::IndexOfPath(Z_String("Demo.ksv")));
  ASSERT_GE(line, 0);
  if (levels->FirstSelected() != line) {
    UIWidget* w = dialog->GetControlById(HostGameScreen::kLevels);
    ClickAt(w->position.x + 0.3f * w->width, w->position.y + levels->rowHeight * (float(line) + 0.5f));
  }
  ASSERT_EQ(levels->FirstSelected(), line);
  ClickWidget(dialog, HostGameScreen::kCreate);
  ASSERT_TRUE(RunUntil([] { return Ready(OnlineStagingScreen::kKind); }, 60000)) << "the online staging room";
  OnlineStagingScreen* room = OnlineStagingScreen::Instance();
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(room->Hosting());
  EXPECT_EQ(MultiplayerSession::Mode(), 1);
  Mark("hosted");
  // Alone in the room the host is all of it, ready: Launch is on until the
  // guest comes in, not ready yet; once the guest's session has joined ours
  // it marks itself ready and Launch comes on again, and stays on.
  ASSERT_TRUE(RunUntil(
      [room] {
        return OnlinePlayerList::Count() >= 2 && OnlineClient::Instance().IsPlayerReady("Guesto", 2) &&
               !room->LaunchButton()->disabled;
      },
      240000))
      << "the launch";
  bool stayedOn = true;
  const auto watch = [room, &stayedOn] {
    stayedOn = stayedOn && OnlineClient::Instance().AreAllReady() && !room->LaunchButton()->disabled;
    return false;
  };
  RunUntil(watch, 2000);
  EXPECT_TRUE(stayedOn) << "the room's readiness dropped";
  EXPECT_TRUE(TakeShot("online-staging").Valid());
  // One click launches.
  ClickWidget(room, OnlineStagingScreen::kLaunch);
  ASSERT_TRUE(RunUntil([] { return F::returnToOnline != 0; }, 10000)) << "the click launched";
  EXPECT_EQ(F::returnToOnline, 1) << "the click launched";
  InGameStagingRoom();
  Mark("host in room");
  // The guest's Ready, then the host's Start: both battles begin from one start.
  ASSERT_TRUE(ClickStart());
  ASSERT_TRUE(RunUntil(&InBattle, 120000)) << "the host's battle";
  Mark("host in battle");
  ASSERT_TRUE(WaitFor("guest in battle", 240000));
  ASSERT_TRUE(Frames(20));

  EndBattleToHub();
  if (HasFatalFailure()) return;
  Mark("host at the hub");
  // Back at the hub the lobby takes the player's input: the guest comes
  // back too, and its line reaches this lobby's chat.
  ASSERT_TRUE(WaitFor("guest at the hub", 300000));
  ASSERT_TRUE(RunUntil([] { return ListHas(LobbyScreen::Instance()->PlayerList(), "Guesto"); }, 60000))
      << "the guest among the lobby's players";
  ASSERT_TRUE(RunUntil([] { return ListHas(LobbyScreen::Instance()->ChatList(), "back from the battle"); }, 60000)) << "the guest's line in the lobby's chat";
  Mark("host read the line");
}

TEST_F(OnlineGamesRun, Guest) {
  const DoneMark done{[this] { Mark("guest done"); }};
  otherDone_ = "host done";
  ASSERT_TRUE(StartToMainMenu({"-GamePort", "7176"}));
  LogIn("Guesto");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor("hosted"));
  LobbyScreen* lobby = LobbyScreen::Instance();
  // The list asked for before the game was hosted: Refresh until it shows.
  bool listed = false;
  for (int i = 0; i < 24 && !listed; ++i) {
    listed = RunUntil([lobby] { return !lobby->RowIdentities().empty(); }, 5000);
    if (!listed) ClickWidget(lobby, LobbyScreen::kRefresh);
  }
  ASSERT_TRUE(listed) << "the hosted game listed";
  Frames(3);
  EXPECT_TRUE(TakeShot("online-lobby").Valid());
  UIListBox* rows = lobby->GameList();
  ClickAt(rows->position.x + 0.2f * rows->width, rows->position.y + rows->headerHeight + 0.5f * rows->rowHeight);
  ASSERT_NE(lobby->Selected(), nullptr) << "the row selected";
  EXPECT_EQ(lobby->Selected()->name.GetNarrow(), std::string("Online"));
  ClickWidget(lobby, LobbyScreen::kJoin);
  // The host may launch as soon as this session has joined: the room can be
  // left for the game's own before it takes input.
  ASSERT_TRUE(RunUntil(
      [] { return F::CurrentKind() == OnlineStagingScreen::kKind || F::CurrentKind() == F::kStagingRoom; }, 60000))
      << "the online staging room";
  EXPECT_FALSE(OnlineStagingScreen::Instance()->Hosting());
  InGameStagingRoom();
  Mark("guest in room");
  ASSERT_TRUE(ClickReady());
  ASSERT_TRUE(RunUntil(&InBattle, 120000)) << "the guest's battle";
  Mark("guest in battle");
  ASSERT_TRUE(WaitFor("host in battle", 240000));
  ASSERT_TRUE(WaitFor("host at the hub", 300000));
  EndBattleToHub();
  if (HasFatalFailure()) return;
  Mark("guest at the hub");
  // A line typed in the hub's lobby chat and sent by its button.
  LobbyScreen* back = LobbyScreen::Instance();
  ClickWidget(back, LobbyScreen::kEntry);
  Text("back from the battle");
  Frames(2);
  ClickWidget(back, LobbyScreen::kSend);
  ASSERT_TRUE(RunUntil([back] { return back->Entry()->text.IsEmpty(); }, 10000)) << "the line sent";
  ASSERT_TRUE(WaitFor("host read the line", 120000));
}

}  // namespace online_games
