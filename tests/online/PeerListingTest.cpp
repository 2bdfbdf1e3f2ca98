/*
 * Exercises the peer client's game and group listings at three levels: the filter and field text
 * alone, answers scripted byte by byte, and hosted games listed through local report and list
 * services. In the scripted tests small builders make the plain bytes, ListService::Answer
 * enciphers them and HandleReceived feeds them to a ServerList. The resulting events stay queued
 * until the peer's Think runs the callbacks, which write one text line each into a Log that the
 * tests compare. OnlineSettings is shared static state, so both fixtures reset it before and after
 * a test and set the server addresses before they create the client.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "online/OnlineSettings.h"
#include "online/OnlineUtilities.h"
#include "online/PeerListing.h"
#include "online/QueryReport.h"
#include "online/ServerRecord.h"
#include "platform/TcpSocket.h"
#include "tests/online/PeerTestSupport.h"
#include "tools/services/ListService.h"
#include "tools/services/ReportService.h"

namespace peer_listing_test {

using namespace peertest;
using Bytes = std::vector<uint8_t>;

// Also the list's secret: list answers are enciphered with this key, in the scripted tests and by
// the list service alike. The report key is the one shared by hosted games and the report service.
const char* const kChatKey = "Kx7qZ2";
const char* const kReportKey = "Rp4wQ9";
// Used both to tell the list which challenge to expect and to encipher the scripted answer. The
// two uses must agree or the list could not decipher the bytes.
const uint8_t kChallenge[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
const uint32_t kLoopback = OnlineUtilities::ToNetworkOrder(platform::kIPv4Loopback);
// The game-side client's listing keys.
const int32_t kWrapperKeys[] = {8, 10, 4, 24, 19, 6, 9, 11, 5, 16, 12};

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Wire text is the characters followed by a zero byte, so T("x") is two bytes long.
Bytes T(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}
// The answer's plain start: this player at 127.0.0.1, default port 7000, the
// keys (all text) and no popular values.
Bytes Head(const std::vector<std::string>& keys) {
  // 0x1B58 is 7000, high byte first. The key count is a single byte, and each key that follows is
  // a zero type byte and then its name.
  Bytes b = {127, 0, 0, 1, 0x1B, 0x58, uint8_t(keys.size())};
  for (const std::string& k : keys) b = Cat(Cat(b, {0}), T(k));
  return Cat(b, {0});
}
// A record at 127.0.0.1:port with its key values (none: no keys at all).
Bytes Record(uint16_t port, const std::vector<std::string>& values) {
  // The first byte holds flags: 0x10 says a port follows the address, and 0x40 is added when key
  // values follow. The values must come in the order of the keys given to Head.
  Bytes b = {uint8_t(values.empty() ? 0x10 : 0x50), 127, 0, 0, 1, uint8_t(port >> 8), uint8_t(port)};
  // The 255 before each value says that the text itself follows, since Head announces no popular
  // values to refer to.
  for (const std::string& v : values) b = Cat(Cat(b, {255}), T(v));
  return b;
}
const Bytes kEnd = {0, 0xFF, 0xFF, 0xFF, 0xFF};
Bytes Message(uint8_t type, const Bytes& body) {
  // The length counts its own two bytes and the type as well as the body. A removal has a body of
  // 6 bytes, so it starts 0, 9, 4.
  const size_t n = body.size() + 3;
  return Cat({uint8_t(n >> 8), uint8_t(n), type}, body);
}
Bytes Removed(uint16_t port) { return Message(4, {127, 0, 0, 1, uint8_t(port >> 8), uint8_t(port)}); }

// A list request as the master reads it: the filter, the fields, the options.
struct Request {
  std::string filter, fields;
  uint32_t options = 0;
};
Request ReadRequest(const Bytes& r) {
  Request out;
  // The first 9 bytes are a fixed header the tests do not look at. After it come two strings that
  // are read just to get past them, 8 more skipped bytes, then the filter and the fields.
  size_t at = 9;
  auto text = [&](std::string& s) {
    while (at < r.size() && r[at]) s += char(r[at++]);
    // Steps over the terminating zero. At the end of the data this moves past the end, which the
    // bounds checks here and before the options allow for.
    ++at;
  };
  std::string from, to;
  text(from), text(to);
  at += 8;
  text(out.filter), text(out.fields);
  // The options are four bytes, high byte first. A request too short to hold them leaves the value
  // at 0.
  if (at + 4 <= r.size()) out.options = uint32_t(r[at]) << 24 | uint32_t(r[at + 1]) << 16 | r[at + 2] << 8 | r[at + 3];
  return out;
}

// A list master that takes the connection and never answers: the tests put
// the answer into the list themselves, as scripted bytes.
struct SilentMaster {
  platform::SocketHandle socket = platform::kNoSocket;
  uint16_t port = 0;
  SilentMaster() {
    int32_t error = 0;
    // Port 0 lets the system choose a free port, so it has to be read back before the settings can
    // point at it. Nothing accepts the connection: the listening socket's backlog is enough for a
    // connect to succeed.
    socket = platform::TcpListen(platform::kIPv4Loopback, 0, 8, error);
    platform::SocketLocalPort(socket, port, error);
  }
  ~SilentMaster() { platform::TcpClose(socket); }
};

// Fixture for scripted answers. The client connects to the silent master, and a test then puts
// bytes straight into the list, so the outcome does not depend on network timing.
class PeerListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OnlineSettings::Reset();
    OnlineSettings::Set(OnlineSettings::kListServer, {"127.0.0.1", master_.port});
    peer_ = PeerClient::Create(Events(log_));
    ASSERT_TRUE(peer_->SetTitle("vorns", kReportKey, "vorns", kChatKey, 1010010, 20, false, nullptr, nullptr));
  }
  void TearDown() override {
    // TearDown runs even when an assertion in SetUp failed, so the client may still be null here.
    if (peer_) peer_->Shutdown();
    OnlineSettings::Reset();
  }
  ServerList& Games() { return peer_->Listing()->Games(); }
  // The master's answer to the running request, without delivering.
  void Answer(ServerList& list, uint32_t options, const Bytes& plain) {
    // Replaces the challenge of the real request with the fixed one. This must come before
    // HandleReceived, and the options must match the form of the plain bytes, as they tell the
    // list how to read them.
    list.ExpectList(options, kChallenge);
    const Bytes wire = services::ListService::Answer(kChatKey, kChallenge, plain);
    list.HandleReceived(wire.data(), uint32_t(wire.size()));
  }
  void Pushed(ServerList& list, const Bytes& plain) {
    // After the answer the stream goes on enciphered: easier to read it as
    // a fresh answer holding no list, followed by the message.
    Answer(list, ServerList::kNoListOption, Cat({127, 0, 0, 1, 0x1B, 0x58}, plain));
  }
  void StartGames(const char* filter = nullptr) {
    peer_->StartListingGames(filter, &OnGames, kWrapperKeys, 11, &log_);
  }

  // Constructed with the fixture, so it is already listening when SetUp reads its port.
  SilentMaster master_;
  Log log_;
  PeerClient* peer_ = nullptr;
};

TEST(PeerListingTextTest, FilterAndFieldsStayWithinTheirLimits) {
  EXPECT_EQ(PeerListing::GameFilter(nullptr), "groupid is null");
  EXPECT_EQ(PeerListing::GameFilter(""), "groupid is null");
  EXPECT_EQ(PeerListing::GameFilter("numplayers > 1"), "(groupid is null) AND (numplayers > 1)");
  // The cut falls on the caller's text and not on the closing bracket: 23 characters of prefix,
  // 231 of the 400 'f' and one ')' make 255, so the filter stays well formed.
  const std::string cut = PeerListing::GameFilter(std::string(400, 'f').c_str());
  EXPECT_EQ(cut.size(), 255u);
  EXPECT_EQ(cut.substr(0, 23), "(groupid is null) AND (");
  EXPECT_EQ(cut.back(), ')');

  uint8_t basic[QueryEngine::kMaxBasicKeys];
  uint32_t count = 0;
  EXPECT_EQ(PeerListing::GameFields(kWrapperKeys, 11, basic, count),
            "\\hostname\\gamemode\\numplayers\\maxplayers\\hostport\\ping_\\password\\gametype\\numteams"
            "\\gamemode\\mapname\\timelimit\\teamplay");
  // Hostname and gamemode are put first whatever the caller asks for, so 11 keys give 13. The
  // caller's own gamemode key is not merged with the first, which is why the name appears twice
  // above.
  EXPECT_EQ(count, 13u);
  EXPECT_EQ(basic[0], 1);
  EXPECT_EQ(basic[1], 11);
  EXPECT_EQ(basic[12], 12);
  // 25 short keys: the fields and the basic keys both stop at 20.
  const std::vector<int32_t> many(25, 6);
  const std::string fields = PeerListing::GameFields(many.data(), 25, basic, count);
  EXPECT_EQ(count, QueryEngine::kMaxBasicKeys);
  // Each field starts with one backslash, so counting them counts the fields. Twenty of these
  // 9-character fields take 180 characters, so here the key limit stops the text and not its
  // length.
  EXPECT_EQ(size_t(std::count(fields.begin(), fields.end(), '\\')), size_t(QueryEngine::kMaxBasicKeys));

  EXPECT_EQ(PeerListing::GroupFields(nullptr), "\\hostname\\numwaiting\\maxwaiting\\numservers\\numplayers");
  EXPECT_EQ(PeerListing::GroupFields(std::string(300, 'g').c_str()).size(), 255u);
}

// A game hosted with the reporting client on 127.0.0.1, listed by the
// stand-in masters.
struct HostedGame {
  std::string name, mode;
  QueryReport* report = nullptr;
  std::vector<uint32_t> cookies;
  bool Start() {
    QueryReport::Callbacks c;
    // Keys 1, 11 and 8 are the host name, the game mode and the player count. They are read at the
    // time of each query, and other keys add nothing.
    c.serverKey = [](int32_t key, QueryReport::Buffer* b, void* user) {
      const HostedGame& g = *static_cast<HostedGame*>(user);
      if (key == 1) QueryReport::AddString(b, g.name.c_str());
      if (key == 11) QueryReport::AddString(b, g.mode.c_str());
      if (key == 8) QueryReport::AddInt(b, 2);
    };
    c.playerKey = [](int32_t, int32_t, QueryReport::Buffer* b, void*) { QueryReport::AddString(b, ""); };
    c.teamKey = [](int32_t, int32_t, QueryReport::Buffer* b, void*) { QueryReport::AddString(b, ""); };
    c.keyList = [](int32_t type, QueryReport::KeyBuffer* keys, void*) {
      // Only the server keys are announced (type 0). With the count callback returning 0 there are
      // no players or teams to describe.
      if (type == 0) QueryReport::AddKeyId(keys, 1), QueryReport::AddKeyId(keys, 11), QueryReport::AddKeyId(keys, 8);
    };
    c.count = [](int32_t, void*) { return 0; };
    c.natNegotiate = [](uint32_t cookie, void* user) { static_cast<HostedGame*>(user)->cookies.push_back(cookie); };
    report = QueryReport::Create();
    return report->Init(nullptr, 0, "vorns", kReportKey, true, true, c, this) == 0;
  }
  ~HostedGame() {
    if (report) report->Shutdown();
  }
};

// Fixture with both services running locally. A hosted game reports to the report service, the
// list service lists what that service knows, and the client reads the list and queries the games.
class PeerListingServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OnlineSettings::Reset();
    ASSERT_TRUE(master_.Start(0));
    master_.SetSecretKey(kReportKey);
    OnlineSettings::Set(OnlineSettings::kReportServer, {"127.0.0.1", master_.Port()});
    list_.SetSecretKey(kChatKey);
    ASSERT_TRUE(list_.Start(0));
    // Both services start on port 0, so their ports are known only after Start and the settings
    // are filled in then.
    OnlineSettings::Set(OnlineSettings::kListServer, {"127.0.0.1", list_.Port()});
    peer_ = PeerClient::Create(Events(log_));
    ASSERT_TRUE(peer_->SetTitle("vorns", kReportKey, "vorns", kChatKey, 1010010, 20, false, nullptr, nullptr));
  }
  void TearDown() override {
    if (peer_) peer_->Shutdown();
    list_.Stop();
    master_.Stop();
    OnlineSettings::Reset();
  }
  // Waits until the report service knows the game, so that a listing started afterwards will
  // include it. The game must already be in hosts_, because Pump is what makes it report. A failed
  // assertion here leaves only this helper, not the calling test.
  void Host(HostedGame& g) {
    ASSERT_TRUE(g.Start());
    services::ReportService::Game found;
    for (int i = 0; i < 500 && !master_.FindGame(g.report->QueryPort(), found); ++i) Pump();
    ASSERT_TRUE(master_.FindGame(g.report->QueryPort(), found));
  }
  void Pump() {
    // A test may register all its games before starting them, so some may have no report yet. The
    // pointers are to locals of the test body, which are gone by TearDown: do not pump there.
    for (HostedGame* g : hosts_)
      if (g->report) g->report->Think();
    peer_->Think();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  bool PumpUntil(const std::string& event) {
    // With a 2 ms sleep per round this gives up after no less than 2 seconds. Earlier events count
    // too, so a test that waits for a repeated line has to clear the log first.
    for (int i = 0; i < 1000; ++i) {
      if (log_.Has(event)) return true;
      Pump();
    }
    return false;
  }

  services::ReportService master_;
  // Holds a reference to the report service, so it is declared after it, and TearDown stops it
  // first.
  services::ListService list_{master_};
  std::vector<HostedGame*> hosts_;
  Log log_;
  PeerClient* peer_ = nullptr;
};

TEST_F(PeerListingServicesTest, HostedGamesAreListedQueriedAndReachedThroughTheMaster) {
  HostedGame open, closed;
  // The mixed case is deliberate input: "OpenStaging" must still be logged with 1 before the
  // message number, while "closedplaying" gives 0.
  open.name = "Open game", open.mode = "OpenStaging";
  closed.name = "Closed game", closed.mode = "closedplaying";
  hosts_ = {&open, &closed};
  Host(open);
  Host(closed);
  peer_->StartListingGames(nullptr, &OnGames, kWrapperKeys, 11, &log_);
  // The last two numbers of a line are the message and the percent done. Message 0 is an added
  // game, 1 an update, 2 a removal, 3 a cleared list and 4 the end of the list.
  ASSERT_TRUE(PumpUntil("games 1 (null) none 0 4 100"));
  ASSERT_TRUE(list_.WaitForRequests(1, 2000));
  const Request r = ReadRequest(list_.Requests()[0]);
  EXPECT_EQ(r.filter, "groupid is null");
  EXPECT_EQ(r.options, PeerListing::kGameOptions);
  EXPECT_EQ(r.fields.substr(0, 28), "\\hostname\\gamemode\\numplayer");
  EXPECT_EQ(log_.events.front(), "games 1 (null) none 0 3 0");  // cleared, with no game yet
  EXPECT_TRUE(log_.Has("games 1 Open game record 1 0 100"));
  EXPECT_TRUE(log_.Has("games 1 Closed game record 0 0 100"));
  EXPECT_EQ(peer_->PublicAddress(), kLoopback);

  // Updated by the master, then gone; a lost connection is not passed on.
  log_.events.clear();
  list_.PushServer(closed.report->QueryPort());
  ASSERT_TRUE(PumpUntil("games 1 Closed game record 0 1 100"));
  list_.PushRemoved(closed.report->QueryPort());
  ASSERT_TRUE(PumpUntil("games 1 Closed game record 0 2 100"));

  // The cookie goes through the master to the game.
  const ServerRecord* game = peer_->Listing()->Games().Server(0);
  ASSERT_NE(game, nullptr);
  peer_->SendNatCookie(game->publicAddress, game->publicPort, 0xCAFE0209u);
  for (int i = 0; i < 500 && open.cookies.empty(); ++i) Pump();
  EXPECT_EQ(open.cookies, std::vector<uint32_t>{0xCAFE0209u});

  list_.Stop();
  log_.events.clear();
  // Events are passed on only from Think, so it takes several rounds to show that the lost
  // connection stays silent.
  for (int i = 0; i < 20; ++i) Pump();
  EXPECT_TRUE(log_.events.empty());
}

TEST_F(PeerListingServicesTest, AGameListedWithoutKeysIsQueriedAndTheMastersErrorFails) {
  // The name is left empty on purpose. "(No Name)" stands in while the record has no hostname, and
  // once the game has answered with an empty one the line shows an empty name, hence the two
  // spaces below.
  HostedGame bare;
  bare.mode = "openstaging";
  hosts_ = {&bare};
  Host(bare);
  list_.SetRecordFlags(0x10);  // the port, no keys
  peer_->StartListingGames(nullptr, &OnGames, nullptr, 0, &log_);
  ASSERT_TRUE(PumpUntil("games 1 (No Name) record 0 0 100"));
  // The game's own answer fills the record in.
  ASSERT_TRUE(PumpUntil("games 1  record 1 1 100"));

  log_.events.clear();
  list_.SetError("the list is closed");
  peer_->StartListingGames("numplayers > 0", &OnGames, nullptr, 0, &log_);
  ASSERT_TRUE(PumpUntil("games 0 (null) none 0 0 0"));
  ASSERT_TRUE(list_.WaitForRequests(2, 2000));
  // The service keeps the first listing's request at index 0, so the filtered one is at index 1.
  EXPECT_EQ(ReadRequest(list_.Requests()[1]).filter, "(groupid is null) AND (numplayers > 0)");
}

TEST_F(PeerListingTest, EventsBecomeGameListMessagesWithThePercentDone) {
  StartGames();
  const uint16_t silent = master_.port;  // nothing answers queries there over UDP
  Answer(Games(), PeerListing::kGameOptions,
         Cat(Cat(Head({"hostname", "gamemode"}), Cat(Record(silent, {}), Record(7001, {}))), kEnd));
  peer_->Think();
  // Two games without keys: the second is added while the first is queried.
  EXPECT_EQ(log_.events, (std::vector<std::string>{"games 1 (null) none 0 3 0", "games 1 (No Name) record 0 0 100",
                                                   "games 1 (No Name) record 0 0 50", "games 1 (null) none 0 4 100"}));
  // The engine's counts running ahead of the list are held at 0.
  ServerRecord foreign[3];
  StartGames();
  Answer(Games(), PeerListing::kGameOptions, Cat(Head({"hostname"}), Record(silent, {"A"})));
  for (ServerRecord& f : foreign) {
    f.publicAddress = kLoopback;
    f.publicPort = htons(silent);
    peer_->Listing()->Queries().Query(&f, false, QueryEngine::kBasic);
  }
  // One listed game against three queries would give a negative share without the lower limit.
  EXPECT_EQ(peer_->Listing()->Percent(), 0);
  // The queries were given the addresses of locals, so they are cancelled while the records still
  // exist. The 100 that follows also shows that no query of the first listing is still counted.
  for (ServerRecord& f : foreign) peer_->Listing()->Queries().Cancel(&f);
  EXPECT_EQ(peer_->Listing()->Percent(), 100);
  // The master's error.
  peer_->Think();
  log_.events.clear();
  // A port of 0xFFFF in the answer's head marks an error, and its text takes the place of the
  // keys.
  Answer(Games(), PeerListing::kGameOptions, Cat({127, 0, 0, 1, 0xFF, 0xFF}, T("closed")));
  peer_->Think();
  EXPECT_EQ(log_.events, std::vector<std::string>{"games 0 (null) none 0 0 0"});
}

TEST_F(PeerListingTest, ARemovedGameWhoseAddIsQueuedReachesTheOwnerOnlyAsARemoval) {
  StartGames();
  Answer(Games(), PeerListing::kGameOptions,
         Cat(Cat(Head({"hostname", "gamemode"}), Cat(Record(7001, {"Gone", "openstaging"}), Record(7002, {"Kept", "x"}))),
             Cat(kEnd, Removed(7001))));
  peer_->Think();
  // Both records and the removal are read before Think runs. The queued add of port 7001 is
  // dropped with its record, but the removal still carries the record's values, including the 1
  // for "openstaging".
  EXPECT_EQ(log_.events, (std::vector<std::string>{"games 1 (null) none 0 3 0", "games 1 Kept record 0 0 100",
                                                   "games 1 (null) none 0 4 100", "games 1 Gone record 1 2 100"}));
  // A new record may take the removed one's memory: its entries stay its own.
  log_.events.clear();
  // Pushed records carry their values inline.
  Pushed(Games(), Message(2, Cat({0x50, 127, 0, 0, 1, 0x1B, 0x5B}, Cat(T("New"), T("x")))));
  Pushed(Games(), Removed(7002));
  peer_->Think();
  // Kept was delivered as an add earlier, so its removal is reported as usual, and the add of New
  // must survive that removal.
  EXPECT_EQ(log_.events, (std::vector<std::string>{"games 1 New record 0 0 100", "games 1 Kept record 0 2 100"}));
}

TEST_F(PeerListingTest, AListingStartedDuringAnotherDropsTheOldEntries) {
  StartGames();
  Answer(Games(), PeerListing::kGameOptions, Cat(Head({"hostname"}), Record(7001, {"Old"})));
  StartGames("numplayers > 1");
  Answer(Games(), PeerListing::kGameOptions, Cat(Cat(Head({"hostname"}), Record(7002, {"New"})), kEnd));
  peer_->Think();
  // A single cleared message is left: starting the second listing discards the first one's queued
  // message along with its game.
  EXPECT_EQ(log_.events, (std::vector<std::string>{"games 1 (null) none 0 3 0", "games 1 New record 0 0 100",
                                                   "games 1 (null) none 0 4 100"}));
  EXPECT_EQ(Games().Count(), 1u);
}

// Restarts the listing from inside its own callback, then reads the record
// it was handed: the list freed the original meanwhile.
struct Restarting {
  PeerClient* peer = nullptr;
  std::vector<std::string> names;
  static void OnGame(PeerClient* peer, int32_t, const char*, const ServerRecord* server, int32_t, int32_t message,
                     int32_t, void* param) {
    Restarting& self = *static_cast<Restarting*>(param);
    // Reacts to added games only. The cleared message that each restart queues would otherwise
    // start yet another listing.
    if (message != 0 || !server) return;
    peer->StartListingGames(nullptr, &OnGame, nullptr, 0, param);
    // Read after the restart on purpose: the record handed to a callback has to stay readable
    // until the callback returns.
    self.names.push_back(server->GetString("hostname", "?"));
  }
};

TEST_F(PeerListingTest, ACallbackThatRestartsTheListingKeepsItsRecord) {
  Restarting r;
  r.peer = peer_;
  peer_->StartListingGames(nullptr, &Restarting::OnGame, nullptr, 0, &r);
  Answer(Games(), PeerListing::kGameOptions,
         Cat(Cat(Head({"hostname"}), Cat(Record(7001, {"First"}), Record(7002, {"Second"}))), kEnd));
  peer_->Think();
  // The restart dropped the second game's entry.
  EXPECT_EQ(r.names, std::vector<std::string>{"First"});
  // The restart emptied the list, and no answer has been given to the new request.
  EXPECT_EQ(Games().Count(), 0u);
}

TEST_F(PeerListingTest, GroupRoomsOneEntryEachThenTheEnd) {
  const size_t before = peer_->PendingOperations();
  peer_->ListGroupRooms("\\password", &OnGroup, &log_, false);
  ServerList& groups = peer_->Listing()->Groups();
  // A group listing counts as one pending operation until its closing callback, whether it ends in
  // success or in an error.
  EXPECT_EQ(peer_->PendingOperations(), before + 1);
  // Flag 0x80 is the other record form: named key and value pairs, ended by an empty name. Without
  // 0x10 no port follows the address.
  Bytes pairs = Cat({0x80, 10, 0, 0, 7}, Cat(T("hostname"), Cat(T("Pairs room"), Cat(T("numplayers"), Cat(T("9"), {0})))));
  Answer(groups, PeerListing::kGroupOptions,
         Cat(Cat(Head({"hostname", "numwaiting", "maxwaiting", "numservers", "numplayers"}),
                 Cat(Record(7001, {"Beginners", "3", "50", "2", "11"}), pairs)),
             kEnd));
  peer_->Think();
  EXPECT_EQ(log_.events, (std::vector<std::string>{"group 1 2130706433 record Beginners 3 50 2 11",
                                                   "group 1 167772167 record Pairs room 0 0 0 9",
                                                   "group 1 0 none (null) 0 0 0 0"}));
  EXPECT_EQ(peer_->PendingOperations(), before);
  // The master's error ends a second listing with success 0.
  log_.events.clear();
  peer_->ListGroupRooms(nullptr, &OnGroup, &log_, false);
  Answer(groups, PeerListing::kGroupOptions, Cat({127, 0, 0, 1, 0xFF, 0xFF}, T("closed")));
  peer_->Think();
  EXPECT_EQ(log_.events, std::vector<std::string>{"group 0 0 none (null) 0 0 0 0"});
  EXPECT_EQ(peer_->PendingOperations(), before);
}

TEST_F(PeerListingTest, WithoutAMasterBothListingsFailAndClearTitleShutsTheLists) {
  // (Without a title: PeerClientTest.ListingFailsThroughItsCallbacksWithoutATitleOrAMaster.)
  OnlineSettings::Set(OnlineSettings::kListServer, {});
  StartGames();
  peer_->ListGroupRooms(nullptr, &OnGroup, &log_, false);
  // Even these immediate failures reach the callbacks through Think.
  peer_->Think();
  EXPECT_EQ(log_.events, (std::vector<std::string>{"games 0 (null) none 0 0 0", "group 0 0 none (null) 0 0 0 0"}));
  EXPECT_EQ(peer_->PendingOperations(), 0u);
  // ClearTitle shuts the lists: nothing to send a cookie through.
  peer_->ClearTitle();
  EXPECT_EQ(peer_->Listing(), nullptr);
  // There is no result to compare: the call only has to return without a listing to send through.
  peer_->SendNatCookie(kLoopback, htons(7001), 1);
}

}  // namespace peer_listing_test
