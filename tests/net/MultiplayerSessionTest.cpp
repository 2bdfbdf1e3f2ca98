#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "buildings/PlayerManager.h"
#include "foundation/Z_String.h"
#include "hud/InGameInterface.h"
#include "net/GameListing.h"
#include "net/MultiplayerSession.h"
#include "net/TurnBuffer.h"
#include "net/SessionGameSide.h"
#include "net/ListedGameAddress.h"
#include "save/ReplayFile.h"
#include "platform/UdpSocket.h"
#include "tests/net/SessionTestSupport.h"

using namespace nettest;

namespace {

// The game as the session sees it, set by each test.
struct FakeSide : SessionGameSide {
  bool hasListing = true;
  GameListing listing;
  bool passwordRequired = false;
  std::u16string password;
  bool hasHost = false;
  Z_NetAddress host;
  bool inBattle = false;
  bool frontEnd = false;
  bool paused = false;
  uint32_t startTurn = 0;
  uint32_t battleTurn = 0;
  int32_t types[10] = {};
  uint8_t occupied[10] = {};
  std::vector<int32_t> cleared;
  std::vector<int32_t> applied;

  bool FillListing(GameListing& out) override {
    if (hasListing) out = listing;
    return hasListing;
  }
  void ApplyListing(const GameListing& in) override { applied.push_back(int32_t(in.occupiedSlots)); }
  bool GetPassword(std::u16string& out) override {
    out = password;
    return passwordRequired;
  }
  bool GetHostAddress(Z_NetAddress& out) override {
    out = host;
    return hasHost;
  }
  bool InBattle() override { return inBattle; }
  bool Paused() override { return paused; }
  std::u16string gameName;
  std::u16string GameName() override { return gameName; }
  // A version service when set: the check starts and answers through done.
  bool versionService = false;
  VersionDone versionDone = nullptr;
  int httpShutdowns = 0;
  bool StartVersionCheck(VersionDone done) override {
    versionDone = done;
    return versionService;
  }
  void HttpShutdown() override { ++httpShutdowns; }
  uint32_t StartTurn() override { return startTurn; }
  void ResetStartTurn() override { startTurn = 0; }
  bool FrontEndShowing() override { return frontEnd; }
  uint32_t BattleTurn() override { return battleTurn; }
  int32_t SlotType(int32_t s) override { return s >= 0 && s < 10 ? types[s] : -1; }
  void SetSlotType(int32_t s, int32_t t) override {
    if (s >= 0 && s < 10) types[s] = t;
  }
  bool SlotOccupied(int32_t s) override { return s >= 0 && s < 10 && occupied[s]; }
  uint8_t ready[10] = {};
  bool SlotReady(int32_t s) override { return s >= 0 && s < 10 && ready[s]; }
  void ClearLeftSlot(int32_t s) override { cleared.push_back(s); }
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> lobby;
  std::vector<int32_t> lobbyExecuting;
  std::vector<int32_t> steps;
  bool silenced = false;
  void LobbyMessage(int32_t sender, const uint8_t* data, uint32_t length) override {
    lobby.emplace_back(sender, std::vector<uint8_t>(data, data + length));
    lobbyExecuting.push_back(TurnBuffer::Instance().currentPlayer);
  }
  bool LobbySenderSilenced(int32_t) override { return silenced; }
  void SetupStep(int32_t slot, int32_t step) override { steps.push_back(slot * 100 + step); }
  void SetupSent(int32_t slot) override { steps.push_back(slot * 100 + 99); }
};

struct Notice {
  int32_t kind, player, text;
  bool operator==(const Notice& o) const { return kind == o.kind && player == o.player && text == o.text; }
};
std::vector<Notice> gNotices;
void RecordNotice(int32_t kind, int32_t player, int32_t text, void*) { gNotices.push_back({kind, player, text}); }

std::vector<int32_t> Texts() {
  std::vector<int32_t> out;
  for (const Notice& n : gNotices) out.push_back(n.text);
  return out;
}

GameListing DemoListing() {
  GameListing g;
  g.gameName = u"Evening game";
  g.mapName = u"Demo.ksv";
  g.gameType = 2;
  g.startingResources = 1;
  g.fateAcquisition = 2;
  g.alliesNearby = 1;
  g.tournament = 1;
  g.timeLimit = 65535;
  g.gameSpeed = 5;
  g.passwordRequired = 1;
  g.occupiedSlots = 1;
  g.offeredSlots = 4;
  return g;
}

// Holds a game port for the test (the session must pass it by).
struct HeldPort {
  platform::SocketHandle socket;
  explicit HeldPort(uint16_t port) {
    int32_t error = 0;
    socket = platform::UdpOpen(port, 0, error);
  }
  ~HeldPort() {
    if (Held()) platform::UdpClose(socket);
  }
  bool Held() const { return socket != platform::kNoSocket; }
};

bool PortFree(uint16_t port) { return HeldPort(port).Held(); }

class MultiplayerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gNotices.clear();
    MultiplayerSession::SetGameSide(&side);
    MultiplayerSession::gameMode = 0;
    MultiplayerSession::SetLocalSlot(0);
    PlayerManager::DestroyPlayers();
  }
  void TearDown() override {
    // Cases that wait in the front end leave the core out of the game, which
    // the next program's sessions (in the game from the start) must not inherit.
    Z_Session::Instance().SetInGame(true);
    MultiplayerSession::UseGameSockets(false);
    MultiplayerSession::SetPort(MultiplayerSession::kDefaultPort);
    MultiplayerSession::gameMode = 0;
    MultiplayerSession::SetMode(0, true);
    MultiplayerSession::Shutdown();
    MultiplayerSession::SetGameSide(nullptr);
    PlayerManager::DestroyPlayers();
  }
  // A client on a game port looking for the host at the peer's address;
  // false when no game port could be had on this machine.
  bool StartClient(const SessionPeer& hostPeer) {
    side.hasHost = true;
    side.host = Loopback(hostPeer.Port());
    MultiplayerSession::gameMode = 3;
    MultiplayerSession::UseGameSockets(true);
    MultiplayerSession::SetPort(0);
    if (!MultiplayerSession::SetMode(2, true)) return false;
    MultiplayerSession::SetEventHandler(&RecordNotice, nullptr);
    MultiplayerSession::RequestInGame(false);  // waiting in the front end
    return MultiplayerSession::BeginGame();
  }
  template <typename Done>
  bool PumpUntil(SessionPeer* peer, Done done, int rounds = 400) {
    for (int r = 0; r < rounds; ++r) {
      if (done()) return true;
      MultiplayerSession::Update();
      if (peer) peer->session.Pump(true);
      if (NetClock::IsManual()) NetClock::Advance(5);
    }
    return done();
  }
  FakeSide side;
};

// The tests that take the game ports run under the CTest entry that locks them.
class GamePortSessionTest : public MultiplayerSessionTest {
 protected:
  void SetUp() override {
    if (!std::getenv("VORNS_GAME_PORTS_LOCKED")) GTEST_SKIP() << "takes the game ports: run by session_game_ports";
    MultiplayerSessionTest::SetUp();
  }
};

TEST(GameListingTest, AllSixteenFieldsRoundTrip) {
  const GameListing g = DemoListing();
  const std::u16string text = g.Build();
  EXPECT_EQ(text, u"1\x1e" u"Evening game\x1e" u"Demo.ksv\x1e" u"2\x1e" u"1\x1e" u"2\x1e" u"1\x1e" u"0\x1e" u"1\x1e"
                  u"65535\x1e" u"5\x1e" u"1\x1e" u"1\x1e" u"4\x1e" u"0\x1e" u"1010011\x1e");
  GameListing back;
  ASSERT_TRUE(GameListing::Parse(text.data(), text.size(), back));
  EXPECT_EQ(back.Build(), text);
  EXPECT_EQ(back.timeLimit, 65535u);
  EXPECT_TRUE(back.IsCurrentProtocol());
  EXPECT_FALSE(back.IsFull());
  // Through the bytes of a session message as well.
  const std::string bytes = GameListing::ToBytes(text);
  EXPECT_EQ(GameListing::FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), text);
}

TEST(GameListingTest, AListingFromTheNetworkIsTakenOnlyWhenEveryFieldIsSound) {
  struct Case {
    int field;
    std::u16string value;
    bool ok;
  } cases[] = {
      {2, u"..\\Saves\\Demo.ksv", false}, {2, u"C:Demo.ksv", false}, {2, u"/etc/Demo.ksv", false},
      {2, u"..", false},                  {2, u"", false},           {3, u"5", false},
      {3, u"4", true},                    {10, u"11", false},        {10, u"10", true},
      {12, u"11", false},                 {13, u"10", true},         {6, u"2", false},
      {9, u"65536", false},               {4, u"-1", false},         {4, u"1 ", false},
      {4, u"99999999999", false},         {0, u"2", false},          {15, u"1010010", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::vector<std::u16string> fields;
    const std::u16string text = DemoListing().Build();
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == GameListing::kSeparator) fields.push_back(text.substr(start, i - start)), start = i + 1;
    fields[size_t(c.field)] = c.value;
    std::u16string edited;
    for (const auto& f : fields) edited += f + GameListing::kSeparator;
    GameListing out;
    out.gameType = 77;
    EXPECT_EQ(GameListing::Parse(edited.data(), edited.size(), out), c.ok);
    if (!c.ok) {
      EXPECT_EQ(out.gameType, 77u);  // nothing applied
    }
  }
  // A missing field, and texts longer than their fields.
  std::u16string shortText = DemoListing().Build();
  shortText.pop_back();
  GameListing out;
  EXPECT_FALSE(GameListing::Parse(shortText.data(), shortText.size(), out));
  GameListing longNames = DemoListing();
  longNames.gameName = std::u16string(80, u'x');
  longNames.mapName = std::u16string(400, u'm');
  const std::u16string text = longNames.Build();
  ASSERT_TRUE(GameListing::Parse(text.data(), text.size(), out));
  EXPECT_EQ(out.gameName.size(), GameListing::kMaxGameName);
  EXPECT_EQ(out.mapName.size(), GameListing::kMaxMapName);
}

TEST(JoinPasswordTest, TheStoredTextIsCheckedAgainstTheBytesThere) {
  std::u16string out;
  const std::vector<uint8_t> good = MultiplayerSession::BuildJoinPassword(u"Secret");
  ASSERT_TRUE(MultiplayerSession::ReadJoinPassword(good.data(), uint32_t(good.size()), out));
  EXPECT_EQ(out, u"Secret");
  const std::vector<uint8_t> empty = MultiplayerSession::BuildJoinPassword(u"");
  ASSERT_TRUE(MultiplayerSession::ReadJoinPassword(empty.data(), uint32_t(empty.size()), out));
  EXPECT_EQ(out, u"");

  std::vector<uint8_t> huge = good;
  huge[1] = huge[2] = huge[3] = huge[4] = 0xFF;  // a count far past the bytes (and past 32 bits when doubled)
  std::vector<uint8_t> narrow = good;
  narrow[0] = 1;
  std::vector<uint8_t> unterminated = good;
  unterminated[unterminated.size() - 2] = u'x';
  const std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  const std::vector<uint8_t>* bads[] = {&huge, &narrow, &unterminated, &cut};
  for (const std::vector<uint8_t>* bad : bads) {
    out = u"kept";
    EXPECT_FALSE(MultiplayerSession::ReadJoinPassword(bad->data(), uint32_t(bad->size()), out));
  }
  EXPECT_FALSE(MultiplayerSession::ReadJoinPassword(good.data(), 4, out));
  EXPECT_FALSE(MultiplayerSession::ReadJoinPassword(nullptr, 0, out));
}

TEST(JoinAddressTest, PrivateAddressOnlyBehindTheSameRouter) {
  const uint32_t kPublic = 0x0100A8C0u, kPrivate = 0x0A00000Au, kOther = 0x05050505u;
  struct Case {
    uint32_t flags, mine;
    uint32_t ip;
    uint32_t port;
  } cases[] = {
      {ListedGameAddress::kFlagPrivateSent, kPublic, kPrivate, 7175},
      {ListedGameAddress::kFlagPrivateSent, kOther, kPublic, 7300},
      {ListedGameAddress::kFlagPrivateSent | ListedGameAddress::kFlagPublicOnly, kPublic, kPublic, 7175},
      {0, kPublic, kPublic, 7175},
  };
  for (const Case& c : cases) {
    ListedGameAddress r;
    r.wireFlags = c.flags;
    r.publicIp = kPublic;
    r.publicPort = 7300;
    r.privateIp = kPrivate;
    r.myAddress = c.mine;
    Z_NetAddress got, want;
    ASSERT_TRUE(MultiplayerSession::GetJoinAddress(r, 7175, got));
    Z_NetAddress::FromIPv4(want, Z_NetAddress::kTypeUdp, c.ip, c.port);
    EXPECT_TRUE(Z_NetAddress::Equals(got, want)) << c.flags << " " << c.mine;
  }
}

TEST_F(GamePortSessionTest, PortZeroTriesTheGamePortsInTurnAndSetPortKeepsOnlyThem) {
  HeldPort first(7174);
  if (!first.Held() || !PortFree(7175)) GTEST_SKIP() << "the game ports are in use on this machine";
  MultiplayerSession::UseGameSockets(true);
  ASSERT_TRUE(MultiplayerSession::SetPort(0));
  ASSERT_TRUE(MultiplayerSession::SetMode(1, true));
  Z_Session& core = Z_Session::Instance();
  ASSERT_NE(core.GetPumper()->Socket(), nullptr);
  EXPECT_EQ(core.GetPumper()->Socket()->GetPort(), 7175u);
  EXPECT_TRUE(core.InSession());

  MultiplayerSession::Shutdown();
  HeldPort a(7175), b(7176), c(7177);
  if (!a.Held() || !b.Held() || !c.Held()) GTEST_SKIP() << "the game ports are in use on this machine";
  MultiplayerSession::UseGameSockets(true);
  EXPECT_FALSE(MultiplayerSession::SetMode(1, true));
  EXPECT_FALSE(MultiplayerSession::Open());
  EXPECT_FALSE(MultiplayerSession::IsRunning());

  for (uint32_t bad : {7173u, 7178u, 65535u}) EXPECT_FALSE(MultiplayerSession::SetPort(bad));
  EXPECT_EQ(MultiplayerSession::Port(), 0u);
  EXPECT_TRUE(MultiplayerSession::SetPort(7176));
  EXPECT_EQ(MultiplayerSession::Port(), 7176u);
}

TEST_F(MultiplayerSessionTest, TheSameModeWithoutForceChangesNothingWithForceTheCoreRestarts) {
  ASSERT_TRUE(MultiplayerSession::SetMode(0, true));
  Z_Session& core = Z_Session::Instance();
  ASSERT_TRUE(core.InSession());
  EXPECT_FALSE(MultiplayerSession::IsSyncCheckOn());
  const uint32_t serial = core.GetSessionSerial();
  EXPECT_TRUE(MultiplayerSession::SetMode(0, false));
  EXPECT_EQ(core.GetSessionSerial(), serial);
  EXPECT_TRUE(MultiplayerSession::SetMode(0, true));
  EXPECT_NE(core.GetSessionSerial(), serial);
  // A local game: one player, no socket, nobody let in.
  EXPECT_EQ(core.GetPlayerCount(), 1u);
  EXPECT_EQ(core.GetPumper()->Socket(), nullptr);
  EXPECT_EQ(MultiplayerSession::Statistics(0).kind, 2u);
}

TEST_F(MultiplayerSessionTest, AHostPublishesItsListingAndNoneWithoutAnOccupiedSlot) {
  side.listing = DemoListing();
  MultiplayerSession::gameMode = 3;
  ASSERT_TRUE(MultiplayerSession::SetMode(1, true));
  EXPECT_TRUE(MultiplayerSession::IsSyncCheckOn());
  EXPECT_EQ(MultiplayerSession::gameMode, 3u);
  MultiplayerSession::Update();
  const std::u16string published = MultiplayerSession::PublishedListing();
  EXPECT_EQ(published, DemoListing().Build());
  const std::vector<uint8_t>& info = Z_Session::Instance().SessionInfo();
  EXPECT_EQ(GameListing::FromBytes(info.data(), info.size()), published);

  side.hasListing = false;
  EXPECT_EQ(MultiplayerSession::MakeGameListing(), u"");
  MultiplayerSession::Update();
  EXPECT_EQ(MultiplayerSession::PublishedListing(), published);  // the last one stays
}

TEST_F(MultiplayerSessionTest, AClientThatFindsNoHostGivesUpOnceSevenSecondsAreOver) {
  ManualClock clock(50000);
  side.hasHost = true;
  Z_NetAddress::SetIPv4(side.host, Z_NetAddress::kTypeUdp, platform::kIPv4Loopback, 9);
  // Coming from a local game outside battle: that session's last events
  // (its host leaving among them) must not end the new wait.
  ASSERT_TRUE(MultiplayerSession::SetMode(0, true));
  Z_Session::Instance().SetInGame(false);
  MultiplayerSession::gameMode = 3;
  ASSERT_TRUE(MultiplayerSession::SetMode(2, true));
  MultiplayerSession::SetEventHandler(&RecordNotice, nullptr);
  ASSERT_TRUE(MultiplayerSession::BeginGame());
  EXPECT_EQ(MultiplayerSession::JoinSecondsLeft(), 7);
  MultiplayerSession::Update();
  EXPECT_TRUE(MultiplayerSession::IsJoinWaiting());
  NetClock::Advance(7000);
  MultiplayerSession::Update();
  EXPECT_TRUE(MultiplayerSession::IsJoinWaiting());
  EXPECT_TRUE(gNotices.empty());
  NetClock::Advance(1000);
  MultiplayerSession::Update();
  EXPECT_FALSE(MultiplayerSession::IsJoinWaiting());
  EXPECT_EQ(gNotices, (std::vector<Notice>{{1, -1, 4544}}));
}

TEST_F(GamePortSessionTest, AFullGameGivesTheFullTextThenGivesUp) {
  ManualClock clock(50000);
  SessionPeer host;
  ASSERT_TRUE(host.Start());
  GameListing full = DemoListing();
  full.occupiedSlots = full.offeredSlots = 4;
  ASSERT_TRUE(host.Host("host", "game", GameListing::ToBytes(full.Build())));
  host.session.SetListed(true);
  if (!StartClient(host)) GTEST_SKIP() << "the game ports are in use on this machine";
  ASSERT_TRUE(PumpUntil(&host, [] { return !MultiplayerSession::IsJoinWaiting(); }));
  EXPECT_EQ(Texts(), (std::vector<int32_t>{4548, 4545}));
  EXPECT_EQ(host.session.GetPlayerCount(), 1u);
}

TEST_F(GamePortSessionTest, AListingOfAnotherProtocolIsNotListed) {
  ManualClock clock(50000);
  SessionPeer host;
  ASSERT_TRUE(host.Start());
  GameListing other = DemoListing();
  other.protocol = u"1010010";
  ASSERT_TRUE(host.Host("host", "game", GameListing::ToBytes(other.Build())));
  host.session.SetListed(true);
  if (!StartClient(host)) GTEST_SKIP() << "the game ports are in use on this machine";
  // The host answers the queries, but its game never reaches the list.
  ASSERT_TRUE(PumpUntil(&host, [] { return Z_Session::Instance().FoundSessions() > 0; }));
  MultiplayerSession::Update();
  EXPECT_TRUE(MultiplayerSession::DiscoveredGames().empty());
  EXPECT_EQ(MultiplayerSession::JoinState(), MultiplayerSession::kJoinFind);
  EXPECT_TRUE(MultiplayerSession::IsJoinWaiting());
}

TEST_F(GamePortSessionTest, AClientJoinsAListedGameAndLeavesWhenTheHostCloses) {
  ManualClock clock(50000);
  SessionPeer host;
  ASSERT_TRUE(host.Start());
  ASSERT_TRUE(host.Host("host", "game", GameListing::ToBytes(DemoListing().Build())));
  host.session.SetListed(true);
  if (!StartClient(host)) GTEST_SKIP() << "the game ports are in use on this machine";
  ASSERT_TRUE(PumpUntil(&host, [] { return MultiplayerSession::IsJoined(); }, 2000));
  EXPECT_FALSE(MultiplayerSession::IsJoinWaiting());
  const int32_t me = Z_Session::Instance().GetLocalPlayerId();
  EXPECT_EQ(me, 1);
  EXPECT_EQ(gNotices.back(), (Notice{0, 1, 4570}));
  EXPECT_EQ(side.applied, std::vector<int32_t>{1});  // the listing went into the setup before joining
  EXPECT_EQ(host.session.GetPlayerCount(), 2u);

  // The host goes away before the game started: the client leaves the session.
  host.session.Disconnect(nullptr, nullptr);
  ASSERT_TRUE(PumpUntil(&host, [] { return !Z_Session::Instance().InSession(); }, 2000));
}

// Two games on one machine, told apart by their ports: the client joins the
// one at its join address, the second, though the first one's answer to an
// earlier search arrives before it; the browser shown over a join from the
// command line leaves the search aimed at that address.
TEST_F(GamePortSessionTest, AClientJoinsTheGameAtItsJoinAddressOfTwoOnOneMachine) {
  ManualClock clock(50000);
  SessionPeer first, second;
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(second.Start());
  GameListing a = DemoListing();
  a.gameName = u"First";
  GameListing b = DemoListing();
  b.gameName = u"Second";
  b.occupiedSlots = 2;
  ASSERT_TRUE(first.Host("host", "game", GameListing::ToBytes(a.Build())));
  ASSERT_TRUE(second.Host("host", "game", GameListing::ToBytes(b.Build())));
  first.session.SetListed(true);
  second.session.SetListed(true);
  if (!StartClient(second)) GTEST_SKIP() << "the game ports are in use on this machine";
  MultiplayerSession::FindSessions(nullptr, nullptr);
  Z_Session& core = Z_Session::Instance();
  Z_NetAddress target;
  ASSERT_TRUE(core.DirectedSearchTarget(target)) << "the browser's search replaced the join's";
  EXPECT_TRUE(Z_NetAddress::Equals(target, Loopback(second.Port())));
  const std::vector<uint8_t> query = Z_Session::BuildQuery(MultiplayerSession::kGameId, MultiplayerSession::kProtocol);
  ASSERT_TRUE(core.GetPumper()->SendTo(uint32_t(query.size()), query.data(), Loopback(first.Port())));
  // Until the first game's answer is in (or the client took it and moved on).
  ASSERT_TRUE(PumpUntil(&first, [&] {
    return core.FoundSessions() > 0 || MultiplayerSession::JoinState() != MultiplayerSession::kJoinFind;
  }));
  auto both = [&] {
    for (int r = 0; r < 2000 && !MultiplayerSession::IsJoined(); ++r) {
      MultiplayerSession::Update();
      first.session.Pump(true);
      second.session.Pump(true);
      NetClock::Advance(5);
    }
    return MultiplayerSession::IsJoined();
  };
  ASSERT_TRUE(both());
  EXPECT_EQ(second.session.GetPlayerCount(), 2u);
  EXPECT_EQ(first.session.GetPlayerCount(), 1u);
  EXPECT_EQ(side.applied, std::vector<int32_t>{2});  // the second game's listing went into the setup
}

TEST_F(GamePortSessionTest, TheJoinPasswordMustMatchExactly) {
  ManualClock clock(50000);
  side.passwordRequired = true;
  side.password = u"Secret";
  if (!PortFree(7175)) GTEST_SKIP() << "the game ports are in use on this machine";
  MultiplayerSession::UseGameSockets(true);
  MultiplayerSession::gameMode = 3;
  ASSERT_TRUE(MultiplayerSession::SetMode(1, true));
  struct Case {
    std::u16string given;
    bool admitted;
  } cases[] = {{u"secret", false}, {u"Secre", false}, {u"Secrets", false}, {u"Secret", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.given.begin(), c.given.end()));
    SessionPeer joiner;
    ASSERT_TRUE(joiner.Start());
    const std::vector<uint8_t> data = MultiplayerSession::BuildJoinPassword(c.given);
    Z_SessionJoinParams j;
    j.host = Loopback(7175);
    j.serial = Z_Session::Instance().GetSessionSerial();
    j.joinData = data.data();
    j.joinDataLength = uint32_t(data.size());
    ASSERT_TRUE(joiner.session.Join(j));
    ASSERT_TRUE(PumpUntil(&joiner, [&] { return joiner.session.GetState() != Z_Session::kJoining; }, 2000));
    EXPECT_EQ(joiner.session.GetState() == Z_Session::kInSession, c.admitted);
    joiner.session.Stop();
    PumpUntil(nullptr, [] { return Z_Session::Instance().GetPlayerCount() == 1; }, 400);
  }
}

// A silent player in a hosted game: flagged past the time-out, dropped past twice it.
TEST_F(MultiplayerSessionTest, SilentPlayersAreFlaggedThenDroppedByTheLagTable) {
  struct Case {
    bool inBattle;
    uint32_t turn;
    uint32_t timeout;
    bool dropsAtOnce;
  } cases[] = {{true, 0, 120000, false}, {true, 14, 120000, false}, {true, 15, 10000, false}, {false, 0, 10000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeout + c.turn);
    ManualClock clock(50000);
    side.inBattle = c.inBattle;
    side.battleTurn = c.turn;
    MultiplayerSession::gameMode = 3;
    ASSERT_TRUE(MultiplayerSession::SetMode(1, true));
    ASSERT_EQ(MultiplayerSession::gameMode, 3u);
    Z_Session& core = Z_Session::Instance();
    core.SetLagThreshold(0);  // only the session's own watch here
    ASSERT_TRUE(core.AddLoopbackPeer(1));
    MultiplayerSession::OnCoreEvent(Z_SessionEvent{14, 1, 0, 0});
    ASSERT_TRUE(MultiplayerSession::IsLagFlagSet());
    auto flagged = [&] { return core.GetPlayer(0).flagged[1] != 0; };
    auto present = [&] { return core.GetPlayer(1).state == Z_SessionPlayer::kActive; };

    NetClock::Advance(c.timeout);
    MultiplayerSession::Update();
    EXPECT_FALSE(flagged());
    EXPECT_TRUE(present());
    NetClock::Advance(1);
    MultiplayerSession::Update();
    if (c.dropsAtOnce) {
      EXPECT_FALSE(present());
      continue;
    }
    EXPECT_TRUE(flagged());
    EXPECT_TRUE(present());
    NetClock::Advance(c.timeout - 1);
    MultiplayerSession::Update();
    EXPECT_TRUE(present());
    NetClock::Advance(1);
    MultiplayerSession::Update();
    EXPECT_FALSE(present());
  }
}

// While the game is paused nobody lags: a silent player is neither flagged
// nor dropped, however long the pause; the watch resumes with the game.
TEST_F(MultiplayerSessionTest, APausedGameWatchesNoLag) {
  ManualClock clock(50000);
  side.inBattle = true;
  side.battleTurn = 20;
  MultiplayerSession::gameMode = 3;
  ASSERT_TRUE(MultiplayerSession::SetMode(1, true));
  Z_Session& core = Z_Session::Instance();
  core.SetLagThreshold(0);
  ASSERT_TRUE(core.AddLoopbackPeer(1));
  MultiplayerSession::OnCoreEvent(Z_SessionEvent{14, 1, 0, 0});
  side.paused = true;
  for (int i = 0; i < 4; ++i) {
    NetClock::Advance(30000);
    MultiplayerSession::Update();
  }
  EXPECT_EQ(core.GetPlayer(0).flagged[1], 0);
  EXPECT_EQ(core.GetPlayer(1).state, Z_SessionPlayer::kActive);
  side.paused = false;
  MultiplayerSession::Update();
  EXPECT_NE(core.GetPlayer(0).flagged[1], 0);
}

// The hosted session is named after the setup's game, "NewGame" without one.
TEST_F(MultiplayerSessionTest, TheHostedSessionTakesTheGamesName) {
  ASSERT_TRUE(MultiplayerSession::SetMode(1, true));
  EXPECT_EQ(MultiplayerSession::SessionName(), u"NewGame");
  side.gameName = u"Evening game";
  ASSERT_TRUE(MultiplayerSession::SetMode(1, true));
  EXPECT_EQ(MultiplayerSession::SessionName(), u"Evening game");
}

// The statistics text shows what the core carried, refreshed every interval
// once anything moved, and opening the session starts it afresh.
TEST_F(MultiplayerSessionTest, TheStatisticsTextCountsWhatTheCoreCarried) {
  ManualClock clock(1000);
  ASSERT_TRUE(MultiplayerSession::SetMode(0, true));
  NetClock::Advance(MultiplayerSession::kStatisticsIntervalMs);
  MultiplayerSession::Update();
  EXPECT_EQ(MultiplayerSession::StatisticsText(), u"");  // nothing carried yet
  ASSERT_TRUE(MultiplayerSession::EndTurn());
  ASSERT_TRUE(MultiplayerSession::EndTurn());
  MultiplayerSession::Update();
  EXPECT_EQ(MultiplayerSession::StatisticsText(), u"");  // not due yet
  NetClock::Advance(MultiplayerSession::kStatisticsIntervalMs);
  MultiplayerSession::Update();
  EXPECT_EQ(MultiplayerSession::StatisticsText(), u"sent 0 messages, 2 turn packets; received 2 messages, 0 datagrams");
  ASSERT_TRUE(MultiplayerSession::SetMode(0, true));
  EXPECT_EQ(MultiplayerSession::StatisticsText(), u"");
}

// Opening the session (every switch of mode) forgets the last game's start
// turn: a client would otherwise take a new host's listing for a running game.
TEST_F(MultiplayerSessionTest, OpeningForgetsTheStartTurnOfTheGameBefore) {
  side.startTurn = 310;
  ASSERT_TRUE(MultiplayerSession::SetMode(0, true));
  EXPECT_EQ(side.startTurn, 0u);
}

TEST_F(MultiplayerSessionTest, APlayerWhoLeavesIsDefeatedOnceWithTheNoticeAndTheReplayRecord) {
  ASSERT_TRUE(MultiplayerSession::SetMode(1, true));
  MultiplayerSession::SetEventHandler(&RecordNotice, nullptr);
  PlayerManager::SetupPlayer(1, Z_String(u"Rider"), 1)->active = 1;
  side.occupied[1] = 1;
  side.types[1] = 3;
  side.inBattle = true;
  ReplayFile& replay = ReplayFile::Instance();
  ASSERT_TRUE(replay.StartRecording(
      Z_String((::testing::TempDir() + "session_left_" + std::to_string(getpid()) + ".kvp").c_str())));
  const uint32_t bytes = replay.ByteTotal();
  const uint32_t notices = InGameInterface::noticeCount;

  MultiplayerSession::PlayerLeft(1, 16);
  Player& p = PlayerManager::players[1];
  EXPECT_FALSE(p.active);
  EXPECT_TRUE(p.defeated);
  EXPECT_EQ(InGameInterface::noticeCount, notices + 1);
  EXPECT_EQ(InGameInterface::lastNotice, MultiplayerSession::kNoticePlayerLeft);
  EXPECT_EQ(InGameInterface::lastNoticeArgument, u"Rider");
  const uint32_t afterFirst = replay.ByteTotal();
  EXPECT_GT(afterFirst, bytes);
  EXPECT_EQ(gNotices, (std::vector<Notice>{{4, 1, 4527}}));
  EXPECT_TRUE(side.cleared.empty());  // the front end is not showing
  // The core's removal event after a direct drop finds the player gone.
  MultiplayerSession::PlayerLeft(1, 16);
  EXPECT_EQ(InGameInterface::noticeCount, notices + 1);
  EXPECT_EQ(replay.ByteTotal(), afterFirst);
  EXPECT_EQ(gNotices.size(), 1u);
  replay.FinishRecording();

  // In the front end the slot is tidied instead.
  side.inBattle = false;
  side.frontEnd = true;
  side.occupied[2] = 1;
  MultiplayerSession::PlayerLeft(2, 1);
  EXPECT_EQ(side.cleared, std::vector<int32_t>{2});
  EXPECT_EQ(gNotices.back(), (Notice{4, 2, 4512}));
}

// The core reports this machine's own leaving as every player going: that is
// no player leaving the game.
TEST_F(MultiplayerSessionTest, LeavingAGameIsNotAPlayerLeavingIt) {
  ASSERT_TRUE(MultiplayerSession::SetMode(1, true));
  MultiplayerSession::SetEventHandler(&RecordNotice, nullptr);
  MultiplayerSession::RequestInGame(false);
  MultiplayerSession::Update();
  side.occupied[0] = 1;
  side.frontEnd = true;
  gNotices.clear();
  MultiplayerSession::Disconnect();
  MultiplayerSession::Update();
  EXPECT_TRUE(gNotices.empty());
  EXPECT_TRUE(side.cleared.empty());
}

// Everybody is ready once the host (whatever its flag) and the seated humans
// that said so reach the session's players; computers and empty slots do
// not stand in for a human who is not ready.
TEST_F(MultiplayerSessionTest, AllReadyCountsTheHostAndTheHumansWhoSaidSo) {
  ASSERT_TRUE(MultiplayerSession::SetMode(1, true));
  Z_Session& core = Z_Session::Instance();
  ASSERT_TRUE(core.AddLoopbackPeer(1));
  ASSERT_TRUE(core.AddLoopbackPeer(2));
  for (int32_t s : {0, 1, 2}) side.types[s] = 3, side.occupied[s] = 1;
  side.types[3] = 1, side.occupied[3] = 1, side.ready[3] = 1;  // a computer, always ready
  struct Case {
    const char* what;
    uint8_t host, first, second;
    bool all;
  } cases[] = {{"nobody said so", 0, 0, 0, false},
               {"one of two", 0, 1, 0, false},
               {"the other of two", 1, 0, 1, false},
               {"both, the host's flag off", 0, 1, 1, true},
               {"everybody", 1, 1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    side.ready[0] = c.host, side.ready[1] = c.first, side.ready[2] = c.second;
    EXPECT_EQ(MultiplayerSession::AllReady(), c.all);
  }
  // A ready flag on a slot nobody sits in counts for nobody.
  side.ready[1] = 1, side.ready[2] = 0, side.ready[4] = 1, side.types[4] = 3;
  EXPECT_FALSE(MultiplayerSession::AllReady());
}

TEST_F(MultiplayerSessionTest, AnAbortedTransferDropsNobodyAndComputerSlotsDropDirectly) {
  ASSERT_TRUE(MultiplayerSession::SetMode(1, true));
  Z_Session& core = Z_Session::Instance();
  ASSERT_TRUE(core.AddLoopbackPeer(1));
  MultiplayerSession::OnCoreEvent(Z_SessionEvent{22, 1, 0, 0});
  MultiplayerSession::Update();
  EXPECT_EQ(core.GetPlayer(1).state, Z_SessionPlayer::kActive);

  // A computer player's slot has no connection: its leaving runs here.
  PlayerManager::SetupPlayer(3, Z_String(u"Bot"), 1)->active = 1;
  side.types[3] = 1;
  side.occupied[3] = 1;
  side.inBattle = true;
  MultiplayerSession::DropPlayer(3, 16);
  EXPECT_TRUE(PlayerManager::players[3].defeated);
  // An open slot, or the local player, is left alone.
  MultiplayerSession::DropPlayer(core.GetLocalPlayerId(), 16);
  MultiplayerSession::DropPlayer(5, 16);
  EXPECT_EQ(core.GetPlayer(0).state, Z_SessionPlayer::kActive);
}

TEST_F(MultiplayerSessionTest, TheUpdaterNeverRunsAndTheVersionCheckFindsNothingNewer) {
  ASSERT_TRUE(MultiplayerSession::SetMode(0, true));
  MultiplayerSession::SetEventHandler(&RecordNotice, nullptr);
  InGameInterface::HideMessageBox();
  EXPECT_FALSE(MultiplayerSession::RunUpdater());
  EXPECT_EQ(InGameInterface::messageTextId, MultiplayerSession::kMessageUpdaterFailed);
  EXPECT_TRUE(MultiplayerSession::CheckVersion());
  EXPECT_TRUE(gNotices.empty());
  MultiplayerSession::Update();
  EXPECT_EQ(gNotices, (std::vector<Notice>{{5, -1, 0}}));
}

// With a version service the answer comes from it: a newer version gives
// notice 7 (and still no updater runs); an answer after the game was left,
// which shuts the HTTP client down, reaches nobody.
TEST_F(MultiplayerSessionTest, TheVersionServiceAnswersAndLeavingEndsTheCheck) {
  side.versionService = true;
  ASSERT_TRUE(MultiplayerSession::SetMode(0, true));
  MultiplayerSession::SetEventHandler(&RecordNotice, nullptr);
  ASSERT_TRUE(MultiplayerSession::CheckVersion());
  ASSERT_NE(side.versionDone, nullptr);
  MultiplayerSession::Update();
  EXPECT_TRUE(gNotices.empty());  // no stand-in answer beside the service's
  side.versionDone(true, "http://127.0.0.1/updater", 3);
  EXPECT_EQ(gNotices, (std::vector<Notice>{{7, -1, 0}}));
  EXPECT_FALSE(MultiplayerSession::RunUpdater());
  ASSERT_TRUE(MultiplayerSession::CheckVersion());
  MultiplayerSession::Disconnect();
  EXPECT_EQ(side.httpShutdowns, 1);
  side.versionDone(false, "", 0);
  EXPECT_EQ(gNotices.size(), 1u);
}

}  // namespace

namespace {

// A hosted game answers a search at its address with its listing.
TEST_F(GamePortSessionTest, AHostedGameAnswersASearchWithItsListing) {
  ManualClock clock(50000);
  if (!PortFree(7175)) GTEST_SKIP() << "the game ports are in use on this machine";
  side.listing = DemoListing();
  MultiplayerSession::UseGameSockets(true);
  MultiplayerSession::gameMode = 3;
  ASSERT_TRUE(MultiplayerSession::SetMode(1, true));
  SessionPeer seeker;
  ASSERT_TRUE(seeker.Start());
  seeker.session.QueryAddress(Loopback(7175), false);
  ASSERT_TRUE(PumpUntil(&seeker, [&] { return seeker.session.FoundSessions() > 0; }));
  std::u16string text;
  seeker.session.EnumSessions(
      [](const Z_FoundSession& f, void* out) {
        *static_cast<std::u16string*>(out) = GameListing::FromBytes(f.sessionInfo.data(), f.sessionInfo.size());
      },
      &text);
  EXPECT_EQ(text, DemoListing().Build());
}

// Lobby messages between the game and a peer over 127.0.0.1: each reaches the
// game side with the slot of the player that sent it, the game's reach the
// peer, and the player who joined gets the setup steps once, one a call.
TEST_F(GamePortSessionTest, LobbyMessagesCarryTheirSenderAndAJoinerGetsTheSetupSteps) {
  ManualClock clock(50000);
  if (!PortFree(7175)) GTEST_SKIP() << "the game ports are in use on this machine";
  MultiplayerSession::UseGameSockets(true);
  MultiplayerSession::gameMode = 3;
  ASSERT_TRUE(MultiplayerSession::SetMode(1, true));
  SessionPeer joiner;
  ASSERT_TRUE(joiner.Start());
  Z_SessionJoinParams j;
  j.host = Loopback(7175);
  j.serial = Z_Session::Instance().GetSessionSerial();
  ASSERT_TRUE(joiner.session.Join(j));
  ASSERT_TRUE(PumpUntil(&joiner, [&] { return joiner.session.GetState() == Z_Session::kInSession; }, 2000));
  const int32_t id = joiner.session.GetLocalPlayerId();
  ASSERT_GT(id, 0);
  // The steps run one a call, then the end of the sending, then nothing.
  EXPECT_FALSE(MultiplayerSession::SetupSendingIdle());
  for (int i = 0; i < 12; ++i) MultiplayerSession::SendSetupStep();
  std::vector<int32_t> steps;
  for (int32_t step = 0; step < 10; ++step) steps.push_back(id * 100 + step);
  steps.push_back(id * 100 + 99);
  EXPECT_EQ(side.steps, steps);
  EXPECT_TRUE(MultiplayerSession::SetupSendingIdle());

  const uint8_t ready[5] = {14, 0, uint8_t(id), 0, 1};
  ASSERT_TRUE(joiner.session.SendMessage(sizeof ready, ready, 2, -1));
  ASSERT_TRUE(PumpUntil(&joiner, [&] { return !side.lobby.empty(); }, 400));
  EXPECT_EQ(side.lobby[0].first, id);
  EXPECT_EQ(side.lobby[0].second, std::vector<uint8_t>(ready, ready + sizeof ready));
  // The handler runs as the sender's commands would; the turn buffer's player comes back after it.
  EXPECT_EQ(side.lobbyExecuting, std::vector<int32_t>{id});
  EXPECT_EQ(TurnBuffer::Instance().currentPlayer, -1);
  // A silenced sender's messages are taken and dropped unread.
  side.silenced = true;
  ASSERT_TRUE(joiner.session.SendMessage(sizeof ready, ready, 2, -1));
  PumpUntil(&joiner, [] { return false; }, 100);
  EXPECT_EQ(side.lobby.size(), 1u);
  side.silenced = false;

  const std::vector<uint8_t> ping{0, 0, 7, 0};
  ASSERT_TRUE(MultiplayerSession::SendLobbyMessage(ping, MultiplayerSession::kToOne, id));
  Z_PacketBuffer* got = nullptr;
  int32_t from = -1;
  ASSERT_TRUE(PumpUntil(&joiner, [&] { return (got = joiner.session.ReceiveMessage(from)) != nullptr; }, 400));
  EXPECT_EQ(from, 0);
  uint8_t bytes[8] = {};
  EXPECT_EQ(joiner.pool.ReadAll(got, bytes, sizeof bytes), ping.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + ping.size()), ping);
  joiner.pool.Release(got);
  // A message the game's buffer cannot take, or one under two bytes, is not sent.
  EXPECT_FALSE(MultiplayerSession::SendLobbyMessage(std::vector<uint8_t>(1025, 0), MultiplayerSession::kToAll));
  EXPECT_FALSE(MultiplayerSession::SendLobbyMessage(std::vector<uint8_t>(1, 0), MultiplayerSession::kToAll));
}

}  // namespace
