// The multiplayer menu over the demo content's definition: the name prompt,
// the version check's answers, the nick rules, every login failure and the
// late answers, and whole logins (bare nick, nick in use, account) against
// the stand-in services program on 127.0.0.1.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "frontend/FrontEndFlow.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/MessageDialog.h"
#include "frontend/MultiplayerMenuScreen.h"
#include "frontend/OnlineHubScreen.h"
#include "hud/InGameInterface.h"
#include "net/MultiplayerSession.h"
#include "net/SessionGameSide.h"
#include "online/OnlineClient.h"
#include "online/OnlineSettings.h"
#include "online/PeerClient.h"
#include "online/PresenceClient.h"
#include "online/PresenceConnection.h"
#include "online/QueryReport.h"
#include "platform/BaseFolder.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tests/online/PeerTestSupport.h"
#include "tests/online/ServicesProgram.h"
#include "ui/FadeQuad.h"
#include "ui/UICheckBox.h"
#include "ui/UIDropDownList.h"
#include "ui/UIEditBox.h"
#include "ui/UIManager.h"
#include "ui/UIWidget.h"

namespace {

namespace fs = std::filesystem;
using F = FrontEndFlow;
using MP = MultiplayerMenuScreen;

// The game's side as far as the menu needs it: both online clients made on
// first use.
class OnlineSide : public SessionGameSide {
 public:
  // The || binds tighter than ?:, so a client that is already started comes back without a second
  // Init, and a failed Init gives null.
  Z_SessionOnlineClient* CreateOnlineClient() override {
    OnlineClient& c = OnlineClient::Instance();
    return c.IsStarted() || c.Init(77, 9, 1) ? &c : nullptr;
  }
  bool CreatePresenceClient() override {
    PresenceClient& c = PresenceClient::Instance();
    return c.IsStarted() || c.Init(77);
  }
};

std::vector<int32_t> gMotd;

class MultiplayerMenuTest : public FrontEndFixture {
 protected:
  // The folder, the profiles and the hooks have to be in place before Show() at the end, since
  // showing the menu already runs frames of it.
  void SetUp() override {
    FrontEndFixture::SetUp();
    char name[] = "/tmp/vorns-mpmenu-XXXXXX";
    // mkdtemp replaces the X's in place, so the name has to be a writable array and not a pointer
    // to a literal.
    root_ = mkdtemp(name);
    platform::SetBaseFolder(root_.string() + "/");
    ProfileManager::LoadAllProfiles();
    F::services = {};
    InGameInterface::makeMessageDialog = [] { return static_cast<MessageDialogWindow*>(new MessageDialog); };
    MultiplayerSession::SetGameSide(&side_);
    MP::services.requestMotd = [](int32_t id) { gMotd.push_back(id); };
    gMotd.clear();
    OnlineClient::Instance().groupRoomMode = false;
    OnlineHubScreen::showLobby = 0;
    Show();
  }
  // The clients, settings and hooks outlive the fixture object, so they are put back by hand. The
  // folder goes last, after the profiles are freed and the base folder no longer points into it.
  void TearDown() override {
    OnlineClient::Instance().ClearListeners();
    OnlineClient::Instance().Shutdown();
    PresenceClient::Instance().Disconnect();
    PresenceClient::Instance().SetStatusCallback(nullptr, nullptr);
    OnlineSettings::Reset();
    MultiplayerSession::ClearHandlers();
    MultiplayerSession::SetGameSide(nullptr);
    MP::services = {};
    LeaveOnlinePlay::online = 0;
    OnlineHubScreen::showLobby = 0;
    F::ClearMessages();
    F::services = {};
    F::currentKind = F::previousKind = -1;
    FadeQuad::Global().fading = false;
    InGameInterface::Shutdown();
    InGameInterface::makeMessageDialog = nullptr;
    FrontEndFixture::TearDown();
    ProfileManager::FreeAllProfiles();
    platform::SetBaseFolder("");
    fs::remove_all(root_);
  }
  // Puts the menu up from an empty screen stack with no pending messages, so it can be called
  // again in the middle of a test. An ASSERT that fails here returns from this helper only, and
  // the calling test runs on.
  void Show() {
    F::ClearMessages();
    UIManager::ClearScreenStack();
    F::currentKind = F::previousKind = -1;
    F::GoTo(F::kMultiplayerMenu);
    screen_ = MP::Instance();
    ASSERT_NE(screen_, nullptr);
    ASSERT_NE(screen_->GetControlById(MP::kConnectButton), nullptr);
    Frames();
  }
  // One round is half a second on the test's own clock, so the default of four moves it two
  // seconds. Clearing the flag ends a fade at once. Just the top screen is updated, and an empty
  // stack is allowed.
  void Frames(int n = 4) {
    for (int i = 0; i < n; ++i) {
      FadeQuad::Global().fading = false;
      now_ += 500;
      if (UIScreen* top = UIManager::GetTopScreen()) top->Update(now_);
      F::ProcessScreenMessages(F::kImmediate);
      F::ProcessScreenMessages(F::kWaiting);
    }
  }
  // Runs the clients until done answers true (at most about six seconds).
  bool Pump(const std::function<bool()>& done) {
    // 3000 rounds with 2 ms of sleep each give the six seconds. The condition is tested after the
    // clients ran, so one that already holds still costs one round.
    for (int i = 0; i < 3000; ++i) {
      OnlineClient::Instance().Think();
      if (PresenceClient::Instance().IsStarted()) PresenceClient::Instance().Process();
      if (done()) return true;
      usleep(2000);
    }
    return false;
  }
  // The event goes straight to the screen and the button's disabled flag is not looked at, so a
  // test that cares about it has to ask ConnectEnabled().
  void Click(int32_t id) { screen_->OnControlEvent(kEventButtonClicked, screen_->GetControlById(id), 0); }
  UIEditBox* Edit(int32_t id) { return dynamic_cast<UIEditBox*>(screen_->GetControlById(id)); }
  UIDropDownList* NickList() { return dynamic_cast<UIDropDownList*>(screen_->GetControlById(MP::kNickList)); }
  // Sends the characters one by one through OnChar, so the box's filter for the current mode
  // applies. The text is added to what the box already holds.
  void Type(int32_t id, const char16_t* text) {
    for (const char16_t* c = text; *c; ++c) Edit(id)->OnChar(*c);
  }
  // Hands notice 5 to the menu directly instead of waiting for a version check, and the login form
  // follows. ANewerVersionLeadsOnlyToTheUpdaterMessage does the same with 7 and gets a message
  // instead.
  void OpenForm() {
    Click(MP::kOnlineButton);
    MultiplayerSession::NotifyFrontEnd(5, 0, 0);
    Frames();
    ASSERT_EQ(screen_->PromptState(), MP::kLoginForm);
  }
  void AccountMode() {
    auto* box = dynamic_cast<UICheckBox*>(screen_->GetControlById(MP::kNickOnlyBox));
    box->checked = false;
    screen_->OnControlEvent(kEventCheckBoxOff, box, 0);
  }
  void AnswerDialog() {
    auto* dialog = static_cast<MessageDialog*>(InGameInterface::MessageDialog());
    dialog->OnControlEvent(kEventButtonClicked, dialog->GetControlById(MessageDialog::kOkButton), 0);
  }
  bool ConnectEnabled() { return !screen_->GetControlById(MP::kConnectButton)->disabled; }

  fs::path root_;
  OnlineSide side_;
  MP* screen_ = nullptr;
  uint32_t now_ = 1000;
};

TEST(MultiplayerMenuNickTest, NicksAreRewrittenAndCutToThirtyOneCharacters) {
  const std::string forty(40, 'a'), thirtyOne(31, 'b'), thirty(30, 'c');
  const struct {
    std::string nick;
    // Zero leaves the nick alone; another number is appended as {n}. The suffix is kept whole and
    // the nick is cut for it: {12} takes 4 characters, so 27 of the forty a's remain.
    int32_t retry;
    std::string sent;
  } table[] = {
      {"Ann", 0, "Ann"},
      {"7th", 0, "_7th"},
      {"-dash", 0, "_-dash"},
      {"two words", 0, "two_words"},
      {"a@b.c", 0, "a_b_c"},
      {thirtyOne, 0, thirtyOne},
      {forty, 0, std::string(31, 'a')},
      {"9" + thirty, 0, "_9" + std::string(29, 'c')},
      {"Ann", 2, "Ann{2}"},
      {forty, 12, std::string(27, 'a') + "{12}"},
      {"1" + forty, 3, "_1" + std::string(26, 'a') + "{3}"},
  };
  for (const auto& row : table) {
    // For 9 and thirty c's the underscore comes first and the cut second: 32 characters become 31
    // and the last c is lost.
    const std::string sent = MP::SanitizeNick(row.nick, row.retry);
    EXPECT_EQ(sent, row.sent) << row.nick << " " << row.retry;
    EXPECT_LE(sent.size(), 31u);
  }
}

TEST_F(MultiplayerMenuTest, TheBuiltInProfileAsksForANameFirst) {
  ASSERT_EQ(ProfileManager::GetCurrentProfile()->info.name.Compare(Z_String(u"Default"), true), 0);
  Click(MP::kLocalButton);
  EXPECT_EQ(screen_->PromptState(), MP::kNamePrompt);
  Frames();
  Click(MP::kNameButton);
  EXPECT_EQ(screen_->PromptState(), MP::kNamePrompt) << "an empty name does nothing";
  EXPECT_EQ(F::CurrentKind(), F::kMultiplayerMenu);
  Type(MP::kNickEdit, u"Rook");
  screen_->OnKeyEnter(0);
  EXPECT_EQ(ProfileManager::GetCurrentProfile()->info.onlineName.Compare(Z_String(u"Rook"), true), 0);
  EXPECT_EQ(F::CurrentKind(), F::kNetworkGame);
  // With a name the menu goes straight on.
  Show();
  Click(MP::kLocalButton);
  EXPECT_EQ(F::CurrentKind(), F::kNetworkGame);
}

TEST_F(MultiplayerMenuTest, ANewerVersionLeadsOnlyToTheUpdaterMessage) {
  Click(MP::kOnlineButton);
  MultiplayerSession::NotifyFrontEnd(7, 0, 0);
  ASSERT_TRUE(InGameInterface::IsMessageBoxShown());
  EXPECT_EQ(InGameInterface::messageTextId, MP::kMsgNewerVersion);
  // The demo's words for the two messages, not the dialog's button words.
  EXPECT_NE(InGameInterface::messageText.find(u"newer version"), std::u16string::npos);
  AnswerDialog();
  // No frame runs between the answer and this check, so the second message has to be raised from
  // within the first one's OK.
  EXPECT_EQ(InGameInterface::messageTextId, MultiplayerSession::kMessageUpdaterFailed);
  EXPECT_NE(InGameInterface::messageText.find(u"update"), std::u16string::npos);
  Frames();
  EXPECT_EQ(screen_->PromptState(), MP::kNoPrompt);
  EXPECT_EQ(F::CurrentKind(), F::kMultiplayerMenu);
}

TEST_F(MultiplayerMenuTest, TheFormStartsWithoutAPasswordAndFiltersByMode) {
  PlayerProfile* p = ProfileManager::GetCurrentProfile();
  // The profile is filled before the form opens, because the form takes its start from it: the
  // e-mail selects account mode and the third field becomes the chosen nick.
  p->info.firstLogin = u"ace@example.com";
  p->info.thirdLogin = u"Deuce";
  OpenForm();
  EXPECT_TRUE(screen_->AccountMode());
  EXPECT_TRUE(Edit(MP::kPasswordEdit)->text.IsEmpty());
  EXPECT_TRUE(Edit(MP::kPasswordEdit)->password);
  Z_String nick;
  ASSERT_TRUE(NickList()->GetSelectedText(nick));
  EXPECT_TRUE(nick.Equals(Z_String(u"Deuce")));
  Edit(MP::kNickEdit)->ClearText();
  Type(MP::kNickEdit, u"a@b.c");
  EXPECT_TRUE(Edit(MP::kNickEdit)->text.Equals(Z_String(u"a@b.c")));
  screen_->OnControlEvent(kEventCheckBoxOn, screen_->GetControlById(MP::kNickOnlyBox), 0);
  EXPECT_FALSE(screen_->AccountMode());
  EXPECT_TRUE(screen_->GetControlById(MP::kPasswordEdit)->disabled);
  Edit(MP::kNickEdit)->ClearText();
  Type(MP::kNickEdit, u"a@b.c");
  EXPECT_TRUE(Edit(MP::kNickEdit)->text.Equals(Z_String(u"abc"))) << "no @ or . for a bare nick";
  // Nothing typed, or an account without a password, stops at a message.
  Edit(MP::kNickEdit)->ClearText();
  Click(MP::kConnectButton);
  EXPECT_EQ(InGameInterface::messageTextId, MP::kMsgNoNick);
  // The mode has to change before the address is typed; in bare nick mode the box would drop its @
  // and dot.
  AccountMode();
  Type(MP::kNickEdit, u"x@y.z");
  Click(MP::kConnectButton);
  EXPECT_EQ(InGameInterface::messageTextId, MP::kMsgNoPassword);
  EXPECT_TRUE(ConnectEnabled());
  // Back closes the form and empties the password box.
  Type(MP::kPasswordEdit, u"secret");
  screen_->OnKeyEscape(0);
  EXPECT_EQ(screen_->PromptState(), MP::kNoPrompt);
  EXPECT_TRUE(Edit(MP::kPasswordEdit)->text.IsEmpty());
  EXPECT_TRUE(screen_->PasswordWiped());
}

TEST_F(MultiplayerMenuTest, EveryFailureShutsDownAndLetsThePlayerRetry) {
  OpenForm();
  Type(MP::kNickEdit, u"Ann");
  // No chat service configured: the connection cannot be made.
  Click(MP::kConnectButton);
  EXPECT_TRUE(Pump([&] { return InGameInterface::messageTextId == MP::kMsgConnectFailed; }));
  EXPECT_TRUE(ConnectEnabled());
  // The numbers 5 and 3 come back in the message ids: a failed join with reason 3 shows
  // kMsgJoinFailed + 3, and the refused sign-in shows kMsgPresenceFailed first and kMsgJoinFailed
  // + 5 after it.
  PresenceConnectArg refused{5, 0};
  int32_t reason = 3;
  const struct {
    int32_t code;
    const void* data;
    int32_t message;
  } table[] = {{OnlineClient::kDisconnected, nullptr, MP::kMsgDisconnected},
               {OnlineClient::kTitleRoomFailed, &reason, MP::kMsgJoinFailed + 3},
               {PresenceClient::kRequestFailed, nullptr, MP::kMsgLoginNotStarted},
               {OnlineClient::kLoginFailed, nullptr, MP::kMsgConnectFailed},
               {PresenceClient::kLoginFailed, &refused, MP::kMsgPresenceFailed}};
  // The refused sign-in has to stay the last row, because its first message is still open when the
  // loop ends and the lines after it answer that dialog.
  for (const auto& row : table) {
    // With the old id gone and Connect disabled, a row passes only if its own status raised the
    // message and enabled the button again.
    InGameInterface::HideMessageBox();
    InGameInterface::messageTextId = -1;
    screen_->GetControlById(MP::kConnectButton)->Disable();
    // The callback is called directly with the ticket of the current request; a ticket that is out
    // of date makes it do nothing, as the end of the test shows.
    MP::OnOnlineStatus(row.code, row.data, screen_->ListenerTicket());
    EXPECT_EQ(InGameInterface::messageTextId, row.message) << row.code;
    EXPECT_TRUE(ConnectEnabled()) << row.code;
    EXPECT_FALSE(OnlineClient::Instance().IsConnected()) << row.code;
    EXPECT_FALSE(PresenceClient::Instance().IsConnected()) << row.code;
  }
  // The sign-in refusal's second message, with the service's reason, comes
  // once the first is closed.
  AnswerDialog();
  EXPECT_EQ(InGameInterface::messageTextId, MP::kMsgJoinFailed + 5);
  EXPECT_TRUE(InGameInterface::IsMessageBoxShown());
  AnswerDialog();
  EXPECT_FALSE(InGameInterface::IsMessageBoxShown());
  // A refused nick is not treated like the failures above: the retry count goes up and a reconnect
  // is left pending.
  MP::OnOnlineStatus(OnlineClient::kNickInvalid, nullptr, screen_->ListenerTicket());
  EXPECT_EQ(InGameInterface::messageTextId, MP::kMsgNickInvalid);
  EXPECT_EQ(screen_->RetryCount(), 1);
  EXPECT_TRUE(screen_->ReconnectPending());
  // An answer to an older request, or one after the menu left, does nothing.
  void* old = screen_->ListenerTicket();
  InGameInterface::messageTextId = -1;
  screen_->OnKeyEscape(0);
  MP::OnOnlineStatus(OnlineClient::kDisconnected, nullptr, old);
  EXPECT_EQ(InGameInterface::messageTextId, -1);
  PresenceNicksArg nicks{0, "x@y.z", 0, nullptr};
  MP::OnNicksFound(nullptr, &nicks, old);
  EXPECT_FALSE(screen_->NickListBusy());
}

// The stand-in services with a chat server, a reporting server and one
// presence account.
class MultiplayerMenuServicesTest : public MultiplayerMenuTest {
 protected:
  void SetUp() override {
    MultiplayerMenuTest::SetUp();
    out_ = (root_ / "services.out").string();
    // Port 0 lets the system pick free ports, which are then read back from the program's output.
    // Both nicks belong to one e-mail; the last number, 22 or 23, tells them apart, and the
    // account test expects 22 for Deuce.
    pid_ = services_program::Start({"--chat", "0", "--report", "0", "--presence", "0", "--presence-search", "0",
                                    "--presence-account", "ace@example.com:Deuce:11:22", "--presence-account",
                                    "ace@example.com:7even:11:23", "--secret-key-env", "VORNS_MENU_TEST_KEY"},
                                   out_, {"VORNS_MENU_TEST_KEY=" + std::string(kKey), "VORNS_PRESENCE_PASSWORD=" + std::string(kPassword)});
    ASSERT_GT(pid_, 0);
    const unsigned chat = services_program::PortAfter(out_, "chat 127.0.0.1:");
    const unsigned report = services_program::PortAfter(out_, "report 127.0.0.1:");
    const unsigned presence = services_program::PortAfter(out_, "presence 127.0.0.1:");
    const unsigned search = services_program::PortAfter(out_, "presence-search 127.0.0.1:");
    ASSERT_TRUE(chat && report && presence && search) << services_program::ReadAll(out_);
    OnlineSettings::Set(OnlineSettings::kChatServer, {"127.0.0.1", uint16_t(chat)});
    OnlineSettings::Set(OnlineSettings::kReportServer, {"127.0.0.1", uint16_t(report)});
    OnlineSettings::Set(OnlineSettings::kPresenceServer, {"127.0.0.1", uint16_t(presence)});
    OnlineSettings::Set(OnlineSettings::kPresenceSearchServer, {"127.0.0.1", uint16_t(search)});
    OnlineSettings::SetSecretKey(kKey);
    // CreateOnlineClient hands back a client that is already started as it is. Shutting it down
    // here makes the next use run Init, now that the servers and the key are set.
    OnlineClient::Instance().ClearListeners();
    OnlineClient::Instance().Shutdown();
  }
  // The clients disconnect while the program still runs. Its output is read after it has stopped
  // and before the base class removes the folder.
  void TearDown() override {
    OnlineClient::Instance().ClearListeners();
    OnlineClient::Instance().Shutdown();
    PresenceClient::Instance().Disconnect();
    OnlineSettings::SetSecretKey("");
    // gtest runs TearDown even after a fatal failure in SetUp, when the program may not have been
    // started.
    if (pid_ > 0) {
      EXPECT_TRUE(services_program::Stop(pid_));
    }
    const std::string seen = services_program::ReadAll(out_);
    EXPECT_EQ(seen.find(kPassword), std::string::npos);
    MultiplayerMenuTest::TearDown();
  }
  static constexpr const char* kKey = "Mq41xZ";
  // Has to stay equal to the literal the account tests type, or the searches for it in the output
  // and the saved files would prove nothing.
  static constexpr const char* kPassword = "menu-test-pass";
  std::string out_;
  pid_t pid_ = -1;
};

// Follows one login to its end: the online flag marks that it is done, and the next frames carry
// out the move to the lobby.
TEST_F(MultiplayerMenuServicesTest, ABareNickLogsInAndReachesTheLobby) {
  OpenForm();
  Type(MP::kNickEdit, u"Ann");
  Click(MP::kConnectButton);
  EXPECT_FALSE(ConnectEnabled());
  ASSERT_TRUE(Pump([&] { return LeaveOnlinePlay::online != 0; })) << services_program::ReadAll(out_);
  EXPECT_EQ(OnlineClient::Instance().ReportingKeys(), (std::vector<uint32_t>{60, 61, 62, 4, 5, 6, 16}));
  EXPECT_STREQ(QueryReport::KeyName(60), "alliesnearby");
  EXPECT_STREQ(QueryReport::KeyName(64), "fateacquisition");
  EXPECT_EQ(OnlineHubScreen::showLobby, 1);
  Frames();
  EXPECT_EQ(F::CurrentKind(), OnlineHubScreen::kLobbyKind) << "the hub shows the lobby over the chat window";
  OnlineHubScreen* hub = OnlineHubScreen::Instance();
  ASSERT_NE(hub, nullptr);
  EXPECT_TRUE(hub->OwnNick().Equals(Z_String(u"Ann")));
  hub->OpenConversation(Z_String(u"Ann"));
  EXPECT_EQ(hub->ConversationCount(), 0) << "no conversation with oneself";
  // Showing the menu again clears the online flag.
  Show();
  EXPECT_EQ(LeaveOnlinePlay::online, 0);
}

TEST_F(MultiplayerMenuServicesTest, GroupRoomModeGoesToTheRoomList) {
  OnlineClient::Instance().groupRoomMode = true;
  OpenForm();
  Type(MP::kNickEdit, u"Ann");
  Click(MP::kConnectButton);
  ASSERT_TRUE(Pump([&] { return LeaveOnlinePlay::online != 0; })) << services_program::ReadAll(out_);
  Frames();
  EXPECT_EQ(F::CurrentKind(), 39);
  EXPECT_EQ(OnlineHubScreen::showLobby, 0);
}

// The two peers hold Ann and Ann{1}, so the menu's client is refused twice and gets in with
// Ann{2}, which makes the retry count 2.
TEST_F(MultiplayerMenuServicesTest, ANickInUseIsRetriedOnTheOpenConnection) {
  peertest::Log logA, logB;
  PeerClient* first = PeerClient::Create(peertest::Events(logA));
  PeerClient* second = PeerClient::Create(peertest::Events(logB));
  for (PeerClient* p : {first, second})
    ASSERT_TRUE(p->SetTitle(MP::kGameName, kKey, MP::kGameName, kKey, 1, 20, false, nullptr, nullptr));
  first->Connect("Ann", 2, nullptr, &peertest::OnConnect, &logA, true);
  second->Connect("Ann{1}", 3, nullptr, &peertest::OnConnect, &logB, true);
  // Nothing runs the peers between Connect and this check, so both nicks have to be held when
  // Connect returns.
  ASSERT_TRUE(logA.Has("connect 1") && logB.Has("connect 1"));
  OpenForm();
  Type(MP::kNickEdit, u"Ann");
  Click(MP::kConnectButton);
  EXPECT_TRUE(Pump([&] {
    // Pump() drives only the menu's own clients, so the two holders are run from inside the
    // condition.
    first->Think();
    second->Think();
    return LeaveOnlinePlay::online != 0;
  })) << services_program::ReadAll(out_);
  EXPECT_EQ(screen_->RetryCount(), 2);
  EXPECT_EQ(screen_->SentNick(), "Ann{2}");
  EXPECT_TRUE(OnlineClient::Instance().GetNickName().Equals(Z_String(u"Ann{2}")));
  first->Shutdown();
  second->Shutdown();
}

TEST_F(MultiplayerMenuServicesTest, AnAccountLooksItsNicksUpOnceAndLogsInWithTheChosenOne) {
  // A profile of its own with a file name, so the login is written to disk and the search for the
  // password below has a file to look through.
  PlayerProfile* p = ProfileManager::CreateProfile();
  p->info.name = u"Ann";
  p->info.fileName = u"Ann";
  ASSERT_TRUE(ProfileManager::SavePlayerProfile(p));
  ProfileManager::SetCurrentProfile(Z_String(u"Ann"));
  ASSERT_EQ(ProfileManager::GetCurrentProfile(), p);
  OpenForm();
  AccountMode();
  Type(MP::kNickEdit, u"ace@example.com");
  Type(MP::kPasswordEdit, u"menu-test-pass");
  // No nick chosen: a lookup instead of a login.
  Click(MP::kConnectButton);
  EXPECT_EQ(InGameInterface::messageTextId, MP::kMsgNoNicks);
  EXPECT_NE(InGameInterface::messageText.find(u"nicks"), std::u16string::npos);
  EXPECT_TRUE(screen_->NickListBusy());
  ASSERT_TRUE(Pump([&] { return !screen_->NickListBusy(); })) << services_program::ReadAll(out_);
  ASSERT_EQ(NickList()->ItemCount(), 2u);
  Z_String line;
  // The program was given Deuce first and 7even second; the list shows them the other way round,
  // so row 1, picked below, is Deuce.
  NickList()->GetItemText(0, line);
  EXPECT_TRUE(line.Equals(Z_String(u"_7even"))) << "last first, rewritten";
  // The same e-mail again asks nobody.
  screen_->OnControlEvent(kEventDropDownOpened, NickList(), 0);
  EXPECT_FALSE(screen_->NickListBusy());
  NickList()->SetSelection(1);
  InGameInterface::HideMessageBox();
  Click(MP::kConnectButton);
  EXPECT_TRUE(screen_->PasswordWiped());
  ASSERT_TRUE(Pump([&] { return LeaveOnlinePlay::online != 0; })) << services_program::ReadAll(out_);
  EXPECT_EQ(gMotd, std::vector<int32_t>{22});
  EXPECT_EQ(screen_->SentNick(), "Deuce");
  EXPECT_TRUE(p->info.firstLogin.Equals(Z_String(u"ace@example.com")));
  EXPECT_TRUE(p->info.thirdLogin.Equals(Z_String(u"Deuce")));
  EXPECT_TRUE(p->info.secondLogin.IsEmpty());
  std::string file;
  for (const auto& entry : fs::recursive_directory_iterator(root_))
    if (entry.path().extension() == ".kvf") file += services_program::ReadAll(entry.path().string());
  // Without this the two searches below would pass on no data at all.
  EXPECT_FALSE(file.empty());
  // The password as 16-bit text, low byte first: ab becomes a, 0, b, 0. A search for the plain
  // bytes alone would miss it in that form.
  std::string wide;
  for (char c : std::string(kPassword)) wide += std::string{c, '\0'};
  EXPECT_EQ(file.find(kPassword), std::string::npos);
  EXPECT_EQ(file.find(wide), std::string::npos);
  const std::string seen = services_program::ReadAll(out_);
  size_t lookups = 0;
  // Steps on by one after each hit. Exactly one hit means that neither the reopened list nor the
  // second Connect asked the service again.
  for (size_t at = seen.find("presence-search nicks"); at != std::string::npos; at = seen.find("presence-search nicks", at + 1))
    ++lookups;
  EXPECT_EQ(lookups, 1u) << seen;
}

}  // namespace

namespace {

// In account mode a nick in use gets its suffix on the chosen nick; the
// presence login with its e-mail stays as it was.
TEST_F(MultiplayerMenuServicesTest, AnAccountNickInUseGetsTheSuffix) {
  peertest::Log log;
  PeerClient* holder = PeerClient::Create(peertest::Events(log));
  ASSERT_TRUE(holder->SetTitle(MP::kGameName, kKey, MP::kGameName, kKey, 1, 20, false, nullptr, nullptr));
  // Deuce is taken on the chat server before the menu logs in, so the first try is refused and the
  // second goes out as Deuce{1}.
  holder->Connect("Deuce", 2, nullptr, &peertest::OnConnect, &log, true);
  ASSERT_TRUE(log.Has("connect 1"));
  PlayerProfile* p = ProfileManager::GetCurrentProfile();
  p->info.firstLogin = u"ace@example.com";
  p->info.thirdLogin = u"Deuce";
  OpenForm();
  ASSERT_TRUE(screen_->AccountMode());
  Type(MP::kPasswordEdit, u"menu-test-pass");
  Click(MP::kConnectButton);
  EXPECT_TRUE(Pump([&] {
    holder->Think();
    return LeaveOnlinePlay::online != 0;
  })) << services_program::ReadAll(out_);
  EXPECT_EQ(screen_->SentNick(), "Deuce{1}");
  EXPECT_TRUE(PresenceClient::Instance().IsLoggedIn());
  const std::string seen = services_program::ReadAll(out_);
  // The login line is the nick, an @ and the e-mail. Ending the search text with a line break
  // makes sure that nothing follows the address.
  EXPECT_NE(seen.find("presence login Deuce@ace@example.com\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("{1}@"), std::string::npos) << seen;
  holder->Shutdown();
}

}  // namespace
