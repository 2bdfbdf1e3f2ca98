// Two programs chat in one network battle, each a child game of its own
// driven by the one input driver (which also clicks Ready on the client and
// Start on the host in the staging room): the host opens the chat
// recipients panel from the HUD, switches it to all and types lines to all,
// to the team and privately; the client (Bob) sees each on its HUD. A send
// toggle pressed keeps a line from the client; a listen toggle pressed on the
// client drops the host's lines. Then the host pauses the game and the OK of
// the client's pause message resumes both (the resume a session message). Both
// simulations keep the same sync words throughout; screenshots show the entry
// window with its text over the slid panel, and the client's HUD line.
//
// BattleChat.* runs BattleChatRun.Host and BattleChatRun.Client at once under
// the CTest entry that locks the game ports.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "buildings/PlayerManager.h"
#include "frontend/ChatEntryWindow.h"
#include "frontend/ChatRecipientsPanel.h"
#include "frontend/ChatState.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/GameMenuScreen.h"
#include "frontend/InGameOptionsScreen.h"
#include "frontend/ScreenManager.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/GameSetup.h"
#include "hud/InGameInterface.h"
#include "net/GamePause.h"
#include "save/PlayerProfile.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/StagingRoomChildTest.h"
#include "tools/kit/KitHudScreen.h"
#include "tools/kit/KitProfile.h"
#include "ui/UICheckBox.h"
#include "ui/UIEditBox.h"
#include "ui/UIManager.h"

namespace battle_chat {

constexpr const char* kRunFlag = "VORNS_BATTLE_CHAT_RUN";
constexpr int kWidth = 640, kHeight = 480;
constexpr int32_t kOptionsKind = 54;

std::vector<std::string> SyncLines(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("vorns: turn ", 0) == 0 && line.find(" sync") != std::string::npos) out.push_back(line);
  return out;
}

// The trace's lines of a player's group-movement option taking a new value.
std::vector<std::string> GroupOptionLines(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find(" group movement ") != std::string::npos) out.push_back(line);
  return out;
}

TEST(BattleChat, TwoPlayersChatToAllToTheTeamAndPrivately) {
  if (!std::getenv("VORNS_GAME_PORTS_LOCKED")) GTEST_SKIP() << "takes the game ports: run by battle_chat_two_programs";
  char name[] = "/tmp/vorns-chat-XXXXXX";
  const std::string shared = mkdtemp(name);
  const std::vector<std::string> logs = childgame::RunTwoChildPrograms(
      kRunFlag, "BattleChatRun.Host", "BattleChatRun.Client", 600000,
      {"VORNS_CHAT_SHARED=" + shared, "VORNS_TRACE=1", "LP_NUM_THREADS=2"});
  std::filesystem::remove_all(shared);
  ASSERT_EQ(logs.size(), 2u);
  // Every executed turn carried the same sync word from both slots, on both.
  for (const std::string& log : logs) {
    const std::vector<std::string> turns = SyncLines(log);
    EXPECT_GE(turns.size(), 10u) << log;
    for (const std::string& line : turns) {
      const size_t a = line.find(" 0:"), b = line.find(" 1:");
      ASSERT_TRUE(a != std::string::npos && b != std::string::npos) << line;
      EXPECT_EQ(line.substr(a + 3, 8), line.substr(b + 3, 8)) << line;
    }
  }
  // The client's option reached both machines' player records in one turn.
  const std::vector<std::string> host = GroupOptionLines(logs[0]), client = GroupOptionLines(logs[1]);
  ASSERT_EQ(host.size(), 1u) << logs[0];
  EXPECT_NE(host[0].find("player 1 group movement"), std::string::npos) << host[0];
  EXPECT_EQ(host, client);
}

class BattleChatRun : public childgame::StagingRoomChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_BATTLE_CHAT_DIR")) GTEST_SKIP() << "runs in a process of its own (BattleChat.*)";
    const char* shared = std::getenv("VORNS_CHAT_SHARED");
    ASSERT_NE(shared, nullptr);
    shared_ = shared;
  }
  // The player's profile, current from the start.
  void UseProfile(const char16_t* playerName, int32_t chatTarget) {
    kit::ProfileDesc d;
    d.name = d.fileName = playerName;
    d.gamePrefs[ProfileInfo::kChatTarget] = chatTarget;
    std::filesystem::create_directories(home_ + "/PlayerProfiles");
    const auto write = [&](const std::string& file, const std::vector<uint8_t>& bytes) {
      std::ofstream(home_ + "/PlayerProfiles/" + file, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    write("profile" + std::string(playerName, playerName + std::char_traits<char16_t>::length(playerName)) + ".kvf",
          kit::BuildProfile(d));
    write("profiles.dat", kit::BuildCurrentProfileFile(playerName));
  }
  void Deliver() override { Frames(1); }
  bool Frames(int n) {
    const uint32_t until = GameFrame::framesDrawn + uint32_t(n);
    return RunUntil([until] { return GameFrame::framesDrawn >= until; }, 60000);
  }
  // The other program's progress, by marker files in the shared folder.
  // Written whole before it appears under its name.
  void Mark(const std::string& what, int value = 1) {
    const std::string path = shared_ + "/" + what;
    std::ofstream(path + ".part") << value;
    std::filesystem::rename(path + ".part", path);
  }
  uint8_t Marked(const std::string& what) {
    int value = 0;
    std::ifstream(shared_ + "/" + what) >> value;
    return uint8_t(value);
  }
  static bool OnTop(int32_t kind) {
    UIScreen* screen = ScreenManager::PeekScreen(kind);
    return screen && UIManager::GetTopScreen() == screen;
  }
  bool WaitFor(const std::string& what, int ms = 120000) {
    return RunUntil([&] { return std::filesystem::exists(shared_ + "/" + what); }, ms);
  }
  void ClickAt(float fx, float fy) {
    const int x = int(fx * float(kWidth)), y = int(fy * float(kHeight));
    Move(x, y);
    Frames(2);
    Click(x, y);
    Frames(3);
  }
  // A check box takes the click on its box, at its left; other controls anywhere.
  void ClickControl(UIScreen* screen, int32_t id) {
    UIWidget* w = screen->GetControlById(id);
    ASSERT_NE(w, nullptr) << id;
    const float x = w->GetType() == kWidgetCheckBox ? w->position.x + 0.01f : w->position.x + w->width * 0.5f;
    ClickAt(x, w->position.y + w->height * 0.5f);
  }
  static ChatRecipientsPanel* Panel() {
    return dynamic_cast<ChatRecipientsPanel*>(ScreenManager::PeekScreen(ChatRecipientsPanel::kKind));
  }
  // The HUD's chat button slides the panel in.
  void OpenPanel() {
    const kit::DemoHudRect r = kit::kDemoHudMenuButtons[2];
    ClickAt(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
    ASSERT_TRUE(RunUntil([] { return Panel() && !Panel()->IsHidden() && !Panel()->Sliding(); }, 20000));
  }
  static bool Heard(const std::u16string& part) {
    for (const std::u16string& line : InGameInterface::ChatLines())
      if (line.find(part) != std::u16string::npos) return true;
    return false;
  }
  // Enter, the line typed, Enter.
  void Say(const char* line) {
    Key(SDL_SCANCODE_RETURN);
    Frames(2);
    ASSERT_TRUE(UIManager::IsScreenShown(InGameInterface::GetWindow(InGameInterface::kChatEntry))) << line;
    Text(line);
    Frames(2);
    Key(SDL_SCANCODE_RETURN);
    Frames(2);
  }
  // Pixels that changed in the HUD's first message line (its left quarter).
  static int FirstMessageLineChanges(const childgame::Shot& a, const childgame::Shot& b) {
    int n = 0;
    for (int y = int(0.083f * kHeight); y < int(0.11f * kHeight); ++y)
      for (int x = 0; x < kWidth / 4; ++x) n += childgame::ChannelDistance(a.Pixel(x, y), b.Pixel(x, y)) > 24;
    return n;
  }
  // The program's network game: the players' clicks in the staging room
  // (the client's Ready, then the host's Start) start the battle.
  void StartAndWaitForPlay(const std::vector<const char*>& arguments, bool host) {
    ASSERT_TRUE(StartProgram(arguments));
    ASSERT_TRUE(host ? ClickStart(300000) : ClickReady(300000));
    ASSERT_TRUE(RunUntil(&InBattle, 300000)) << "the battle";
    ASSERT_TRUE(RunUntil([] { return GameClock::Instance().tickCount >= 8 && InGameInterface::inputEnabled; }, 120000));
  }
  std::string shared_;
};

TEST_F(BattleChatRun, Host) {
  UseProfile(u"Hosta", 0);
  StartAndWaitForPlay({"-map", "Demo.ksv", "-RoomName", "Test", "-MaxPlayers", "2"}, true);
  EXPECT_EQ(ChatState::chatMode, ChatState::kModeAllies) << "the profile's chat target";
  // The panel: all mode, so that lines reach the other side's player.
  const childgame::Shot before = TakeShot("host-before");
  OpenPanel();
  ClickControl(Panel(), ChatRecipientsPanel::kAllSwitch);
  EXPECT_EQ(ChatState::chatMode, ChatState::kModeAll);
  EXPECT_TRUE(ChatState::Recipient(1));
  // The entry window with its text over the slid panel.
  Key(SDL_SCANCODE_RETURN);
  Frames(2);
  Text("/SAY hello all");
  Frames(2);
  const childgame::Shot typing = TakeShot("host-typing");
  ASSERT_TRUE(before.Valid() && typing.Valid());
  auto* entry = dynamic_cast<ChatEntryWindow*>(InGameInterface::GetWindow(InGameInterface::kChatEntry));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->EditBox()->text.GetLength(), 14);
  EXPECT_GT(childgame::DifferingAround(before, typing, int(0.5f * kWidth), int(0.645f * kHeight), 20), 200)
      << "the entry window";
  UIWidget* frame = Panel()->GetControlById(ChatRecipientsPanel::kNameLabel);
  EXPECT_GT(childgame::DifferingAround(before, typing, int((frame->position.x + 0.05f) * kWidth),
                                       int((frame->position.y + 0.01f) * kHeight), 8),
            40)
      << "the panel slid in";
  Key(SDL_SCANCODE_RETURN);
  Frames(2);
  Mark("said");
  ASSERT_TRUE(WaitFor("heard all"));
  Say("/T team line");
  ASSERT_TRUE(WaitFor("heard team"));
  Say("/MSG Bob psst");
  ASSERT_TRUE(WaitFor("heard private"));
  // Send off: the client's row's toggle pressed.
  ClickControl(Panel(), ChatRecipientsPanel::kSendToggle + 1);
  EXPECT_FALSE(ChatState::Recipient(1));
  Say("/SAY not for you");
  Say("/MSG Bob sentinel");
  ASSERT_TRUE(WaitFor("heard sentinel"));
  // Listen off on the client's side.
  ASSERT_TRUE(WaitFor("muted"));
  Say("/MSG Bob while muted");
  Mark("sent muted");
  // The host pauses the network game; the client's resume from its pause
  // message reaches it as a session message, and both go on.
  ASSERT_TRUE(WaitFor("pause now"));
  Key(SDL_SCANCODE_PAUSE);
  ASSERT_TRUE(RunUntil([] { return GamePause::IsPaused(); }, 60000)) << "the pause ran here";
  ASSERT_TRUE(WaitFor("resumed"));
  ASSERT_TRUE(RunUntil([] { return !GamePause::IsPaused(); }, 60000)) << "the client's resume reached the host";
  const uint32_t ticks = GameClock::Instance().tickCount;
  EXPECT_TRUE(RunUntil([ticks] { return GameClock::Instance().tickCount > ticks + 4; }, 60000)) << "ticks again";
  EXPECT_EQ(PlayerManager::players[0].pausesUsed, 1u);
  ASSERT_TRUE(WaitFor("option sent"));
  const uint8_t option = Marked("option sent");
  EXPECT_TRUE(RunUntil([option] { return PlayerManager::players[1].groupMovementOption == option; }, 60000))
      << "the client's option reached this machine";
  ASSERT_TRUE(WaitFor("done", 180000));
}

TEST_F(BattleChatRun, Client) {
  UseProfile(u"Bob", 1);
  StartAndWaitForPlay({"-ConnectIP", "127.0.0.1", "-GamePort", "7176"}, false);
  const childgame::Shot before = TakeShot("client-before");
  ASSERT_TRUE(RunUntil([] { return Heard(u"hello all"); }, 120000)) << "to all";
  EXPECT_TRUE(Heard(u": hello all"));
  const childgame::Shot heard = TakeShot("client-heard");
  ASSERT_TRUE(before.Valid() && heard.Valid());
  EXPECT_GT(FirstMessageLineChanges(before, heard), 100) << "the HUD shows the line";
  Mark("heard all");
  ASSERT_TRUE(RunUntil([] { return Heard(u"team line"); }, 120000)) << "to the team";
  EXPECT_FALSE(Heard(u"/T ")) << "without its prefix";
  Mark("heard team");
  ASSERT_TRUE(RunUntil([] { return Heard(u"psst"); }, 120000)) << "privately";
  EXPECT_TRUE(Heard(u" to Bob: psst"));
  Mark("heard private");
  ASSERT_TRUE(RunUntil([] { return Heard(u"sentinel"); }, 120000));
  EXPECT_FALSE(Heard(u"not for you")) << "the send toggle kept it back";
  Mark("heard sentinel");
  // The host's listen toggle pressed: its lines are dropped.
  OpenPanel();
  ClickControl(Panel(), ChatRecipientsPanel::kListenToggle + 0);
  EXPECT_FALSE(ChatState::Listening(0));
  Mark("muted");
  ASSERT_TRUE(WaitFor("sent muted"));
  ASSERT_TRUE(Frames(60));
  ASSERT_TRUE(TickFor(2000));
  EXPECT_FALSE(Heard(u"while muted"));
  // The host's pause shows its message here and stops the ticks; the
  // message's OK (Enter) on this machine resumes both.
  Mark("pause now");
  ASSERT_TRUE(RunUntil([] { return GamePause::IsPaused(); }, 60000)) << "the host's pause reached this machine";
  EXPECT_EQ(InGameInterface::messageTextId, GamePause::kPausedText);
  ASSERT_TRUE(Frames(10));  // a turn already handed out may still run
  const uint32_t paused = GameClock::Instance().tickCount;
  ASSERT_TRUE(Frames(20));
  EXPECT_EQ(GameClock::Instance().tickCount, paused) << "no tick while paused";
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(Frames(2));
  EXPECT_FALSE(GamePause::IsPaused());
  EXPECT_NE(InGameInterface::messageTextId, GamePause::kPausedText) << "the message went";
  Mark("resumed");
  EXPECT_TRUE(RunUntil([paused] { return GameClock::Instance().tickCount > paused + 4; }, 60000)) << "ticks again";
  // The in-game options from the HUD's menu button: the group option for
  // new games turned to the other value, then OK.
  const uint8_t optionBefore = PlayerManager::players[1].groupMovementOption;
  const kit::DemoHudRect menuButton = kit::kDemoHudMenuButtons[0];
  ClickAt(menuButton.x + menuButton.width * 0.5f, menuButton.y + menuButton.height * 0.5f);
  ASSERT_TRUE(RunUntil([] { return OnTop(FrontEndFlow::kGameMenu); }, 20000)) << "the menu";
  ASSERT_TRUE(Frames(2));
  ClickControl(ScreenManager::PeekScreen(FrontEndFlow::kGameMenu), GameMenuScreen::kOptions);
  ASSERT_TRUE(RunUntil([] { return OnTop(kOptionsKind); }, 20000)) << "the options";
  ASSERT_TRUE(Frames(2));
  UIScreen* options = ScreenManager::PeekScreen(kOptionsKind);
  auto* box = dynamic_cast<UICheckBox*>(options->GetControlById(InGameOptionsScreen::kGroupNew));
  ASSERT_NE(box, nullptr);
  if ((box->checked != 0) == (optionBefore != 0)) ClickControl(options, InGameOptionsScreen::kGroupNew);
  const uint8_t wanted = box->checked ? 1 : 0;
  ASSERT_NE(wanted, optionBefore);
  ClickControl(options, InGameOptionsScreen::kOk);
  ASSERT_TRUE(RunUntil([wanted] { return PlayerManager::players[1].groupMovementOption == wanted; }, 60000))
      << "the option's command ran here";
  Mark("option sent", wanted);
  ASSERT_TRUE(RunUntil([] { return OnTop(FrontEndFlow::kGameMenu); }, 20000)) << "back to the menu";
  ASSERT_TRUE(Frames(2));
  ClickControl(ScreenManager::PeekScreen(FrontEndFlow::kGameMenu), GameMenuScreen::kResume);
  Mark("done");
  ASSERT_TRUE(Frames(10));
}

}  // namespace battle_chat
