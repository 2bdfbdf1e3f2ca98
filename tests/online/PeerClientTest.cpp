/*
 * Drives PeerClient, its player table and its callback queue, the client against chat and report
 * services running in the same process on loopback ports. The callbacks write into a Log as short
 * texts such as "join 1 0 2" (success, result, room), and the tests compare those texts. A peer
 * moves on when it thinks, so a test either pumps its peers until a condition holds or passes true
 * as the blocking argument of an operation. Time limits run on a clock set by hand, so minutes
 * pass without waiting. The fixture owns the services and the list of peers to shut down, and
 * checks that none stays alive.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "online/ChatClient.h"
#include "online/OnlineSettings.h"
#include "online/OnlineUtilities.h"
#include "online/PeerNames.h"
#include "online/PeerPlayers.h"
#include "online/QueryReport.h"
#include "platform/Md5.h"
#include "platform/TcpSocket.h"
#include "tests/online/PeerTestSupport.h"
#include "tools/services/ChatService.h"
#include "tools/services/ReportService.h"

namespace {

using namespace peertest;

const char* const kChatKey = "Kx7qZ2";
const char* const kReportKey = "Rp4wQ9";
// Network order, the form PublicAddress answers in.
const uint32_t kLoopback = OnlineUtilities::ToNetworkOrder(platform::kIPv4Loopback);

// A fixed id makes the hash sent at log-in predictable.
const char* TestId() { return "TESTIDTESTID0001"; }

class PeerClientTest : public ::testing::Test {
 protected:
  // The services start before the settings are written, because port 0 lets the system choose and
  // the real port is known only afterwards. The clocks and the id getter are process-wide, so the
  // old getter is saved for TearDown. The live count is taken before a peer exists and serves as
  // the baseline for the leak check.
  void SetUp() override {
    OnlineSettings::Reset();
    ASSERT_TRUE(chat_.Start(0));
    chat_.SetSecretKey(kChatKey);
    ASSERT_TRUE(master_.Start(0));
    master_.SetSecretKey(kReportKey);
    OnlineSettings::Set(OnlineSettings::kChatServer, {"127.0.0.1", chat_.Port()});
    OnlineSettings::Set(OnlineSettings::kReportServer, {"127.0.0.1", master_.Port()});
    ManualNow() = 1000;
    ChatClient::SetTickSource(&ManualTick);
    QueryReport::SetTickSource(&ManualTick);
    savedIdGetter_ = uniqueIdGetter;
    uniqueIdGetter = &TestId;
    livePeers_ = PeerClient::LiveCount();
  }
  void TearDown() override {
    // Peers go first, while the services and the manual clock they use are still in place.
    for (PeerClient* p : peers_) p->Shutdown();
    EXPECT_EQ(PeerClient::LiveCount(), livePeers_);
    uniqueIdGetter = savedIdGetter_;
    ChatClient::SetTickSource(nullptr);
    QueryReport::SetTickSource(nullptr);
    chat_.Stop();
    master_.Stop();
    OnlineSettings::Reset();
  }

  // The peer is entered in peers_, so TearDown shuts it down and SawLine thinks it. With title
  // false it stays without a title, for the tests of operations that need one.
  PeerClient* Make(Log& log, bool title = true) {
    PeerClient* p = PeerClient::Create(Events(log));
    if (!p) return nullptr;
    peers_.push_back(p);
    const int32_t ping[3] = {1, 1, 1}, cross[3] = {0, 0, 1};
    if (title) {
      EXPECT_TRUE(p->SetTitle("vorns", kReportKey, "vorns", kChatKey, 1, 4, false, ping, cross));
    }
    return p;
  }
  // Forgets a peer that freed itself.
  void Forget(PeerClient* p) {
    // Needed after a peer has been freed by its own deferred shutdown; TearDown would otherwise
    // call Shutdown through a dangling pointer. Returning to the loop after the erase is fine,
    // since a peer is entered once and the size is read again.
    for (size_t i = 0; i < peers_.size(); ++i)
      if (peers_[i] == p) peers_.erase(peers_.begin() + ptrdiff_t(i));
  }
  // Connects without blocking and pumps this peer alone until the log holds the success, so other
  // peers in the test do not think meanwhile.
  PeerClient* Online(Log& log, const char* nick, int32_t profileId) {
    PeerClient* p = Make(log);
    p->Connect(nick, profileId, &OnNickError, &OnConnect, &log, false);
    EXPECT_TRUE(PumpUntil({p}, [&] { return log.Has("connect 1"); })) << nick;
    return p;
  }
  PeerClient* InTitleRoom(Log& log, const char* nick, int32_t profileId) {
    PeerClient* p = Online(log, nick, profileId);
    // The join blocks, so its result is already in the log when the call returns.
    p->JoinTitleRoom(nullptr, &OnJoin, &log, true);
    EXPECT_TRUE(log.Has("join 1 0 0")) << nick;
    return p;
  }
  size_t LinesEqual(const std::string& line) const {
    size_t n = 0;
    // Counts whole-line matches among the lines the chat service has recorded; the comparison adds
    // 1 or 0.
    for (const std::string& l : chat_.Lines()) n += l == line;
    return n;
  }
  // Thinks every peer (which sends what they queued) until the server saw the line.
  bool SawLine(const std::string& line, uint32_t ms = 2000) {
    // Uses the real clock. The manual one stands still unless a test moves it, and this wait would
    // then have no end.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (LinesEqual(line) > 0) return true;
      for (PeerClient* p : peers_) p->Think();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  services::ChatService chat_;
  services::ReportService master_;
  std::vector<PeerClient*> peers_;
  UniqueIdGetter savedIdGetter_ = nullptr;
  int32_t livePeers_ = 0;
};

// ---------------------------------------------------------------------------
// Log-in.

TEST_F(PeerClientTest, ConnectNeedsATitleAndLogsInWithAddressUserNameAndHashedId) {
  Log untitled;
  PeerClient* bare = Make(untitled, false);
  bare->Connect("nobody", 1, nullptr, &OnConnect, &untitled, false);
  bare->Think();
  // The missing title is found before a socket is opened: the callback reports failure, the
  // service counts no connection and no chat client exists.
  EXPECT_EQ(untitled.events, std::vector<std::string>{"connect 0"});
  EXPECT_EQ(chat_.Connections(), 0u);
  EXPECT_EQ(bare->Chat(), nullptr);

  Log log;
  PeerClient* p = Online(log, "alice", 1234);
  EXPECT_TRUE(p->IsConnected());
  EXPECT_STREQ(p->GetNick(), "alice");
  EXPECT_EQ(p->PublicAddress(), kLoopback);
  char hash[33];
  // The hash is 32 hex digits plus the terminating zero, hence the buffer of 33.
  platform::Md5Hex(TestId(), std::strlen(TestId()), hash);
  const std::string user = PeerNames::MakeUserName(kLoopback, 1234);
  bool sawUser = false;
  for (const std::string& l : chat_.Lines())
    if (l.rfind("USER ", 0) == 0) {
      sawUser = true;
      // Skips the five characters of "USER ". Including the following space in the comparison
      // proves that the user name fills the whole field and is not just a prefix of it.
      EXPECT_EQ(l.substr(5, user.size() + 1), user + " ");
      // The last 33 characters are the colon and the 32 digits of the hashed id.
      EXPECT_EQ(l.substr(l.size() - 33), std::string(":") + hash);
    }
  EXPECT_TRUE(sawUser);
  // A second connect while connected fails at once.
  p->Connect("alice", 1, nullptr, &OnConnect, &log, true);
  EXPECT_TRUE(log.Has("connect 0"));
}

TEST_F(PeerClientTest, ListingFailsThroughItsCallbacksWithoutATitleOrAMaster) {
  Log untitled, log;
  PeerClient* bare = Make(untitled, false);
  bare->StartListingGames(nullptr, &OnGames, nullptr, 0, &untitled);
  bare->Think();
  EXPECT_EQ(untitled.events, std::vector<std::string>{"games 0 (null) none 0 0 0"});
  PeerClient* p = Make(log);
  // This listing does not block, so its failure waits in the queue until a Think or another
  // delivery takes it.
  p->StartListingGames("numplayers > 1", &OnGames, nullptr, 0, &log);
  p->ListGroupRooms(nullptr, &OnGroup, &log, true);
  p->Think();
  // The blocking group listing takes its own answer first.
  EXPECT_EQ(log.events, (std::vector<std::string>{"group 0 0 none (null) 0 0 0 0", "games 0 (null) none 0 0 0"}));
}

TEST_F(PeerClientTest, KeepAlivePingOnlyAfterFiveMinutesOfTheClock) {
  Log log;
  PeerClient* p = Online(log, "alice", 1);
  // Exactly the limit is not enough; the single millisecond added below is. The comparison inside
  // is therefore strictly greater.
  ManualNow() += PeerClient::kKeepAliveMs;
  PumpFor({p}, 30);
  EXPECT_EQ(LinesEqual("PING"), 0u);
  ManualNow() += 1;
  p->Think();
  EXPECT_TRUE(SawLine("PING"));
  PumpFor({p}, 30);
  // Still one: sending restarts the interval, and the manual clock has not moved since, however
  // often the peer thinks.
  EXPECT_EQ(LinesEqual("PING"), 1u);
}

TEST_F(PeerClientTest, ANickInUseGoesToTheNickErrorCallbackOrFailsTheConnect) {
  Log first, second, third;
  // This peer stays connected for the whole test and keeps the nick "bob" taken.
  Online(first, "bob", 1);
  PeerClient* p = Make(second);
  // The retry is made from inside the nick error callback and continues the same Connect. That is
  // why one "connect 1" follows and no failure comes in between.
  second.hook = [](PeerClient* peer, const std::string& e) {
    if (e == "nickerror 0 bob") peer->RetryNick("bob2");
  };
  p->Connect("bob", 2, &OnNickError, &OnConnect, &second, false);
  ASSERT_TRUE(PumpUntil({p}, [&] { return second.Has("connect 1"); }));
  EXPECT_EQ(second.events, (std::vector<std::string>{"nickerror 0 bob", "connect 1"}));
  EXPECT_STREQ(p->GetNick(), "bob2");

  PeerClient* q = Make(third);
  // With no nick error callback there is nobody to ask for another nick, so the same collision
  // ends the connect.
  q->Connect("bob", 3, nullptr, &OnConnect, &third, false);
  ASSERT_TRUE(PumpUntil({q}, [&] { return third.Has("connect 0"); }));
  PumpFor({q}, 20);
  EXPECT_FALSE(q->IsConnected());
  EXPECT_EQ(q->Chat(), nullptr);
}

TEST_F(PeerClientTest, ALoginTheServerNeverFinishesFailsAfterAMinute) {
  // The service takes the connection but leaves the log-in unanswered, so only the time limit can
  // end it.
  chat_.SetSilent(true);
  Log log;
  PeerClient* p = Make(log);
  p->Connect("alice", 1, nullptr, &OnConnect, &log, false);
  PumpFor({p}, 30);
  EXPECT_TRUE(p->IsConnecting());
  ManualNow() += PeerClient::kLoginLimitMs;
  PumpFor({p}, 10);
  // At exactly the limit nothing has been reported yet; one more millisecond fails the connect.
  EXPECT_TRUE(log.events.empty());
  ManualNow() += 1;
  ASSERT_TRUE(PumpUntil({p}, [&] { return log.Has("connect 0"); }));
  p->Think();
  EXPECT_FALSE(p->IsConnecting());
  EXPECT_EQ(p->Chat(), nullptr);
}

TEST_F(PeerClientTest, AServerErrorIsDeliveredAndDisconnects) {
  Log log;
  PeerClient* p = InTitleRoom(log, "alice", 1);
  // The text after the colon is what the disconnected callback receives as its reason.
  ASSERT_TRUE(chat_.SendTo("alice", "ERROR :Closing Link: gone"));
  ASSERT_TRUE(PumpUntil({p}, [&] { return log.Has("disconnected Closing Link: gone"); }));
  p->Think();
  EXPECT_FALSE(p->IsConnected());
  EXPECT_FALSE(p->InRoom(kPeerTitleRoom));
  EXPECT_EQ(p->Chat(), nullptr);
  // Losing the connection also empties the rooms and the player table, so no record from the old
  // session is left behind.
  EXPECT_EQ(p->TablePlayers(), 0);
}

// ---------------------------------------------------------------------------
// Joining and creating.

TEST_F(PeerClientTest, JoinResultsOfTheChecksAndOfTheChatServer) {
  Log untitled;
  PeerClient* bare = Make(untitled, false);
  bare->JoinTitleRoom(nullptr, &OnJoin, &untitled, true);
  // The middle number is the join result. Here 6 stands for no title; further down 7 answers a
  // peer that is not connected and 5 a room already entered or being entered.
  EXPECT_EQ(untitled.events, std::vector<std::string>{"join 0 6 0"});

  Log log;
  PeerClient* p = Make(log);
  p->JoinTitleRoom(nullptr, &OnJoin, &log, true);
  EXPECT_TRUE(log.Has("join 0 7 0"));
  p->Connect("carol", 1, nullptr, &OnConnect, &log, true);
  ASSERT_TRUE(log.Has("connect 1"));
  p->JoinTitleRoom(nullptr, &OnJoin, &log, false);
  // The second join is refused with 5 while the first is still pending, and the refusal does not
  // disturb the first, which succeeds below.
  p->JoinTitleRoom(nullptr, &OnJoin, &log, false);
  p->Think();
  EXPECT_TRUE(log.Has("join 0 5 0"));
  ASSERT_TRUE(PumpUntil({p}, [&] { return log.Has("join 1 0 0"); }));

  // IRC join errors and the results they turn into: 471 (full), 473 (invite only), 474 (banned)
  // and 475 (wrong key) have their own results, while 403 and 405 share the general 9.
  const struct {
    int32_t numeric;
    int32_t result;
  } refusals[] = {{471, 1}, {473, 2}, {474, 3}, {475, 4}, {403, 9}, {405, 9}};
  for (const auto& r : refusals) {
    const std::string channel = "#refused" + std::to_string(r.numeric);
    chat_.SetJoinRefusal(channel, r.numeric);
    log.events.clear();
    p->JoinStagingRoom(nullptr, channel.c_str(), nullptr, &OnJoin, &log, true);
    EXPECT_EQ(log.events, std::vector<std::string>{"join 0 " + std::to_string(r.result) + " 2"}) << r.numeric;
    // A refused join has to leave the entering state, or the next attempt in this loop would be
    // answered with 5.
    EXPECT_FALSE(p->IsEntering(kPeerStagingRoom));
  }
  log.events.clear();
  // Three rooms that cannot be named: an empty channel, one of 257 characters counting the "#",
  // and a blank record with no address to build a name from. They share result 9.
  p->JoinStagingRoom(nullptr, "", nullptr, &OnJoin, &log, true);
  p->JoinStagingRoom(nullptr, ("#" + std::string(256, 'a')).c_str(), nullptr, &OnJoin, &log, true);
  ServerRecord nowhere;
  p->JoinStagingRoom(&nowhere, nullptr, nullptr, &OnJoin, &log, true);
  EXPECT_EQ(log.events, (std::vector<std::string>{"join 0 9 2", "join 0 9 2", "join 0 9 2"}));
}

TEST_F(PeerClientTest, AListedGameIsJoinedUnderTheNameItsHostBuilt) {
  Log hostLog, guestLog;
  PeerClient* host = Online(hostLog, "host", 1);
  PeerClient* guest = Online(guestLog, "guest", 2);
  // The host's channel name is built from its two addresses and its query port. The guest is given
  // no name and has to build the same one from the record.
  host->CreateStagingRoom("Listed", 0, nullptr, 0, &OnJoin, &hostLog, true);
  ASSERT_TRUE(hostLog.Has("join 1 0 2"));
  ServerRecord record;
  record.publicAddress = host->PublicAddress();
  record.privateAddress = host->PrivateAddress();
  // The record keeps ports in network order, while QueryPort answers in host order.
  record.publicPort = htons(host->Reporter()->QueryPort());
  guest->JoinStagingRoom(&record, nullptr, nullptr, &OnJoin, &guestLog, true);
  ASSERT_TRUE(guestLog.Has("join 1 0 2"));
  EXPECT_STREQ(guest->RoomChannel(kPeerStagingRoom), host->RoomChannel(kPeerStagingRoom));
  // Behind address translation the private port names the room.
  Log otherLog;
  PeerClient* other = Online(otherLog, "other", 3);
  record.wireFlags = ServerRecord::kWirePrivate;
  record.privatePort = record.publicPort;
  // Port 1 is not the host's, so a name built from the public port would lead to a different
  // channel.
  record.publicPort = htons(1);
  other->JoinStagingRoom(&record, nullptr, nullptr, &OnJoin, &otherLog, true);
  EXPECT_TRUE(otherLog.Has("join 1 0 2"));
  // The launch hands the joiners the record they joined by.
  host->StartGame("go", 0);
  // "record" in the event shows that the server record came along. Players who joined by channel
  // name get "none" in the launch tests below.
  ASSERT_TRUE(PumpUntil({host, guest, other}, [&] { return guestLog.Has("started record [go]"); }));
}

TEST_F(PeerClientTest, CreatingSetsPasswordTopicAndLimitAndStartsReporting) {
  Log log;
  PeerClient* p = Online(log, "host", 1);
  p->CreateStagingRoom("My Game", 4, "pw", 0, &OnJoin, &log, true);
  ASSERT_TRUE(log.Has("join 1 0 2"));
  EXPECT_TRUE(p->IsHosting());
  EXPECT_STREQ(p->GetRoomName(kPeerStagingRoom), "My Game");
  const std::string room = p->RoomChannel(kPeerStagingRoom);
  EXPECT_EQ(room, PeerNames::MakeStagingRoomName("vorns", p->PublicAddress(), p->PrivateAddress(),
                                                 p->Reporter()->QueryPort()));
  // Password, topic and limit travel as separate lines to the chat service, after the channel has
  // been joined.
  EXPECT_TRUE(SawLine("MODE " + room + " +k pw"));
  EXPECT_TRUE(SawLine("TOPIC " + room + " :My Game"));
  EXPECT_TRUE(SawLine("MODE " + room + " +l 4"));
  // The flags are published as letters under the key b_flags: "s" for being in the staging room
  // (bit 1) and "h" for hosting (bit 16).
  EXPECT_TRUE(SawLine("SETCKEY " + room + " host :\\b_flags\\sh"));
  ASSERT_NE(p->Reporter(), nullptr);
  // Remembered now, because the reporter is gone after LeaveRoom while the report service still
  // knows the game by this port.
  const uint16_t port = p->Reporter()->QueryPort();
  services::ReportService::Game game;
  ASSERT_TRUE(PumpUntil({p}, [&] { return master_.FindGame(port, game) && game.validated; }));
  EXPECT_EQ(game.keys["gamename"], "vorns");
  EXPECT_EQ(game.keys["hostname"], "My Game");
  EXPECT_EQ(game.keys["gamemode"], "openstaging");
  EXPECT_EQ(game.keys["numplayers"], "1");
  EXPECT_EQ(game.keys["maxplayers"], "4");
  // Only the fact that there is a password is reported, not its text.
  EXPECT_EQ(game.keys["password"], "1");
  // Leaving stops reporting with the last heartbeat.
  p->LeaveRoom(kPeerStagingRoom, "bye");
  EXPECT_EQ(p->Reporter(), nullptr);
  EXPECT_FALSE(p->IsHosting());
  // The peer has to be pumped after leaving, and the service then marks the game as exited instead
  // of forgetting it.
  EXPECT_TRUE(PumpUntil({p}, [&] { return master_.FindGame(port, game) && game.exited; }));
}

TEST_F(PeerClientTest, LeavingAPendingCreateOrJoinGivesNoCallback) {
  Log log;
  PeerClient* p = Online(log, "host", 1);
  p->CreateStagingRoom("Gone", 0, nullptr, 0, &OnJoin, &log, false);
  EXPECT_TRUE(p->IsEntering(kPeerStagingRoom));
  // Leaving while the create is pending cancels it: the callback is dropped and, as checked below,
  // no reporter is started.
  p->LeaveRoom(kPeerStagingRoom, "");
  p->JoinTitleRoom(nullptr, &OnJoin, &log, false);
  p->LeaveRoom(kPeerTitleRoom, "");
  // First the operations must drain, then 30 ms more give late answers from the service a chance
  // to show up as unwanted events.
  ASSERT_TRUE(PumpUntil({p}, [&] { return p->PendingOperations() == 0; }));
  PumpFor({p}, 30);
  EXPECT_EQ(log.Count("join"), 0u);
  EXPECT_EQ(p->Reporter(), nullptr);
  EXPECT_FALSE(p->InRoom(kPeerStagingRoom));
  EXPECT_FALSE(p->InRoom(kPeerTitleRoom));
}

// ---------------------------------------------------------------------------
// Two peers in a staging room.

class PeerStagingTest : public PeerClientTest {
 protected:
  // Builds the scene in a fixed order: both peers enter the title room, the host creates a
  // protected staging room, and the guest joins it by channel name. The final wait matters because
  // flags arrive as separate messages; without it, tests that count flag and ready events would
  // depend on timing. The host's 49 is 1 (staging), 16 (host) and 32, which is not published but
  // comes from the channel mode.
  void SetUp() override {
    PeerClientTest::SetUp();
    host_ = InTitleRoom(hostLog_, "host", 11);
    guest_ = InTitleRoom(guestLog_, "guest", 22);
    host_->CreateStagingRoom("Staging", 4, "pw", 0, &OnJoin, &hostLog_, true);
    ASSERT_TRUE(hostLog_.Has("join 1 0 2"));
    guest_->JoinStagingRoom(nullptr, host_->RoomChannel(kPeerStagingRoom), "pw", &OnJoin, &guestLog_, true);
    ASSERT_TRUE(guestLog_.Has("join 1 0 2"));
    // Both know each other's published flags.
    ASSERT_TRUE(Pump([&] { return Flags(host_, 2, "guest") == 1 && Flags(guest_, 2, "host") == (1 | 16 | 32); }));
  }
  template <typename F>
  bool Pump(F done) {
    return PumpUntil({host_, guest_}, done);
  }
  // Answers -1 for a player the room does not hold, which keeps that apart from a player whose
  // flags are 0.
  static int32_t Flags(PeerClient* p, int32_t room, const char* nick) {
    int32_t f = -1;
    return p->GetPlayerFlags(room, nick, f) ? f : -1;
  }
  Log hostLog_, guestLog_;
  PeerClient* host_ = nullptr;
  PeerClient* guest_ = nullptr;
};

TEST_F(PeerStagingTest, FlagsArePublishedPerRoomAndReadyReachesTheOther) {
  // The title room learns only that the player is staging; the host bit goes to the staging room
  // alone.
  EXPECT_EQ(host_->LastFlagsSent(kPeerTitleRoom), 1);
  EXPECT_EQ(host_->LastFlagsSent(kPeerStagingRoom), 1 | 16);
  EXPECT_EQ(guest_->LastFlagsSent(kPeerStagingRoom), 1);
  const std::string title = host_->RoomChannel(kPeerTitleRoom), staging = host_->RoomChannel(kPeerStagingRoom);
  EXPECT_TRUE(SawLine("SETCKEY " + title + " guest :\\b_flags\\s"));
  // The event reads room, nick, old flags, new flags: here from 0 to 1.
  EXPECT_TRUE(hostLog_.Has("flags 2 guest 0 1"));

  guest_->SetReady(true);
  EXPECT_TRUE(SawLine("SETCKEY " + staging + " guest :\\b_flags\\sr"));
  ASSERT_TRUE(Pump([&] { return hostLog_.Has("ready guest 1"); }));
  EXPECT_TRUE(hostLog_.Has("flags 2 guest 1 3"));
  // The guest's readiness is not enough, because the host counts too and is not ready yet.
  EXPECT_FALSE(host_->AreAllReady());
  host_->SetReady(true);
  // Staging, ready and host: 1 + 2 + 16, sent as "srh".
  EXPECT_TRUE(SawLine("SETCKEY " + staging + " host :\\b_flags\\srh"));
  EXPECT_EQ(host_->LastFlagsSent(kPeerTitleRoom), 1);  // the title room still gets "s" alone
  ASSERT_TRUE(Pump([&] { return host_->AreAllReady() && guest_->AreAllReady(); }));
  EXPECT_TRUE(guestLog_.Has("ready host 1"));

  // "sg" gives the staging and playing bits beside the channel's mode bits.
  const char* key = "b_flags";
  const char* value = "sg";
  // Writing the key directly replaces the whole set. The flags go from 3 to 5: the ready bit (2)
  // falls, which gives the "ready guest 0" event, and the playing bit (4) appears.
  guest_->SetRoomKeys(kPeerStagingRoom, "guest", 1, &key, &value);
  ASSERT_TRUE(Pump([&] { return hostLog_.Has("flags 2 guest 3 5"); }));
  EXPECT_TRUE(hostLog_.Has("ready guest 0"));
  EXPECT_TRUE(hostLog_.Has("roomkey 2 guest b_flags sg"));
  EXPECT_FALSE(host_->AreAllReady());
  EXPECT_EQ(Flags(guest_, kPeerStagingRoom, "host"), 1 | 2 | 16 | 32);

  // A private old-style flags text of this program ends in "X\": nothing changes.
  guest_->SendPlayerMessage("host", "@@@NFO \\$flags$\\rX\\", kChatNormal);
  // Messages from one sender arrive in order, so once "after" is seen the flags text before it has
  // been handled.
  guest_->SendPlayerMessage("host", "after", kChatNormal);
  ASSERT_TRUE(Pump([&] { return hostLog_.Has("playermsg guest after 0"); }));
  EXPECT_EQ(Flags(host_, kPeerStagingRoom, "guest"), 5);
  // The flags text was consumed by the peer and not shown as a player message; only "after"
  // counts.
  EXPECT_EQ(hostLog_.Count("playermsg"), 1u);
  // Without the "X" it sets the ready bit, with no callback.
  guest_->SendPlayerMessage("host", "@@@NFO \\$flags$\\r\\", kChatNormal);
  ASSERT_TRUE(Pump([&] { return Flags(host_, kPeerStagingRoom, "guest") == 7; }));
  // The two are the earlier change to ready and back. Setting the bit through the old-style text
  // added none.
  EXPECT_EQ(hostLog_.Count("ready guest"), 2u);
}

TEST_F(PeerStagingTest, OnlyTheOperatorHostLaunchesTheGame) {
  Log thirdLog;
  PeerClient* third = Online(thirdLog, "third", 33);
  third->JoinStagingRoom(nullptr, host_->RoomChannel(kPeerStagingRoom), "pw", &OnJoin, &thirdLog, true);
  ASSERT_TRUE(thirdLog.Has("join 1 0 2"));
  // The guest must know the third player before the messages arrive, so that the refusal rests on
  // that player's rights and not on an unknown sender.
  ASSERT_TRUE(Pump([&] { return guest_->PlayerCount(kPeerStagingRoom) == 3; }));
  // A launch is tried both as a UTM and as its old-style text by a player who is neither host nor
  // operator. "done" follows as a marker: when it arrives, both attempts have been processed.
  third->SendRoomMessage(kPeerStagingRoom, "GML fake", kChatUtm);
  third->SendRoomMessage(kPeerStagingRoom, "@@@GML", kChatNormal);
  third->SendRoomMessage(kPeerStagingRoom, "done", kChatNormal);
  ASSERT_TRUE(PumpUntil({host_, guest_, third}, [&] { return guestLog_.Has("roommsg 2 third done 0"); }));
  // The fake launches still reach the ordinary UTM callback, the text form converted to the same
  // shape with empty parameters. They just do not start a game.
  EXPECT_TRUE(guestLog_.Has("roomutm 2 third GML [fake] 0"));
  EXPECT_TRUE(guestLog_.Has("roomutm 2 third GML [] 0"));
  EXPECT_EQ(guestLog_.Count("started"), 0u);
  EXPECT_FALSE(guest_->IsPlaying());

  host_->StartGame("launch now", 0);
  EXPECT_TRUE(host_->IsPlaying());
  // One launch sends two lines, the UTM with the message and an old-style room text. A receiver
  // understands both, so the second must not start the game again.
  EXPECT_TRUE(SawLine("UTM " + std::string(host_->RoomChannel(kPeerStagingRoom)) + " :GML launch now"));
  EXPECT_TRUE(SawLine("PRIVMSG " + std::string(host_->RoomChannel(kPeerStagingRoom)) + " :@@@GML 127.0.0.1/OLD"));
  ASSERT_TRUE(Pump([&] { return guestLog_.Has("started none [launch now]"); }));
  PumpUntil({host_, guest_, third}, [&] { return thirdLog.Has("started none [launch now]"); });
  PumpFor({host_, guest_}, 30);
  EXPECT_EQ(guestLog_.Count("started"), 1u);  // the "/OLD" text starts nothing
  EXPECT_TRUE(guest_->IsPlaying());
  EXPECT_TRUE(guestLog_.Has("roomutm 2 host GML [launch now] 0"));
  // 53 in all: staging, playing (4), host and operator. The host publishes its playing state along
  // with the launch.
  EXPECT_TRUE(Pump([&] { return Flags(guest_, kPeerStagingRoom, "host") == (1 | 4 | 16 | 32); }));
  // The host gets no started callback for its own launch.
  EXPECT_EQ(hostLog_.Count("started"), 0u);
}

TEST_F(PeerStagingTest, ANickChangeKeepsTheRecordAndReplacesOneHoldingTheNewNick) {
  const std::string title = host_->RoomChannel(kPeerTitleRoom);
  // The line goes straight to the host's connection, so this player exists only in the host's view
  // and has no client behind it.
  ASSERT_TRUE(chat_.SendTo("host", ":someone!Xz93RB72FX|9@127.0.0.1 JOIN " + title));
  ASSERT_TRUE(Pump([&] { return hostLog_.Has("joined 0 someone"); }));
  EXPECT_EQ(host_->PlayerCount(kPeerTitleRoom), 3);
  // The table holds a player once, however many rooms share the record: host and guest are in two
  // rooms each, yet the total is 3.
  EXPECT_EQ(host_->TablePlayers(), 3);
  // The guest takes the nick of the player only the title room holds.
  ASSERT_TRUE(chat_.SendTo("host", ":guest!u@127.0.0.1 NICK :SomeOne"));
  ASSERT_TRUE(Pump([&] { return hostLog_.Has("nick 2 guest SomeOne"); }));
  EXPECT_TRUE(hostLog_.Has("nick 0 guest SomeOne"));
  // The record that held the new nick is removed, so the title room drops from 3 to 2 and no two
  // players share a nick. The staging room, where "someone" was not present, stays at 2.
  EXPECT_EQ(host_->PlayerCount(kPeerTitleRoom), 2);
  EXPECT_EQ(host_->PlayerCount(kPeerStagingRoom), 2);
  EXPECT_EQ(host_->TablePlayers(), 2);
  // Found although the nick arrived as "SomeOne": lookups ignore case.
  EXPECT_EQ(Flags(host_, kPeerStagingRoom, "someone"), 1);  // the guest's flags, under its new nick
  EXPECT_EQ(Flags(host_, kPeerStagingRoom, "guest"), -1);
  // Its address stays the guest's.
  Log info;
  host_->GetPlayerProfileId("someone", &OnProfileId, &info, true);
  // 22 is the guest's profile id from SetUp, so the surviving record is the guest's and not the
  // replaced player's.
  EXPECT_EQ(info.events, std::vector<std::string>{"pid 1 someone 22"});
}

TEST_F(PeerStagingTest, AKickedPlayerLeavesTheRoomAndTheOthersHearWhy) {
  host_->KickPlayer(kPeerStagingRoom, "guest", "full");
  // The kicked player hears who did it and why, while the others see an ordinary departure with
  // the reason "Kicked".
  ASSERT_TRUE(Pump([&] { return guestLog_.Has("kicked 2 host full") && hostLog_.Has("left 2 guest Kicked"); }));
  EXPECT_FALSE(guest_->InRoom(kPeerStagingRoom));
  EXPECT_TRUE(guest_->InRoom(kPeerTitleRoom));
  EXPECT_EQ(guest_->PlayerCount(kPeerStagingRoom), 0);
  EXPECT_EQ(host_->PlayerCount(kPeerStagingRoom), 1);
  EXPECT_EQ(guest_->LastFlagsSent(kPeerTitleRoom), 0);  // out of the staging room: no "s" any more
  guest_->JoinStagingRoom(nullptr, host_->RoomChannel(kPeerStagingRoom), "pw", &OnJoin, &guestLog_, true);
  // The first of the two joins is the one in SetUp. The second succeeds only because the kick
  // cleared the guest's room state; otherwise it would be refused as already joined.
  EXPECT_EQ(guestLog_.Count("join 1 0 2"), 2u);
}

TEST_F(PeerStagingTest, HostTestsEnumerationAndPlayerInfo) {
  // Besides plain hits and misses, the table covers a nick in other case, the host asked about in
  // the title room, a group room nobody entered and the room number 7, which does not exist. The
  // last four answer false.
  const struct {
    PeerClient* asker;
    const char* nick;
    int32_t room;
    bool host;
  } cases[] = {
      {host_, "host", kPeerStagingRoom, true},   {host_, "HOST", kPeerStagingRoom, true},
      {host_, "guest", kPeerStagingRoom, false}, {guest_, "host", kPeerStagingRoom, true},
      {guest_, "guest", kPeerStagingRoom, false}, {guest_, "host", kPeerTitleRoom, false},
      {guest_, "nobody", kPeerStagingRoom, false}, {guest_, "host", kPeerGroupRoom, false},
      {guest_, "host", 7, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.asker->IsPlayerHost(c.nick, c.room), c.host) << c.nick << " " << c.room;

  Log e;
  host_->EnumPlayers(kPeerStagingRoom, &OnEnum, &e);
  // One call per player and a closing one with index -1 and no nick. The order of the players is
  // not fixed, so the host is accepted at either index.
  ASSERT_EQ(e.events.size(), 3u);
  EXPECT_EQ(e.events[2], "enum 1 2 -1 (null) 0");
  EXPECT_TRUE(e.Has("enum 1 2 0 host 49") || e.Has("enum 1 2 1 host 49"));
  e.events.clear();
  host_->EnumPlayers(kPeerGroupRoom, &OnEnum, &e);
  // For a room the peer is not in, only the closing call comes, with success 0.
  EXPECT_EQ(e.events, std::vector<std::string>{"enum 0 1 -1 (null) 0"});
  // A callback that leaves the room mid-walk still sees the copied list.
  e.events.clear();
  e.hook = [](PeerClient* p, const std::string& ev) {
    if (ev.rfind("enum 1 2 0", 0) == 0) p->LeaveRoom(kPeerStagingRoom, "");
  };
  guest_->EnumPlayers(kPeerStagingRoom, &OnEnum, &e);
  // Two players and the closing call, although the room was left during the first one.
  EXPECT_EQ(e.events.size(), 3u);
  EXPECT_FALSE(guest_->InRoom(kPeerStagingRoom));

  // Known address: at once; from the WHO answer; nobody: zeros.
  Log info;
  // Both share a room, so the address is known and the answer is ready for the next Think without
  // asking the server.
  host_->GetPlayerInfo("guest", &OnInfo, &info, false);
  host_->Think();
  EXPECT_EQ(info.events, std::vector<std::string>{"info 1 guest " + std::string([] {
                                                    char t[9];
                                                    std::snprintf(t, sizeof t, "%08x", kLoopback);
                                                    return std::string(t);
                                                  }()) + " 22"});
  Log lonerLog;
  // The loner is logged in but shares no room with the host, so only the server can supply its
  // user name and profile id.
  Online(lonerLog, "loner", 44);
  info.events.clear();
  host_->GetPlayerProfileId("loner", &OnProfileId, &info, true);
  host_->GetPlayerAddress("ghost", &OnAddress, &info, true);
  EXPECT_EQ(info.events, (std::vector<std::string>{"pid 1 loner 44", "address 0 ghost 00000000"}));
}

TEST_F(PeerStagingTest, ReportingAnswersItsOwnKeysAndForwardsTheRest) {
  // The peer was made without reporting slots: what it forwards is answered empty.
  const uint16_t port = host_->Reporter()->QueryPort();
  services::ReportService::Game game;
  ASSERT_TRUE(Pump([&] { return master_.FindGame(port, game) && game.validated; }));
  // The number of answers already received on this port. WaitFor looks for one beyond it, so each
  // exchange has to add 1 or the next would read an old datagram.
  uint32_t answers = 0;
  // The values of a query for server keys 1 8 10 11 19 20 and player keys 21 24.
  auto ask = [&](const std::vector<uint8_t>& body) {
    // Sends the query and splits the answer into texts: the six server values, then "count N",
    // then two values per player. A missing or short answer gives a short list, so the callers
    // check the size before they index.
    master_.SendPacket(port, 0, body);
    services::ReportService::Datagram d;
    bool got = false;
    PumpUntil({host_, guest_}, [&] { return got = master_.WaitFor(port, 0, answers, 1, d); });
    ++answers;
    std::vector<std::string> values;
    if (!got || d.bytes.size() < 5) return values;
    // The values start after a five-byte header.
    size_t at = 5;
    std::string cur;
    for (; at < d.bytes.size(); ++at) {
      if (d.bytes[at] == 0) {
        values.push_back(cur);
        cur.clear();
        if (values.size() == 6) break;
      } else {
        cur += char(d.bytes[at]);
      }
    }
    // Steps over the zero that ended the sixth value. If the data ran out early, this passes the
    // end and the next check returns.
    ++at;
    if (at + 2 > d.bytes.size()) return values;
    // The player count is two bytes, high byte first.
    const uint32_t count = uint32_t(d.bytes[at]) << 8 | d.bytes[at + 1];
    values.push_back("count " + std::to_string(count));
    for (at += 2; at < d.bytes.size(); ++at) {
      if (d.bytes[at] == 0) {
        values.push_back(cur);
        cur.clear();
        // Six server values, the count entry and two keys per player: with 2 players the list is
        // complete at 11.
        if (values.size() == 7 + 2 * count) break;
      } else {
        cur += char(d.bytes[at]);
      }
    }
    return values;
  };
  // Asked for all keys, the lists name the peer's own keys (no group id: no key 20).
  master_.SendPacket(port, 0, {255, 255, 0});
  services::ReportService::Datagram all;
  ASSERT_TRUE(PumpUntil({host_, guest_}, [&] { return master_.WaitFor(port, 0, answers, 1, all); }));
  ++answers;
  const std::string text(all.bytes.begin(), all.bytes.end());
  using namespace std::string_literals;
  // The literals are split because "\0" followed by a digit would be read as one octal escape. The
  // s suffix keeps the embedded zeros, at which a plain C string would end.
  EXPECT_NE(text.find("hostname\0Staging\0gamemode\0openstaging\0password\0" "1\0numplayers\0" "2\0"
                      "maxplayers\0" "4\0\0"s),
            std::string::npos);
  EXPECT_NE(text.find("\0\2player_\0ping_\0\0"s), std::string::npos);
  // Three lists, each led by its length: six server keys, two player keys and an empty third list.
  const std::vector<uint8_t> query = {6, 1, 8, 10, 11, 19, 20, 2, 21, 24, 0};
  std::vector<std::string> v = ask(query);
  ASSERT_EQ(v.size(), 11u);
  // In the order asked: host name, players, limit, mode, password, group id, and then the count
  // that ask inserts.
  EXPECT_EQ(std::vector<std::string>(v.begin(), v.begin() + 7),
            (std::vector<std::string>{"Staging", "2", "4", "openstaging", "1", "0", "count 2"}));
  EXPECT_TRUE((v[7] == "host" && v[9] == "guest") || (v[7] == "guest" && v[9] == "host")) << v[7] << v[9];
  EXPECT_EQ(v[8], "0");
  // Playing with the option bits clear: the owner answers (here nobody: empty texts).
  host_->StartGame("go", 0);
  v = ask(query);
  ASSERT_GE(v.size(), 7u);
  // The group id is still "0": the peer answers that key itself even when it hands the rest to the
  // owner.
  EXPECT_EQ(std::vector<std::string>(v.begin(), v.begin() + 7),
            (std::vector<std::string>{"", "", "", "", "", "0", "count 0"}));
  // With bits 1 and 2 the peer keeps answering, but the mode is no longer open staging.
  host_->ClearPlaying();
  host_->StartGame("go", kPeerReportServerKeys | kPeerReportPlayerKeys);
  v = ask(query);
  ASSERT_GE(v.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(v.begin(), v.begin() + 7),
            (std::vector<std::string>{"Staging", "2", "4", "", "1", "0", "count 2"}));
  // Out of the room while playing: still reporting, everything but the group id forwarded.
  host_->LeaveRoom(kPeerStagingRoom, "");
  // Outside a game, leaving the room stops the reporting. Here the playing state keeps it going.
  ASSERT_NE(host_->Reporter(), nullptr);
  v = ask(query);
  ASSERT_GE(v.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(v.begin(), v.begin() + 7),
            (std::vector<std::string>{"", "", "", "", "", "0", "count 0"}));
  // A key past the players is an empty text; the key lists hold the peer's keys.
  host_->ClearPlaying();
  // With neither a room nor a running game left, there is no reason to report and the reporter is
  // released.
  EXPECT_EQ(host_->Reporter(), nullptr);
}

// ---------------------------------------------------------------------------
// The callback queue and calls from inside callbacks.

TEST(PeerPlayerTableTest, NicksWithoutCaseAtMost4096AndRenamesMoveBuckets) {
  PeerPlayerTable t;
  EXPECT_EQ(PeerPlayerTable::Hash("Ab"), PeerPlayerTable::Hash("aB"));
  // 32 buckets: 'a' is 97, and 97 % 32 gives bucket 1.
  EXPECT_EQ(PeerPlayerTable::Hash("a"), size_t('a') % 32);
  PeerPlayer* a = t.Add("Alice", false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(t.Find("aLICE"), a);
  const std::string longNick(100, 'n');
  PeerPlayer* n = t.Add(longNick.c_str(), false);
  // Longer nicks are cut to 63 characters when stored.
  EXPECT_EQ(n->nick.size(), 63u);
  EXPECT_EQ(t.Find(longNick.c_str()), n);  // found by its first 63 characters too
  // The new nick belongs in another bucket, so the entry has to move there; left in its old bucket
  // it could not be found as "zz".
  t.Rename(a, "zz");
  EXPECT_EQ(t.Find("zz"), a);
  EXPECT_EQ(t.Find("alice"), nullptr);
  // An empty nick is refused with null, as is a player beyond the limit further down.
  EXPECT_EQ(t.Add("", false), nullptr);
  while (t.Count() < PeerPlayerTable::kMaxPlayers) ASSERT_NE(t.Add(("p" + std::to_string(t.Count())).c_str(), false), nullptr);
  EXPECT_EQ(t.Add("one-more", false), nullptr);
  EXPECT_EQ(t.Count(), PeerPlayerTable::kMaxPlayers);
  t.Remove(a);
  EXPECT_EQ(t.Find("zz"), nullptr);
  EXPECT_EQ(t.Count(), PeerPlayerTable::kMaxPlayers - 1);
}

TEST(PeerCallbackQueueTest, EveryKindIsCopiedCalledAndFreed) {
  Log log;
  PeerClient* p = PeerClient::Create(Events(log));
  ASSERT_NE(p, nullptr);
  const PeerCallbacks c = Events(log);
  // Pairs a kind number with a callback of that kind's own signature. The queue stores a common
  // pointer type, so the kind is what tells which signature to call; a wrong pairing would call a
  // function through the wrong type.
  struct Row {
    int32_t kind;
    PeerEntryCallback callback;
  } rows[] = {
      {0, reinterpret_cast<PeerEntryCallback>(&peertest::OnConnect)},
      {1, reinterpret_cast<PeerEntryCallback>(&peertest::OnJoin)},
      {2, reinterpret_cast<PeerEntryCallback>(&peertest::OnGroup)},
      {3, reinterpret_cast<PeerEntryCallback>(&peertest::OnGames)},
      {4, reinterpret_cast<PeerEntryCallback>(&peertest::OnNickError)},
      {6, reinterpret_cast<PeerEntryCallback>(&peertest::OnInfo)},
      {7, reinterpret_cast<PeerEntryCallback>(&peertest::OnProfileId)},
      {8, reinterpret_cast<PeerEntryCallback>(&peertest::OnAddress)},
      {9, reinterpret_cast<PeerEntryCallback>(c.roomMessage)},
      {10, reinterpret_cast<PeerEntryCallback>(c.roomUtm)},
      {11, reinterpret_cast<PeerEntryCallback>(c.roomNameChanged)},
      {12, reinterpret_cast<PeerEntryCallback>(c.roomModeChanged)},
      {13, reinterpret_cast<PeerEntryCallback>(c.playerMessage)},
      {14, reinterpret_cast<PeerEntryCallback>(c.playerUtm)},
      {15, reinterpret_cast<PeerEntryCallback>(c.readyChanged)},
      {16, reinterpret_cast<PeerEntryCallback>(c.gameStarted)},
      {17, reinterpret_cast<PeerEntryCallback>(c.playerJoined)},
      {18, reinterpret_cast<PeerEntryCallback>(c.playerLeft)},
      {19, reinterpret_cast<PeerEntryCallback>(c.kicked)},
      {20, reinterpret_cast<PeerEntryCallback>(c.newPlayerList)},
      {21, reinterpret_cast<PeerEntryCallback>(c.playerChangedNick)},
      {22, reinterpret_cast<PeerEntryCallback>(c.playerInfo)},
      {23, reinterpret_cast<PeerEntryCallback>(c.disconnected)},
      {24, reinterpret_cast<PeerEntryCallback>(c.ping)},
      {25, reinterpret_cast<PeerEntryCallback>(c.crossPing)},
      {27, reinterpret_cast<PeerEntryCallback>(c.globalKeyChanged)},
      {28, reinterpret_cast<PeerEntryCallback>(c.roomKeyChanged)},
      {31, reinterpret_cast<PeerEntryCallback>(c.playerFlagsChanged)},
  };
  PeerCallbackQueue q;
  auto fill = [&] {
    for (const Row& r : rows) {
      PeerCallbackParams e;
      // 301 characters, long enough that a fixed short buffer would cut it. The checks after
      // delivery look for the full length.
      e.text[0] = std::string("a") + std::string(300, 'x');
      e.text[1] = std::string("b");
      e.text[2] = std::string("c");
      e.server = std::make_unique<ServerRecord>();
      e.server->SetString("hostname", "h");
      e.number[0] = 1;
      // Queue answers the operation id it was given, here 40 plus the kind, and -1 when it refuses
      // the entry. The parameters, with the server record, are moved in and belong to the queue
      // from then on.
      EXPECT_EQ(q.Queue(1, r.callback, &log, r.kind, std::move(e), 40 + r.kind), 40 + r.kind) << r.kind;
    }
  };
  // 28 of the numbers 0 to 31; the gaps 5, 26, 29 and 30 are among the refused kinds below.
  const size_t kinds = sizeof rows / sizeof rows[0];
  fill();
  // Never-queued kinds, a null slot and kinds out of range queue nothing.
  for (int32_t kind : {5, 26, 29, 30, 32, 33, 34, -1})
    EXPECT_EQ(q.Queue(1, rows[0].callback, &log, kind, PeerCallbackParams(), 7), -1) << kind;
  EXPECT_EQ(q.Queue(1, nullptr, &log, 9, PeerCallbackParams(), 7), -1);
  EXPECT_EQ(q.Size(), kinds);
  // Every kind called (22 is dropped uncalled: the peer is in no room)...
  q.Deliver(p, -1);
  EXPECT_EQ(q.Size(), 0u);
  EXPECT_EQ(log.events.size(), kinds - 1);
  EXPECT_EQ(log.Count("roominfo"), 0u);
  EXPECT_TRUE(log.Has("group 1 1 record a" + std::string(300, 'x') + " 0 0 0 0"));
  EXPECT_TRUE(log.Has("started record [a" + std::string(300, 'x') + "]"));
  // ... and every kind freed uncalled.
  fill();
  // Clear calls nothing, so the event count stays where the delivery left it.
  q.Clear();
  EXPECT_EQ(q.Size(), 0u);
  EXPECT_EQ(log.events.size(), kinds - 1);
  // These tests run without the fixture, so they shut down their own peer.
  p->Shutdown();
}

TEST(PeerCallbackQueueTest, CallbacksMayDeliverAndDropWhileAWalkRuns) {
  Log log;
  PeerClient* p = PeerClient::Create(PeerCallbacks());
  PeerCallbackQueue q;
  const PeerCallbacks c = Events(log);
  auto text = [](const char* t) {
    PeerCallbackParams e;
    e.text[0] = std::string(t);
    return e;
  };
  auto games = reinterpret_cast<PeerEntryCallback>(&peertest::OnGames);
  // Id -1 marks an event that belongs to no operation; the connect result carries id 5 and can be
  // fetched by it.
  q.Queue(1, reinterpret_cast<PeerEntryCallback>(c.disconnected), &log, 23, text("first"), -1);
  q.Queue(1, games, &log, 3, text("g1"), -1);
  q.Queue(1, reinterpret_cast<PeerEntryCallback>(&peertest::OnConnect), &log, 0, PeerCallbackParams(), 5);
  q.Queue(1, games, &log, 3, text("g2"), -1);
  q.Queue(1, reinterpret_cast<PeerEntryCallback>(c.disconnected), &log, 23, text("last"), -1);
  log.hook = [&](PeerClient* peer, const std::string& e) {
    // The first event delivers an operation's result by id; the first game
    // list entry drops its own kind (as a restarted listing does) and queues more.
    if (e == "disconnected first") q.Deliver(peer, 5);
    if (e.rfind("games 1 g1", 0) == 0) {
      q.DropKind(3);
      q.Queue(1, games, &log, 3, text("g3"), -1);
    }
  };
  // The walk calls "first", whose hook pulls the connect result out of the middle. Then comes g1,
  // whose hook drops g2 and appends g3; then "last"; and finally g3, because entries queued during
  // a walk are delivered by the same walk.
  q.Deliver(p, -1);
  EXPECT_EQ(log.events, (std::vector<std::string>{"disconnected first", "connect 1", "games 1 g1 none 0 0 0",
                                                  "disconnected last", "games 1 g3 none 0 0 0"}));
  EXPECT_EQ(q.Size(), 0u);
  // By id: the operation's entry, or a disconnect before it.
  log.hook = nullptr;
  log.events.clear();
  q.Queue(1, games, &log, 3, text("g4"), -1);
  q.Queue(1, reinterpret_cast<PeerEntryCallback>(c.disconnected), &log, 23, text("lost"), -1);
  q.Queue(1, reinterpret_cast<PeerEntryCallback>(&peertest::OnConnect), &log, 0, PeerCallbackParams(), 9);
  EXPECT_TRUE(q.HasQueued(9));
  // The first call finds the disconnect ahead of the operation's entry and delivers that; the
  // second gets the connect result. g4 matches neither and stays queued, hence the size of 1.
  q.Deliver(p, 9);
  q.Deliver(p, 9);
  EXPECT_EQ(log.events, (std::vector<std::string>{"disconnected lost", "connect 1"}));
  EXPECT_FALSE(q.HasQueued(9));
  EXPECT_EQ(q.Size(), 1u);
  p->Shutdown();
}

TEST_F(PeerClientTest, ABlockingJoinGetsItsResultPastEarlierEventsAndADisconnect) {
  Log hostLog, guestLog;
  PeerClient* host = InTitleRoom(hostLog, "host", 1);
  PeerClient* guest = InTitleRoom(guestLog, "guest", 2);
  guestLog.events.clear();
  host->SendRoomMessage(kPeerTitleRoom, "early", kChatNormal);
  ASSERT_TRUE(SawLine("PRIVMSG #GSP!vorns :early"));
  // The server has the message, and the pause lets it reach the guest's socket. It therefore lies
  // ahead of the join answer in what the guest reads.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  guest->JoinStagingRoom(nullptr, "#side", nullptr, &OnJoin, &guestLog, true);
  ASSERT_FALSE(guestLog.events.empty());
  // The blocking wait delivers only its own result. The earlier room message is read but kept in
  // the queue for the next Think.
  EXPECT_EQ(guestLog.events[0], "join 1 0 2");
  EXPECT_FALSE(guestLog.Has("roommsg 0 host early 0"));
  guest->Think();
  EXPECT_TRUE(guestLog.Has("roommsg 0 host early 0"));

  // A disconnect ends a blocking wait too.
  ASSERT_TRUE(chat_.SendTo("guest", "ERROR :bye"));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The server's error is already on its way when the query starts. The wait has to end with the
  // disconnect, since the connection that would bring the answer is gone.
  guest->GetPlayerInfo("nobody", &OnInfo, &guestLog, true);
  EXPECT_TRUE(guestLog.Has("disconnected bye"));
  guest->Think();
  EXPECT_FALSE(guest->IsConnected());
}

TEST_F(PeerClientTest, CallbacksStartOperationsAndBlockAndShutDownSafely) {
  Log log;
  PeerClient* p = Online(log, "alice", 1);
  // An operation started in a callback is answered in the same walk.
  log.hook = [](PeerClient* peer, const std::string& e) {
    if (e == "join 1 0 0") peer->JoinTitleRoom(nullptr, &OnJoin, peer->Callbacks().param, false);
  };
  p->JoinTitleRoom(nullptr, &OnJoin, &log, false);
  ASSERT_TRUE(PumpUntil({p}, [&] { return log.Has("join 1 0 0"); }));
  // Checked without pumping again: the refusal, 5 for a room already joined, came in the same walk
  // as the success.
  EXPECT_TRUE(log.Has("join 0 5 0"));

  // A blocking query from inside a callback; the events after it still come.
  Log other;
  PeerClient* bob = Online(other, "bob", 2);
  log.hook = [](PeerClient* peer, const std::string& e) {
    if (e == "joined 0 bob") peer->GetPlayerInfo("nobody", &OnInfo, peer->Callbacks().param, true);
  };
  bob->JoinTitleRoom(nullptr, &OnJoin, &other, true);
  bob->SendRoomMessage(kPeerTitleRoom, "hello", kChatNormal);
  ASSERT_TRUE(PumpUntil({p, bob}, [&] { return log.Has("roommsg 0 bob hello 0"); }));
  // The blocking query runs to its end inside the "joined" callback, so its answer is logged
  // before the message that follows the join.
  EXPECT_LT(log.IndexOf("joined 0 bob"), log.IndexOf("info 0 nobody 00000000 0"));
  EXPECT_LT(log.IndexOf("info 0 nobody 00000000 0"), log.IndexOf("roommsg 0 bob hello 0"));
  EXPECT_EQ(p->QueuedCallbacks(), 0u);

  // Shutdown inside a callback delivered by a blocking wait: the peer goes
  // when the outermost call returns.
  const int32_t live = PeerClient::LiveCount();
  bool sawMarked = false;
  log.hook = [&](PeerClient* peer, const std::string& e) {
    // Reacts only to the answer of the query below; other events must not trigger the shutdown.
    if (e.rfind("info", 0) != 0) return;
    peer->Shutdown();
    // The peer can still be read here because Shutdown only marks it while a call of its own is
    // running.
    sawMarked = peer->IsShutdownRequested();
    peer->Think();  // does nothing on a marked peer
    peer->JoinTitleRoom(nullptr, &OnJoin, &log, true);
  };
  p->GetPlayerInfo("bob", &OnInfo, &log, true);
  // The peer was freed when GetPlayerInfo returned, so the fixture must not touch it again.
  Forget(p);
  EXPECT_TRUE(sawMarked);
  EXPECT_EQ(PeerClient::LiveCount(), live - 1);
  // The success and the refusal from the start of the test. The join made on the marked peer
  // reported nothing.
  EXPECT_EQ(log.Count("join "), 2u);
  // The server saw the peer go.
  bob->Think();
  ASSERT_TRUE(PumpUntil({bob}, [&] { return other.Count("left 0 alice") == 1; }));
}

TEST_F(PeerClientTest, DisconnectInsideACallbackWaitsForTheWalk) {
  Log log;
  PeerClient* p = InTitleRoom(log, "alice", 1);
  Log other;
  PeerClient* bob = InTitleRoom(other, "bob", 2);
  log.hook = [](PeerClient* peer, const std::string& e) {
    // The request comes in the middle of delivery, with "two" possibly queued behind it. Tearing
    // down the rooms and the chat client at once would pull them away from the running walk.
    if (e == "roommsg 0 bob one 0") peer->Disconnect();
  };
  bob->SendRoomMessage(kPeerTitleRoom, "one", kChatNormal);
  bob->SendRoomMessage(kPeerTitleRoom, "two", kChatNormal);
  ASSERT_TRUE(PumpUntil({p, bob}, [&] { return !p->IsConnected(); }));
  // A disconnect the program asked for has an empty reason, unlike one caused by a server error.
  EXPECT_TRUE(log.Has("disconnected "));
  EXPECT_FALSE(p->InRoom(kPeerTitleRoom));
  EXPECT_EQ(p->Chat(), nullptr);
}

}  // namespace
