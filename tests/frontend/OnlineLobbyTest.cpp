// The online lobby and the online staging room over the demo content's
// definitions, offline: the game list fed stand-in entries, the online
// client's answers replaced where the screens ask for them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/LevelList.h"
#include "frontend/LobbyScreen.h"
#include "frontend/NetworkGameSetup.h"
#include "frontend/OnlineHubScreen.h"
#include "frontend/OnlineMessageScreen.h"
#include "frontend/OnlinePlayerList.h"
#include "frontend/OnlineStagingScreen.h"
#include "frontend/PasswordScreen.h"
#include "net/MultiplayerSession.h"
#include "online/OnlineClient.h"
#include "online/OnlineSettings.h"
#include "online/ServerRecord.h"
#include "platform/BaseFolder.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tests/online/ServicesProgram.h"
#include "ui/FadeQuad.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UITextList.h"
#include "ui/UIWidget.h"

namespace online_lobby_test {

namespace fs = std::filesystem;
using F = FrontEndFlow;
using L = LobbyScreen;
using S = OnlineStagingScreen;

// The headers that MapReader hands out. A map file holds only an index into this list, so the
// order of the entries must not change while the files exist.
std::vector<LevelHeader> gMaps;
// Accepts the four-byte files that Map writes: "MAP" and then the index of the header. The size
// test comes first so that no byte past the end is read, and an index outside gMaps is refused.
bool MapReader(const uint8_t* data, uint64_t size, LevelHeader& out) {
  if (size < 4 || data[0] != 'M' || data[1] != 'A' || data[2] != 'P' || data[3] >= gMaps.size()) return false;
  out = gMaps[data[3]];
  return true;
}

// One call of the join stub. Address 0 means that no server was given, and an empty password may
// also stand for a null one.
struct JoinCall {
  uint32_t address = 0;
  std::string password;
};
std::vector<JoinCall> gJoins;
// Counts how often the lobby starts a listing, since the stub lists nothing itself.
int gListings = 0;

std::string Narrow(const Z_String& s) { return s.GetNarrow(); }

// Gives an empty string for a null or empty list, so a failed expectation prints text instead of
// crashing the test.
std::string LastLine(UITextList* list) {
  Z_String line;
  if (!list || list->ItemCount() == 0 || !list->GetItemText(list->ItemCount() - 1, line)) return {};
  return line.GetNarrow();
}

// A listed entry handed to the lobby: its server at address:port, its keys as pairs.
void Entry(uint32_t listMessage, uint32_t address, uint16_t port,
           std::vector<std::pair<const char*, const char*>> keys = {}) {
  OnlineGameListRecord r;
  auto server = std::make_shared<ServerRecord>();
  server->publicAddress = address;
  server->publicPort = port;
  // The keys are written twice, here into the server and below into the list record, so both
  // sources agree whichever one the lobby reads.
  for (auto& [k, v] : keys) server->SetString(k, v);
  r.server = server;
  // The tests use 0 for a new game, 1 for an update, 2 for a removal and 3 for clearing the list.
  r.listMessage = listMessage;
  r.name = Z_String(("game" + std::to_string(address)).c_str());
  for (auto& [k, v] : keys) r.SetValue(Z_String(k), Z_String(v));
  LobbyScreen::OnGameListEvent(r, nullptr);
}

// Adds a game with a map and type that suit the fixture. The numbers are passed as text so that
// values too large for an integer can be sent, and a null ping leaves the key out altogether.
void Game(uint32_t address, const char* players, const char* maximum, const char* ping = "40",
                          const char* password = "0") {
  std::vector<std::pair<const char*, const char*>> keys = {
      {"numplayers", players}, {"maxplayers", maximum}, {"password", password}, {"mapname", "Fords"},
      {"gametype", "Conquest"}};
  if (ping) keys.push_back({"ping", ping});
  Entry(0, address, 7175, keys);
}

// Gives each test a temporary base folder with one map, recording stubs in place of joining and
// listing, and a client that is shut down. The router and staging fixtures build on it, so
// anything set here must also suit them.
class OnlineScreensTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    char name[] = "/tmp/vorns-online-lobby-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the name has to be a writable array
    // and not a string literal.
    root_ = mkdtemp(name);
    platform::SetBaseFolder(root_.string() + "/");
    fs::create_directories(root_ / "Levels");
    gMaps.clear();
    Map("Fords.ksv", u"Fords", 4, 0x17);
    // Levels kept from an earlier test would belong to another folder, so they are dropped before
    // the reader for this one is set.
    LevelList::Free();
    LevelList::headerReader = &MapReader;
    NetworkGameSetup::Held() = NetworkGameSetup();
    gJoins.clear();
    gListings = 0;
    // Null arguments are turned into 0 and an empty string, because a std::string must not be
    // built from a null pointer.
    L::joinStagingRoom = [](const ServerRecord* server, const char* password) {
      gJoins.push_back({server ? server->publicAddress : 0, password ? password : ""});
    };
    L::startListing = [](bool) { ++gListings; };
    F::services = {};
    F::currentKind = F::previousKind = -1;
    F::returnToOnline = 0;
    LeaveOnlinePlay::online = 0;
    // Offline: no connection of an earlier test answers these screens.
    OnlineClient::Instance().ClearListeners();
    OnlineClient::Instance().Shutdown();
    OnlineClient::Instance().groupRoomMode = false;
  }
  // The hooks, services and handlers are static, so any left in place would reach into the next
  // test. The folder is removed last, once the levels are freed and the base folder no longer
  // points to it.
  void TearDown() override {
    F::ClearMessages();
    F::services = {};
    F::currentKind = F::previousKind = -1;
    F::returnToOnline = 0;
    FadeQuad::Global().fading = false;
    OnlineClient::Instance().ClearListeners();
    L::joinStagingRoom = nullptr;
    L::startListing = nullptr;
    S::services = {};
    PasswordScreen::joinSelectedOnline = nullptr;
    OnlineHubScreen::showLobby = 0;
    OnlinePlayerList::Clear();
    MultiplayerSession::ClearHandlers();
    MultiplayerSession::SetMode(0, true);
    MultiplayerSession::Shutdown();
    FrontEndFixture::TearDown();
    LevelList::Free();
    LevelList::headerReader = nullptr;
    platform::SetBaseFolder("");
    fs::remove_all(root_);
  }
  // Adds a header and writes the file that leads to it. The header goes in first because the
  // file's last byte is taken from the new size: the first map gets 0, the second 1.
  void Map(const std::string& file, const char16_t* title, uint32_t players, uint16_t types) {
    LevelHeader h;
    h.name = title;
    h.maxPlayers = players;
    h.gameTypeBits = types;
    h.preview.assign(128 * 128, 0);
    gMaps.push_back(h);
    std::ofstream(root_ / "Levels" / file, std::ios::binary) << "MAP" << char(gMaps.size() - 1);
  }
  // Updates the shown screens and then handles both kinds of queued message, moving the clock by
  // 100 each time. Four passes, the default, cover 400.
  void Frames(int n = 4) {
    for (int i = 0; i < n; ++i) {
      FadeQuad::Global().fading = false;
      now_ += 100;
      UIManager::UpdateScreens(now_);
      F::ProcessScreenMessages(F::kImmediate);
      F::ProcessScreenMessages(F::kWaiting);
    }
  }
  // The hub with its lobby in front.
  L* OpenLobby() {
    // Set before GoTo, so that the hub finds the request for its lobby when it opens.
    OnlineHubScreen::showLobby = 1;
    F::GoTo(F::kOnlineHub);
    Frames();
    L* lobby = L::Instance();
    // An ASSERT would not compile in a method that returns a value, so the callers assert on the
    // returned pointer themselves.
    EXPECT_TRUE(lobby && UIManager::IsScreenShown(lobby));
    return lobby;
  }
  fs::path root_;
  uint32_t now_ = 1000;
};

// Reading stops at the first character that is not a digit, so "7abc" gives 7. A number outside 32
// bits gives 0 and is not clamped: 2147483647 is kept, while 2147483648 reads as 0.
TEST_F(OnlineScreensTest, NumbersFromTheServiceReadAsSignedDecimalsThatFit) {
  struct Case {
    const char16_t* text;
    int32_t value;
  } cases[] = {{u"12", 12},          {u"-3", -3},          {u"7abc", 7},         {u"abc", 0},
               {u"", 0},             {u"2147483647", 2147483647}, {u"-2147483648", INT32_MIN},
               {u"2147483648", 0},   {u"99999999999999999999", 0}, {u"-", 0}};
  for (const Case& c : cases) EXPECT_EQ(L::ReadNumber(Z_String(c.text)), c.value) << Narrow(Z_String(c.text));
}

TEST_F(OnlineScreensTest, RowsHideFullAndImpossibleGamesAndCarryTheirOwnGame) {
  L* lobby = OpenLobby();
  ASSERT_TRUE(lobby);
  EXPECT_EQ(gListings, 1);
  // Arrival order: a full game first, then games the list takes or refuses.
  Game(1, "2", "2");                          // full
  Game(2, "1", "4", nullptr);                 // no ping yet
  Game(3, "1", "9");                          // maximum past 8
  Game(4, "-1", "4");                         // fewer than none
  Game(5, "1", "4294967298");                 // maximum past 32 bits
  // This is 2 to the power 32 plus 2. Cut to 32 bits it would become 2 and the game would wrongly
  // get a row.
  Game(6, "99999999999", "4");                // players past 32 bits: 0
  Game(7, "3", "4", "15");
  ASSERT_EQ(lobby->Games().size(), 7u);
  // All seven games are kept, but only 2, 6 and 7 get a row, so a row number is not an index into
  // Games.
  ASSERT_EQ(lobby->RowIdentities().size(), 3u);
  UIListBox* rows = lobby->GameList();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->rowCount, 3u);
  Z_String cell;
  // The column comes first and the row second: column 2 holds the ping and column 1 the players.
  ASSERT_TRUE(rows->GetCellText(2, 0, cell));
  EXPECT_EQ(Narrow(cell), "???") << "an unmeasured ping";
  ASSERT_TRUE(rows->GetCellText(1, 1, cell));
  // The player count of game 6 does not fit and reads as 0, so the game counts as empty and stays
  // listed.
  EXPECT_EQ(Narrow(cell), "0 / 4");
  ASSERT_TRUE(rows->GetCellText(1, 2, cell));
  EXPECT_EQ(Narrow(cell), "3 / 4");
  // Row 0 is the second game, not the full one before it.
  lobby->SelectRow(0);
  ASSERT_TRUE(lobby->Selected());
  EXPECT_EQ(lobby->Selected()->server->publicAddress, 2u);
  EXPECT_EQ(LastLine(lobby->DetailsList()), "Kind of battle: Conquest");
  // The list box's mark and the lobby's own selection are separate, so the test sets both before
  // joining.
  rows->SetSelection(0);
  lobby->Join();
  ASSERT_EQ(gJoins.size(), 1u);
  EXPECT_EQ(gJoins[0].address, 2u);
  // Joining copies the game's maximum and map into the held setup. The map name "Fords" becomes
  // the file "Fords.ksv" of the local level.
  EXPECT_EQ(NetworkGameSetup::Get().maxPlayers, 4u);
  EXPECT_EQ(Narrow(NetworkGameSetup::Get().levelPath), "Fords.ksv");
  // The button stays off while a join is under way, so a second click cannot start another.
  EXPECT_TRUE(lobby->GetControlById(L::kJoin)->disabled);
  // An update that fills the selected game takes the selection away.
  Entry(1, 2, 7175, {{"numplayers", "4"}, {"maxplayers", "4"}});
  // The update has the address and port of game 2, so it changes that entry and adds no new one.
  // At 4 of 4 it loses its row, leaving two.
  EXPECT_EQ(lobby->Selected(), nullptr);
  EXPECT_EQ(lobby->RowIdentities().size(), 2u);
}

// A selection must not outlive its game, whether one game is removed, the list is cleared or the
// player refreshes. Each case then tries both ways into a join, the button and the password
// dialog's confirm.
TEST_F(OnlineScreensTest, AGameTheListLetsGoIsNeitherSelectedNorJoined) {
  struct Case {
    const char* name;
    void (*change)(L& lobby);
  } cases[] = {
      {"removed", [](L&) { Entry(2, 2, 7175); }},
      {"cleared", [](L&) { Entry(3, 0, 0); }},
      {"refreshed", [](L& lobby) { lobby.Refresh(); }},
  };
  for (const Case& c : cases) {
    L* lobby = OpenLobby();
    ASSERT_TRUE(lobby);
    gJoins.clear();
    // The game has room and a password, so before the change it could be selected and its join
    // would go through the dialog.
    Game(2, "1", "4", "30", "1");  // with a password
    lobby->GameList()->SetSelection(0);
    lobby->SelectRow(0);
    ASSERT_TRUE(lobby->Selected()) << c.name;
    c.change(*lobby);
    EXPECT_EQ(lobby->Selected(), nullptr) << c.name;
    // Identity 0 means that nothing is selected.
    EXPECT_EQ(lobby->SelectedIdentity(), 0u) << c.name;
    lobby->Join();
    // The password dialog's confirm of a game that went joins nothing.
    EXPECT_FALSE(lobby->JoinSelected("secret")) << c.name;
    EXPECT_TRUE(gJoins.empty()) << c.name;
    // Closes the lobby and empties the queue so that the next case opens it again with nothing
    // left over.
    F::LeaveAll();
    F::ClearMessages();
  }
  // With the game still listed the password dialog's confirm joins it.
  L* lobby = OpenLobby();
  Game(2, "1", "4", "30", "1");
  lobby->GameList()->SetSelection(0);
  lobby->SelectRow(0);
  lobby->Join();
  EXPECT_TRUE(gJoins.empty()) << "a game with a password asks for it first";
  // Join leaves this hook for the dialog, which calls it with the typed password. It returns true
  // only if the game could still be joined, as the cases above show the false answer.
  ASSERT_TRUE(PasswordScreen::joinSelectedOnline);
  EXPECT_TRUE(PasswordScreen::joinSelectedOnline("secret"));
  ASSERT_EQ(gJoins.size(), 1u);
  EXPECT_EQ(gJoins[0].password, "secret");
}

TEST_F(OnlineScreensTest, LobbyChatKeepsToItsRoomAndPlayersShowTheirState) {
  L* lobby = OpenLobby();
  ASSERT_TRUE(lobby);
  OnlineMessageRecord m;
  m.sender = Z_String("ann");
  m.text = Z_String("hello lobby");
  // Room type 0 is the lobby and 2 the staging room, as the two messages here are sorted.
  m.roomType = 0;
  L::OnChatMessage(m, nullptr);
  const std::string lobbyLine = LastLine(lobby->ChatList());
  EXPECT_NE(lobbyLine.find("hello lobby"), std::string::npos);
  m.text = Z_String("staging only");
  m.roomType = 2;
  L::OnChatMessage(m, nullptr);
  EXPECT_EQ(LastLine(lobby->ChatList()), lobbyLine) << "a staging-room message stays out of the lobby";
  OnlinePlayerRecord e;
  e.eventKind = OnlinePlayerRecord::kEnumerated;
  L::OnPlayerEvent(e, Z_String("bob"), nullptr);
  EXPECT_EQ(LastLine(lobby->PlayerList()), "bob");
  e.eventKind = OnlinePlayerRecord::kFlagsChanged;
  e.flags = 4 | 1;
  L::OnPlayerEvent(e, Z_String("bob"), nullptr);
  // The flags arrive as 5, and the state is added to the nick in the row.
  EXPECT_EQ(LastLine(lobby->PlayerList()), "bob (in a battle)");
  e.eventKind = OnlinePlayerRecord::kLeft;
  L::OnPlayerEvent(e, Z_String("bob"), nullptr);
  // The row must be found by its nick, although its text is now "bob (in a battle)".
  EXPECT_EQ(lobby->PlayerList()->ItemCount(), 0u);
  // A new list of the room's players empties the list and asks for it anew.
  e.eventKind = OnlinePlayerRecord::kEnumerated;
  L::OnPlayerEvent(e, Z_String("cy"), nullptr);
  e.eventKind = OnlinePlayerRecord::kNewList;
  L::OnPlayerEvent(e, Z_String(), nullptr);
  EXPECT_EQ(lobby->PlayerList()->ItemCount(), 0u);
  EXPECT_TRUE(lobby->RelistPending());
  // One frame is enough for the lobby to act on the pending request and clear it.
  Frames(1);
  EXPECT_FALSE(lobby->RelistPending());
}

TEST_F(OnlineScreensTest, AFailedJoinKeepsTheLobbyAndALateEntryDoesNotLeaveIt) {
  L* lobby = OpenLobby();
  ASSERT_TRUE(lobby);
  // The player opens the host dialog and cancels it: the request stays.
  lobby->Host();
  Frames();
  EXPECT_EQ(F::CurrentKind(), L::kHostKind);
  // Leaving the dialog does not withdraw the request, so the failure below has something to clear.
  EXPECT_TRUE(lobby->HostRequested());
  F::Leave();
  EXPECT_EQ(F::CurrentKind(), L::kKind);
  // A later join fails: the lobby stays, with its join button back.
  lobby->GetControlById(L::kJoin)->Disable();
  const int32_t reason = 2;
  L::OnStatus(OnlineClient::kStagingRoomFailed, &reason, nullptr);
  Frames();
  EXPECT_TRUE(UIManager::IsScreenShown(lobby)) << "the failure closed the lobby";
  EXPECT_FALSE(lobby->GetControlById(L::kJoin)->disabled);
  // This mark is what remains of the failed join, and the late entry report below must respect it.
  EXPECT_TRUE(lobby->JoinAborted());
  EXPECT_FALSE(lobby->HostRequested());
  EXPECT_EQ(F::CurrentKind(), 46) << "the reason shows";
  // The room's entry reported after the failure opens nothing.
  L::OnStatus(OnlineClient::kEnteredStagingRoom, nullptr, nullptr);
  EXPECT_FALSE(lobby->StagingEntered());
}

// An answer is added at the buffer's current length together with its ending zero. A key without a
// value leaves the length alone, which is how the test tells no answer from an empty one.
TEST_F(OnlineScreensTest, ReportKeysAnswerTheSetupWithinTheBuffer) {
  L* lobby = OpenLobby();
  ASSERT_TRUE(lobby);
  NetworkGameSetup setup = NetworkGameSetup::Get();
  setup.levelPath = Z_String("Fords.ksv");
  setup.gameType = 3;
  setup.timeLimitMinutes = 30;
  setup.alliesNearby = 1;
  setup.allowHandicap = 0;
  setup.tournament = 1;
  NetworkGameSetup::Set(setup);
  struct Case {
    int32_t key;
    const char* value;  // null: no value
  } cases[] = {{4, "7175"}, {5, "Fords"}, {6, "Score Match"}, {16, "30"}, {60, "1"}, {61, "0"},
               {62, "1"},   {8, nullptr}, {63, nullptr}};
  for (const Case& c : cases) {
    // A new buffer for each key, since answers are added one after another and the length would
    // otherwise grow.
    QueryReport::Buffer b;
    L::AnswerReportKey(c.key, &b, nullptr);
    if (!c.value) {
      EXPECT_EQ(b.length, 0u) << c.key;
      continue;
    }
    // The one extra byte is the ending zero, which counts towards the length.
    ASSERT_EQ(b.length, std::strlen(c.value) + 1) << c.key;
    EXPECT_STREQ(b.data, c.value) << c.key;
  }
  // The time limit is told only for the timed game type.
  setup.gameType = 1;
  NetworkGameSetup::Set(setup);
  QueryReport::Buffer b;
  L::AnswerReportKey(16, &b, nullptr);
  EXPECT_EQ(b.length, 0u);
  // Two bytes left: the value is cut and ended inside them; none left: nothing.
  b.length = QueryReport::kBufferSize - 2;
  // A mark is put in the last byte, so that the zero found there later must have been written by
  // the answer.
  b.data[QueryReport::kBufferSize - 1] = 'x';
  L::AnswerReportKey(4, &b, nullptr);
  // "7175" needs five bytes with its zero, but only two are left, so a 7 and the zero are stored
  // and the buffer is exactly full.
  EXPECT_EQ(b.length, QueryReport::kBufferSize);
  EXPECT_EQ(b.data[QueryReport::kBufferSize - 2], '7');
  EXPECT_EQ(b.data[QueryReport::kBufferSize - 1], '\0');
  L::AnswerReportKey(5, &b, nullptr);
  // With no byte left the length must not move past the buffer's end.
  EXPECT_EQ(b.length, QueryReport::kBufferSize);
}

// Logged in for real against the stand-in services, which tell the client
// the address they see it at; this machine is 127.0.0.1. Seen at another
// address, a router stands between: the lobby's first showing warns of it,
// a join of a game for more than two asks first, and hosting warns too.
class OnlineRouterTest : public OnlineScreensTest {
 protected:
  // The client lets go of its connection before the services are stopped. The process id is tested
  // because a test can fail before the services start, and the base class then removes the folder
  // with their output.
  void TearDown() override {
    OnlineClient::Instance().ClearListeners();
    OnlineClient::Instance().Shutdown();
    OnlineClient::Instance().SetLocalAddressSource(nullptr);
    OnlineSettings::SetSecretKey("");
    if (pid_ > 0) {
      EXPECT_TRUE(services_program::Stop(pid_));
    }
    OnlineScreensTest::TearDown();
  }
  // The user pointer is the vector of codes that LogIn passed when it added this listener.
  static void Status(int32_t code, const void*, void* user) { static_cast<std::vector<int32_t>*>(user)->push_back(code); }
  // Restarts the services so that they report the given address, then connects and waits until the
  // client is in the title room. An ASSERT here leaves only this method, so the caller has to
  // check for a fatal failure.
  void LogIn(const char* seen) {
    if (pid_ > 0) {
      EXPECT_TRUE(services_program::Stop(pid_));
    }
    OnlineClient& client = OnlineClient::Instance();
    client.ClearListeners();
    client.Shutdown();
    const std::string out = (root_ / "services.out").string();
    // Port 0 lets the system choose free ports, so tests do not collide. The chosen ones are read
    // back from the output below.
    pid_ = services_program::Start({"--chat", "0", "--report", "0", "--seen-address", seen, "--secret-key-env",
                                    "VORNS_LOBBY_TEST_KEY"},
                                   out, {std::string("VORNS_LOBBY_TEST_KEY=") + kKey});
    ASSERT_GT(pid_, 0);
    const unsigned chat = services_program::PortAfter(out, "chat 127.0.0.1:");
    const unsigned report = services_program::PortAfter(out, "report 127.0.0.1:");
    ASSERT_TRUE(chat && report) << services_program::ReadAll(out);
    OnlineSettings::Set(OnlineSettings::kChatServer, {"127.0.0.1", uint16_t(chat)});
    OnlineSettings::Set(OnlineSettings::kReportServer, {"127.0.0.1", uint16_t(report)});
    OnlineSettings::SetSecretKey(kKey);
    client.SetLocalAddressSource([] {
      const uint8_t loopback[4] = {127, 0, 0, 1};
      uint32_t a = 0;
      // The four bytes are copied as they stand, which keeps the address in network order on any
      // machine.
      std::memcpy(&a, loopback, sizeof a);
      return a;
    });
    ASSERT_TRUE(client.Init(7, 9, 1));
    std::vector<int32_t> codes;
    client.AddStatusListener(&Status, &codes);
    const auto has = [&codes](int32_t code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); };
    const auto pump = [&](int32_t code) {
      // Thinks until the code arrives, for at most 1500 rounds with 2 ms of sleep in each, so a
      // missing answer fails after about three seconds instead of hanging.
      for (int i = 0; i < 1500 && !has(code); ++i) {
        client.Think();
        usleep(2000);
      }
      return has(code);
    };
    ASSERT_TRUE(client.Connect("kstv", "Routed", kKey, "kstv", kKey, 20));
    ASSERT_TRUE(pump(OnlineClient::kLoggedIn)) << services_program::ReadAll(out);
    client.JoinLobby();
    ASSERT_TRUE(pump(OnlineClient::kEnteredTitleRoom)) << services_program::ReadAll(out);
    // The listener holds the address of codes, which is local to this method, so it must be gone
    // before the return.
    client.ClearListeners();
  }
  // Reads the text from the table the message box names, so the test does not repeat the wording.
  // A missing table or text gives an empty string.
  static std::string TableText(int32_t id) {
    Z_String text;
    if (Z_TextTable* table = Z_TextTable::Acquire(OnlineMessageScreen::kTextTable)) {
      Z_TextTable::GetText(table, uint32_t(id), text);
      Z_TextTable::Release(table);
    }
    return text.GetNarrow();
  }
  // The message box in front with that text, or none (-1).
  static void ExpectMessage(int32_t id, const char* what) {
    OnlineMessageScreen* box = OnlineMessageScreen::Instance();
    if (id < 0) {
      EXPECT_NE(F::CurrentKind(), OnlineMessageScreen::kKind) << what;
      return;
    }
    ASSERT_EQ(F::CurrentKind(), OnlineMessageScreen::kKind) << what;
    ASSERT_NE(box, nullptr);
    // Without this a missing text would match an empty message box and the next check would pass.
    EXPECT_FALSE(TableText(id).empty());
    EXPECT_EQ(Narrow(box->Text()), TableText(id)) << what;
  }
  // The answer closes the box through the message queue, so frames are run before the caller looks
  // at the result.
  void PressOk() {
    OnlineMessageScreen* box = OnlineMessageScreen::Instance();
    ASSERT_NE(box, nullptr);
    box->OnControlEvent(kEventButtonClicked, box->GetControlById(OnlineMessageScreen::kOk), 0);
    Frames();
  }
  // Both sides must hold the same key: the services get it through their environment and the
  // client through its settings.
  static constexpr const char* kKey = "Lb72rQ";
  pid_t pid_ = -1;
};

TEST_F(OnlineRouterTest, TheSeenAddressDecidesTheRouterWarnings) {
  const struct {
    const char* seen;
    bool behind;
  } cases[] = {{"10.1.2.3", true}, {"127.0.0.1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seen);
    LogIn(c.seen);
    // A failed ASSERT inside LogIn does not end this test by itself.
    if (HasFatalFailure()) return;
    EXPECT_EQ(OnlineClient::Instance().IsBehindNat(), c.behind);
    ScreenManager::GetScreen(L::kKind);
    ASSERT_TRUE(L::Instance());
    // The lobby remembers that it has warned, so the second address would otherwise not be tested
    // as a first showing.
    L::Instance()->ResetFirstShow();
    // OpenLobby is not used here because it expects the lobby to be shown at once, before the
    // message box has been answered.
    OnlineHubScreen::showLobby = 1;
    F::GoTo(F::kOnlineHub);
    Frames();
    ExpectMessage(c.behind ? L::kRouterFirstShow : -1, "the first showing");
    if (c.behind) {
      PressOk();
    }
    L* lobby = L::Instance();
    ASSERT_TRUE(UIManager::IsScreenShown(lobby));
    // Shown again: no second warning.
    F::LeaveAll();
    F::ClearMessages();
    lobby = OpenLobby();
    ASSERT_TRUE(lobby);
    ExpectMessage(-1, "the second showing");
    // A game for four asks first behind a router; one for two never does.
    gJoins.clear();
    // Both games have room and get rows 0 and 1; only the maximums of 4 and 2 tell them apart.
    Game(2, "1", "4");
    Game(3, "1", "2");
    lobby->GameList()->SetSelection(0);
    lobby->SelectRow(0);
    lobby->Join();
    Frames();
    ExpectMessage(c.behind ? L::kRouterJoining : -1, "a join of four");
    if (c.behind) {
      EXPECT_TRUE(gJoins.empty()) << "the join waits for the answer";
      PressOk();
    }
    // One join in both cases: at once without a router, and after the OK with one.
    ASSERT_EQ(gJoins.size(), 1u);
    EXPECT_EQ(gJoins[0].address, 2u);
    // The stub never reports how the join ended, so the test turns the button back on itself.
    lobby->GetControlById(L::kJoin)->Enable();
    lobby->GameList()->SetSelection(1);
    lobby->SelectRow(1);
    lobby->Join();
    Frames();
    ExpectMessage(-1, "a join of two");
    ASSERT_EQ(gJoins.size(), 2u);
    EXPECT_EQ(gJoins[1].address, 3u);
    lobby->Host();
    Frames();
    ExpectMessage(c.behind ? L::kRouterHosting : -1, "hosting");
    F::LeaveAll();
    F::ClearMessages();
  }
}

// ---- the online staging room ----

struct StagingStubs {
  // Static because the lambdas in Install capture nothing. Tests change these values to alter the
  // answers while a screen is open.
  static bool hosting, allReady;
  static std::vector<std::string> hosts, kicked;
  // Clears what an earlier test left before setting the services. The base fixture's TearDown
  // takes the services away again.
  static void Install() {
    hosting = allReady = false;
    hosts.clear();
    kicked.clear();
    S::services.inStagingRoom = [] { return true; };
    S::services.hosting = [] { return hosting; };
    S::services.allReady = [] { return allReady; };
    S::services.ownFlags = [] { return -1; };
    // Answers by looking the nick up in hosts, so emptying that list makes the room lose its host
    // without any player leaving.
    S::services.playerHosts = [](const char* nick) {
      for (const std::string& h : hosts)
        if (h == nick) return true;
      return false;
    };
    S::services.enumPlayers = [] {};
    S::services.kick = [](const char* nick, const char* reason) {
      kicked.push_back(std::string(nick) + ": " + reason);
    };
  }
};
bool StagingStubs::hosting = false;
bool StagingStubs::allReady = false;
std::vector<std::string> StagingStubs::hosts;
std::vector<std::string> StagingStubs::kicked;

// The stubs are installed after the base SetUp, so every test here starts as a guest in a staging
// room where not all are ready.
class OnlineStagingTest : public OnlineScreensTest {
 protected:
  void SetUp() override {
    OnlineScreensTest::SetUp();
    StagingStubs::Install();
  }
  // The role and the setup are put in place before GoTo, so the room finds them when it opens.
  // Only one frame is run, which leaves later changes for the tests to step through.
  S* Open(bool host, uint32_t maxPlayers = 4) {
    StagingStubs::hosting = host;
    NetworkGameSetup setup = NetworkGameSetup::Get();
    setup.levelPath = Z_String("Fords.ksv");
    setup.maxPlayers = maxPlayers;
    NetworkGameSetup::Set(setup);
    F::GoTo(S::kKind);
    Frames(1);
    S* s = S::Instance();
    EXPECT_TRUE(s && UIManager::IsScreenShown(s));
    return s;
  }
  // Sends a player event for the staging room, type 2. The end of an enumeration is sent with an
  // empty nick, as it concerns no single player.
  static void Player(uint32_t kind, const char* nick, int32_t flags = 1) {
    OnlinePlayerRecord e;
    e.eventKind = kind;
    e.flags = flags;
    e.roomType = 2;
    S::OnPlayerEvent(e, Z_String(nick), nullptr);
  }
};

// The button follows the answer again in every frame, in both directions, so a frame is run after
// each change of allReady.
TEST_F(OnlineStagingTest, TheHostLaunchesOnlyWhileAllAreReady) {
  S* s = Open(true);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->Hosting());
  EXPECT_EQ(s->GameTypeText().GetLength() > 0, true);
  EXPECT_EQ(LastLine(s->DetailsList()), "Kind of battle: " + Narrow(s->GameTypeText()));
  Frames(1);
  EXPECT_TRUE(s->LaunchButton()->disabled);
  StagingStubs::allReady = true;
  Frames(1);
  EXPECT_FALSE(s->LaunchButton()->disabled);
  StagingStubs::allReady = false;
  Frames(1);
  EXPECT_TRUE(s->LaunchButton()->disabled);
  // The indicator sweeps from -0.25 to 1 every ten seconds.
  EXPECT_GE(s->IndicatorValue(), -0.25f);
  EXPECT_LE(s->IndicatorValue(), 1.0f);
}

// Goes through real mouse input instead of calling the screen, so a widget lying over the button
// would make this fail.
TEST_F(OnlineStagingTest, TheLaunchButtonTakesTheHostsClick) {
  S* s = Open(true);
  ASSERT_TRUE(s);
  StagingStubs::allReady = true;
  Frames(3);
  UIWidget* launch = s->LaunchButton();
  ASSERT_FALSE(launch->disabled);
  int32_t x = 0, y = 0;
  // The middle of the button is worked out from its position and size, then turned into pixels for
  // the mouse calls.
  Pixel(launch->position.x + 0.5f * launch->width, launch->position.y + 0.5f * launch->height, x, y);
  UIManager::MouseMove(x, y, 0);
  // A frame passes with the pointer over the button before it is pressed.
  Frames(1);
  UIManager::LButtonDown(x, y, 0);
  UIManager::LButtonUp(x, y, 0);
  Frames(1);
  EXPECT_EQ(F::returnToOnline, 1);
}

// The launch and the guest's own join can arrive in either order. When the launch comes first it
// is only remembered, and the session event then carries the guest on.
TEST_F(OnlineStagingTest, AGuestNotYetJoinedAtTheLaunchEntersTheGameRoomOnceJoined) {
  S* s = Open(false);
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->Hosting());
  EXPECT_TRUE(s->LaunchButton()->hidden);
  // Emptied first, so that the count below shows only what the launch report itself queues.
  F::ClearMessages();
  S::OnStatus(OnlineClient::kGameStarted, nullptr, nullptr);
  EXPECT_TRUE(s->Launched());
  EXPECT_EQ(F::returnToOnline, 0) << "not joined yet: no way on";
  EXPECT_EQ(F::QueuedCount(), 0u);
  // Plays the report that the guest has joined the session, which was all that the remembered
  // launch was waiting for.
  S::OnSessionEvent(0, 1, 4570, nullptr);
  EXPECT_EQ(F::returnToOnline, 1);
  EXPECT_GT(F::QueuedCount(), 0u) << "the fade to the game's staging room";
}

TEST_F(OnlineStagingTest, TheHostGoingSendsTheGuestToTheLobby) {
  struct Case {
    const char* name;
    bool byLeaving;
  } cases[] = {{"the host leaves", true}, {"no host is listed", false}};
  for (const Case& c : cases) {
    StagingStubs::hosts = {"host"};
    S* s = Open(false);
    ASSERT_TRUE(s) << c.name;
    Player(OnlinePlayerRecord::kEnumerated, "host");
    Player(OnlinePlayerRecord::kEnumerated, "me");
    Player(OnlinePlayerRecord::kEnumerationEnd, "");
    Frames(1);
    // While the listed host is present the guest stays, so the leaving seen below comes from the
    // change alone.
    EXPECT_FALSE(s->Leaving()) << c.name;
    if (c.byLeaving) {
      // No frame follows, so the event itself must make the guest leave; the other case is checked
      // after a frame.
      Player(OnlinePlayerRecord::kLeft, "host");
    } else {
      StagingStubs::hosts.clear();
      Player(OnlinePlayerRecord::kFlagsChanged, "host");
      Frames(1);
    }
    EXPECT_TRUE(s->Leaving()) << c.name;
    EXPECT_EQ(OnlineHubScreen::showLobby, 1) << c.name;
    F::LeaveAll();
    F::ClearMessages();
    // The player list is shared and static, so names from this case would still be there in the
    // next.
    OnlinePlayerList::Clear();
  }
}

TEST_F(OnlineStagingTest, ChatNoticesAndTheRoomsLimit) {
  S* s = Open(true, 2);
  ASSERT_TRUE(s);
  // A private message from anywhere shows here.
  OnlineMessageRecord m;
  m.sender = Z_String("zed");
  m.text = Z_String("psst");
  m.roomType = 0;
  m.messageKind = OnlineMessageRecord::kPrivate;
  // The message has room type 0, so it is shown because of its kind and not its room.
  S::OnChatMessage(m, nullptr);
  EXPECT_NE(LastLine(s->ChatList()).find("psst"), std::string::npos);
  // A room message of the lobby does not.
  m.text = Z_String("lobby talk");
  m.messageKind = OnlineMessageRecord::kRoom;
  S::OnChatMessage(m, nullptr);
  EXPECT_EQ(LastLine(s->ChatList()).find("lobby talk"), std::string::npos);
  // With a maximum of two, the third player is turned away.
  Player(OnlinePlayerRecord::kEnumerated, "me");
  Player(OnlinePlayerRecord::kJoined, "two");
  Player(OnlinePlayerRecord::kJoined, "three");
  EXPECT_EQ(OnlinePlayerList::Count(), 2u);
  // The third player is kept out of the list and also sent away with a reason; the second, who
  // just fits, is not.
  ASSERT_EQ(StagingStubs::kicked.size(), 1u);
  EXPECT_EQ(StagingStubs::kicked[0], "three: That game is full.");
  // A nick that looks like a format shows as it is.
  Player(OnlinePlayerRecord::kLeft, "two");
  // "two" has left by now, so this player fits within the maximum of two and is not turned away.
  Player(OnlinePlayerRecord::kJoined, "%s%n");
  Player(OnlinePlayerRecord::kLeft, "%s%n");
  // The nick is put in as plain text, so the marks inside it are neither filled nor read as a
  // format.
  EXPECT_EQ(LastLine(s->ChatList()), "%s%n has gone.");
}

// The value is not searched again: "a%s" put into "%s left" gives "a%s left". Only "%s" counts as
// a mark, so a "%d" before it stays as it is.
TEST_F(OnlineStagingTest, OnlyTheFirstMarkIsFilled) {
  struct Case {
    const char* text;
    const char* value;
    const char* out;
  } cases[] = {{"%s left", "a%s", "a%s left"}, {"%s and %s", "x", "x and %s"}, {"none", "x", "none"},
               {"%d %s", "y", "%d y"}};
  for (const Case& c : cases)
    EXPECT_EQ(Narrow(S::FillFirstMark(Z_String(c.text), Z_String(c.value))), c.out) << c.text;
}

// A launch sets this flag to 1. If it outlived the leaving, a later game could still lead back to
// the hub.
TEST_F(OnlineStagingTest, LeavingOnlinePlayForgetsTheReturnToTheHub) {
  F::returnToOnline = 1;
  LeaveOnlinePlay::Run();
  EXPECT_EQ(F::returnToOnline, 0);
}

}  // namespace online_lobby_test
