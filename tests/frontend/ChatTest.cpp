// The battle chat's front-end parts over the demo content's definitions:
// the entry window's history, the recipients panel's rows, modes and slide,
// the chat log rule, the online player list and the way out of online play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/ChatEntryWindow.h"
#include "frontend/ChatLog.h"
#include "frontend/ChatRecipientsPanel.h"
#include "frontend/ChatState.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/OnlinePlayerList.h"
#include "hud/InGameInterface.h"
#include "net/MultiplayerSession.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitMenuScreens.h"
#include "ui/FadeQuad.h"
#include "ui/UIButton.h"
#include "ui/UICheckBox.h"
#include "ui/UIEditBox.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UITextList.h"

namespace {

// ---- the setup the chat sees ----

struct FakeSlot {
  // A default slot is unused but otherwise an active human on team 1, so marking it used is enough
  // to make an ordinary player of it.
  bool used = false, active = true, human = true, ally = false;
  uint32_t team = 1;
  const char* name = "";
};
FakeSlot gSlots[ChatState::kSlots];
int32_t gLocal = 0;
uint32_t gNow = 0;
std::vector<std::u16string> gSends;  // "team:text", "all:text", "msg:name:text"
int gTickingCleared = 0;

bool SlotOf(int32_t i, ChatState::Slot& out) {
  // The index goes straight into the array, so it has to lie in 0 to kSlots - 1 already.
  const FakeSlot& s = gSlots[i];
  out.used = s.used;
  out.active = s.active;
  out.human = s.human;
  // The local slot is reported as its own ally, so a test that leaves every ally flag false still
  // gets slot 0 as a recipient in allies mode.
  out.ally = s.ally || i == gLocal;
  out.team = s.team;
  out.name = Z_String(s.name);
  return true;
}

// Puts the fake setup and the chat state back to a known start. These are globals that outlive a
// test, so each chat test calls this first, and table-driven tests call it again for each case so
// that no sends or slots carry over.
void InstallFakes() {
  for (FakeSlot& s : gSlots) s = FakeSlot{};
  gLocal = 0;
  gNow = 1000;
  gSends.clear();
  gTickingCleared = 0;
  // Replacing the whole set first means a service not assigned below falls back to its default
  // instead of keeping a function from an earlier test.
  ChatState::services = {};
  ChatState::services.slot = &SlotOf;
  // The fakes read namespace-scope variables, so the lambdas need no captures, and a test can
  // change the local slot or the clock later just by assigning to them.
  ChatState::services.localSlot = [] { return gLocal; };
  ChatState::services.now = [] { return gNow; };
  ChatState::services.clearTicking = [] { ++gTickingCleared; };
  ChatState::services.sendTeam = [](const std::u16string& t) {
    gSends.push_back(u"team:" + t);
    return true;
  };
  ChatState::services.sendAll = [](const std::u16string& t) {
    gSends.push_back(u"all:" + t);
    return true;
  };
  ChatState::services.sendPrivate = [](const std::u16string& n, const std::u16string& t) {
    gSends.push_back(u"msg:" + n + u":" + t);
    return true;
  };
  ChatState::chatMode = ChatState::kModeAllies;
  ChatState::Reset();
}

void UsePlayers(int count) {
  // Slots fill from 0 upwards, so the local slot 0 is the first player. Slots past the count are
  // left as they were, not cleared, and the count must not exceed kSlots.
  for (int i = 0; i < count; ++i) gSlots[i].used = true;
}

// ---- the prefix rules ----

TEST(ChatLine, PrefixesChooseWhereALineGoes) {
  // The mode is written straight to chatMode. For a plain line from a player, 0 leads to the team
  // and 1 to everybody.
  struct Case {
    const char16_t* line;
    bool observer;
    int32_t mode;
    std::vector<std::u16string> sent;
  };
  // A prefix is matched in upper or lower case, is cut from the text, and overrides the mode:
  // "/team x" under mode 1 still goes to the team as "x". A private line needs both a name and a
  // text. "/MSG  hi" has two spaces, so its name is empty, while "/MSG bob" and "/MSG bob " have
  // no text, and none of the three is sent.
  const Case cases[] = {
      {u"/team x", false, 1, {u"team:x"}},
      {u"/T x", false, 1, {u"team:x"}},
      {u"/SAY x", false, 0, {u"all:x"}},
      {u"/say x", true, 1, {u"team:x"}},  // an observer's line stays with the observers
      {u"/MSG bob hi there", false, 0, {u"msg:bob:hi there"}},
      {u"/MSG bob hi", true, 0, {u"team:/MSG bob hi"}},  // an observer's private line is a plain one
      {u"plain", false, 0, {u"team:plain"}},
      {u"plain", false, 1, {u"all:plain"}},
      {u"", false, 1, {}},
      {u"/MSG  hi", false, 1, {}},  // no name: it would match everybody
      {u"/MSG bob", false, 1, {}},
      {u"/MSG bob ", false, 1, {}},
  };
  for (const Case& c : cases) {
    // Installing again for each row empties gSends and the counter, so a row is compared with its
    // own sends alone.
    InstallFakes();
    UsePlayers(2);
    // Slot 0 is the local player, so this turns the sender into an observer.
    if (c.observer) gSlots[0].team = ChatState::kObserverTeam;
    ChatState::chatMode = c.mode;
    ChatState::SendChatLine(c.line);
    // The line is narrowed one character at a time to give a readable failure label, which works
    // because the lines in the table are plain ASCII.
    const std::string label(c.line, c.line + std::char_traits<char16_t>::length(c.line));
    EXPECT_EQ(gSends, c.sent) << label;
    // The ticking state is cleared exactly once for a line that goes out and not at all for one
    // that is dropped.
    EXPECT_EQ(gTickingCleared, c.sent.empty() ? 0 : 1) << label;
  }
}

TEST(ChatLine, TheProfileSetsModeAndSoundAndSlotsOutsideTheTenAreNeverWritten) {
  InstallFakes();
  ChatState::SetChatTarget(2);
  EXPECT_EQ(ChatState::chatMode, ChatState::kModeAll);
  ChatState::SetChatTarget(0);
  EXPECT_EQ(ChatState::chatMode, ChatState::kModeAllies);
  ChatState::SetChatSound(false);
  EXPECT_EQ(InGameInterface::chatSound, 0);
  ChatState::SetChatSound(true);
  EXPECT_EQ(InGameInterface::chatSound, 1);
  // 10 and -1 lie just past either end of the slots. The setters must ignore them, and reading
  // slot 10 gives false.
  ChatState::SetRecipient(10, false);
  ChatState::SetRecipient(-1, false);
  ChatState::SetListening(10, false);
  EXPECT_FALSE(ChatState::Recipient(10));
  // Still finding each real slot on shows that the ignored writes did not land in a neighbour.
  for (int32_t i = 0; i < ChatState::kSlots; ++i) EXPECT_TRUE(ChatState::Recipient(i) && ChatState::Listening(i));
  // Listening and the interface's mute flag are two views of one setting, so turning listening off
  // here must show up as muted there.
  ChatState::SetListening(3, false);
  EXPECT_TRUE(InGameInterface::IsMuted(3));
  ChatState::Reset();
}

// ---- the entry window ----

class ChatEntryWindowTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    InstallFakes();
    UsePlayers(2);
    ChatState::chatMode = ChatState::kModeAll;
    ASSERT_TRUE(window_.Create(ChatEntryWindow::kDefinition));
    // Taken before the window is ever pushed, so a test can check that closing it leaves no input
    // context behind.
    depth_ = InputContextStack::Depth();
  }
  void TearDown() override {
    // The window is a member of the test object, so it has to leave the manager's stack before it
    // is released and destroyed.
    UIManager::RemoveScreen(&window_);
    window_.Release();
    FrontEndFixture::TearDown();
  }
  void Open() {
    UIManager::PushScreen(&window_);
    ASSERT_EQ(InputContextStack::Top(), InputContextStack::kWindow);
  }
  // Runs one full round: open, type, press Enter, and check that Enter closed the window. Because
  // the window ends up closed, calls can follow one another, each with a fresh push.
  void Send(const char16_t* line) {
    Open();
    window_.EditBox()->SetText(Z_String(line));
    window_.OnKeyEnter(0);
    EXPECT_FALSE(UIManager::IsScreenShown(&window_));
  }
  std::u16string Shown() const {
    const Z_String& t = window_.EditBox()->text;
    // Copies by the stored length instead of looking for a terminator.
    return std::u16string(t.GetWide(), size_t(t.GetLength()));
  }
  ChatEntryWindow window_;
  int32_t depth_ = 0;
};

TEST_F(ChatEntryWindowTest, WithoutItsEditBoxTheWindowIsNotBuilt) {
  ChatEntryWindow other;
  // This definition has no edit box for the window to find, so Create has to report failure.
  EXPECT_FALSE(other.Create(kit::kDemoQuitConfirmScreen));
  other.Release();
}

TEST_F(ChatEntryWindowTest, EnterSendsTheLineKeepsItInTheHistoryAndCloses) {
  Send(u"hello");
  // The line goes to everybody because SetUp chose that mode.
  EXPECT_EQ(gSends, std::vector<std::u16string>{u"all:hello"});
  EXPECT_EQ(InputContextStack::Depth(), depth_);
  EXPECT_EQ(InGameInterface::consoleShown, 1);
  // The same line again is kept once; 16 further distinct lines drop the oldest.
  Send(u"hello");
  EXPECT_EQ(window_.History().size(), 1u);
  // Sends "line a" to "line p". With "hello" that makes 17 distinct lines for 16 places, so
  // "hello" is the one dropped and "line a" becomes the oldest.
  for (int i = 0; i < 16; ++i) Send((u"line " + std::u16string(1, char16_t(u'a' + i))).c_str());
  ASSERT_EQ(window_.History().size(), ChatEntryWindow::kHistoryLines);
  EXPECT_EQ(window_.History().front(), u"line a");
  EXPECT_EQ(window_.History().back(), u"line p");
  // The cursor rests on the newest line, index 15 of 16.
  EXPECT_EQ(window_.HistoryCursor(), 15);
}

TEST_F(ChatEntryWindowTest, UpAndDownBrowseTheHistory) {
  Open();
  window_.OnKeyUp(0);  // nothing yet
  EXPECT_EQ(Shown(), u"");
  UIManager::RemoveScreen(&window_);
  // Taking the screen off by hand does not take its input context off as closing by key does, so
  // the context is popped here. Otherwise the depth check at the end would be one too high.
  InputContextStack::Pop();
  for (const char16_t* line : {u"one", u"two", u"three"}) Send(line);
  Open();
  window_.OnKeyDown(0);  // at the last line: nothing
  EXPECT_EQ(Shown(), u"");
  window_.OnKeyUp(0);  // the first Up shows the cursor's line
  EXPECT_EQ(Shown(), u"three");
  // After three sends the cursor is at 2, and the first Up showed that line without moving. These
  // two move it to 1 and then 0.
  window_.OnKeyUp(0);
  window_.OnKeyUp(0);
  EXPECT_EQ(Shown(), u"one");
  window_.OnKeyUp(0);  // stays at the first
  EXPECT_EQ(window_.HistoryCursor(), 0);
  // Down moves the cursor from 0 to 1, which holds "two".
  window_.OnKeyDown(0);
  EXPECT_EQ(Shown(), u"two");
  // Escape closes without sending.
  gSends.clear();
  window_.OnKeyEscape(0);
  EXPECT_TRUE(gSends.empty());
  EXPECT_FALSE(UIManager::IsScreenShown(&window_));
  EXPECT_EQ(InputContextStack::Depth(), depth_);
}

// ---- the recipients panel ----

class ChatRecipientsPanelTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    InstallFakes();
    // The panel belongs to the screen manager and is looked up by kind, so the tests share one
    // object and TearDown takes it off the stack without releasing it. The cast gives null if
    // another class is registered under that kind.
    panel_ = dynamic_cast<ChatRecipientsPanel*>(ScreenManager::GetScreen(ChatRecipientsPanel::kKind));
    ASSERT_NE(panel_, nullptr);
    ASSERT_TRUE(panel_->IsCreated());
  }
  void TearDown() override {
    UIManager::RemoveScreen(panel_);
    FrontEndFixture::TearDown();
  }
  // On the stack hidden, as the battle start leaves it, then slid in.
  void Open() {
    UIManager::PushScreen(panel_);
    panel_->Hide();
    panel_->DisableInput();
    panel_->Unhide();
    // Moving the clock by the whole slide length lets a single Update finish the slide, so tests
    // start with the panel at rest.
    gNow += ChatRecipientsPanel::kSlideMs;
    panel_->Update(gNow);
    ASSERT_FALSE(panel_->Sliding());
  }
  // Gives null when the id is missing or its control is not a button.
  UIButton* Button(int32_t id) { return dynamic_cast<UIButton*>(panel_->GetControlById(id)); }
  UIWidget* Control(int32_t id) { return panel_->GetControlById(id); }
  static bool Visible(UIWidget* w) { return w && !w->hidden; }
  ChatRecipientsPanel* panel_ = nullptr;
};

TEST_F(ChatRecipientsPanelTest, AtMostEightRowsAreShownAndLaidOut) {
  for (int players : {2, 8, 10}) {
    // Starts the slots and the clock afresh, since the same panel is opened once for each player
    // count.
    InstallFakes();
    UsePlayers(players);
    Open();
    const int rows = std::min(players, 8);
    EXPECT_EQ(panel_->RowCount(), rows) << players;
    // Row widgets have consecutive ids, so row r is the base id plus r. With 10 players the panel
    // still stops at 8 rows, and with 2 the other six labels must be hidden.
    for (int r = 0; r < 8; ++r) EXPECT_EQ(Visible(Control(ChatRecipientsPanel::kNameLabel + r)), r < rows) << players;
    // The frame, the switches and the labels stay on the screen and in order.
    for (int32_t id : {ChatRecipientsPanel::kFrame, ChatRecipientsPanel::kAllSwitch, ChatRecipientsPanel::kAnchor,
                       ChatRecipientsPanel::kNameLabel + rows - 1}) {
      ASSERT_NE(Control(id), nullptr);
      // Positions are fractions of the screen, so staying between 0 and 1 means staying on it,
      // even with the tallest panel.
      EXPECT_GE(Control(id)->position.y, 0.0f) << players << " " << id;
      EXPECT_LE(Control(id)->position.y, 1.0f) << players << " " << id;
    }
    EXPECT_GT(Control(ChatRecipientsPanel::kAllSwitch)->position.y,
              Control(ChatRecipientsPanel::kNameLabel + rows - 1)->position.y);
    // The panel must leave the stack before the next round pushes it again.
    UIManager::RemoveScreen(panel_);
  }
}

TEST_F(ChatRecipientsPanelTest, AlliesModeSendsToAlliesAndAllModeLetsEachToggleLeaveOneOut) {
  UsePlayers(4);
  gSlots[2].ally = true;
  ChatState::chatMode = ChatState::kModeAllies;
  Open();
  for (int r = 0; r < 4; ++r) {
    EXPECT_TRUE(Button(ChatRecipientsPanel::kSendToggle + r)->disabled) << r;
    // Slot 0 receives because SlotOf reports the local player as an ally, and slot 2 because the
    // test marked it. The disabled toggles show that the mode, not the user, decides here.
    EXPECT_EQ(ChatState::Recipient(r), r == 0 || r == 2) << r;
  }
  // The all switch: every toggle released and enabled, everybody receives.
  dynamic_cast<UICheckBox*>(Control(ChatRecipientsPanel::kAllSwitch))->Toggle();
  EXPECT_EQ(ChatState::chatMode, ChatState::kModeAll);
  // Turning one switch on has to turn the other off.
  EXPECT_FALSE(dynamic_cast<UICheckBox*>(Control(ChatRecipientsPanel::kAlliesSwitch))->checked);
  for (int r = 0; r < 4; ++r) {
    EXPECT_FALSE(Button(ChatRecipientsPanel::kSendToggle + r)->disabled) << r;
    EXPECT_TRUE(ChatState::Recipient(r)) << r;
  }
  // A pressed toggle leaves its player out; released, the player is back.
  Button(ChatRecipientsPanel::kSendToggle + 3)->SetToggleState(true);
  EXPECT_FALSE(ChatState::Recipient(3));
  // The toggle is inverted with respect to the setting: pressed means left out, released means
  // receiving.
  Button(ChatRecipientsPanel::kSendToggle + 3)->SetToggleState(false);
  EXPECT_TRUE(ChatState::Recipient(3));
  // The listen toggle mutes the player's lines.
  Button(ChatRecipientsPanel::kListenToggle + 1)->SetToggleState(true);
  EXPECT_FALSE(ChatState::Listening(1));
  // A switch turned off turns itself back on (radio buttons).
  dynamic_cast<UICheckBox*>(Control(ChatRecipientsPanel::kAllSwitch))->Toggle();
  EXPECT_TRUE(dynamic_cast<UICheckBox*>(Control(ChatRecipientsPanel::kAllSwitch))->checked);
  // The sound box.
  dynamic_cast<UICheckBox*>(Control(ChatRecipientsPanel::kChatSoundBox))->Toggle();
  // The box is compared with the stored setting, not with a fixed value, so the check holds
  // whichever state the box started in.
  EXPECT_EQ(ChatState::ChatSound(), dynamic_cast<UICheckBox*>(Control(ChatRecipientsPanel::kChatSoundBox))->checked);
  ChatState::Reset();
  // The sound setting is global too, so it is turned back on explicitly for the tests that follow.
  ChatState::SetChatSound(true);
}

TEST_F(ChatRecipientsPanelTest, ObserversSendToObserversAndComputersAreNotListenedTo) {
  UsePlayers(4);
  // The local player and slot 3 observe while slots 1 and 2 play. The mode is set to everybody,
  // yet an observer's lines may still reach observers alone.
  gSlots[0].team = gSlots[3].team = ChatState::kObserverTeam;
  gSlots[1].human = false;
  ChatState::chatMode = ChatState::kModeAll;
  Open();
  for (int r : {1, 2}) {
    UIButton* send = Button(ChatRecipientsPanel::kSendToggle + r);
    // The toggle stays visible but is locked in the pressed position, which is how a left-out
    // player is shown.
    EXPECT_TRUE(Visible(send) && send->disabled && send->pressed) << r;
    EXPECT_FALSE(ChatState::Recipient(r)) << r;
  }
  EXPECT_TRUE(ChatState::Recipient(3));
  // Slot 1 is a computer and has no lines to mute, so its listen toggle is hidden. Slot 2 is human
  // and keeps its toggle, although the observer cannot send to it.
  EXPECT_FALSE(Visible(Button(ChatRecipientsPanel::kListenToggle + 1)));
  EXPECT_TRUE(Visible(Button(ChatRecipientsPanel::kListenToggle + 2)));
  // An observer's team label is empty; a player's shows the team number.
  EXPECT_EQ(dynamic_cast<UILabel*>(Control(ChatRecipientsPanel::kTeamLabels[0]))->text.GetLength(), 0);
  // 1 is the team a FakeSlot starts with. The label ids come from a table instead of a base id
  // plus the row.
  EXPECT_TRUE(dynamic_cast<UILabel*>(Control(ChatRecipientsPanel::kTeamLabels[1]))->text.Equals(Z_String("1")));
  ChatState::Reset();
}

TEST_F(ChatRecipientsPanelTest, ThePanelSlidesInAndOutOverSevenHundredMilliseconds) {
  UsePlayers(3);
  UIManager::PushScreen(panel_);
  panel_->Hide();
  // This is 256 ms before the 32-bit clock wraps. Adding 350 gives 94, and the unsigned difference
  // from the start is still 350, so the slide must not jump.
  gNow = 0xFFFFFF00u;  // the clock wraps during the slide
  panel_->Unhide();
  // Update gets 0 throughout this test and the slide still advances, so its time comes from the
  // clock service and not from the argument.
  panel_->Update(0);
  const float hidden = Control(ChatRecipientsPanel::kAnchor)->position.y;
  EXPECT_NEAR(hidden, ChatRecipientsPanel::kAnchorY, 1e-5f);
  // The distance grows with the number of rows, three here, so a panel with more players travels
  // further.
  const float rise = ChatRecipientsPanel::kSlideTop + 3 * ChatRecipientsPanel::kRowHeight + ChatRecipientsPanel::kSlideBottom;
  gNow += 350;
  panel_->Update(0);
  // 350 of 700 ms is half the way. The value of y falls as the panel rises.
  EXPECT_NEAR(Control(ChatRecipientsPanel::kAnchor)->position.y, hidden - rise / 2, 1e-4f);
  EXPECT_TRUE(panel_->Sliding());
  gNow += 350;
  panel_->Update(0);
  EXPECT_NEAR(Control(ChatRecipientsPanel::kAnchor)->position.y, hidden - rise, 1e-4f);
  EXPECT_FALSE(panel_->Sliding());
  EXPECT_FALSE(panel_->IsHidden());
  // Escape slides it out, and once more while it slides changes nothing.
  panel_->OnKeyEscape(0);
  EXPECT_TRUE(panel_->Sliding() && panel_->SlidingOut());
  gNow += 100;
  // A second Escape 100 ms into the slide must not restart it. One seventh of the way down is
  // done, so six sevenths of the rise remain. A restart would put the panel back at the full rise.
  panel_->OnKeyEscape(0);
  panel_->Update(0);
  EXPECT_NEAR(Control(ChatRecipientsPanel::kAnchor)->position.y, hidden - rise * 6 / 7, 1e-4f);
  // With the 100 ms already passed this makes 700, so the panel is now hidden, takes no input, and
  // the console is shown again.
  gNow += 600;
  panel_->Update(0);
  EXPECT_TRUE(panel_->IsHidden());
  EXPECT_FALSE(panel_->IsInputEnabled());
  EXPECT_EQ(InGameInterface::consoleShown, 1);
  // A slide that started long ago (or a clock gone back) ends at once.
  panel_->Unhide();
  // Going back 5000 ms makes the unsigned elapsed time 4294962296, far beyond 700, so the slide
  // counts as finished instead of hanging until the clock catches up.
  gNow -= 5000;
  panel_->Update(0);
  EXPECT_FALSE(panel_->Sliding());
}

// ---- the chat log ----

class ChatLogTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    screen_ = ScreenManager::GetScreen(FrontEndFlow::kMissionLog);
    ASSERT_NE(screen_, nullptr);
    // Picks the first text list on the screen; the loop stops as soon as list_ is set.
    for (auto* n = screen_->textLists.Head(); n && !list_; n = n->next) list_ = &n->value;
    ASSERT_NE(list_, nullptr);
    // The screen is shared between tests, so lines left by an earlier one must go before items are
    // checked by index.
    list_->Clear();
  }
  // The scroll bar's value runs up to 1, which is the end of the list.
  float Position() const { return list_->verticalBar.GetValue(); }
  UIScreen* screen_ = nullptr;
  UITextList* list_ = nullptr;
};

TEST_F(ChatLogTest, ALogKeepsTheLast32LinesAndFollowsAReaderAtTheBottom) {
  ChatLog::AppendChatLine(*list_, Z_String("Ana"), Z_String("hello"));
  ChatLog::AppendSystemLine(Z_String("Bo joined"), *list_);
  Z_String text;
  ASSERT_TRUE(list_->GetItemText(0, text));
  EXPECT_TRUE(text.Equals(Z_String("<Ana> hello")));
  ASSERT_TRUE(list_->GetItemText(1, text));
  EXPECT_TRUE(text.Equals(Z_String("Bo joined")));
  // System lines are told apart from players' lines by their yellow colour.
  EXPECT_EQ(list_->ItemAt(1)->text.itemColor.argb, Z_Color(1.0f, 1.0f, 0.0f, 1.0f).argb);
  // The first line past the view scrolls to the end.
  int added = 2;
  // Adds lines until the bar appears, so the test need not know how many fit the view. The limit
  // of 32 ends the loop if the bar never shows, and the assertion after it then fails.
  while (!list_->verticalBarShown && added < 32) {
    ChatLog::AppendChatLine(*list_, Z_String("Ana"), Z_String("more"));
    ++added;
  }
  ASSERT_TRUE(list_->verticalBarShown);
  EXPECT_FLOAT_EQ(Position(), 1.0f);
  // Brings the total to 40 appended lines. The list keeps the last 32, so index 31 holds the line
  // numbered 39.
  for (int i = added; i < 40; ++i) ChatLog::AppendChatLine(*list_, Z_String("Ana"), Z_String(std::to_string(i).c_str()));
  EXPECT_EQ(list_->ItemCount(), ChatLog::kMostLines);
  ASSERT_TRUE(list_->GetItemText(31, text));
  EXPECT_TRUE(text.Equals(Z_String("<Ana> 39")));
  EXPECT_FLOAT_EQ(Position(), 1.0f);
  // A reader who scrolled up keeps the view.
  list_->OnScrollBarAction(&list_->verticalBar, 2, 0.5f);
  // The position is read back after the scroll instead of being assumed to be 0.5, because the bar
  // may settle on another value.
  const float kept = Position();
  // The list is full, so this append also drops the oldest line, and even then the position must
  // not move.
  ChatLog::AppendChatLine(*list_, Z_String("Ana"), Z_String("later"));
  EXPECT_FLOAT_EQ(Position(), kept);
  // Makes sure the reader really was away from the end; at the bottom the comparison above would
  // prove nothing.
  EXPECT_LT(kept, 0.99f);
}

// ---- the online player list ----

RoomPlayerRecord Record(const char* name, int32_t flags = 1, uint8_t host = 0, int32_t second = 0) {
  RoomPlayerRecord r;
  r.name = Z_String(name);
  // The default of 1 is a settled player, so a record made from a name alone does not count as
  // unsettled.
  r.flags = flags;
  r.host = host;
  r.secondNumber = second;
  return r;
}

TEST(OnlinePlayerList, RecordsKeepTheirPlaceAndTheirSecondNumber) {
  OnlinePlayerList::Clear();
  OnlinePlayerList::Add(Record("ana"));
  // Names are compared with case, so this is a second player and not a duplicate of the first.
  OnlinePlayerList::Add(Record("Ana"));
  OnlinePlayerList::Add(Record("bo"));
  EXPECT_EQ(OnlinePlayerList::Count(), 3u);
  int32_t at = -1;
  ASSERT_NE(OnlinePlayerList::Find(Z_String("Ana"), &at), nullptr);
  EXPECT_EQ(at, 1);
  EXPECT_FALSE(OnlinePlayerList::Contains(Z_String("ANA")));
  // A nick change keeps the place.
  OnlinePlayerList::Find(Z_String("ana"))->name = Z_String("anna");
  OnlinePlayerList::Find(Z_String("anna"), &at);
  EXPECT_EQ(at, 0);
  OnlinePlayerList::At(2)->secondNumber = 7;
  // The update carries 99 while the stored record holds 7. AddOrUpdate must take over the new ping
  // but keep the 7, and must not add a second "bo".
  RoomPlayerRecord update = Record("bo", 1, 0, 99);
  update.ping = 42;
  RoomPlayerRecord* bo = OnlinePlayerList::AddOrUpdate(update);
  EXPECT_EQ(OnlinePlayerList::Count(), 3u);
  EXPECT_EQ(bo->ping, 42);
  EXPECT_EQ(bo->secondNumber, 7);
  EXPECT_TRUE(OnlinePlayerList::Remove(Z_String("Ana")));
  EXPECT_FALSE(OnlinePlayerList::Remove(Z_String("Ana")));
  // Removing index 1 moves "bo" from 2 to 1, and the pointer obtained earlier must still be that
  // record, so removal may not relocate the others.
  EXPECT_TRUE(OnlinePlayerList::At(1) == bo);
  OnlinePlayerList::Clear();
}

TEST(OnlinePlayerList, HostOrUnsettledPlayers) {
  struct Case {
    int32_t flags;
    uint8_t host;
    bool expected;
  };
  // Flags 1 and 3 count as settled, while -1 and 2 do not. The last case has settled flags and is
  // caught by its host mark alone.
  for (const Case& c : {Case{1, 0, false}, Case{3, 0, false}, Case{-1, 0, true}, Case{2, 0, true}, Case{1, 1, true}}) {
    OnlinePlayerList::Clear();
    // A settled player comes first, so the answer depends on the search going past the first
    // record.
    OnlinePlayerList::Add(Record("settled"));
    OnlinePlayerList::Add(Record("other", c.flags, c.host));
    EXPECT_EQ(OnlinePlayerList::HasHostOrUnsettled(), c.expected) << c.flags << " " << int(c.host);
  }
  OnlinePlayerList::Clear();
  EXPECT_FALSE(OnlinePlayerList::HasHostOrUnsettled());
}

TEST(OnlinePlayerList, DottedAddressesPutTheHighByteFirst) {
  struct Case {
    uint32_t value;
    const char* text;
  };
  // The last value has four different bytes, 0A 00 FF 10, which must read as 10, 0, 255 and 16; a
  // reversed byte order would fail there, though not for the values with four equal bytes.
  for (const Case& c : {Case{0x7F000001u, "127.0.0.1"}, Case{0u, "0.0.0.0"}, Case{0xFFFFFFFFu, "255.255.255.255"},
                        Case{0x0A00FF10u, "10.0.255.16"}})
    EXPECT_TRUE(FormatDottedAddress(c.value).Equals(Z_String(c.text))) << c.text;
}

// ---- leaving online play ----

std::vector<std::string> gLeaveSteps;

TEST(LeaveOnlinePlay, WhileOfflineItResetsTheSetupAndTheSessionAndReturnsToTheMenu) {
  gLeaveSteps.clear();
  LeaveOnlinePlay::online = 0;
  // The four fakes write to one list, so the comparison below checks their order and arguments as
  // well as that each ran once.
  LeaveOnlinePlay::services.resetSlots = [] { gLeaveSteps.push_back("slots"); };
  LeaveOnlinePlay::services.setClockSetting = [](uint32_t v) { gLeaveSteps.push_back("clock " + std::to_string(v)); };
  LeaveOnlinePlay::services.stampRestart = [] { gLeaveSteps.push_back("restart"); };
  LeaveOnlinePlay::services.returnToLocalGame = [] { gLeaveSteps.push_back("local"); };
  // Empties the queue first, so the count checked later covers just what Run adds.
  FrontEndFlow::ClearMessages();
  MultiplayerSession::SetEventHandler([](int32_t, int32_t, int32_t, void*) {}, nullptr);
  LeaveOnlinePlay::Run();
  EXPECT_EQ(gLeaveSteps, (std::vector<std::string>{"slots", "clock 4", "restart", "local"}));
  EXPECT_EQ(MultiplayerSession::Mode(), 0);
  EXPECT_TRUE(FadeQuad::Global().fading);
  // The fade's two steps toward kind 34, then the two leaves.
  EXPECT_EQ(FrontEndFlow::QueuedCount(), 4u);
  // The queue, the fade and the services are global, so they are put back to keep a pending fade
  // or these fakes from reaching a later test.
  FrontEndFlow::ClearMessages();
  FadeQuad::Global().fading = false;
  LeaveOnlinePlay::services = {};
}

}  // namespace
