/*
 * Exercises how sessions find each other, measure connections and get through address translation.
 * Most tests run several peers in one process through a mesh that pumps them, and feed hand-built
 * messages straight into a session when the sender or length matters. A searcher sends queries,
 * listed hosts of the same game reply, and the replies become records that expire when answers
 * stop. For translated addresses a fake online client records what the session asks and fires the
 * negotiation results by hand. One test instead forks a real host process and polls in real time.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "net/Z_SessionOnlineClient.h"
#include "tests/net/SessionTestSupport.h"

using namespace nettest;

namespace {
// 127.255.255.255: local searches in tests never leave the machine.
constexpr uint32_t kLoopbackBroadcast = 0x7FFFFFFFu;

// EnumSessions takes a function pointer and a user pointer, so the lambda captures nothing and
// reaches the vector through u. The records are copied and stay usable after later pumps change
// the session's list.
std::vector<Z_FoundSession> Found(Z_Session& s) {
  std::vector<Z_FoundSession> out;
  s.EnumSessions([](const Z_FoundSession& f, void* u) { static_cast<std::vector<Z_FoundSession>*>(u)->push_back(f); },
                 &out);
  return out;
}

// Connectionless datagrams that reached a bare pumper.
std::vector<Bytes> Datagrams(Endpoint& e) {
  // Empties the queue of datagrams that belong to no connection, releasing each buffer after its
  // bytes are copied.
  std::vector<Bytes> out;
  while (Z_PacketBuffer* b = e.pumper.ReceiveDatagram()) {
    Bytes bytes(e.pool.GetLength(b));
    e.pool.ReadAll(b, bytes.data(), uint32_t(bytes.size()));
    e.pool.Release(b);
    out.push_back(bytes);
  }
  return out;
}

// Skips the socket, so a test can name any sender address and see the effect at once, without
// pumping.
void InjectFrom(Z_Session& s, const std::vector<uint8_t>& m, const Z_NetAddress& from) {
  s.InjectDatagram(m.data(), uint32_t(m.size()), from);
}
}  // namespace

// Follows one record through its life: absent while the host is unlisted, present once it is
// listed, and gone after a period without an answer.
TEST(SessionDiscoveryTest, LocalSearchFindsAListedHostAndLosesItWhenItStopsAnswering) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host("h", "g", "about"));
  SessionPeer& searcher = mesh.Add();
  searcher.session.SetBroadcastAddress(kLoopbackBroadcast);

  // This peer already hosts a session, so the request must leave it without a search.
  host.session.StartLocalSearch(host.Port());
  EXPECT_FALSE(host.session.IsSearching()) << "only a started session searches";

  // An unlisted host stays silent.
  searcher.session.StartLocalSearch(host.Port());
  ASSERT_TRUE(searcher.session.IsSearching());
  EXPECT_EQ(searcher.session.SearchPeriod(), Z_Session::kLocalSearchPeriod);
  // Silence can only be shown by giving the host time to answer: 40 rounds of 50 pass before the
  // count is checked.
  mesh.Pump(40, 50);
  EXPECT_EQ(searcher.session.FoundSessions(), 0u);

  ASSERT_TRUE(host.session.SetListed(true));
  ASSERT_TRUE(mesh.PumpUntil([&] { return searcher.session.FoundSessions() == 1; }, 100, 50));
  // The search period is checked one pump after the session appears, when the search has moved on
  // to its period for found sessions.
  mesh.Pump(1);
  EXPECT_EQ(searcher.session.SearchPeriod(), Z_Session::kFoundSearchPeriod);
  const std::vector<Z_FoundSession> found = Found(searcher.session);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].serial, host.session.GetSessionSerial());
  EXPECT_EQ(std::string(found[0].sessionInfo.begin(), found[0].sessionInfo.end()), "about");
  EXPECT_EQ(Z_NetAddress::GetPort(found[0].address), host.Port());
  // The address above is where the reply came from; this one is what the host states inside the
  // reply, so it is compared with the host's own player record.
  EXPECT_EQ(found[0].reportedIPv4, host.session.GetPlayer(0).address);

  // Unanswered for one period (3000 ms now), the session is gone.
  ASSERT_TRUE(host.session.SetListed(false));
  // 2900 stays just under the period, so the record must survive. The two further rounds of 100
  // bring the total to 3100, past it.
  mesh.Pump(1, 2900);
  EXPECT_EQ(searcher.session.FoundSessions(), 1u);
  mesh.Pump(2, 100);
  EXPECT_EQ(searcher.session.FoundSessions(), 0u);

  searcher.session.StopSearch();
  EXPECT_FALSE(searcher.session.IsSearching());
}

// A search at a single address, checked first between sessions and then with raw queries whose
// replies can be counted and measured.
TEST(SessionDiscoveryTest, QueryAddressAsksOneHostAndOnlyTheSameGameAnswers) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host());
  ASSERT_TRUE(host.session.SetListed(true));
  Z_SessionParams other = SessionPeer::Params();
  // The other peers use game id 2, so this one differs from the host in nothing but the game.
  other.gameId = 3;
  SessionPeer& stranger = mesh.Add(other);
  SessionPeer& searcher = mesh.Add();

  // Both peers query the same host; the searcher's success proves it reachable, so the stranger's
  // empty list must come from the game id.
  stranger.session.QueryAddress(Loopback(host.Port()), false);
  searcher.session.QueryAddress(Loopback(host.Port()), false);
  EXPECT_EQ(searcher.session.SearchPeriod(), Z_Session::kAddressSearchPeriod);
  ASSERT_TRUE(mesh.PumpUntil([&] { return searcher.session.FoundSessions() == 1; }, 100, 50));
  // Pumping goes on after the searcher's success, so that a late reply to the stranger would still
  // be noticed.
  mesh.Pump(20, 50);
  EXPECT_EQ(stranger.session.FoundSessions(), 0u) << "another game id is not answered";

  // Raw queries: the right one gets a reply of 21 bytes and the info; a wrong
  // game id or length gets nothing.
  Endpoint raw;
  ASSERT_TRUE(raw.Start(TestParams()));
  // In order: a wrong game id, a wrong length, and the right game id with protocol 7 instead of
  // 1010011. The last is the one that gets an answer.
  for (const auto& q : {Z_Session::BuildQuery(3, 1010011), Bytes{0, 0, 2, 0, 0, 0}, Z_Session::BuildQuery(2, 7)}) {
    raw.pumper.SendTo(uint32_t(q.size()), q.data(), Loopback(host.Port()));
  }
  // The raw endpoint is not part of the mesh, so it needs its own pump after the host has had its
  // turn.
  for (int i = 0; i < 5; ++i) {
    mesh.Pump(1);
    raw.Pump();
  }
  const std::vector<Bytes> replies = Datagrams(raw);
  ASSERT_EQ(replies.size(), 1u) << "only the query with the own game id (any protocol) is answered";
  // 21 fixed bytes, then the host's session info, here 4 bytes long. The leading 1 marks the
  // packet as a reply.
  EXPECT_EQ(replies[0].size(), 21u + 4u);
  EXPECT_EQ(replies[0][0], 1);
}

// Checks what makes a found session distinct and which replies are refused, using injected replies
// alone.
TEST(SessionDiscoveryTest, RepliesMakeOneRecordPerAddressAndSerialWithinLimits) {
  SessionMesh mesh;
  SessionPeer& searcher = mesh.Add();
  searcher.session.SetBroadcastAddress(kLoopbackBroadcast);
  // No host has to listen on this port: the search only needs to be running for replies to be
  // accepted.
  searcher.session.StartLocalSearch(7175);
  ASSERT_TRUE(searcher.session.IsSearching());
  const Z_NetAddress a = Loopback(4000), b = Loopback(4001);
  auto reply = [](uint32_t gameId, uint32_t serial, const std::string& info) {
    return Z_Session::BuildSessionReply(gameId, 1010011, serial, 0x0100007F, info.data(), uint32_t(info.size()));
  };
  // The same address and serial again updates the record instead of adding one, so the info ends
  // as "y".
  InjectFrom(searcher.session, reply(2, 5, "x"), a);
  InjectFrom(searcher.session, reply(2, 5, "y"), a);
  EXPECT_EQ(searcher.session.FoundSessions(), 1u);
  const std::vector<uint8_t> info = Found(searcher.session)[0].sessionInfo;
  EXPECT_EQ(std::string(info.begin(), info.end()), "y");
  // A new serial at the old address and the old serial at a new address each count as another
  // session: 1 + 2 = 3.
  InjectFrom(searcher.session, reply(2, 6, ""), a);
  InjectFrom(searcher.session, reply(2, 5, ""), b);
  EXPECT_EQ(searcher.session.FoundSessions(), 3u);

  // With empty info the reply is just its fixed 21 bytes, so dropping one leaves 20, too short to
  // be read.
  std::vector<uint8_t> shortReply = reply(2, 9, "");
  shortReply.pop_back();
  InjectFrom(searcher.session, shortReply, a);
  InjectFrom(searcher.session, reply(3, 10, ""), a);
  InjectFrom(searcher.session, reply(2, 11, std::string(257, 'i')), a);
  EXPECT_EQ(searcher.session.FoundSessions(), 3u) << "short, foreign and oversized replies are dropped";

  // A hundred new serials on top of the three records would make 103; the list has to stop at its
  // limit.
  for (uint32_t serial = 100; serial < 200; ++serial) InjectFrom(searcher.session, reply(2, serial, ""), a);
  EXPECT_EQ(searcher.session.FoundSessions(), Z_Session::kMaxFoundSessions);

  // Without a search, replies are dropped.
  searcher.session.StopSearch();
  // Zero here shows two things: stopping the search emptied the full list, and the new reply was
  // not added.
  InjectFrom(searcher.session, reply(2, 5, ""), a);
  EXPECT_EQ(searcher.session.FoundSessions(), 0u);
}

// A host in a child process, found by a real broadcast to 127.255.255.255.
TEST(SessionDiscoveryTest, BroadcastFindsAHostInAnotherProcess) {
  // The first pipe carries the host's port from child to parent, the second tells the child that
  // the parent is done.
  int ports[2];
  ASSERT_EQ(pipe(ports), 0);
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit on each path, so it never returns into the test runner and runs
  // none of its exit handlers.
  if (child == 0) {
    close(ports[0]);
    close(done[1]);
    SessionPeer host;
    if (!host.Start() || !host.Host() || !host.session.SetListed(true)) _exit(1);
    const uint32_t port = host.Port();
    if (write(ports[1], &port, sizeof port) != sizeof port) _exit(1);
    // Answers until the parent is done, at most ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char c = 0;
    // Without this the read in the loop would block and the host would never be pumped. A negative
    // result means "keep going"; a byte, or the end of the pipe if the parent has gone, ends the
    // loop.
    fcntl(done[0], F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() < deadline && read(done[0], &c, 1) < 0) {
      host.session.Pump(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    _exit(0);
  }
  // The parent must close its own write end: if the child fails before sending its port, the read
  // below then returns 0 and the assertion fails instead of waiting forever.
  close(ports[1]);
  close(done[0]);
  uint32_t port = 0;
  ASSERT_EQ(read(ports[0], &port, sizeof port), ssize_t(sizeof port));
  SessionPeer searcher;
  ASSERT_TRUE(searcher.Start());
  searcher.session.SetBroadcastAddress(kLoopbackBroadcast);
  searcher.session.StartLocalSearch(port);
  const bool found = PollUntil(
      [&] {
        searcher.session.Pump(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      },
      [&] { return searcher.session.FoundSessions() == 1; });
  // Sent whether or not the host was found, and before waitpid, so the child stops promptly. The
  // result of the search is judged only after the child has been collected.
  const char c = 1;
  EXPECT_EQ(write(done[1], &c, 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(found);
  // The child also exits with 0 when its ten seconds run out, so this status speaks for its setup,
  // not for the search.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// ---------------------------------------------------------------- pings

TEST(SessionDiscoveryTest, PingRoundsRunOnlyOutsideTheGameWithAThreshold) {
  // Counts the host's unanswered pings to see when rounds run, how answers clear them and where
  // the list is capped.
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host());
  SessionPeer& joiner = mesh.JoinHost("j");
  ASSERT_EQ(joiner.session.GetState(), Z_Session::kInSession);
  // Leaves the joiner unpumped, so it cannot answer and each ping sent stays counted as
  // outstanding.
  auto pumpHostOnly = [&](int rounds, uint32_t step) {
    for (int i = 0; i < rounds; ++i) {
      host.session.Pump(true);
      NetClock::Advance(step);
    }
  };

  pumpHostOnly(3, 1000);
  EXPECT_EQ(host.session.OutstandingPings(), 0u) << "no threshold";
  // A threshold far beyond the test keeps lag from starting while the joiner is silent.
  host.session.SetLagThreshold(100000000);
  host.session.SetInGame(true);
  pumpHostOnly(3, 1000);
  EXPECT_EQ(host.session.OutstandingPings(), 0u) << "in game";
  host.session.SetInGame(false);
  // Rounds at t and t + 3000, none at t + 1000 or t + 2000.
  pumpHostOnly(3, 1000);
  EXPECT_EQ(host.session.OutstandingPings(), 1u);
  // The three pumps before ran at t, t + 1000 and t + 2000 and gave one ping; this one runs at t +
  // 3000 and starts the second round.
  pumpHostOnly(1, 1000);
  EXPECT_EQ(host.session.OutstandingPings(), 2u);

  // A pong of no outstanding ping changes nothing; the answer takes the record.
  const std::vector<uint8_t> stray = Z_Session::BuildWord(37, 0xABCDEF);
  // Kind 37 is the answer to a ping. Its number matches neither outstanding record, so both must
  // remain.
  host.session.InjectMessage(host.session.GetPlayer(1).connection, stray.data(), uint32_t(stray.size()));
  EXPECT_EQ(host.session.OutstandingPings(), 2u);
  // Now the joiner is pumped as well, and its answers remove both records.
  ASSERT_TRUE(mesh.PumpUntil([&] { return host.session.OutstandingPings() == 0; }, 50, 5));

  // The joiner silent: the oldest records go beyond 100.
  pumpHostOnly(110, 2001);
  EXPECT_EQ(host.session.OutstandingPings(), Z_Session::kMaxPings);
}

TEST(SessionDiscoveryTest, PingsAreAnsweredOnConnectionsAndAtAddresses) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host());
  SessionPeer& joiner = mesh.JoinHost("j");
  ASSERT_EQ(joiner.session.GetState(), Z_Session::kInSession);

  // Moves the clock away from the time of the last real traffic, so idleSince can equal Now() only
  // if the injected ping refreshed it.
  NetClock::Advance(5000);
  const std::vector<uint8_t> ping = Z_Session::BuildWord(36, 4);
  host.session.InjectMessage(host.session.GetPlayer(1).connection, ping.data(), uint32_t(ping.size()));
  EXPECT_EQ(host.session.GetPlayer(1).idleSince, NetClock::Now());
  // One byte more than the valid five. The clock moves by 5 first; otherwise an ignored ping and
  // an accepted one would leave the same idleSince.
  const std::vector<uint8_t> longPing = {36, 4, 0, 0, 0, 0};
  NetClock::Advance(5);
  host.session.InjectMessage(host.session.GetPlayer(1).connection, longPing.data(), uint32_t(longPing.size()));
  EXPECT_NE(host.session.GetPlayer(1).idleSince, NetClock::Now()) << "a ping is exactly 5 bytes";

  // Kind 34 to the host's address comes back as kind 35 with the serial.
  Endpoint raw;
  ASSERT_TRUE(raw.Start(TestParams()));
  // The serial 0x12345678 in little-endian order. The answer must repeat these four bytes
  // unchanged behind its own kind, with no connection involved.
  const Bytes addressPing = {34, 0x78, 0x56, 0x34, 0x12};
  raw.pumper.SendTo(uint32_t(addressPing.size()), addressPing.data(), Loopback(host.Port()));
  for (int i = 0; i < 5; ++i) {
    mesh.Pump(1);
    raw.Pump();
  }
  const std::vector<Bytes> answers = Datagrams(raw);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], (Bytes{35, 0x78, 0x56, 0x34, 0x12}));
}

// ---------------------------------------------------------------- address translation

namespace {
// Records each call the session makes and returns whatever the test has put in answer. The saved
// callback lets Fire play the service's side at a chosen moment.
struct FakeOnlineClient : Z_SessionOnlineClient {
  bool connected = true;
  Result answer = kNegotiating;
  NegotiationCallback callback = nullptr;
  void* user = nullptr;
  std::vector<uint32_t> told, negotiated;
  uint32_t toldIp = 0, toldPort = 0, thinks = 0;

  bool IsConnected() override { return connected; }
  void SetNegotiationCallback(NegotiationCallback c, void* u) override {
    callback = c;
    user = u;
  }
  void TellCookie(uint32_t cookie, uint32_t ip, uint16_t port) override {
    told.push_back(cookie);
    toldIp = ip;
    toldPort = port;
  }
  Result Negotiate(uint32_t cookie, Z_DataGramSocket*) override {
    negotiated.push_back(cookie);
    return answer;
  }
  void Think() override { ++thinks; }
  // A fatal assertion leaves only this function, so without a callback the code is not delivered
  // but the calling test runs on.
  void Fire(uint32_t code, uint32_t cookie, uint32_t ip = 0, uint16_t port = 0) {
    ASSERT_NE(callback, nullptr);
    callback(code, cookie, ip, port, user);
  }
};

// Values of the recorded events of kind 25, in the order they were raised.
std::vector<uint32_t> ProgressCodes(const SessionPeer& p) {
  std::vector<uint32_t> out;
  for (const auto& e : p.Of(25)) out.push_back(e.value);
  return out;
}
}  // namespace

// Walks a translated query through postponement, start and success to a search at the address the
// negotiation produced.
TEST(SessionDiscoveryTest, TranslatedQueryNegotiatesThenSearchesTheNegotiatedAddress) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host());
  ASSERT_TRUE(host.session.SetListed(true));
  SessionPeer& searcher = mesh.Add();
  FakeOnlineClient fake;
  searcher.session.SetOnlineClient(&fake);

  // Translation off: an ordinary query.
  searcher.session.QueryAddress(Loopback(9), true);
  EXPECT_TRUE(searcher.session.IsSearching());
  EXPECT_TRUE(fake.negotiated.empty());
  searcher.session.StopSearch();

  searcher.session.SetAddressTranslation(true);
  fake.answer = Z_SessionOnlineClient::kLater;
  // The cookie is told with the queried address and negotiation is tried once. The answer "later"
  // means there is no search yet, and the cookie must be kept for the service's next call.
  searcher.session.QueryAddress(Loopback(9), true);
  EXPECT_FALSE(searcher.session.IsSearching());
  const uint32_t cookie = searcher.session.GetCookie();
  EXPECT_EQ(fake.told, (std::vector<uint32_t>{cookie}));
  EXPECT_EQ(fake.toldPort, 9u);
  EXPECT_EQ(fake.toldIp, 0x0100007Fu);
  EXPECT_EQ(fake.negotiated, (std::vector<uint32_t>{cookie}));
  EXPECT_EQ(searcher.session.NatCookies(), 1u) << "later keeps the cookie";
  mesh.Pump(2);
  EXPECT_TRUE(ProgressCodes(searcher).empty());
  EXPECT_GE(fake.thinks, 2u);

  // The service asks again, now it runs; then reports start and success.
  fake.answer = Z_SessionOnlineClient::kNegotiating;
  // The start code makes the session call Negotiate again, so the answer has to be changed before
  // this line.
  fake.Fire(Z_SessionOnlineClient::kCodeStart, cookie);
  fake.Fire(Z_SessionOnlineClient::kCodeStarted, cookie);
  mesh.Pump(1);
  // The two codes leave progress 3 and then 1, and the cookie stays because the negotiation has
  // not ended.
  EXPECT_EQ(ProgressCodes(searcher), (std::vector<uint32_t>{3, 1}));
  EXPECT_EQ(searcher.session.NatCookies(), 1u);
  Z_NetAddress negotiated = Loopback(host.Port());
  uint32_t ip = 0;
  // Copies the four IPv4 bytes as they lie in the socket address, in network order, the same form
  // in which toldIp was compared above.
  std::memcpy(&ip, negotiated.socketAddress + 4, 4);
  // The first query named port 9, but this result carries the host's real port. Finding the host
  // afterwards therefore proves that the search uses the negotiated address.
  fake.Fire(Z_SessionOnlineClient::kCodeSucceeded, cookie, ip, uint16_t(host.Port()));
  EXPECT_EQ(searcher.session.NatCookies(), 0u);
  EXPECT_TRUE(searcher.session.IsSearching());
  EXPECT_EQ(searcher.session.SearchPeriod(), Z_Session::kAddressSearchPeriod);
  EXPECT_TRUE(mesh.PumpUntil([&] { return searcher.session.FoundSessions() == 1; }, 100, 50));

  // Not connected: no negotiation, no thinking.
  fake.connected = false;
  const uint32_t thinks = fake.thinks;
  mesh.Pump(3);
  EXPECT_EQ(fake.thinks, thinks);
  // The fake is declared after the mesh and destroyed before it, so the session has to let go of
  // it while it still exists.
  searcher.session.SetOnlineClient(nullptr);
  EXPECT_EQ(fake.callback, nullptr) << "the callback is removed with the client";
}

// A failed negotiation has to end a join that is still waiting, returning the joiner to idle with
// exactly one event of kind 2.
TEST(SessionDiscoveryTest, NegotiationFailureWhileJoiningEndsTheJoin) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host());
  // Keeps the host from accepting by itself, so the join is still pending when the failure is
  // fired.
  host.autoAccept = false;
  SessionPeer& joiner = mesh.Add();
  FakeOnlineClient fake;
  joiner.session.SetOnlineClient(&fake);
  joiner.session.SetAddressTranslation(true);
  fake.answer = Z_SessionOnlineClient::kLater;
  joiner.session.QueryAddress(Loopback(host.Port()), true);
  ASSERT_TRUE(joiner.Join(host, "j"));
  mesh.Pump(3);
  ASSERT_EQ(joiner.session.GetState(), Z_Session::kJoining);
  // The code must carry the joiner's own cookie, the one given to the client when the address was
  // queried.
  fake.Fire(Z_SessionOnlineClient::kCodeFailed, joiner.session.GetCookie());
  ASSERT_TRUE(mesh.PumpUntil([&] { return joiner.session.GetState() == Z_Session::kIdle; }));
  EXPECT_EQ(joiner.Of(2).size(), 1u);
  joiner.session.SetOnlineClient(nullptr);
}

// Messages of kinds 13 and 14 make a member connect or negotiate, so each is tried from the wrong
// sender and cut short before the valid one.
TEST(SessionDiscoveryTest, HostMessagesStartNegotiationsAndConnections) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host());
  SessionPeer& member = mesh.JoinHost("m");
  SessionPeer& third = mesh.Add();
  ASSERT_EQ(member.session.GetState(), Z_Session::kInSession);
  FakeOnlineClient fake;
  member.session.SetOnlineClient(&fake);
  // Slot 0 is the host. Injecting with this connection makes a message count as the host's; slot
  // 1's connection serves below as a sender without that right.
  const uint32_t fromHost = member.session.GetPlayer(0).connection;
  auto inject = [&](uint32_t connection, const std::vector<uint8_t>& m) {
    member.session.InjectMessage(connection, m.data(), uint32_t(m.size()));
  };

  inject(fromHost, Z_Session::BuildWord(14, 77));
  EXPECT_TRUE(fake.negotiated.empty()) << "translation off";
  member.session.SetAddressTranslation(true);
  // Four bytes where kind 14 needs five, followed by a complete message on the wrong connection.
  // Neither cookie may reach the client.
  inject(fromHost, {14, 77, 0, 0});
  inject(member.session.GetPlayer(1).connection, Z_Session::BuildWord(14, 78));
  EXPECT_TRUE(fake.negotiated.empty()) << "short, or not from the host";
  inject(fromHost, Z_Session::BuildWord(14, 77));
  EXPECT_EQ(fake.negotiated, (std::vector<uint32_t>{77}));

  // Kind 13 from the host: connect to the named player and take its slot.
  const std::vector<uint8_t> connectTo = Z_Session::BuildConnectTo(2, 0x0100007F, 55, Loopback(third.Port()));
  inject(member.session.GetPlayer(1).connection, connectTo);
  EXPECT_EQ(member.session.GetPlayer(2).state, Z_SessionPlayer::kFree) << "only the host says so";
  // The first 12 bytes alone, from the right sender: an incomplete message must not claim the
  // slot.
  inject(fromHost, std::vector<uint8_t>(connectTo.begin(), connectTo.begin() + 12));
  EXPECT_EQ(member.session.GetPlayer(2).state, Z_SessionPlayer::kFree);
  inject(fromHost, connectTo);
  // Read straight after the injection with no pump between, so the slot is still connecting. It
  // already has a connection, the cookie from the message and the mark that this side initiated
  // it.
  const Z_SessionPlayer p = member.session.GetPlayer(2);
  EXPECT_EQ(p.state, Z_SessionPlayer::kConnecting);
  EXPECT_EQ(p.cookie, 55u);
  EXPECT_TRUE(p.initiated);
  EXPECT_TRUE(p.HasConnection());
  member.session.SetOnlineClient(nullptr);
}
