/*
 * Checks how game servers are queried directly, found on the local network and listed through a
 * master. The engine tests replace the clock with `gTick` and use a silent socket or a scripted
 * game, so timeouts are exact. The last fixture connects a real host, a report service, a list
 * service and a list client on the loopback address. Callbacks append to a `Seen` passed as user
 * pointer, and the tests call Think in loops to let answers and timeouts through.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "online/OnlineSettings.h"
#include "online/OnlineUtilities.h"
#include "online/QueryEngine.h"
#include "online/QueryReport.h"
#include "online/ServerList.h"
#include "online/ServerRecord.h"
#include "platform/TcpSocket.h"
#include "tools/services/ListService.h"
#include "tools/services/ReportService.h"

namespace query_engine_test {

using Bytes = std::vector<uint8_t>;
// The host, both services and the list client have to be given the same secret for the listing to
// work.
const std::string kSecret = "Kx7qZ2";
// Server records hold addresses in network order, while the platform constant is in host order.
const uint32_t kLoopback = OnlineUtilities::ToNetworkOrder(platform::kIPv4Loopback);

// Stands still unless a test moves it, so no query times out just because the machine is slow.
uint32_t gTick = 1000;
uint32_t ManualTick() { return gTick; }

// codes[i] and servers[i] come from the same call. The record pointers are kept as they are and
// are valid only while the record's owner keeps it.
struct Seen {
  std::vector<int32_t> codes;
  std::vector<ServerRecord*> servers;
  ServerList* removeFrom = nullptr;  // removes its first server at the first answer
};
void OnQuery(QueryEngine*, int32_t code, ServerRecord* server, void* user) {
  Seen& s = *static_cast<Seen*>(user);
  s.codes.push_back(code);
  s.servers.push_back(server);
}
// OnQuery ignores its first argument, so null will do. List codes and engine codes are separate
// sets of numbers, so one Seen should not serve both kinds of callback.
void OnList(ServerList*, int32_t code, ServerRecord* server, void* user) { OnQuery(nullptr, code, server, user); }

// A UDP socket on 127.0.0.1 that never answers and tells what it got.
struct Silent {
  platform::SocketHandle socket = platform::kNoSocket;
  uint16_t port = 0;
  Silent() {
    int32_t error = 0;
    // Port 0 lets the system choose; the port is read back in the next line for the test to aim
    // at.
    socket = platform::UdpOpenAt(platform::kIPv4Loopback, 0, false, error);
    platform::UdpLocalPort(socket, port, error);
  }
  ~Silent() { platform::UdpClose(socket); }
  Bytes Receive() const {
    bool readable = false, writable = false;
    int32_t error = 0;
    // A timeout or an error gives an empty result, which the caller notices by checking the size.
    if (!platform::UdpWait(socket, 500000, false, readable, writable, error) || !readable) return {};
    uint8_t buffer[512];
    uint32_t ip = 0;
    uint16_t from = 0;
    const int32_t n = platform::UdpReceiveFrom(socket, buffer, sizeof buffer, ip, from, error);
    return n > 0 ? Bytes(buffer, buffer + n) : Bytes();
  }
};

// Takes address and port in host order and stores both in network order, as the records expect.
ServerRecord At(uint32_t hostIp, uint16_t port) {
  ServerRecord r;
  r.publicAddress = OnlineUtilities::ToNetworkOrder(hostIp);
  r.publicPort = htons(port);
  return r;
}

class QueryEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tick is a global, so the value left by the test before has to be undone.
    gTick = 1000;
    // The tick source belongs to the class and not to one engine. TearDown has to take it out
    // again, or engines in later tests would run on a clock that stands still.
    QueryEngine::SetTickSource(&ManualTick);
  }
  void TearDown() override {
    engine_.Shutdown();
    QueryEngine::SetTickSource(nullptr);
  }
  // Thinks until the callback has count codes or about a second passed.
  void ThinkFor(size_t count) {
    // 200 rounds of 5 ms make about a second of real time, during which the manual clock does not
    // advance.
    for (int i = 0; i < 200 && seen_.codes.size() < count; ++i) {
      engine_.Think();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  QueryEngine engine_;
  Seen seen_;
};

TEST_F(QueryEngineTest, TwentyInFlightTheTwentyFirstWaitsAndGoesWhenOthersTimeOut) {
  ASSERT_TRUE(engine_.Init(20, 1, &OnQuery, &seen_));
  Silent silent;
  // All records share one address, so the limit counts queries and not hosts. The engine is given
  // pointers to the elements, so the vector must not grow or be moved while queries are open.
  std::vector<ServerRecord> servers(21, At(platform::kIPv4Loopback, silent.port));
  for (ServerRecord& s : servers) engine_.Query(&s, false, QueryEngine::kBasic);
  engine_.Query(&servers[20], false, QueryEngine::kFull);  // queried again: moved, not linked twice
  EXPECT_EQ(engine_.InFlight(), 20u);
  EXPECT_EQ(engine_.Waiting(), 1u);
  // At exactly kTimeoutMs a query is still alive; one tick more ends it.
  gTick += QueryEngine::kTimeoutMs;
  engine_.Think();
  EXPECT_TRUE(seen_.codes.empty());
  gTick += 1;
  engine_.Think();
  // Twenty timeouts and no idle code, because the waiting query went out and keeps the engine
  // busy.
  EXPECT_EQ(seen_.codes, std::vector<int32_t>(20, QueryEngine::kTimedOut));
  EXPECT_EQ(engine_.InFlight(), 1u);  // sent in the same think
  EXPECT_TRUE(servers[0].wireFlags & ServerRecord::kWireQueryFailed);
  // The waiting query kept the kind given last, full, and not the basic one it was first queued
  // with.
  EXPECT_EQ(servers[20].flags & ServerRecord::kQueryFlags, ServerRecord::kFullQuery);
  // The time of the last query runs from when it was sent, not from when it was queued, so it
  // needs a whole period of its own.
  gTick += QueryEngine::kTimeoutMs + 1;
  engine_.Think();
  EXPECT_EQ(seen_.codes.back(), QueryEngine::kIdle);
  // 20 timeouts, then the timeout of the last query, then idle: 22 codes.
  EXPECT_EQ(seen_.codes.size(), 22u);
}

TEST_F(QueryEngineTest, ABasicQueryWithoutKeysGoesToThePrivateAddressBehindTheSameRouter) {
  ASSERT_TRUE(engine_.Init(20, 1, &OnQuery, &seen_));
  Silent silent;
  ServerRecord s = At(0x7F000002u, 1);  // unreachable public port
  s.wireFlags = ServerRecord::kWirePrivate;
  s.privateAddress = kLoopback;
  s.privatePort = htons(silent.port);
  // Our own public address equal to the server's is the sign that both sit behind the same router.
  engine_.SetMyAddress(s.publicAddress);
  engine_.Query(&s, false, QueryEngine::kBasic);
  const Bytes got = silent.Receive();
  // The packet ends with bytes 7 to 9, which are zero because no basic key was added to the
  // engine.
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got[0], 0xFE);
  EXPECT_EQ(got[7], 0);  // no keys
  EXPECT_EQ(got[8], 0);
  EXPECT_EQ(got[9], 0);
}

TEST_F(QueryEngineTest, TextAnswersCompleteOnlyWithFinal) {
  services::TextQueryGame game;
  ASSERT_TRUE(game.Start());
  game.SetAnswers({"\\hostname\\tq\\queryid\\1.1"});
  // The second argument 0 selects the text protocol; the tests with binary packets pass 1.
  ASSERT_TRUE(engine_.Init(20, 0, &OnQuery, &seen_));
  ServerRecord s = At(platform::kIPv4Loopback, game.Port());
  engine_.Query(&s, false, QueryEngine::kBasic);
  // Waits for the record and not for a callback, because an answer without the final key raises
  // none.
  for (int i = 0; i < 100 && !s.GetString("hostname", nullptr); ++i) {
    engine_.Think();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_STREQ(s.GetString("hostname", ""), "tq");
  // "queryid" belongs to the protocol and is not stored among the server's keys.
  EXPECT_EQ(s.GetString("queryid", nullptr), nullptr);
  EXPECT_EQ(engine_.InFlight(), 1u);  // no "\final\" yet
  game.SetAnswers({"\\hostname\\tq\\numplayers\\4\\final\\\\queryid\\1.2"});
  // The clock goes from 1000 to 1040 before the second query. A ping of 0 at the end shows that
  // the time is taken from the latest send; from the first it would be 40.
  gTick += 40;
  engine_.Query(&s, false, QueryEngine::kFull);
  ThinkFor(2);
  ASSERT_GE(seen_.codes.size(), 2u);
  EXPECT_EQ(seen_.codes[0], QueryEngine::kAnswered);
  EXPECT_EQ(seen_.codes[1], QueryEngine::kIdle);
  EXPECT_STREQ(s.GetString("numplayers", ""), "4");
  // Equality and not a bit test: the query flag must be gone, and a full answer does not set the
  // basic flag.
  EXPECT_EQ(s.flags, ServerRecord::kHasFullKeys);
  EXPECT_EQ(s.ping, 0u);  // the manual clock did not move
}

// Hands packets straight to ReadAnswer, without a socket, to see that cut or overstated data
// yields no value. A basic answer carries values without names, in the order the keys were added,
// so "host" and "3" belong to keys 1 and 8.
TEST(QueryEngineAnswerTest, BinaryAnswersReadOnlyWhatIsThere) {
  QueryEngine engine;
  ASSERT_TRUE(engine.Init(20, 1, nullptr, nullptr));
  engine.AddBasicKey(1);
  engine.AddBasicKey(8);
  // Lengths are given because the answers contain zero bytes. In "rows with nothing behind" the
  // two 0xFF bytes announce 65535 rows, and the packet ends there. In "player rows" the bytes 0
  // and 2 announce two rows of score_, with "5" ended by a zero and "7" cut off.
  struct Case {
    const char* what;
    int32_t kind;
    std::string answer;
    const char* key;
    const char* value;
    bool complete;
  } cases[] = {
      {"basic", QueryEngine::kBasic, std::string("\0KEYShost\0" "3\0", 12), "numplayers", "3", true},
      {"basic cut", QueryEngine::kBasic, std::string("\0KEYShost", 9), "hostname", nullptr, true},
      {"not a query answer", QueryEngine::kBasic, std::string("\1KEYShost\0", 10), "hostname", nullptr, false},
      {"rows with nothing behind", QueryEngine::kFull, std::string("\0KEYSa\0b\0\0\xFF\xFF", 12), "a", "b", true},
      {"player rows", QueryEngine::kFull, std::string("\0KEYS\0\0\2score_\0\0" "5\0" "7", 19), "score_0", "5", true},
  };
  for (const Case& c : cases) {
    ServerRecord s;
    // The query flag tells ReadAnswer which layout to expect, so it has to be set before the call.
    s.flags = c.kind == QueryEngine::kFull ? ServerRecord::kFullQuery : ServerRecord::kBasicQuery;
    EXPECT_EQ(engine.ReadAnswer(s, c.answer.data(), uint32_t(c.answer.size())), c.complete) << c.what;
    // EXPECT_STREQ accepts two null pointers as equal, which is how the rows without a value pass.
    EXPECT_STREQ(s.GetString(c.key, nullptr), c.value) << c.what;
    if (std::string(c.what) == "player rows") {
      EXPECT_EQ(s.GetString("score_1", nullptr), nullptr);  // "7" has no end
    }
  }
}

TEST(ServerListLanTest, AnswersOnTheLocalNetworkAreListedOnceForTwoSeconds) {
  services::TextQueryGame game;
  ASSERT_TRUE(game.Start());
  game.SetAnswers({"\\hostname\\lan", "\\final\\"});  // two answers from one sender
  // Declared before the list so that it is destroyed after it, as the list holds its address.
  Seen seen;
  ServerList list;
  list.Init("vorns", "vorns", kSecret, 1010010, &OnList, &seen);
  // First and last port are the same, so the search covers a single port.
  ASSERT_EQ(list.ListLan(platform::kIPv4Loopback, game.Port(), game.Port()), ServerList::kNoError);
  EXPECT_EQ(list.GetState(), ServerList::kLanListing);
  const auto start = std::chrono::steady_clock::now();
  // The limit of 4 seconds is there so that a search that does not end fails the test and does not
  // hang it.
  while (list.GetState() == ServerList::kLanListing && std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
    list.Think();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Even with an answer at hand the search must run its full time; 50 ms are allowed for timer
  // differences.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ServerList::kLanListingMs - 50));
  EXPECT_EQ(list.GetState(), ServerList::kDisconnected);
  // One added event for two answers: the second one from the same sender does not create another
  // record.
  EXPECT_EQ(seen.codes, std::vector<int32_t>{ServerList::kServerAdded});
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Server(0)->wireFlags, 17);
  EXPECT_EQ(list.Server(0)->publicPort, htons(game.Port()));
}

// A game hosted with QueryReport on 127.0.0.1, listed by the stand-in masters.
class ListEndToEndTest : public ::testing::Test {
 protected:
  // Start order matters: a service's port is known only once it runs, and the host reads the
  // report address when it starts. SetUp ends only when the report service knows the game, since
  // the list is made from what that service holds.
  void SetUp() override {
    OnlineSettings::Reset();
    ASSERT_TRUE(report_.Start(0));
    report_.SetSecretKey(kSecret);
    OnlineSettings::Set(OnlineSettings::kReportServer, {"127.0.0.1", report_.Port()});
    list_.SetSecretKey(kSecret);
    // Type 1 here is changed to 2 by a pushed key list later, so the client has to follow the
    // types it was last sent.
    list_.SetKeyType("numplayers", 1);
    ASSERT_TRUE(list_.Start(0));
    OnlineSettings::Set(OnlineSettings::kListServer, {"127.0.0.1", list_.Port()});
    host_ = QueryReport::Create();
    QueryReport::Callbacks c;
    // Answers by key id: 1 is the hostname and 8 the number of players. The ids must agree with
    // those that keyList announces below.
    c.serverKey = [](int32_t key, QueryReport::Buffer* b, void*) {
      if (key == 1) QueryReport::AddString(b, "host");
      if (key == 8) QueryReport::AddInt(b, 2);
    };
    // Values depend on the row, so a mix-up would show: row 1 gives "p1" and 11.
    c.playerKey = [](int32_t key, int32_t index, QueryReport::Buffer* b, void*) {
      if (key == 21) QueryReport::AddString(b, ("p" + std::to_string(index)).c_str());  // player_
      if (key == 22) QueryReport::AddInt(b, 10 + index);                               // score_
    };
    c.teamKey = [](int32_t, int32_t, QueryReport::Buffer* b, void*) { QueryReport::AddString(b, "t"); };
    c.keyList = [](int32_t type, QueryReport::KeyBuffer* keys, void*) {
      if (type == 0) QueryReport::AddKeyId(keys, 1), QueryReport::AddKeyId(keys, 8);
      if (type == 1) QueryReport::AddKeyId(keys, 21), QueryReport::AddKeyId(keys, 22);
    };
    // Two player rows and no team rows.
    c.count = [](int32_t type, void*) { return type == 1 ? 2 : 0; };
    // The user pointer is the cookies_ vector, given to Init as its last argument.
    c.natNegotiate = [](uint32_t cookie, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(cookie); };
    ASSERT_EQ(host_->Init(nullptr, 0, "vorns", kSecret, true, true, c, &cookies_), 0);
    services::ReportService::Game g;
    for (int i = 0; i < 200 && !report_.FindGame(host_->QueryPort(), g); ++i) Pump();
    ASSERT_TRUE(report_.FindGame(host_->QueryPort(), g));
  }
  void TearDown() override {
    servers_.Shutdown();
    // TearDown also runs after SetUp stopped at a failed ASSERT, when the host may not have been
    // created yet.
    if (host_) host_->Shutdown();
    list_.Stop();
    report_.Stop();
    OnlineSettings::Reset();
  }
  // Host and list client run on this one thread, so both have to think for a request to be
  // answered.
  void Pump() {
    host_->Think();
    servers_.Think();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool PumpUntil(int32_t code) {
    for (int i = 0; i < 300; ++i) {
      // Looks at all codes since the last clear. A test that waits for a new event must clear
      // seen_.codes first, or an old one satisfies it.
      for (int32_t c : seen_.codes)
        if (c == code) return true;
      Pump();
    }
    return false;
  }
  services::ReportService report_;
  // Holds on to report_, so it has to be declared after it; members are destroyed in reverse
  // order.
  services::ListService list_{report_};
  QueryReport* host_ = nullptr;
  std::vector<uint32_t> cookies_;
  ServerList servers_;
  Seen seen_;
};

// Follows one hosted game through its life in the list: listed, queried, reached with a cookie,
// removed, brought back, updated and finally withdrawn. The steps build on each other, so their
// order matters.
TEST_F(ListEndToEndTest, AHostedGameIsListedQueriedAndReachedThroughTheMaster) {
  servers_.Init("vorns", "vorns", kSecret, 1010010, &OnList, &seen_);
  ASSERT_EQ(servers_.ConnectAndQuery("\\hostname\\numplayers", "", 0, 0), ServerList::kNoError);
  ASSERT_TRUE(PumpUntil(ServerList::kListComplete));
  EXPECT_EQ(servers_.MyAddress(), kLoopback);
  ServerRecord* game = servers_.Find(kLoopback, htons(host_->QueryPort()));
  ASSERT_NE(game, nullptr);
  // These values came with the list itself, as the game has not been queried directly yet.
  EXPECT_STREQ(game->GetString("hostname", ""), "host");
  EXPECT_STREQ(game->GetString("numplayers", ""), "2");

  // The engine gets its own Seen because seen_ already collects the list's codes.
  Seen queried;
  QueryEngine engine;
  ASSERT_TRUE(engine.Init(20, 1, &OnQuery, &queried));
  engine.AddBasicKey(1);
  engine.AddBasicKey(8);
  for (int32_t kind : {QueryEngine::kBasic, QueryEngine::kFull}) {
    queried.codes.clear();
    engine.Query(game, false, kind);
    for (int i = 0; i < 200 && queried.codes.empty(); ++i) {
      // The host answers only while it thinks, so the engine alone would wait until its timeout.
      Pump();
      engine.Think();
    }
    ASSERT_FALSE(queried.codes.empty()) << kind;
    EXPECT_EQ(queried.codes[0], QueryEngine::kAnswered) << kind;
  }
  // Both kinds of keys are present and no query flag is left over.
  EXPECT_EQ(game->flags, ServerRecord::kHasBasicKeys | ServerRecord::kHasFullKeys);
  // Row 1 of the score callback, 10 + 1.
  EXPECT_STREQ(game->GetString("score_1", ""), "11");
  EXPECT_STREQ(game->GetString("player_0", ""), "p0");
  EXPECT_LT(game->ping, QueryEngine::kTimeoutMs);

  // The negotiation cookie goes through the master to the host.
  ASSERT_EQ(servers_.SendNatCookie(game->publicAddress, game->publicPort, 0xCAFE0001u), ServerList::kNoError);
  for (int i = 0; i < 300 && cookies_.empty(); ++i) Pump();
  EXPECT_EQ(cookies_, std::vector<uint32_t>{0xCAFE0001u});

  // The full data on request, and an echo goes back unchanged.
  seen_.codes.clear();
  // The codes were cleared just before, so the update waited for below is the answer to this
  // request.
  ASSERT_EQ(servers_.RequestServerInfo(game->publicAddress, game->publicPort), ServerList::kNoError);
  ASSERT_TRUE(PumpUntil(ServerList::kServerUpdated));
  EXPECT_TRUE(game->flags & ServerRecord::kHasFullKeys);
  EXPECT_STREQ(game->GetString("gamename", ""), "vorns");
  list_.PushEcho({7, 8, 9});
  for (int i = 0; i < 200 && list_.Echoes().empty(); ++i) Pump();
  EXPECT_EQ(list_.Echoes(), std::vector<Bytes>{Bytes({7, 8, 9})});

  // Removing the record while the engine holds it cancels its query first.
  engine.Query(game, false, QueryEngine::kBasic);
  // The test does not use `game` after this; later it reaches the server again through the list.
  servers_.Remove(0);
  EXPECT_EQ(engine.InFlight(), 0u);
  servers_.Think();

  // Sent while disconnected: a fresh connection with a request for no list.
  servers_.Disconnect();
  ASSERT_EQ(servers_.RequestServerInfo(kLoopback, htons(host_->QueryPort())), ServerList::kNoError);
  // The first request came from ConnectAndQuery, the second is the one the reconnect has to send.
  ASSERT_TRUE(list_.WaitForRequests(2, 2000));
  const Bytes last = list_.Requests().back();
  ASSERT_GE(last.size(), 4u);
  // The request ends with its options, and the bit tested here lies in the last byte.
  EXPECT_EQ(last[last.size() - 1] & ServerList::kNoListOption, ServerList::kNoListOption);
  // An added event from the first listing would otherwise end the wait at once.
  seen_.codes.clear();
  EXPECT_TRUE(PumpUntil(ServerList::kServerAdded));  // the removed game comes back

  // Pushed by the master: a new key list, the game's record, the game gone.
  list_.PushKeyList({{2, "numplayers"}});  // now a u16
  // Follows the key list because the record's values are read according to it. Clearing the codes
  // afterwards loses nothing, as nothing has been pumped in between.
  list_.PushServer(host_->QueryPort());
  seen_.codes.clear();
  ASSERT_TRUE(PumpUntil(ServerList::kServerUpdated));
  // The new key list replaces the old two keys rather than adding to them.
  EXPECT_EQ(servers_.KeyCount(), 1u);
  EXPECT_STREQ(servers_.Server(0)->GetString("numplayers", ""), "2");
  list_.PushRemoved(host_->QueryPort());
  EXPECT_TRUE(PumpUntil(ServerList::kServerRemoved));
  EXPECT_EQ(servers_.Count(), 0u);
  // Removing the last server leaves the connection to the master open.
  EXPECT_EQ(servers_.GetState(), ServerList::kConnected);
}

// Goes through the failures in turn on one list object, calling Init again in between. Failures at
// the call come back as return values, while an error sent by the master arrives through the
// callback.
TEST_F(ListEndToEndTest, ErrorsBeforeConnectingAndTheMastersError) {
  servers_.Init("vorns", "vorns", "", 1010010, &OnList, &seen_);
  EXPECT_EQ(servers_.ConnectAndQuery("", "", 0, 0), ServerList::kConnectError);  // no key: nothing sent
  EXPECT_EQ(servers_.ConnectAndQuery(std::string(257, 'k').c_str(), "", 0, 0), ServerList::kTextTooLong);
  // Shows that neither refused call got as far as sending a request.
  EXPECT_FALSE(list_.WaitForRequests(1, 50));
  servers_.Init("vorns", "vorns", kSecret, 1010010, &OnList, &seen_);
  list_.SetError("the list is closed");
  ASSERT_EQ(servers_.ConnectAndQuery("\\hostname", "", 0, 0), ServerList::kNoError);
  ASSERT_TRUE(PumpUntil(ServerList::kMasterError));
  EXPECT_EQ(servers_.ErrorText(), "the list is closed");
  OnlineSettings::Set(OnlineSettings::kListServer, {});
  EXPECT_EQ(servers_.ConnectAndQuery("", "", 0, 0), ServerList::kNameError);
  // The port is saved before the service stops, so that the setting names a port where nobody
  // listens any more.
  const uint16_t closed = list_.Port();
  list_.Stop();
  OnlineSettings::Set(OnlineSettings::kListServer, {"127.0.0.1", closed});
  EXPECT_EQ(servers_.ConnectAndQuery("", "", 0, 0), ServerList::kConnectError);
  // Without a connection this call tries to open one itself, so it fails in the same way.
  EXPECT_EQ(servers_.RequestServerInfo(kLoopback, 1), ServerList::kConnectError);
}

}  // namespace query_engine_test
