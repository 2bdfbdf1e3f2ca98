// The multiplayer menu as a player reaches it, through the game's own
// message loop and the one input driver: main menu -> Multiplayer (kind 34);
// Internet opens the login form (no version service: nothing newer), the
// password is masked, and without service addresses the login reports that
// it cannot connect; Local network (after a player name when the profile has
// none) reaches the network game screen (kind 36). Then a login against the
// stand-in services program on 127.0.0.1 reaches the hub with the lobby.
//
// MultiplayerMenu.* runs MultiplayerMenuRun.* in a child test program.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "frontend/FrontEndFlow.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/MultiplayerMenuScreen.h"
#include "frontend/OnlineHubScreen.h"
#include "frontend/ScreenManager.h"
#include "game/AppMain.h"
#include "game/Application.h"
#include "game/CommandLine.h"
#include "game/GameFrame.h"
#include "hud/InGameInterface.h"
#include "online/OnlineClient.h"
#include "online/OnlineSettings.h"
#include "platform/AppWindow.h"
#include "render/Z_Rasterizer.h"
#include "tests/game/MainMenuChildTest.h"
#include "tests/online/ServicesProgram.h"
#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitOnlineMenus.h"
#include "tools/kit/KitScreen.h"
#include "ui/UIEditBox.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "ui/UIWidget.h"

namespace multiplayer_menu_run {

constexpr const char* kRunFlag = "VORNS_MULTIPLAYER_MENU_RUN";
using F = FrontEndFlow;
using M = MultiplayerMenuScreen;

TEST(MultiplayerMenu, LocalNetworkAndOnlineLogin) { childgame::RunInChildProgram(kRunFlag, "MultiplayerMenuRun.*"); }

class MultiplayerMenuRun : public childgame::MainMenuChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_MULTIPLAYER_MENU_DIR"))
      GTEST_SKIP() << "runs in a process of its own (MultiplayerMenu.*)";
  }
  ::testing::AssertionResult StartFrontEnd() {
    setenv("VORNS_TRACE", "1", 1);
    if (::testing::AssertionResult started = StartProgram({}, false, true); !started) return started;
    return SkipIntroToMainMenu(false);
  }
  // A click in the middle of a control's rectangle (fractions of the screen).
  void ClickAt(const kit::DemoMenuRect& r) {
    int w = 0, h = 0;
    Z_Rasterizer::GetScreenSize(w, h);
    const int x = int((r.x + r.width / 2) * float(w)), y = int((r.y + r.height / 2) * float(h));
    Move(x, y);
    Frames(2);
    Click(x, y);
    Frames(2);
  }
  void ClickMenu(int32_t id) {
    kit::DemoMenuRect r = kit::DemoOnlineMenuRect(kit::kDemoMultiplayerMenuScreen, id);
    // The check box takes clicks on its box only.
    if (id == M::kNickOnlyBox) r.width = 0.03f;
    ClickAt(r);
  }
  bool MenuShown() {
    return RunUntil(
        [] {
          return F::CurrentKind() == F::kMultiplayerMenu && M::Instance() && M::Instance()->IsInputEnabled() &&
                 !FadeRunning();
        },
        20000);
  }
  static bool FadeRunning() { return !F::NoFadeRunning(nullptr); }
  static UIEditBox* Edit(int32_t id) { return dynamic_cast<UIEditBox*>(M::Instance()->GetControlById(id)); }
  bool OpenLoginForm() {
    ClickMenu(M::kOnlineButton);
    return RunUntil([] { return M::Instance()->PromptState() == M::kLoginForm && M::Instance()->IsInputEnabled(); },
                    20000);
  }
  void TypeNick(const char* nick) {
    ClickMenu(M::kNickEdit);
    Text(nick);
    Frames(2);
  }
  bool DismissMessage() {
    const auto& ok = kit::DemoMessageButtons()[0].rect;
    ClickAt({ok.x, ok.y, ok.width, ok.height});
    return RunUntil([] { return !InGameInterface::IsMessageBoxShown(); }, 20000);
  }
};

TEST_F(MultiplayerMenuRun, LocalNetworkAndOnlineLogin) {
  ASSERT_TRUE(StartFrontEnd());
  ClickAt(kit::DemoMenuControlRect(kit::kDemoMainMenuScreen, 225));
  ASSERT_TRUE(MenuShown()) << "Multiplayer leads to the multiplayer menu: kind " << F::CurrentKind() << " input "
                           << (M::Instance() && M::Instance()->IsInputEnabled()) << " fade " << FadeRunning()
                           << " top " << (UIManager::GetTopScreen() == M::Instance());
  EXPECT_EQ(TakeShot("multiplayer-menu").Valid(), true);

  // Internet: no version service answers "nothing newer" and the form opens.
  ASSERT_TRUE(OpenLoginForm());
  ClickMenu(M::kNickOnlyBox);
  {
    UIWidget* box = M::Instance()->GetControlById(M::kNickOnlyBox);
    EXPECT_TRUE(M::Instance()->AccountMode()) << "input " << M::Instance()->IsInputEnabled() << " blocked "
                                              << M::Instance()->IsInputBlocked() << " hidden " << box->hidden
                                              << " disabled " << box->disabled << " x " << box->position.x << " y "
                                              << box->position.y << " w " << box->width << " h " << box->height;
  }
  ClickMenu(M::kPasswordEdit);
  Text("hunter22");
  Frames(2);
  EXPECT_TRUE(Edit(M::kPasswordEdit)->text.Equals(Z_String(u"hunter22")));
  EXPECT_TRUE(Edit(M::kPasswordEdit)->password) << "masked";
  EXPECT_TRUE(TakeShot("login-form").Valid());
  ClickMenu(M::kNickOnlyBox);
  EXPECT_FALSE(M::Instance()->AccountMode());
  TypeNick("Ann");
  ClickMenu(M::kConnectButton);
  ASSERT_TRUE(RunUntil([] { return InGameInterface::IsMessageBoxShown(); }, 20000));
  EXPECT_EQ(InGameInterface::messageTextId, M::kMsgConnectFailed) << "no service addresses: cannot connect";
  EXPECT_TRUE(TakeShot("cannot-connect").Valid());
  EXPECT_TRUE(DismissMessage());
  EXPECT_FALSE(M::Instance()->GetControlById(M::kConnectButton)->disabled);

  // The player's settings name the stand-in services: Connect again logs in
  // and reaches the hub with the lobby.
  const std::string out = root_ + "/services.out";
  const pid_t pid = services_program::Start({"--chat", "0", "--report", "0", "--secret-key-env", "VORNS_MENU_RUN_KEY"},
                                            out, {"VORNS_MENU_RUN_KEY=Rk92zQ"});
  ASSERT_GT(pid, 0);
  const unsigned chat = services_program::PortAfter(out, "chat 127.0.0.1:");
  const unsigned report = services_program::PortAfter(out, "report 127.0.0.1:");
  EXPECT_TRUE(chat && report) << services_program::ReadAll(out);
  OnlineSettings::Set(OnlineSettings::kChatServer, {"127.0.0.1", uint16_t(chat)});
  OnlineSettings::Set(OnlineSettings::kReportServer, {"127.0.0.1", uint16_t(report)});
  OnlineSettings::SetSecretKey("Rk92zQ");
  // The service sees 127.0.0.1: as the machine's own address (no warning of
  // address translation comes over the lobby).
  OnlineClient::Instance().SetLocalAddressSource([] {
    const uint8_t loopback[4] = {127, 0, 0, 1};
    uint32_t a = 0;
    std::memcpy(&a, loopback, sizeof a);
    return a;
  });
  ClickMenu(M::kConnectButton);
  EXPECT_TRUE(RunUntil([] { return LeaveOnlinePlay::online != 0 && F::CurrentKind() == OnlineHubScreen::kLobbyKind; },
                       30000))
      << services_program::ReadAll(out);
  Frames(3);
  EXPECT_TRUE(TakeShot("online-hub").Valid());
  EXPECT_TRUE(OnlineHubScreen::Instance()->OwnNick().Equals(Z_String(u"Ann")));
  // Leaving online play (the lobby's way out) returns to the menu.
  LeaveOnlinePlay::Run();
  ASSERT_TRUE(MenuShown());
  EXPECT_EQ(LeaveOnlinePlay::online, 0);
  EXPECT_TRUE(services_program::Stop(pid));

  // Local network (through the name prompt when the profile has no player
  // name) reaches the network game screen.
  ClickMenu(M::kLocalButton);
  Frames(3);
  if (M::Instance()->PromptState() == M::kNamePrompt) {
    RunUntil([] { return M::Instance()->IsInputEnabled(); }, 20000);
    TypeNick("Rook");
    Key(SDL_SCANCODE_RETURN);
  }
  ASSERT_TRUE(RunUntil([] { return F::CurrentKind() == F::kNetworkGame; }, 20000)) << "Local network";
  // Back from the network game screen (its way back is built elsewhere: by
  // hand here) the session is pumped again: Internet opens the form.
  F::Switch(F::kMultiplayerMenu);
  ASSERT_TRUE(MenuShown());
  EXPECT_TRUE(OpenLoginForm()) << "the version check answers after the local network";

  OnClose();
  started_ = false;
  RunShutDown();
  platform::AppWindow::Destroy();
  std::ifstream in(root_ + "/log");
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("vorns: front end kind 34 MultiplayerMenuScreen\n"), std::string::npos) << log;
  EXPECT_NE(log.find("vorns: front end kind 36 NetworkGameScreen\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("hunter22"), std::string::npos);
}

}  // namespace multiplayer_menu_run
