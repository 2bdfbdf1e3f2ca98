/*
 * Drives QueryReport from both of its ends: raw datagrams are handed to HandleDatagram and the
 * answers read from a real UDP socket on loopback, or a local ReportService plays the reporting
 * master while Think reads and sends. The instance asks its game through plain callbacks, which
 * get a Game as user pointer and record there what they were given. Time comes from gTick, which
 * moves only when a test sets it, so intervals can be checked to the millisecond. A test that
 * shuts report_ down itself sets it to null, because TearDown would shut it down again.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/OnlineSettings.h"
#include "online/OnlineUtilities.h"
#include "online/QueryReport.h"
#include "platform/TcpSocket.h"
#include "tools/services/ReportService.h"

namespace query_report_test {

using Bytes = std::vector<uint8_t>;
const uint32_t kLoopback = OnlineUtilities::ToNetworkOrder(platform::kIPv4Loopback);
const std::string kSecret = "Kx7qZ2";

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Texts with their NULs, as the answers write them.
Bytes Texts(std::initializer_list<std::string> texts) {
  Bytes out;
  for (const std::string& t : texts) out = Cat(out, Cat(Text(t), {0}));
  return out;
}

// The game behind the keys: three server keys (one without a name), two
// player keys, one team key; counts as the test sets them.
struct Game {
  int32_t players = 2;
  int32_t teams = 1;
  uint32_t valueCalls = 0;
  std::vector<std::pair<int32_t, std::string>> errors;
  std::vector<std::string> messages;
  std::vector<uint32_t> cookies;
  QueryReport* shutDownOnError = nullptr;
};

// A key with no branch here, such as 9, adds nothing; the query test expects that to come out as
// an empty text, not as a missing one.
void ServerKey(int32_t key, QueryReport::Buffer* b, void* user) {
  ++static_cast<Game*>(user)->valueCalls;
  if (key == 1) QueryReport::AddString(b, "host");
  if (key == 8) QueryReport::AddInt(b, 2);
  if (key == 200) QueryReport::AddString(b, "v200");
}
void PlayerKey(int32_t key, int32_t index, QueryReport::Buffer* b, void* user) {
  ++static_cast<Game*>(user)->valueCalls;
  if (key == 21) QueryReport::AddString(b, ("p" + std::to_string(index)).c_str());
  if (key == 22) QueryReport::AddInt(b, index * 10);
}
void TeamKey(int32_t key, int32_t index, QueryReport::Buffer* b, void* user) {
  ++static_cast<Game*>(user)->valueCalls;
  if (key == 28) QueryReport::AddString(b, ("t" + std::to_string(index)).c_str());
}
void KeyList(int32_t type, QueryReport::KeyBuffer* keys, void*) {
  const std::vector<int32_t> ids = type == 0 ? std::vector<int32_t>{1, 8, 200, 0, 255} : type == 1 ? std::vector<int32_t>{21, 22} : std::vector<int32_t>{28};
  for (int32_t id : ids) QueryReport::AddKeyId(keys, id);  // 0 and 255 are refused
}
int32_t Count(int32_t type, void* user) {
  const Game& g = *static_cast<Game*>(user);
  return type == 1 ? g.players : g.teams;
}
void AddError(int32_t code, const char* message, void* user) {
  Game& g = *static_cast<Game*>(user);
  g.errors.push_back({code, message});
  if (g.shutDownOnError) g.shutDownOnError->Shutdown();
}
void Nat(uint32_t cookie, void* user) { static_cast<Game*>(user)->cookies.push_back(cookie); }
void Message(const uint8_t* data, int32_t length, void* user) {
  static_cast<Game*>(user)->messages.push_back(std::string(reinterpret_cast<const char*>(data), size_t(length)));
}

QueryReport::Callbacks AllCallbacks() {
  QueryReport::Callbacks c;
  c.serverKey = &ServerKey;
  c.playerKey = &PlayerKey;
  c.teamKey = &TeamKey;
  c.keyList = &KeyList;
  c.count = &Count;
  c.addError = &AddError;
  c.natNegotiate = &Nat;
  return c;
}

// A raw socket on 127.0.0.1 playing the querying side.
struct Peer {
  platform::SocketHandle socket = platform::kNoSocket;
  uint16_t port = 0;
  Peer() {
    int32_t error = 0;
    socket = platform::UdpOpenAt(platform::kIPv4Loopback, 0, false, error);
    platform::SocketLocalPort(socket, port, error);
  }
  ~Peer() { platform::UdpClose(socket); }
  // The next datagram within waitMs (empty when none came).
  Bytes Receive(int waitMs = 500) const {
    bool readable = false, writable = false;
    int32_t error = 0;
    if (!platform::UdpWait(socket, uint32_t(waitMs) * 1000u, false, readable, writable, error) || !readable) return {};
    uint8_t buffer[4096];
    uint32_t ip = 0;
    uint16_t from = 0;
    const int32_t n = platform::UdpReceiveFrom(socket, buffer, sizeof buffer, ip, from, error);
    return n >= 0 ? Bytes(buffer, buffer + n) : Bytes();
  }
};

uint32_t gTick = 1000;
uint32_t ManualTick() { return gTick; }

class QueryReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OnlineSettings::Reset();
    QueryReport::SetTickSource(&ManualTick);
    gTick = 1000;
  }
  // The instance goes first, while the manual clock is still in place. Tick source, host addresses
  // and settings are shared by the whole process, so later tests would inherit them.
  void TearDown() override {
    if (report_) report_->Shutdown();
    QueryReport::SetTickSource(nullptr);
    platform::SetLocalHostAddressesForTest(nullptr, 0, false);
    OnlineSettings::Reset();
  }
  // A private (not reporting) instance on a system-chosen port.
  void StartPrivate(const std::string& secret = kSecret) {
    report_ = QueryReport::Create();
    // With the first flag false no reporting master is needed; true without one configured fails
    // with kResolveError. A failed assertion leaves only this helper, and the calling test goes
    // on.
    ASSERT_EQ(report_->Init(nullptr, 0, "vorns", secret, false, true, AllCallbacks(), &game_), 0);
    report_->SetClientMessageCallback(&Message);
  }
  // A request starts with 0xFE 0xFD, the type and a four-byte key. A false rightKey leaves the key
  // at zero, which queries and echoes accept, while errors and client messages carrying it are
  // dropped.
  Bytes Header(uint8_t type, bool rightKey = true) const {
    Bytes h = {0xFE, 0xFD, type, 0, 0, 0, 0};
    if (rightKey) std::memcpy(h.data() + 3, report_->InstanceKey(), 4);
    return h;
  }
  // What the instance answers peer_ for the datagram (empty: nothing).
  Bytes Ask(const Bytes& datagram, int waitMs = 300) {
    // Enters the instance directly and not through its socket, so no Think is needed. The answer
    // does travel over UDP, and silence costs the whole waitMs, hence the short waits where none
    // is expected.
    report_->HandleDatagram(datagram.data(), datagram.size(), kLoopback, peer_.port);
    return peer_.Receive(waitMs);
  }
  // Drops the type byte and the four key bytes. An answer of just those five and no answer at all
  // both give an empty body, so the query test checks the size first.
  Bytes Body(const Bytes& answer) const { return answer.size() < 5 ? Bytes() : Bytes(answer.begin() + 5, answer.end()); }

  Game game_;
  Peer peer_;
  QueryReport* report_ = nullptr;
};

// Three bytes become four characters, in whole groups. "ChallengeText" has 13 bytes, four groups
// and one byte more, so it gives 20 characters; the unused end of the last group is written as 'A'
// (zero bits) where padding would have '='.
TEST(QueryReportChallengeTest, EnciphersWithTheSecretKeyIntoUnpaddedBase64) {
  struct Case {
    const char* challenge;
    const char* key;
    const char* answer;
  } cases[] = {
      {"ChallengeText", "Kx7qZ2", "ITPOT0QQxgSV8Fz3VAAA"},
      {"abcdef", "Kx7qZ2", "1WsJ95ic"},
      {"", "Kx7qZ2", ""},
      {"abcdef", "", ""},  // no key, no answer (and no division by its length)
  };
  for (const Case& c : cases) EXPECT_EQ(QueryReport::ChallengeResponse(c.challenge, c.key), c.answer) << c.challenge;
}

TEST_F(QueryReportTest, QueriesAnswerTheAskedGroupsAndRefuseCutRequests) {
  StartPrivate();
  // A request holds, for server, player and team keys in turn, a count and that many key ids; 255
  // as the count asks for the whole group. {0, 2, 21, 22, 1, 28} wants no server key, then keys 21
  // and 22, then 28. In the answer a big-endian two-byte count precedes the player and the team
  // values, but a group with no keys asked gets not even that.
  struct Case {
    const char* what;
    Bytes request;
    // Asking by id returns bare values, while 255 sends names too: server names alternate with
    // values up to an empty name, player and team names come once before the rows. Key 200 has no
    // registered name and goes out as "unknown".
    Bytes answer;
  } cases[] = {
      {"server keys only", {2, 1, 8, 0, 0}, Texts({"host", "2"})},
      {"players and teams with counts",
       {0, 2, 21, 22, 1, 28},
       Cat(Cat({0, 2}, Texts({"p0", "0", "p1", "10"})), Cat({0, 1}, Texts({"t0"})))},
      {"all of each: names, then values",
       {255, 255, 255},
       Cat(Cat(Texts({"hostname", "host", "numplayers", "2", "unknown", "v200", ""}),
               Cat({0, 2}, Texts({"player_", "score_", "", "p0", "0", "p1", "10"}))),
           Cat({0, 1}, Texts({"team_t", "", "t0"})))},
      {"a key without a name", {1, 200, 0, 0}, Texts({"v200"})},
      {"a key the game leaves empty", {1, 9, 0, 0}, Texts({""})},
  };
  for (const Case& c : cases) {
    const Bytes answer = Ask(Cat(Header(0, false), c.request));
    ASSERT_GE(answer.size(), 5u) << c.what;
    EXPECT_EQ(answer[0], 0) << c.what;
    EXPECT_EQ(Body(answer), c.answer) << c.what;
  }
  // A request cut short anywhere is not answered at all.
  for (const Bytes& cut : {Bytes{3, 1, 8}, Bytes{2, 1, 8, 0}, Bytes{0, 2, 21}, Bytes{}})
    EXPECT_TRUE(Ask(Cat(Header(0), cut), 50).empty()) << cut.size();
}

TEST_F(QueryReportTest, HugeCountsStopAtTheBufferAndNegativeOnesCountAsNone) {
  StartPrivate();
  game_.players = 65535;
  const Bytes full = Ask(Cat(Header(0), {0, 2, 21, 22, 0}));
  EXPECT_EQ(full.size(), QueryReport::kBufferSize);
  // Bytes 5 and 6 are the player count, 0xFFFF for 65535. It is written in full although the rows
  // stop at the end of the buffer.
  EXPECT_EQ(full[5], 0xFF);
  EXPECT_EQ(full[6], 0xFF);
  // Every value takes at least a byte: the game is asked at most once a byte.
  EXPECT_LT(game_.valueCalls, QueryReport::kBufferSize);
  game_.players = -4;
  game_.valueCalls = 0;
  EXPECT_EQ(Body(Ask(Cat(Header(0), {0, 1, 21, 0}))), (Bytes{0, 0}));
  EXPECT_EQ(game_.valueCalls, 0u);
}

TEST_F(QueryReportTest, EchoesChallengesErrorsAndTheLegacyQuery) {
  StartPrivate();
  // An echo gives back at most 32 of the bytes after the header.
  Bytes forty(40);
  for (size_t i = 0; i < forty.size(); ++i) forty[i] = uint8_t(i);
  const Bytes header = Header(2, false);
  // The answer is type 5 with the key bytes as they came, here zeros, and then bytes 0 to 31 of
  // the forty.
  EXPECT_EQ(Ask(Cat(header, forty)), Cat(Cat({5}, Bytes(header.begin() + 3, header.end())), Bytes(forty.begin(), forty.begin() + 32)));

  // The challenge: 65 bytes with the NUL are answered, 66 or none without a NUL are not.
  EXPECT_EQ(Body(Ask(Cat(Header(1), Texts({"abcdef"})))), Texts({"1WsJ95ic"}));
  // 64 bytes need 22 groups of three, the last one partly filled, so 22 * 4 = 88 characters and
  // the NUL.
  EXPECT_EQ(Body(Ask(Cat(Header(1), Texts({std::string(64, 'c')})))).size(), 88u + 1u);
  EXPECT_TRUE(Ask(Cat(Header(1), Texts({std::string(65, 'c')})), 50).empty());
  EXPECT_TRUE(Ask(Cat(Header(1), Text("abcdef")), 50).empty());

  // Errors need the right key and two bytes; only the first one counts.
  Ask(Cat(Header(4, false), Cat({7}, Texts({"wrong key"}))), 20);
  Ask(Cat(Header(4), {7}), 20);
  EXPECT_TRUE(game_.errors.empty());
  Ask(Cat(Header(4), Cat({7}, Texts({"Bad game name"}))), 20);
  Ask(Cat(Header(4), Cat({8}, Texts({"second"}))), 20);
  ASSERT_EQ(game_.errors.size(), 1u);
  EXPECT_EQ(game_.errors[0], (std::pair<int32_t, std::string>{7, "Bad game name"}));
  // The state reads 1 while a challenge is awaited, 0 once the master has been heard and -1 after
  // its error.
  EXPECT_EQ(report_->ChallengeState(), -1);

  // The legacy query: every pair as text, then the end mark, no NUL.
  const Bytes legacy = Ask(Text("\\status\\"));
  // The order is turned compared with the binary answer: each key runs through its players before
  // the next key starts, with the index glued to the name, as in score_1. Neither request nor
  // answer has a binary header.
  EXPECT_EQ(std::string(legacy.begin(), legacy.end()),
            "\\hostname\\host\\numplayers\\2\\unknown\\v200\\player_0\\p0\\player_1\\p1\\score_0\\0\\score_1\\10\\"
            "team_t0\\t0\\final\\\\queryid\\1.1");
}

TEST_F(QueryReportTest, AnEmptySecretKeyLeavesChallengesUnansweredAndPending) {
  StartPrivate("");
  EXPECT_TRUE(Ask(Cat(Header(1), Texts({"abcdef"})), 50).empty());
  EXPECT_EQ(report_->ChallengeState(), 1);
  // Any other packet of the master's kind ends the wait.
  Ask(Cat(Header(2), {1}));
  EXPECT_EQ(report_->ChallengeState(), 0);
}

TEST_F(QueryReportTest, ClientMessagesAreAcknowledgedAlwaysAndPassedOnOnce) {
  StartPrivate();
  // A type 6 body is a four-byte message key, most significant byte first, then the message. The
  // acknowledgement, type 7, returns the instance key and that message key.
  const auto message = [&](uint32_t key, const Bytes& m, bool rightKey = true) {
    return Ask(Cat(Cat(Header(6, rightKey), {uint8_t(key >> 24), uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)}), m),
               rightKey ? 300 : 50);
  };
  const Bytes ack = message(0xA1B2C3D4u, Text("hello"));
  const Bytes header = Header(6);
  EXPECT_EQ(ack, Cat(Cat({7}, Bytes(header.begin() + 3, header.end())), {0xA1, 0xB2, 0xC3, 0xD4}));
  EXPECT_EQ(message(0xA1B2C3D4u, Text("hello")), ack);
  EXPECT_EQ(game_.messages, std::vector<std::string>{"hello"});
  EXPECT_TRUE(message(5, Text("wrong key"), false).empty());
  // Ten newer keys push the first one out: it is passed on again.
  for (uint32_t k = 1; k <= 10; ++k) message(k, Text("m"));
  message(0xA1B2C3D4u, Text("hello"));
  // One "hello", ten "m" and the "hello" again make 12. Key 5 was refused above for its wrong
  // instance key and is still delivered in the loop, so a refused message leaves no entry in the
  // ring.
  EXPECT_EQ(game_.messages.size(), 12u);
  EXPECT_EQ(game_.messages.back(), "hello");
  // A key of all ones is a key like any other, not the ring's empty mark.
  message(0xFFFFFFFFu, Text("ones"));
  EXPECT_EQ(game_.messages.back(), "ones");

  // The negotiation magic with more than 9 bytes carries a big-endian cookie.
  message(20, services::ReportService::NatMessage(0x01020304u));
  EXPECT_EQ(game_.cookies, std::vector<uint32_t>{0x01020304u});
  const Bytes magic = services::ReportService::NatMessage(0);
  // Nine bytes are one too few for a negotiation packet, so they reach the message callback as
  // ordinary data and no cookie is added.
  const Bytes nine(magic.begin(), magic.begin() + 9);
  message(21, nine);
  EXPECT_EQ(game_.cookies.size(), 1u);
  EXPECT_EQ(game_.messages.back().size(), 9u);
}

TEST_F(QueryReportTest, SetUpErrorsAndPortsTakenFrom6500) {
  QueryReport* r = QueryReport::Create();
  // Public without a reporting master configured.
  EXPECT_EQ(r->Init(nullptr, 0, "vorns", kSecret, true, false, AllCallbacks(), &game_), QueryReport::kResolveError);
  r->Shutdown();
  // The first port that is free from 6500 on is held here: the next one is taken.
  platform::SocketHandle held = platform::kNoSocket;
  uint16_t port = 6500;
  int32_t error = 0;
  // The step runs once more after a successful open, before the condition ends the loop: if 6500
  // opens, port is 6501 here, and the decrement below brings it back to the held port.
  for (; port < 6590 && held == platform::kNoSocket; ++port)
    held = platform::UdpOpenAt(platform::kIPv4Any, port, false, error);
  ASSERT_NE(held, platform::kNoSocket);
  --port;
  r = QueryReport::Create();
  ASSERT_EQ(r->Init(nullptr, port, "vorns", kSecret, false, false, AllCallbacks(), &game_), 0);
  EXPECT_GT(r->QueryPort(), port);
  EXPECT_LE(r->QueryPort(), port + 99);
  r->Shutdown();
  platform::UdpClose(held);
}

TEST_F(QueryReportTest, ASecondSetUpLetsGoOfTheFirstSocket) {
  StartPrivate();
  const uint16_t first = report_->QueryPort();
  const int32_t startups = OnlineUtilities::SocketStartups();
  ASSERT_EQ(report_->Init(nullptr, 0, "vorns", kSecret, false, true, AllCallbacks(), &game_), 0);
  EXPECT_NE(report_->QueryPort(), first);
  EXPECT_EQ(OnlineUtilities::SocketStartups(), startups);
  // The first port is free again: nothing holds it.
  int32_t error = 0;
  const platform::SocketHandle again = platform::UdpOpenAt(platform::kIPv4Any, first, false, error);
  EXPECT_NE(again, platform::kNoSocket);
  if (again != platform::kNoSocket) platform::UdpClose(again);
  // A socket handed over is closed by the instance's shutdown.
  uint16_t port = 0;
  const int32_t socket = QueryReport::OpenSocket(nullptr, 0, port);
  ASSERT_GE(socket, 0);
  ASSERT_EQ(report_->InitSocket(socket, port, "vorns", kSecret, false, true, AllCallbacks(), &game_), 0);
  // From here the instance owns the handed-over socket, so Shutdown closes it and the port can be
  // opened again below.
  report_->TakeSocket();
  report_->Shutdown();
  report_ = nullptr;
  EXPECT_EQ(OnlineUtilities::SocketStartups(), startups - 1);
  const platform::SocketHandle reused = platform::UdpOpenAt(platform::kIPv4Any, port, false, error);
  EXPECT_NE(reused, platform::kNoSocket);
  if (reused != platform::kNoSocket) platform::UdpClose(reused);
}

class QueryReportMasterTest : public QueryReportTest {
 protected:
  // The order matters: the master's port is known only after Start, and Init with reporting on
  // needs the server setting. The two fixed host addresses make the localip keys predictable. A
  // silent master records what it gets but sends no challenge.
  void StartPublic(bool silent) {
    ASSERT_TRUE(master_.Start(0));
    master_.SetSecretKey(kSecret);
    master_.SetSilent(silent);
    OnlineSettings::Set(OnlineSettings::kReportServer, {"127.0.0.1", master_.Port()});
    const uint32_t hosts[2] = {0x0A000005u, 0xC0A80107u};  // 10.0.0.5, 192.168.1.7
    platform::SetLocalHostAddressesForTest(hosts, 2, true);
    report_ = QueryReport::Create();
    ASSERT_EQ(report_->Init(nullptr, 0, "vorns", kSecret, true, true, AllCallbacks(), &game_), 0);
    report_->SetClientMessageCallback(&Message);
  }
  // Thinks at the tick given and answers how many more datagrams of the type
  // the master got from this instance (waiting a little for them).
  uint32_t ThinkAt(uint32_t tick, uint8_t type, uint32_t expected) {
    gTick = tick;
    report_->Think();
    services::ReportService::Datagram d;
    // seen_[type] is also the index WaitFor takes for the next datagram of that type. Waiting
    // stops at the expected number, so one too many goes unnoticed here and is picked up by the
    // next call instead. With none expected, 30 ms are spent looking for a stray one.
    const uint32_t before = seen_[type];
    while (seen_[type] < before + expected && master_.WaitFor(report_->QueryPort(), type, seen_[type], 1000, d)) ++seen_[type];
    if (expected == 0 && master_.WaitFor(report_->QueryPort(), type, seen_[type], 30, d)) ++seen_[type];
    return seen_[type] - before;
  }
  services::ReportService master_;
  uint32_t seen_[256] = {};
};

TEST_F(QueryReportMasterTest, AnUnansweredMasterGetsThreeRepeatsThenError5) {
  StartPublic(true);
  EXPECT_EQ(ThinkAt(1000, 3, 1), 1u);
  services::ReportService::Game g;
  ASSERT_TRUE(master_.FindGame(report_->QueryPort(), g));
  EXPECT_EQ(g.keys["localip0"], "10.0.0.5");
  EXPECT_EQ(g.keys["localip1"], "192.168.1.7");
  EXPECT_EQ(g.keys["localport"], std::to_string(report_->QueryPort()));
  EXPECT_EQ(g.keys["natneg"], "1");
  EXPECT_EQ(g.keys["gamename"], "vorns");
  EXPECT_EQ(g.keys["hostname"], "host");
  EXPECT_EQ(g.keys.count("statechanged"), 0u);
  EXPECT_EQ(g.groups, Cat(Cat({0, 2}, Texts({"player_", "score_", "", "p0", "0", "p1", "10"})), Cat({0, 1}, Texts({"team_t", "", "t0"}))));

  EXPECT_EQ(ThinkAt(11000, 3, 0), 0u);
  // Exactly 10000 ms of silence, at 11000, were not enough. These thinks fall at 11001, 21002 and
  // 31003, each 10001 ms after the heartbeat before it.
  for (uint32_t i = 1; i <= 3; ++i) EXPECT_EQ(ThinkAt(1000 + 10001 * i, 3, 1), 1u) << i;
  ASSERT_TRUE(master_.FindGame(report_->QueryPort(), g));
  EXPECT_EQ(g.lastState, 3);
  EXPECT_TRUE(game_.errors.empty());
  // At 41004 a fourth repeat would be due; the game gets error 5 instead and the master nothing.
  EXPECT_EQ(ThinkAt(1000 + 10001 * 4, 3, 0), 0u);
  ASSERT_EQ(game_.errors.size(), 1u);
  EXPECT_EQ(game_.errors[0].first, 5);
  EXPECT_EQ(game_.errors[0].second, QueryReport::kNoChallengeMessage);
}

TEST_F(QueryReportMasterTest, AnAnsweredMasterGetsHeartbeatsKeepAlivesStateChangesAndTheLastHeartbeat) {
  StartPublic(false);
  EXPECT_EQ(ThinkAt(1000, 3, 1), 1u);
  // The master challenges; the answer carries the secret key's cipher.
  services::ReportService::Game g;
  // Challenge and answer cross the sockets in real time while gTick stands still. The loop has to
  // keep thinking, because the instance reads its socket there, and gives up after 200 rounds.
  for (int i = 0; i < 200 && !(master_.FindGame(report_->QueryPort(), g) && g.validated); ++i) {
    report_->Think();
    usleep(5000);
  }
  EXPECT_TRUE(g.validated);
  EXPECT_EQ(report_->ChallengeState(), 0);

  // Keep-alives, type 8, need more than 20000 ms: none at 21000, one at 21001, and the next at
  // 41002, counted from the one before.
  EXPECT_EQ(ThinkAt(1000 + 20000, 8, 0), 0u);
  EXPECT_EQ(ThinkAt(1000 + 20001, 8, 1), 1u);
  EXPECT_EQ(ThinkAt(1000 + 40002, 8, 1), 1u);
  EXPECT_EQ(ThinkAt(1000 + 60000, 3, 0), 0u);
  // Heartbeats have their own interval of more than 60000 ms, which runs from the one at 1000 and
  // is not restarted by keep-alives.
  EXPECT_EQ(ThinkAt(1000 + 60001, 3, 1), 1u);
  // A state change within 10000 ms of the last heartbeat sends nothing.
  gTick = 1000 + 69999;
  report_->SendStateChanged();
  EXPECT_EQ(ThinkAt(gTick, 3, 0), 0u);
  gTick = 1000 + 70001;
  // The call at 70999 came 9998 ms after the heartbeat at 61001. This one comes exactly 10000 ms
  // after it, which is already enough.
  report_->SendStateChanged();
  EXPECT_EQ(ThinkAt(gTick, 3, 1), 1u);
  ASSERT_TRUE(master_.FindGame(report_->QueryPort(), g));
  EXPECT_EQ(g.keys["statechanged"], "1");

  // Shutdown: state 2 and one more NUL in place of the keys.
  const uint16_t port = report_->QueryPort();
  report_->Shutdown();
  report_ = nullptr;
  services::ReportService::Datagram last;
  // seen_[3] counts the heartbeats so far, so it is the index of the one the shutdown sends.
  ASSERT_TRUE(master_.WaitFor(port, 3, seen_[3], 1000, last));
  ASSERT_TRUE(master_.FindGame(port, g));
  EXPECT_TRUE(g.exited);
  EXPECT_TRUE(g.groups.empty());
  ASSERT_GE(last.bytes.size(), 16u);
  // The 16 bytes are "gamename" with its NUL (9), "vorns" with its NUL (6) and the extra NUL.
  EXPECT_EQ(Bytes(last.bytes.end() - 16, last.bytes.end()), Texts({"gamename", "vorns", ""}));
}

TEST_F(QueryReportMasterTest, WhatTheMasterSendsIsReadAndAnsweredInThink) {
  StartPublic(true);
  EXPECT_EQ(ThinkAt(1000, 3, 1), 1u);  // the master learns the instance key
  const uint16_t port = report_->QueryPort();
  master_.SendClientMessage(port, 41, services::ReportService::NatMessage(0xCAFE0001u));
  master_.SendClientMessage(port, 42, Text("plain"));
  master_.SendPacket(port, 2, Text("ping"));
  // Asks for server key 1 alone. It is sent last, and the loop below thinks until its answer is
  // there.
  master_.SendPacket(port, 0, {1, 1, 0, 0});
  services::ReportService::Datagram d;
  for (int i = 0; i < 200 && !master_.WaitFor(port, 0, 0, 5, d); ++i) report_->Think();
  services::ReportService::Game g;
  ASSERT_TRUE(master_.FindGame(port, g));
  EXPECT_EQ(d.bytes, Cat(Cat({0}, Bytes(g.instanceKey, g.instanceKey + 4)), Texts({"host"})));
  EXPECT_EQ(game_.cookies, std::vector<uint32_t>{0xCAFE0001u});
  EXPECT_EQ(game_.messages, std::vector<std::string>{"plain"});
  // Index 1 is the second acknowledgement: the first belongs to key 41, this one to key 42.
  ASSERT_TRUE(master_.WaitFor(port, 7, 1, 1000, d));
  EXPECT_EQ(Bytes(d.bytes.end() - 4, d.bytes.end()), (Bytes{0, 0, 0, 42}));
  ASSERT_TRUE(master_.WaitFor(port, 5, 0, 1000, d));
  EXPECT_EQ(Bytes(d.bytes.begin() + 5, d.bytes.end()), Text("ping"));
  EXPECT_EQ(report_->ChallengeState(), 0);  // the master's packets ended the wait
}

TEST_F(QueryReportMasterTest, ACreatedInstanceShutDownFromItsOwnCallbackIsFreedAfterTheCall) {
  StartPublic(true);
  game_.shutDownOnError = report_;
  // AddError calls Shutdown while HandleDatagram is still on the stack. The instance has to stay
  // alive until that call returns; Ask touches only peer_ afterwards.
  Ask(Cat(Header(4), Cat({9}, Texts({"go away"}))), 20);
  report_ = nullptr;  // freed once its call returned
  ASSERT_EQ(game_.errors.size(), 1u);
  EXPECT_EQ(game_.errors[0].first, 9);
}

}  // namespace query_report_test
