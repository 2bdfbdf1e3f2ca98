// The local-network screens over the demo content's definitions and stand-in
// maps: the game browser fed listings, the joining dialog on a manual clock,
// the password dialog, the two host dialogs and the message box.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/HostGameScreen.h"
#include "frontend/JoiningScreen.h"
#include "frontend/LanGameListing.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/LevelList.h"
#include "frontend/NetworkGameScreen.h"
#include "frontend/NetworkGameSetup.h"
#include "frontend/OnlineMessageScreen.h"
#include "frontend/PasswordScreen.h"
#include "frontend/QuickHostScreen.h"
#include "net/GameListing.h"
#include "net/MultiplayerSession.h"
#include "platform/BaseFolder.h"
#include "platform/Clipboard.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "tests/frontend/FrontEndFixture.h"
#include "ui/FadeQuad.h"
#include "ui/UIButton.h"
#include "ui/UICheckBox.h"
#include "ui/UIDropDownList.h"
#include "ui/UIEditBox.h"
#include "ui/UILabel.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UITextList.h"

namespace {

namespace fs = std::filesystem;
using F = FrontEndFlow;
using MS = MultiplayerSession;

std::vector<LevelHeader> gMaps;
// A made-up map file is the letters MAP and one byte that picks an entry of gMaps, so the file
// written by the first Map() call, M A P 0, answers with gMaps[0]. Shorter files, other letters
// and an index past the end are refused.
bool MapReader(const uint8_t* data, uint64_t size, LevelHeader& out) {
  if (size < 4 || data[0] != 'M' || data[1] != 'A' || data[2] != 'P' || data[3] >= gMaps.size()) return false;
  out = gMaps[data[3]];
  return true;
}

// What the browser's search hands over this frame: listing texts and senders.
struct Offer {
  std::u16string listing;
  std::string address;
};
std::vector<Offer> gOffers;
// Takes the place of the network search. The whole of gOffers is handed over on each call, so a
// test makes a game appear, change or go by editing the vector and running a frame.
void FeedOffers(LanGameSink* sink) {
  for (const Offer& o : gOffers) {
    Z_NetAddress a;
    Z_NetAddress::FromString(a, Z_NetAddress::kTypeUdp, Z_String(o.address.c_str()).GetWide(), 7175);
    LanGameListing::OnGameListed(o.listing, a, sink);
  }
}

// The values are picked up again by the label checks: type 3 reads Score Match, resources 2 read
// High, and Fords.ksv is one of the maps written by SetUp(), so its title can be found.
GameListing Game(const char16_t* name, uint32_t players, uint32_t slots) {
  GameListing g;
  g.gameName = name;
  g.mapName = u"Fords.ksv";
  g.gameType = 3;
  g.startingResources = 2;
  g.fateAcquisition = 0;
  g.timeLimit = 30;
  g.occupiedSlots = players;
  g.offeredSlots = slots;
  return g;
}

std::vector<std::string> gTrace;
struct Created {
  int count = 0;
  std::string name, password;
  int32_t maxPlayers = 0;
};
Created gCreated;

class NetworkScreensTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    char name[] = "/tmp/vorns-network-screens-XXXXXX";
    root_ = mkdtemp(name);
    platform::SetBaseFolder(root_.string() + "/");
    fs::create_directories(root_ / "Levels");
    // Must be empty before the first Map() call, since each file stores the position of its header
    // in this vector.
    gMaps.clear();
    // The last number has a bit for each game type. Bit 3 is missing from Fords (0x17) and is the
    // only one of Wide (0x08); Vast (0x0F) has bits 0 to 3, so neither eight-player map offers
    // type 4. The host tests are built on these gaps.
    Map("Duel.ksv", u"Duel", 2, 0x1F);
    Map("Fords.ksv", u"Fords", 4, 0x17);
    Map("Wide.ksv", u"Wide", 8, 0x08);
    Map("Vast.ksv", u"Vast", 8, 0x0F);
    LevelList::Free();
    LevelList::headerReader = &MapReader;
    PlayerProfile* p = ProfileManager::CreateProfile();
    p->info.name = u"Ann";
    p->setup.values[ProfileSetupPrefs::kGameType] = 1;
    p->setup.lastLevel = u"Fords";
    ProfileManager::SetCurrentProfile(Z_String(u"Ann"));
    NetworkGameSetup::Held() = NetworkGameSetup();
    gOffers.clear();
    gTrace.clear();
    gCreated = Created{};
    NetworkGameScreen::search = &FeedOffers;
    NetworkGameScreen::commandLineStart = 0;
    HostGameScreen::createStagingRoom = [](const char* n, int32_t max, const char* pw) {
      ++gCreated.count;
      gCreated.name = n;
      gCreated.password = pw;
      gCreated.maxPlayers = max;
    };
    // The joining dialog reads time through this hook, so its wait runs on gClock and no test has
    // to sleep.
    JoiningScreen::clock = [] { return gClock; };
    gClock = 1000;
    F::services = {};
    F::services.trace = [](const char* what, const char* text) { gTrace.push_back(std::string(what) + " " + text); };
    F::currentKind = F::previousKind = -1;
    LeaveOnlinePlay::online = 0;
  }
  void TearDown() override {
    F::ClearMessages();
    F::services = {};
    F::currentKind = F::previousKind = -1;
    FadeQuad::Global().fading = false;
    // Put back to the real search rather than to null, unlike the three hooks below.
    NetworkGameScreen::search = &LanGameListing::Search;
    HostGameScreen::createStagingRoom = nullptr;
    PasswordScreen::joinSelectedOnline = nullptr;
    JoiningScreen::clock = nullptr;
    LeaveOnlinePlay::online = 0;
    MS::ClearHandlers();
    MS::SetMode(0, true);
    MS::Shutdown();
    FrontEndFixture::TearDown();
    LevelList::Free();
    LevelList::headerReader = nullptr;
    ProfileManager::FreeAllProfiles();
    platform::SetBaseFolder("");
    fs::remove_all(root_);
  }
  void Map(const std::string& file, const char16_t* title, uint32_t players, uint16_t types) {
    LevelHeader h;
    h.name = title;
    h.maxPlayers = players;
    h.gameTypeBits = types;
    h.preview.assign(128 * 128, 0);
    gMaps.push_back(h);
    // The header was just added, so size() - 1 is its index. The stream is a temporary that closes
    // at the end of the statement, so the file is complete before a level list can read it.
    std::ofstream(root_ / "Levels" / file, std::ios::binary) << "MAP" << char(gMaps.size() - 1);
  }
  // Frames of the screens on the stack and the flow's messages; fades end at once.
  static void Frames(int n = 4) {
    for (int i = 0; i < n; ++i) {
      FadeQuad::Global().fading = false;
      // The clock moves before the screens see it, 100 ms a round, so the default of four rounds
      // is 400 ms.
      gClock += 100;
      UIManager::UpdateScreens(gClock);
      F::ProcessScreenMessages(F::kImmediate);
      F::ProcessScreenMessages(F::kWaiting);
    }
  }
  NetworkGameScreen* OpenBrowser() {
    F::GoTo(NetworkGameScreen::kKind);
    NetworkGameScreen* s = NetworkGameScreen::Instance();
    // EXPECT and not ASSERT, because a fatal gtest assertion cannot stand in a function that
    // returns a value.
    EXPECT_NE(s, nullptr);
    Frames();
    return s;
  }
  static void Click(UIScreen* screen, int32_t id) {
    UIWidget* w = screen->GetControlById(id);
    ASSERT_NE(w, nullptr) << id;
    screen->OnControlEvent(kEventButtonClicked, w, 0);
  }
  // The row counts in the order shown, sorted by name, not in the order of gOffers. The selection
  // is set first, so the event finds the new row.
  static void Pick(NetworkGameScreen* s, int32_t row) {
    s->List()->SetSelection(row);
    s->OnControlEvent(kEventListBoxRowPicked, s->List(), 0);
  }
  static std::vector<std::string> Names(const NetworkGameScreen* s) {
    std::vector<std::string> out;
    for (const LanGameRecord& r : s->Records()) out.push_back(Z_String(r.gameName.c_str()).GetNarrow());
    return out;
  }
  static std::string LabelText(UIScreen* s, int32_t id) {
    auto* l = dynamic_cast<UILabel*>(s->GetControlById(id));
    return l ? std::string(l->text.GetNarrow()) : std::string("<none>");
  }
  static bool OnStack(int32_t kind) {
    UIScreen* s = ScreenManager::PeekScreen(kind);
    return s && UIManager::IsScreenShown(s);
  }

  static uint32_t gClock;
  fs::path root_;
};
uint32_t NetworkScreensTest::gClock = 0;

// Seven games are offered and three are listed: another protocol, a game that is not for the local
// network, one with 4 of 4 slots taken and a listing one field short all stay out.
TEST_F(NetworkScreensTest, TheBrowserListsOnlyOpenGamesOfThisProtocolInNameOrder) {
  GameListing other = Game(u"Other", 1, 4);
  other.protocol = u"1010010";
  GameListing closed = Game(u"Closed", 1, 4);
  closed.localNetwork = 0;
  GameListing full = Game(u"full house", 4, 4);
  std::u16string missing = Game(u"Missing", 1, 4).Build();
  // Cuts off the last field. Starting at size() - 2 passes over a separator in the last place:
  // a|b|c| becomes a|b|, which no longer has all its fields.
  missing.resize(missing.rfind(GameListing::kSeparator, missing.size() - 2) + 1);
  gOffers = {{Game(u"zeta", 1, 4).Build(), "10.0.0.5"}, {other.Build(), "10.0.0.6"},
             {closed.Build(), "10.0.0.7"},             {full.Build(), "10.0.0.8"},
             {missing, "10.0.0.9"},                    {Game(u"Alpha", 2, 8).Build(), "10.0.0.10"},
             {Game(u"beta", 1, 2).Build(), "10.0.0.11"}};
  NetworkGameScreen* s = OpenBrowser();
  EXPECT_EQ(Names(s), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
  Z_String cell;
  ASSERT_TRUE(s->List()->GetCellText(1, 0, cell));
  EXPECT_STREQ(cell.GetNarrow(), "2 / 8");
  // Join waits for a row; the details wait too.
  EXPECT_TRUE(s->GetControlById(NetworkGameScreen::kJoin)->disabled);
  EXPECT_FALSE(s->GetControlById(NetworkGameScreen::kNoGameTitle)->hidden);
  // A slot frees in the full game: it comes back, in its place.
  full.occupiedSlots = 3;
  // Index 3 is the full house entry. With 3 of 4 slots taken it is listed again after a single
  // frame, between beta and zeta.
  gOffers[3].listing = full.Build();
  Frames(1);
  EXPECT_EQ(Names(s), (std::vector<std::string>{"Alpha", "beta", "full house", "zeta"}));
}

TEST_F(NetworkScreensTest, TheSelectionFollowsItsGameAndShowsItsDetails) {
  GameListing zeta = Game(u"zeta", 1, 4);
  zeta.fateAcquisition = 4000000000u;  // no such value: no text
  gOffers = {{zeta.Build(), "10.0.0.5"}, {Game(u"beta", 1, 2).Build(), "10.0.0.11"}};
  NetworkGameScreen* s = OpenBrowser();
  // Row 1 is zeta although it was offered first, because beta sorts before it.
  Pick(s, 1);
  EXPECT_STREQ(s->SelectedAddress().GetNarrow(), "10.0.0.5");
  Frames(1);
  EXPECT_FALSE(s->GetControlById(NetworkGameScreen::kJoin)->disabled);
  EXPECT_TRUE(s->GetControlById(NetworkGameScreen::kNoGameTitle)->hidden);
  EXPECT_EQ(LabelText(s, 486), "Type: Score Match");
  EXPECT_EQ(LabelText(s, 483), "For: 4 Players");
  EXPECT_EQ(LabelText(s, 806), "Resources: High");
  // The value set above has no name, so the label keeps its heading and shows nothing after it.
  EXPECT_EQ(LabelText(s, 805), "Fate: ");
  EXPECT_EQ(LabelText(s, 1241), "Tournament: No");
  EXPECT_EQ(LabelText(s, 1733), "Minutes: 30");
  EXPECT_FALSE(s->GetControlById(1733)->hidden);
  EXPECT_EQ(LabelText(s, 482), "Fords");
  // A game sorted in before it: the row moves, the selection with it.
  gOffers.push_back({Game(u"Aardvark", 1, 3).Build(), "10.0.0.20"});
  Frames(1);
  // Aardvark takes row 0 and pushes zeta from 1 to 2. The selection has to follow the game and not
  // stay on its old row.
  EXPECT_EQ(s->List()->selection, 2);
  EXPECT_STREQ(s->SelectedAddress().GetNarrow(), "10.0.0.5");
  // The game goes: nothing to join, and Join does nothing.
  gOffers.erase(gOffers.begin());
  Frames(1);
  // Called directly, past the button, so JoinSelected() itself has to notice that its game is
  // gone.
  s->JoinSelected();
  EXPECT_FALSE(OnStack(JoiningScreen::kKind));
  EXPECT_EQ(s->joining, 0);
}

TEST_F(NetworkScreensTest, JoiningAGameWithOrWithoutAPassword) {
  GameListing locked = Game(u"Locked", 1, 4);
  locked.passwordRequired = 1;
  gOffers = {{Game(u"Open", 1, 4).Build(), "192.168.1.7"}, {locked.Build(), "192.168.1.8"}};
  NetworkGameScreen* s = OpenBrowser();
  // Locked sorts before Open, so row 0 is the game that asks for a password; it must lead to the
  // password dialog and not start a join yet.
  Pick(s, 0);
  Click(s, NetworkGameScreen::kJoin);
  EXPECT_TRUE(OnStack(PasswordScreen::kKind));
  EXPECT_FALSE(OnStack(JoiningScreen::kKind));
  F::Leave();
  Pick(s, 1);
  Click(s, NetworkGameScreen::kJoin);
  EXPECT_TRUE(OnStack(JoiningScreen::kKind));
  EXPECT_EQ(s->joining, 1);
  Z_String address;
  Z_NetAddress::ToString(address, NetworkGameSetup::Get().joinAddress);
  EXPECT_STREQ(address.GetNarrow(), "192.168.1.7");
  EXPECT_EQ(Z_NetAddress::GetPort(NetworkGameSetup::Get().joinAddress), 7175u);
  // While joining the list stands still.
  gOffers.clear();
  Frames(1);
  EXPECT_EQ(s->Records().size(), 2u);
}

TEST_F(NetworkScreensTest, JoiningWaitsSevenHundredFiftyMillisecondsEvenAcrossTheClocksWrap) {
  // The second start lies 256 ms before the 32-bit clock wraps. Adding 800 gives 544, and 544
  // minus the start in unsigned arithmetic is 800 again, so the wait must be measured as a
  // difference, not by comparing with a precomputed end time.
  for (const uint32_t shownAt : {1000u, 0xFFFFFF00u}) {
    SCOPED_TRACE(shownAt);
    gOffers = {{Game(u"Open", 1, 4).Build(), "10.0.0.5"}};
    NetworkGameScreen* s = OpenBrowser();
    Pick(s, 0);
    // Set after the browser is up, because opening it runs frames that move the clock.
    gClock = shownAt;
    s->Join();
    JoiningScreen* j = JoiningScreen::Instance();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->shownAt, shownAt);
    EXPECT_EQ(MS::gameMode, 3u);
    // Joined 200 ms in: still up at 700 ms, closing after 750.
    gClock = shownAt + 200;
    // The answer comes early, at 200 ms; it is noted at once in connected, but the dialog may not
    // finish before the 750 are over.
    MS::NotifyFrontEnd(MS::kJoined, 1, MS::kTextJoined);
    EXPECT_EQ(j->connected, 1);
    gClock = shownAt + 700;
    j->Update(gClock);
    EXPECT_EQ(JoiningScreen::finished, 0);
    gClock = shownAt + 800;
    j->Update(gClock);
    EXPECT_EQ(JoiningScreen::finished, 1);
    EXPECT_TRUE(j->GetControlById(JoiningScreen::kCancel)->disabled);
    EXPECT_TRUE(j->IsTimelinePlaying());
    EXPECT_GE(j->GetTimelinePosition(), 0.5f) << "from the third mark on";
    // The closing part ends, the fade ends: the staging room, the flag set.
    for (int i = 0; i < 20 && F::CurrentKind() != 41; ++i) Frames(1);
    EXPECT_EQ(F::CurrentKind(), 41);
    EXPECT_EQ(s->joined, 1);
    EXPECT_FALSE(OnStack(JoiningScreen::kKind));
    EXPECT_FALSE(OnStack(NetworkGameScreen::kKind));
    F::LeaveAll();
    F::ClearMessages();
  }
}

TEST_F(NetworkScreensTest, ARefusedJoinShowsItsReasonAndCancelReturnsToTheRefreshingList) {
  for (const int state : {0, 1, 2}) {  // waiting, connected, refused
    SCOPED_TRACE(state);
    gOffers = {{Game(u"Open", 1, 4).Build(), "10.0.0.5"}};
    NetworkGameScreen* s = OpenBrowser();
    Pick(s, 0);
    s->Join();
    Frames(1);
    JoiningScreen* j = JoiningScreen::Instance();
    ASSERT_NE(j, nullptr);
    auto* button = dynamic_cast<UIButton*>(j->GetControlById(JoiningScreen::kCancel));
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(button->text.GetNarrow(), "Cancel");
    EXPECT_EQ(LabelText(j, JoiningScreen::kStatus), "Asking the host to let you in...");
    // States 1 and 2 get their notice before Cancel is pressed; state 0 gets none, so the press
    // has to work while the host has not answered.
    if (state == 1) MS::NotifyFrontEnd(MS::kJoined, 1, MS::kTextJoined);
    if (state == 2) {
      MS::NotifyFrontEnd(MS::kJoinFailed, -1, MS::kTextJoinTimedOut);
      EXPECT_EQ(LabelText(j, JoiningScreen::kStatus), "The host did not answer in time.");
      EXPECT_STREQ(button->text.GetNarrow(), "Back");
    }
    Click(j, JoiningScreen::kCancel);
    EXPECT_EQ(JoiningScreen::cancelled, 1);
    EXPECT_EQ(s->joining, 0);
    EXPECT_EQ(MS::Mode(), 2);
    Frames(12);
    EXPECT_FALSE(OnStack(JoiningScreen::kKind));
    EXPECT_EQ(F::CurrentKind(), NetworkGameScreen::kKind);
    // The list refreshes again; a later session notice reaches nobody.
    gOffers.push_back({Game(u"Late", 1, 4).Build(), "10.0.0.6"});
    Frames(1);
    EXPECT_EQ(s->Records().size(), 2u);
    // The join was cancelled, so a late notice must not finish it and fade to the staging room.
    MS::NotifyFrontEnd(MS::kJoined, 1, MS::kTextJoined);
    EXPECT_EQ(JoiningScreen::finished, 0);
    F::LeaveAll();
    F::ClearMessages();
  }
}

TEST_F(NetworkScreensTest, ThePasswordDialogStoresItsTextAndJoinsAfterItsAnimation) {
  GameListing locked = Game(u"Locked", 1, 4);
  locked.passwordRequired = 1;
  gOffers = {{locked.Build(), "10.0.0.8"}};
  NetworkGameScreen* s = OpenBrowser();
  Pick(s, 0);
  Click(s, NetworkGameScreen::kJoin);
  PasswordScreen* p = PasswordScreen::Instance();
  ASSERT_NE(p, nullptr);
  UIEditBox* box = p->PasswordBox();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->password);
  EXPECT_EQ(p->GetFocusControl(), box);
  box->SetText(Z_String(u"open sesame"));
  // Nothing of it leaves the box.
  platform::Clipboard::UseMemoryBackend(true);
  // A known text to start from: if copy or cut let anything out, it would be replaced, and an
  // emptied clipboard would show too.
  platform::Clipboard::SetText("before");
  box->OnSelectAll();
  box->OnCopy();
  box->OnCut();
  std::string clip;
  EXPECT_TRUE(platform::Clipboard::GetText(clip));
  EXPECT_EQ(clip, "before");
  EXPECT_STREQ(box->text.GetNarrow(), "open sesame");
  platform::Clipboard::ClearMemory();
  platform::Clipboard::UseMemoryBackend(false);
  Click(p, PasswordScreen::kOk);
  // OK moves the password from the box into the game setup and sets its switch; the join starts
  // later, when the closing animation is over.
  EXPECT_EQ(box->text.GetLength(), 0);
  EXPECT_STREQ(NetworkGameSetup::Get().password.GetNarrow(), "open sesame");
  EXPECT_EQ(NetworkGameSetup::Get().passwordOn, 1);
  EXPECT_FALSE(OnStack(JoiningScreen::kKind)) << "the closing animation first";
  for (int i = 0; i < 12 && !OnStack(JoiningScreen::kKind); ++i) Frames(1);
  EXPECT_TRUE(OnStack(JoiningScreen::kKind));
  EXPECT_FALSE(OnStack(PasswordScreen::kKind));
  EXPECT_EQ(s->joining, 1);
  // The flow's trace is gathered by the hook from SetUp(), and no line of it may carry the
  // password.
  for (const std::string& line : gTrace) EXPECT_EQ(line.find("sesame"), std::string::npos) << line;
}

TEST_F(NetworkScreensTest, OnlineConfirmWithoutASelectedGameAndCancelWithoutTheLobby) {
  int joins = 0;
  // The hook's lambda captures nothing, so it reaches the local counter through a static pointer,
  // set anew on each run because joins lives on the stack.
  static int* counter = nullptr;
  counter = &joins;
  PasswordScreen::joinSelectedOnline = [](const char*) {
    ++*counter;
    return false;
  };
  LeaveOnlinePlay::online = 1;
  F::GoTo(PasswordScreen::kKind);
  PasswordScreen* p = PasswordScreen::Instance();
  ASSERT_NE(p, nullptr);
  // An empty password is a password.
  p->Confirm();
  EXPECT_EQ(joins, 1);
  EXPECT_FALSE(OnStack(PasswordScreen::kKind));
  EXPECT_EQ(NetworkGameSetup::Get().password.GetLength(), 0);
  EXPECT_EQ(NetworkGameSetup::Get().passwordOn, 1);
  // Cancel with the lobby never built: nothing to enable, the text goes.
  ASSERT_FALSE(ScreenManager::PeekScreen(PasswordScreen::kLobbyKind)->IsCreated());
  F::GoTo(PasswordScreen::kKind);
  p->PasswordBox()->SetText(Z_String(u"secret"));
  Click(p, PasswordScreen::kCancel);
  EXPECT_FALSE(OnStack(PasswordScreen::kKind));
  EXPECT_EQ(p->PasswordBox()->text.GetLength(), 0);
  EXPECT_FALSE(ScreenManager::PeekScreen(PasswordScreen::kLobbyKind)->IsCreated());
}

class HostDialogTest : public NetworkScreensTest {
 protected:
  HostGameScreen* OpenHost() {
    F::GoTo(HostGameScreen::kKind);
    HostGameScreen* h = HostGameScreen::Instance();
    EXPECT_NE(h, nullptr);
    return h;
  }
  // The event is sent by hand, so the flag is set by hand too, before the screen hears of it.
  void Check(UIScreen* s, int32_t id, bool on) {
    auto* box = dynamic_cast<UICheckBox*>(s->GetControlById(id));
    ASSERT_NE(box, nullptr);
    box->checked = on;
    s->OnControlEvent(on ? kEventCheckBoxOn : kEventCheckBoxOff, box, 0);
  }
  static UIEditBox* Edit(UIScreen* s, int32_t id) { return dynamic_cast<UIEditBox*>(s->GetControlById(id)); }
};

TEST_F(HostDialogTest, TheDialogOpensOnTheProfilesMapWithAnOwnDefaultName) {
  HostGameScreen* h = OpenHost();
  EXPECT_STREQ(Edit(h, HostGameScreen::kName)->text.GetNarrow(), "Ann's game");
  EXPECT_TRUE(Edit(h, HostGameScreen::kPassword)->password);
  Z_String line;
  ASSERT_TRUE(h->Levels()->GetSelectedText(line));
  EXPECT_STREQ(line.GetNarrow(), "4 - Fords");
  EXPECT_EQ(h->PlayerCount()->FirstSelected(), 2);
  EXPECT_EQ(h->GameType()->FirstSelected(), 1);
  EXPECT_TRUE(h->PlayerCount()->hidden);
  // The name is data, never a format: only the first mark is filled.
  EXPECT_STREQ(HostGameScreen::FillNameMark(Z_String(u"%s's game"), Z_String(u"%s%n")).GetNarrow(), "%s%n's game");
  // The first %s is filled; the %d before it and the second %s and the %% after it stay as they
  // are.
  EXPECT_STREQ(HostGameScreen::FillNameMark(Z_String(u"%d %s %s%%"), Z_String(u"Bo")).GetNarrow(), "%d Bo %s%%");
  EXPECT_STREQ(HostGameScreen::FillNameMark(Z_String(u"game"), Z_String(u"Bo")).GetNarrow(), "game");
}

TEST_F(HostDialogTest, ALocalNetworkCreateHostsTheLevelsSlotsAndFadesToTheStagingRoom) {
  // The browser is opened beneath the host dialog, so the end can show that the fade clears both.
  F::GoTo(NetworkGameScreen::kKind);
  HostGameScreen* h = OpenHost();
  // Forty characters; the stored name below has the first 31.
  Edit(h, HostGameScreen::kName)->SetText(Z_String(u"0123456789012345678901234567890123456789"));
  Check(h, HostGameScreen::kPasswordOn, true);
  Edit(h, HostGameScreen::kPassword)->SetText(Z_String(u"pw"));
  // Game type 3: the list holds the eight-player maps; the time limit is 30.
  h->GameType()->SetSelection(3);
  h->OnControlEvent(kEventDropDownClosed, h->GameType(), 0);
  Z_String line;
  ASSERT_TRUE(h->Levels()->GetSelectedText(line));
  EXPECT_STREQ(line.GetNarrow(), "8 - Vast");
  EXPECT_EQ(h->PlayerCount()->FirstSelected(), 6);
  EXPECT_EQ(NetworkGameSetup::Get().timeLimitMinutes, -1) << "the type the dialog opened with was not timed";
  Click(h, HostGameScreen::kCreate);
  const NetworkGameSetup setup = NetworkGameSetup::Get();
  EXPECT_STREQ(setup.gameName.GetNarrow(), "0123456789012345678901234567890");
  EXPECT_STREQ(setup.levelPath.GetNarrow(), "Vast.ksv");
  EXPECT_EQ(setup.maxPlayers, 8u);
  EXPECT_EQ(setup.passwordOn, 1);
  EXPECT_EQ(setup.gameType, 3u);
  EXPECT_EQ(setup.timeLimitMinutes, 30);
  EXPECT_EQ(setup.timeLimitOn, 1);
  EXPECT_EQ(MS::Mode(), 1);
  // The room hook is for online play; on the local network the session mode becomes 1 and the hook
  // stays unused.
  EXPECT_EQ(gCreated.count, 0);
  EXPECT_TRUE(h->GetControlById(HostGameScreen::kCreate)->disabled);
  EXPECT_TRUE(h->GetControlById(HostGameScreen::kCancel)->disabled);
  for (int i = 0; i < 8 && F::CurrentKind() != 41; ++i) Frames(1);
  EXPECT_EQ(F::CurrentKind(), 41);
  EXPECT_FALSE(OnStack(HostGameScreen::kKind));
  EXPECT_FALSE(OnStack(NetworkGameScreen::kKind));
}

TEST_F(HostDialogTest, ARandomMapTakesTheNextLargerCountAndNothingFitsDoesNothing) {
  HostGameScreen* h = OpenHost();
  Check(h, HostGameScreen::kRandomMap, true);
  EXPECT_FALSE(h->PlayerCount()->hidden);
  EXPECT_TRUE(h->Levels()->hidden);
  // Seven players, game type 1: no seven-player map; the eight-player map of type 1.
  h->PlayerCount()->SetSelection(5);
  // With this flag Create goes to the room hook, and the room gets the eight slots of the map
  // found, not the seven asked for.
  LeaveOnlinePlay::online = 1;
  Click(h, HostGameScreen::kCreate);
  EXPECT_STREQ(NetworkGameSetup::Get().levelPath.GetNarrow(), "Vast.ksv");
  ASSERT_EQ(gCreated.count, 1);
  EXPECT_EQ(gCreated.name, "Ann's game");
  EXPECT_EQ(gCreated.maxPlayers, 8);
  EXPECT_EQ(MS::Mode(), 0) << "online creates no local host";
  // No level of type 4 for eight players: nothing happens.
  F::Leave();
  h = OpenHost();
  Check(h, HostGameScreen::kRandomMap, true);
  h->PlayerCount()->SetSelection(6);
  NetworkGameSetup setup = NetworkGameSetup::Get();
  // Written into the held setup, since Create takes the game type from there. Neither eight-player
  // map has bit 4.
  setup.gameType = 4;
  NetworkGameSetup::Set(setup);
  Click(h, HostGameScreen::kCreate);
  EXPECT_EQ(gCreated.count, 1);
  EXPECT_FALSE(h->GetControlById(HostGameScreen::kCreate)->disabled);
  // No line selected: nothing happens either.
  Check(h, HostGameScreen::kRandomMap, false);
  h->Levels()->ClearSelection();
  Click(h, HostGameScreen::kCreate);
  EXPECT_EQ(gCreated.count, 1);
  EXPECT_FALSE(h->GetControlById(HostGameScreen::kCancel)->disabled);
}

TEST_F(HostDialogTest, TheQuickHostDrawsALevelLocallyForItsPlayers) {
  LeaveOnlinePlay::online = 1;
  F::GoTo(QuickHostScreen::kKind);
  QuickHostScreen* q = QuickHostScreen::Instance();
  ASSERT_NE(q, nullptr);
  auto* players = dynamic_cast<UIDropDownList*>(q->GetControlById(QuickHostScreen::kPlayers));
  ASSERT_NE(players, nullptr);
  EXPECT_EQ(players->FirstSelected(), 2) << "the profile's map has four players";
  // Five players: none has five; both eight-player maps are candidates.
  players->SetSelection(3);
  Edit(q, QuickHostScreen::kPassword)->SetText(Z_String(u"x"));
  Click(q, QuickHostScreen::kCreate);
  ASSERT_EQ(gCreated.count, 1);
  EXPECT_EQ(gCreated.maxPlayers, 8);
  EXPECT_EQ(gCreated.password, "x");
  // The draw is random, so either name is right. Wide offers only type 3 and is still a candidate
  // although the profile's type is 1, so the game type plays no part in this draw.
  const std::string level = NetworkGameSetup::Get().levelPath.GetNarrow();
  EXPECT_TRUE(level == "Wide.ksv" || level == "Vast.ksv") << level;
  EXPECT_TRUE(q->GetControlById(QuickHostScreen::kCreate)->disabled);
  // An empty name creates nothing.
  q->GetControlById(QuickHostScreen::kCreate)->Enable();
  // The press before left the button disabled, so it was enabled again; what must stop this press
  // is the empty name.
  Edit(q, QuickHostScreen::kName)->ClearText();
  Click(q, QuickHostScreen::kCreate);
  EXPECT_EQ(gCreated.count, 1);
}

TEST_F(NetworkScreensTest, TheMessageBoxRunsItsCallbackOnceBeforeItsClosingEnds) {
  // The callback is a lambda without captures, so what it records is static. The count is set back
  // to 0 below because a static keeps its value if the test is run again.
  static int calls = 0;
  static bool shownAtCall = false;
  static int context = 7;
  calls = 0;
  F::ShowFrontEndMessage(4544, 9033, [](void* context) {
    ++calls;
    // The parameter hides the static of the same name, so reading 7 through it proves that the
    // pointer was passed on.
    shownAtCall = OnStack(OnlineMessageScreen::kKind) && *static_cast<int*>(context) == 7;
  }, &context);
  OnlineMessageScreen* m = OnlineMessageScreen::Instance();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(LabelText(m, OnlineMessageScreen::kTitle), "Staging room");
  EXPECT_EQ(LabelText(m, OnlineMessageScreen::kText), "The host did not answer in time.");
  EXPECT_EQ(LabelText(m, OnlineMessageScreen::kTextShadow), "The host did not answer in time.");
  Frames(6);
  Click(m, OnlineMessageScreen::kOk);
  // No frame runs between the click and this check, so the callback is called from within the
  // click, with the box still on the stack.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(shownAtCall);
  Click(m, OnlineMessageScreen::kOk);
  EXPECT_EQ(calls, 1);
  for (int i = 0; i < 10 && OnStack(OnlineMessageScreen::kKind); ++i) Frames(1);
  EXPECT_FALSE(OnStack(OnlineMessageScreen::kKind));
  // Without a callback it only closes.
  F::ShowFrontEndMessage(5401, 9033, nullptr, nullptr);
  Frames(6);
  Click(m, OnlineMessageScreen::kOk);
  for (int i = 0; i < 10 && OnStack(OnlineMessageScreen::kKind); ++i) Frames(1);
  EXPECT_FALSE(OnStack(OnlineMessageScreen::kKind));
  // Still 1, so the second message has not kept the callback of the first.
  EXPECT_EQ(calls, 1);
}

}  // namespace
