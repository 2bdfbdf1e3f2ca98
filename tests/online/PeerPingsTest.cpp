/*
 * Checks how a peer chooses whom to ping, averages the answers and trades cross-ping reports. The
 * choice and the report parser are tested directly, on a bare player table and plain strings. The
 * fixture then runs an offline client: chat lines are fed in as received bytes, time moves only
 * through the manual clock, and a recording transport replaces the UDP pinger, so a ping stays
 * unanswered until a test answers it. The last test uses real loopback sockets and is skipped
 * unless an environment variable is set.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "online/ChatClient.h"
#include "online/OnlineUtilities.h"
#include "online/PeerNames.h"
#include "online/PeerPings.h"
#include "online/PeerPlayers.h"
#include "online/UdpPinger.h"
#include "platform/UdpSocket.h"
#include "tests/online/PeerTestSupport.h"

namespace peer_pings_test {

using namespace peertest;

uint32_t At(uint32_t hostIp) { return OnlineUtilities::ToNetworkOrder(hostIp); }

// ---------------------------------------------------------------------------
// The choice of whom to ping, on a bare player table.

PeerPlayer* Pingable(PeerPlayerTable& table, const char* nick) {
  PeerPlayer* p = table.Add(nick, false);
  p->pingMark = true;
  p->addressKnown = true;
  p->address = At(0x0A000001u);
  return p;
}

std::vector<std::string> Chosen(const PeerPlayerTable& table, uint32_t now, uint32_t budget) {
  // Choose writes its picks into this array and returns how many there are; only the first n
  // entries are read, in the order of preference.
  PeerPlayer* out[PeerPings::kMaxPerThink] = {};
  const uint32_t n = PeerPings::Choose(table, now, budget, out);
  std::vector<std::string> nicks;
  for (uint32_t i = 0; i < n; ++i) nicks.push_back(out[i]->nick);
  return nicks;
}

// Each row changes one otherwise pingable player and asks for a single pick, so the result is one
// nick or none. The paired rows sit on both sides of a limit: 119999 and 120000 ms for the
// back-off, 1999 and 2000 ms for the staging interval.
TEST(PeerPingsChoiceTest, WhoIsPingableNow) {
  const uint32_t now = 1000000;
  struct Row {
    const char* what;
    std::function<void(PeerPlayer&)> set;
    // Two clocks must both run out in a staging room: 2000 ms since the last ping and 3500 ms
    // since the last answer. The row sent 4000 ms ago but answered 3499 ms ago is therefore still
    // refused. With three answers a player counts as settled and waits 30000 ms instead of 5000.
    bool chosen;
  };
  const std::vector<Row> rows = {
      {"never pinged", [](PeerPlayer&) {}, true},
      {"no ping mark", [](PeerPlayer& p) { p.pingMark = false; }, false},
      {"no address", [](PeerPlayer& p) { p.addressKnown = false; }, false},
      {"ping in flight", [](PeerPlayer& p) { p.inFlight = true; }, false},
      {"the local player", [](PeerPlayer& p) { p.isLocal = true; }, false},
      {"playing in a room", [](PeerPlayer& p) { p.inRoomOf[0] = true, p.flags[0] = kPeerFlagPlaying; }, false},
      {"away in the staging room", [](PeerPlayer& p) { p.inRoomOf[2] = true, p.flags[2] = kPeerFlagAway; }, false},
      {"four lost, 119999 ms", [=](PeerPlayer& p) { p.lostInARow = 4, p.lastSent = now - 119999; }, false},
      {"four lost, 120000 ms", [=](PeerPlayer& p) { p.lostInARow = 4, p.lastSent = now - 120000; }, true},
      {"four lost across the wrap", [](PeerPlayer& p) { p.lostInARow = 4, p.lastSent = uint32_t(50000 - 120001); },
       true},
      {"three lost, 5000 ms", [=](PeerPlayer& p) { p.lostInARow = 3, p.lastSent = now - 5000; }, true},
      {"urgent though backed off", [=](PeerPlayer& p) { p.urgent = true, p.lostInARow = 9, p.lastSent = now - 10; },
       true},
      {"staging, 1999 ms", [=](PeerPlayer& p) { p.inRoomOf[2] = true, p.lastSent = now - 1999; }, false},
      {"staging, 2000 ms", [=](PeerPlayer& p) { p.inRoomOf[2] = true, p.lastSent = now - 2000, p.lastAnswer = now - 3500; },
       true},
      {"staging, answered 3499 ms ago",
       [=](PeerPlayer& p) { p.inRoomOf[2] = true, p.lastSent = now - 4000, p.lastAnswer = now - 3499; }, false},
      {"new, 4999 ms", [=](PeerPlayer& p) { p.answers = 2, p.lastSent = now - 4999; }, false},
      {"settled, 29999 ms", [=](PeerPlayer& p) { p.answers = 3, p.lastSent = now - 29999; }, false},
      {"settled, 30000 ms", [=](PeerPlayer& p) { p.answers = 3, p.lastSent = now - 30000, p.lastAnswer = now - 31500; },
       true},
  };
  for (const Row& row : rows) {
    // A fresh table for each row, so that no player or mark carries over from the row before.
    PeerPlayerTable table;
    row.set(*Pingable(table, "bob"));
    // This row needs a small clock value: at 50000, a ping sent 120001 ms earlier has the time
    // stamp 4294897295. Unsigned subtraction still gives 120001, past the back-off, where a plain
    // comparison of the two stamps would put the ping in the future.
    const bool wrap = std::string(row.what) == "four lost across the wrap";
    EXPECT_EQ(Chosen(table, wrap ? 50000 : now, 1).size(), row.chosen ? 1u : 0u) << row.what;
  }
}

TEST(PeerPingsChoiceTest, TheChosenArrayKeepsTheBestInOrder) {
  // Unanswered before answered, staging before the rest, operator or voice
  // in the staging room first, then the nicks: every criterion agrees with
  // the nicks here, so the order does not depend on the table's walk.
  PeerPlayerTable table;
  PeerPlayer* dov = Pingable(table, "dov");
  // One earlier answer is enough to put dov behind the three players who have not answered yet.
  dov->answered = 1;
  Pingable(table, "Cal");
  PeerPlayer* ben = Pingable(table, "ben");
  ben->inRoomOf[2] = true;
  PeerPlayer* ava = Pingable(table, "ava");
  ava->inRoomOf[2] = true;
  // Voice in the staging room lifts ava above ben, who is in the same room without it.
  ava->flags[2] = kPeerFlagVoice;
  const uint32_t now = 1000000;
  EXPECT_EQ(Chosen(table, now, 12), (std::vector<std::string>{"ava", "ben", "Cal", "dov"}));
  // A budget smaller than the number of candidates must keep the best ones, not the first ones met
  // while walking the table.
  EXPECT_EQ(Chosen(table, now, 2), (std::vector<std::string>{"ava", "ben"}));
  EXPECT_EQ(Chosen(table, now, 0), std::vector<std::string>{});
  EXPECT_TRUE(Chosen(table, now, 40).size() == 4u);
  // Among equals, the nick alone, without regard to case.
  PeerPlayerTable plain;
  for (const char* n : {"Zoe", "adam", "Mia", "bo"}) Pingable(plain, n);
  // Comparing raw bytes would put the capitals of Mia and Zoe first. Ignoring case gives adam, bo,
  // Mia, Zoe, and the budget of three drops Zoe.
  EXPECT_EQ(Chosen(plain, now, 3), (std::vector<std::string>{"adam", "bo", "Mia"}));
  // Nicks alike in their first 16 characters are told apart further on.
  PeerPlayerTable longNicks;
  for (const char* n : {"LongNickSharedPrefix_b", "longnicksharedprefix_A", "longnicksharedprefix"})
    Pingable(longNicks, n);
  // The shortest nick, a prefix of the others, comes first. After the shared 21 characters, A
  // sorts before b, although the capital L would win in a byte comparison.
  EXPECT_EQ(Chosen(longNicks, now, 3),
            (std::vector<std::string>{"longnicksharedprefix", "longnicksharedprefix_A", "LongNickSharedPrefix_b"}));
}

// A report is an address token, one space and a ping from 0 to 2147483647. A missing number, a
// negative one or one beyond int32_t is refused, and so is a token that is cut short or framed by
// Y on both sides.
TEST(PeerPingsChoiceTest, CrossPingTexts) {
  const std::string token = PeerNames::MakeAddressToken(At(0x0A000002u));
  struct Row {
    std::string text;
    bool ok;
    int32_t ping;
  };
  const std::vector<Row> rows = {
      {token + " 120", true, 120},
      {token + " 0", true, 0},
      {token + " 2147483647", true, 2147483647},
      {token + " 2147483648", false, 0},
      {token + " -5", false, 0},
      {token + " ", false, 0},
      {token, false, 0},
      {token.substr(0, 9) + " 120", false, 0},
      {"Xabc 12", false, 0},
      {"", false, 0},
      {"Y" + token.substr(1, 8) + "Y 120", false, 0},
  };
  for (const Row& r : rows) {
    uint32_t address = 0;
    // Starts at -1, which no accepted text can yield, so a parser that returns true without
    // storing the ping is caught.
    int32_t ping = -1;
    EXPECT_EQ(PeerPings::ParseCrossPing(r.text.c_str(), address, ping), r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(address, At(0x0A000002u)) << r.text;
      EXPECT_EQ(ping, r.ping) << r.text;
    }
  }
}

// ---------------------------------------------------------------------------
// The peer's pings under the manual clock, with a stand-in pinger.

struct FakePinger {
  struct Sent {
    uint32_t address;
    uint16_t port;
    PeerPings::Result callback;
    void* user;
    uint32_t timeout;
  };
  // Handed over when the transport starts and not tied to one ping. Tests call it to deliver a
  // measurement for any address, even when no ping was sent there.
  PeerPings::Result reply = nullptr;
  void* replyUser = nullptr;
  std::vector<Sent> sent;
  uint32_t thinks = 0;
  bool running = false;
};
// Global because the transport's lambdas capture nothing and can reach their state only this way.
// SetUp replaces it, so nothing leaks between tests.
FakePinger gFake;

const PeerPings::Transport kFakeTransport = {
    [](uint16_t port, PeerPings::Result reply, void* user) {
      // Refusing a second start while running makes a missing stop visible: the client's next
      // start would fail.
      if (gFake.running || port != PeerPings::kPort) return false;
      gFake.running = true;
      gFake.reply = reply;
      gFake.replyUser = user;
      return true;
    },
    [](uint32_t address, uint16_t port, PeerPings::Result callback, void* user, uint32_t timeout) {
      // Only records the ping. The callback runs when a test calls Answer, so until then the
      // player has a ping in flight and is not chosen again.
      gFake.sent.push_back({address, port, callback, user, timeout});
    },
    [] { ++gFake.thinks; },
    [] { gFake.running = false; },
};

class PeerPingsTest : public ::testing::Test {
 protected:
  static constexpr const char* kTitleRoom = "#GSP!vorns";
  static constexpr const char* kStagingRoom = "#GSP!vorns!MstageM";

  void SetUp() override {
    gFake = FakePinger();
    // The fake and the manual clock are in place before the client exists, so that it cannot touch
    // the real port or the real time. The clock starts at 1000000, a multiple of the 40 ms slot.
    PeerPings::SetTransport(&kFakeTransport);
    ManualNow() = 1000000;
    ChatClient::SetTickSource(&ManualTick);
    peer_ = PeerClient::Create(Events(log_));
    // All three room types ping, but only the third, the staging room, exchanges cross-ping
    // reports. The tests on reports rely on this difference.
    const int32_t ping[3] = {1, 1, 1}, cross[3] = {0, 0, 1};
    ASSERT_TRUE(peer_->SetTitle("vorns", "Rp4wQ9", "vorns", "Kx7qZ2", 1, 4, false, ping, cross));
    peer_->ConnectOffline("me", 7, &OnConnect, &log_);
    // The 302 line carries this player's own address and the 001 line completes the login. The
    // pinger is expected to be running once the client is connected.
    Feed(":s 302 :=+@1.2.3.4\r\n:s 001 me :hi\r\n");
    ASSERT_TRUE(peer_->IsConnected());
    ASSERT_TRUE(gFake.running);
  }
  void TearDown() override {
    // Shutdown has to run while the fake is still installed, or the stop would not reach gFake and
    // the check below could not see it.
    peer_->Shutdown();
    EXPECT_FALSE(gFake.running);
    ChatClient::SetTickSource(nullptr);
    PeerPings::SetTransport(nullptr);
  }
  void Feed(const std::string& text) {
    // Puts the bytes straight into the chat socket's input, and Think then handles them. The clock
    // does not move, so feeding lines opens no new ping slot.
    peer_->Chat()->Socket().Receive(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    peer_->Think();
  }
  std::string Sent() {
    const std::string out = peer_->Chat()->Socket().PendingOutput();
    // Clearing makes each call return only what was written since the one before, which is why
    // some tests call Sent just to discard old output.
    peer_->Chat()->Socket().ClearPendingOutput();
    return out;
  }
  // Enters a room holding only this player; then each (nick, host-order
  // address) joins it with its user name.
  void Enter(int32_t room, const std::vector<std::pair<std::string, uint32_t>>& players) {
    const std::string name = room == kPeerTitleRoom ? kTitleRoom : kStagingRoom;
    if (room == kPeerTitleRoom)
      peer_->JoinTitleRoom(nullptr, &OnJoin, &log_, false);
    else
      peer_->JoinStagingRoom(nullptr, name.c_str(), nullptr, &OnJoin, &log_, false);
    // The client's own join, a name list holding only itself as operator, and the end of that
    // list. The other players join afterwards, one line each, so that their user names are seen.
    Feed(":me!u@h JOIN " + name + "\r\n:s 353 me = " + name + " :@me\r\n:s 366 me " + name + " :e\r\n");
    for (const auto& [nick, ip] : players) Join(room, nick, ip);
  }
  void Join(int32_t room, const std::string& nick, uint32_t ip) {
    const std::string name = room == kPeerTitleRoom ? kTitleRoom : kStagingRoom;
    // The address travels inside the user name, which is how the client learns whom it can ping.
    // The profile id 5 is the same for everyone and plays no part here.
    Feed(":" + nick + "!" + PeerNames::MakeUserName(At(ip), 5) + "@h JOIN " + name + "\r\n");
  }
  void Advance(uint32_t ms) {
    // Thinks once however far the clock jumps, so Advance(60000) gives the peer one chance to ping
    // and not one for each slot passed.
    ManualNow() += ms;
    peer_->Think();
  }
  std::vector<uint32_t> SentTo() const {
    std::vector<uint32_t> out;
    for (const auto& s : gFake.sent) out.push_back(OnlineUtilities::ToHostOrder(s.address));
    return out;
  }
  // The answer to the last ping sent to ip (host order); -1: it timed out.
  void Answer(uint32_t ip, int32_t ping) {
    // Walks backwards to find the newest ping to this address. The test in the loop header runs
    // before the decrement, so the unsigned index ends cleanly at zero and an empty list is never
    // indexed.
    for (size_t i = gFake.sent.size(); i-- > 0;)
      if (gFake.sent[i].address == At(ip)) {
        gFake.sent[i].callback(At(ip), PeerPings::kPort, ping, nullptr, 0, gFake.sent[i].user);
        return;
      }
    ADD_FAILURE() << "no ping to " << ip;
  }

  Log log_;
  PeerClient* peer_ = nullptr;
};

constexpr uint32_t kBob = 0x0A000001u, kCal = 0x0A000002u, kDee = 0x0A000003u;

TEST_F(PeerPingsTest, OnePingAtTheFirstThinkThenOnePerSlotUpToTwelve) {
  Enter(kPeerTitleRoom, {{"bob", kBob}, {"cal", kCal}, {"dee", kDee}});
  EXPECT_TRUE(gFake.sent.empty());  // every think so far fell in the slot already used
  // Starting again frees the current slot, so the next Think can ping without the clock moving.
  peer_->Pings().Start();
  peer_->Think();
  EXPECT_EQ(SentTo(), std::vector<uint32_t>{kBob});
  EXPECT_EQ(gFake.sent[0].port, PeerPings::kPort);
  EXPECT_EQ(gFake.sent[0].timeout, PeerPings::kAnswerTimeoutMs);
  peer_->Think();
  // Moves to the last millisecond of the slot: from 1000000 the clock goes to 1000039, and one
  // more millisecond opens the next slot at 1000040.
  Advance(39 - ManualNow() % 40);  // still the same slot
  EXPECT_EQ(gFake.sent.size(), 1u);
  Advance(1);
  EXPECT_EQ(SentTo(), (std::vector<uint32_t>{kBob, kCal}));
  // A hundred slots pass, yet only dee is added, because the pings to bob and cal are still
  // unanswered.
  Advance(40 * 100);
  EXPECT_EQ(SentTo(), (std::vector<uint32_t>{kBob, kCal, kDee}));
  EXPECT_GT(gFake.thinks, 0u);

  // Playing or away in any room: not pinged.
  Answer(kBob, 100);
  Answer(kCal, 100);
  Answer(kDee, 100);
  Feed(":s 702 me " + std::string(kTitleRoom) + " bob BCAST :\\b_flags\\g\r\n");
  Feed(":s 702 me " + std::string(kTitleRoom) + " cal BCAST :\\b_flags\\a\r\n");
  int32_t flags = 0;
  ASSERT_TRUE(peer_->GetPlayerFlags(kPeerTitleRoom, "bob", flags));
  ASSERT_EQ(flags, kPeerFlagPlaying);
  gFake.sent.clear();
  // Longer than the 5000 ms interval for new players and the 30000 ms one for settled players, so
  // dee is due whichever applies.
  Advance(60000);
  EXPECT_EQ(SentTo(), std::vector<uint32_t>{kDee});
}

TEST_F(PeerPingsTest, AStagingRoomJoinerIsPingedAtTheNextThink) {
  Enter(kPeerTitleRoom, {{"bob", kBob}});
  Advance(40);
  ASSERT_EQ(SentTo(), std::vector<uint32_t>{kBob});
  Answer(kBob, 80);
  peer_->Think();
  EXPECT_TRUE(log_.Has("ping bob 80"));
  Advance(40);
  EXPECT_EQ(gFake.sent.size(), 1u);
  // Joining the staging room makes bob urgent. He was pinged only 40 ms ago, well inside every
  // interval, and is still pinged in the next slot.
  Enter(kPeerStagingRoom, {{"bob", kBob}});
  Advance(40);
  EXPECT_EQ(SentTo(), (std::vector<uint32_t>{kBob, kBob}));
  Answer(kBob, 90);
  Advance(40);
  EXPECT_EQ(gFake.sent.size(), 2u);  // no longer urgent: the staging interval holds
  // The interval alone is not enough after an answer; the extra wait that follows an answer has to
  // pass as well.
  Advance(PeerPings::kStagingIntervalMs + PeerPings::kAfterAnswerMs);
  EXPECT_EQ(gFake.sent.size(), 3u);
}

TEST_F(PeerPingsTest, AfterFourLostPingsTheNextComesTwoMinutesAfterTheLast) {
  Enter(kPeerTitleRoom, {{"cal", kCal}});
  for (int lost = 0; lost < 4; ++lost) {
    // Long enough for the ordinary interval of a new player, so each of the first four losses is
    // followed by a normal retry.
    Advance(PeerPings::kNewPlayerIntervalMs + PeerPings::kAfterAnswerMs);
    ASSERT_EQ(gFake.sent.size(), size_t(lost + 1));
    Answer(kCal, -1);
  }
  // The fourth ping was sent and lost without the clock moving, so this is also its sending time,
  // from which the back-off is counted.
  const uint32_t last = ManualNow();
  Advance(PeerPings::kBackOffMs - 1);
  EXPECT_EQ(gFake.sent.size(), 4u);
  Advance(1);
  EXPECT_EQ(gFake.sent.size(), 5u);
  EXPECT_EQ(ManualNow() - last, PeerPings::kBackOffMs);
  int32_t ping = 0;
  EXPECT_FALSE(peer_->GetPlayerPing("cal", ping));  // never answered
  // The local player is never pinged but has a ping of 0, while a player who has not answered has
  // none at all.
  EXPECT_TRUE(peer_->GetPlayerPing("me", ping));
  EXPECT_EQ(ping, 0);
}

TEST_F(PeerPingsTest, TheAverageKeepsTheLastFourAnswers) {
  Enter(kPeerTitleRoom, {{"dee", kDee}, {"eve", 0x0A000004u}});
  int32_t ping = 0;
  for (int32_t t : {100, 200, 300}) gFake.reply(At(kDee), PeerPings::kPort, t, nullptr, 0, gFake.replyUser);
  ASSERT_TRUE(peer_->GetPlayerPing("dee", ping));
  // With fewer than four answers the sum is divided by their number: (100 + 200 + 300) / 3 = 200.
  // The fifth answer then pushes out the first, which gives 1400 / 4 = 350. The average can be
  // read at once, before the next Think.
  EXPECT_EQ(ping, 200);
  for (int32_t t : {400, 500}) gFake.reply(At(kDee), PeerPings::kPort, t, nullptr, 0, gFake.replyUser);
  ASSERT_TRUE(peer_->GetPlayerPing("dee", ping));
  EXPECT_EQ(ping, (500 + 400 + 300 + 200) / 4);
  // An answer from nobody known, or a time-out there, changes nothing.
  gFake.reply(At(0x0A0000FFu), PeerPings::kPort, 10, nullptr, 0, gFake.replyUser);
  gFake.reply(At(kDee), PeerPings::kPort, -1, nullptr, 0, gFake.replyUser);
  peer_->Think();
  // One event for each of dee's five answers. The second count shows that neither the unknown
  // address nor the time-out added one.
  EXPECT_EQ(log_.Count("ping dee "), 5u);
  EXPECT_EQ(log_.Count("ping "), 5u);
  EXPECT_FALSE(peer_->GetPlayerPing("eve", ping));
}

TEST_F(PeerPingsTest, CrossPingReportsGoOnlyIntoSmallCrossPingingRoomsAndAreSpaced) {
  Enter(kPeerTitleRoom, {{"bob", kBob}, {"cal", kCal}});
  Enter(kPeerStagingRoom, {{"bob", kBob}, {"cal", kCal}});
  Sent();
  gFake.reply(At(kBob), PeerPings::kPort, 100, nullptr, 0, gFake.replyUser);
  gFake.reply(At(kCal), PeerPings::kPort, 300, nullptr, 0, gFake.replyUser);
  Advance(40);
  // One report a think at most; only the staging room pings across.
  const std::string first = Sent();
  const std::string bobReport = "PNG " + PeerNames::MakeAddressToken(At(kBob)) + " 100";
  const std::string calReport = "PNG " + PeerNames::MakeAddressToken(At(kCal)) + " 300";
  // Either player may be reported first, so the test notes which one it was and expects the other
  // in the second report.
  const bool bobFirst = first.find(bobReport) != std::string::npos;
  EXPECT_NE(first.find(std::string("UTM ") + kStagingRoom + " :" + (bobFirst ? bobReport : calReport)),
            std::string::npos)
      << first;
  EXPECT_EQ(first.find(std::string("UTM ") + kTitleRoom + " "), std::string::npos) << first;
  Advance(PeerPings::kReportSpacingMs);
  EXPECT_EQ(Sent().find("PNG"), std::string::npos);  // 2000 ms per peer
  // The spacing must be exceeded, not just reached: nothing goes out at exactly kReportSpacingMs,
  // and one millisecond later the waiting report does.
  Advance(1);
  EXPECT_NE(Sent().find(bobFirst ? calReport : bobReport), std::string::npos);
  // Reported already: a new answer is told again only 5000 ms after the last report.
  gFake.reply(At(bobFirst ? kBob : kCal), PeerPings::kPort, bobFirst ? 100 : 300, nullptr, 0, gFake.replyUser);
  // By now 4002 ms have passed since this player's first report: enough for the spacing between
  // reports, too little for the 5000 ms between two about the same player.
  Advance(PeerPings::kReportSpacingMs + 1);
  EXPECT_EQ(Sent().find("PNG"), std::string::npos);
  Advance(PeerPings::kPlayerReportSpacingMs);
  EXPECT_NE(Sent().find("PNG"), std::string::npos);

  // A room of more than 32 players hears no report.
  for (int i = 0; i < 31; ++i) Join(kPeerStagingRoom, "p" + std::to_string(i), 0x0B000000u + uint32_t(i));
  ASSERT_EQ(peer_->PlayerCount(kPeerStagingRoom), 34);
  gFake.reply(At(kBob), PeerPings::kPort, 120, nullptr, 0, gFake.replyUser);
  Sent();
  Advance(PeerPings::kPlayerReportSpacingMs + 1);
  EXPECT_EQ(Sent().find("PNG"), std::string::npos);
}

TEST_F(PeerPingsTest, ReceivedCrossPingsBecomeEventsOnlyFromTheRightPlaces) {
  // The rows depend on who shares a room: bob is in both, dee only in the title room and cal only
  // in the staging room.
  Enter(kPeerTitleRoom, {{"bob", kBob}, {"dee", kDee}});
  Enter(kPeerStagingRoom, {{"bob", kBob}, {"cal", kCal}});
  const std::string cal = PeerNames::MakeAddressToken(At(kCal));
  const std::string dee = PeerNames::MakeAddressToken(At(kDee));
  const std::string bob = PeerNames::MakeAddressToken(At(kBob));
  const std::string staging = std::string(" UTM ") + kStagingRoom + " :";
  const std::string title = std::string(" UTM ") + kTitleRoom + " :";
  // Each row uses a different ping value, so an event can match only the line that caused it.
  struct Row {
    std::string line;
    std::string event;  // empty: none
  };
  // A private report has no room of its own, so sender and subject must share a room that pings
  // across. Bob and cal share the staging room; bob and dee share only the title room, so that
  // report is dropped.
  const std::vector<Row> rows = {
      {":bob!u@h" + staging + "PNG " + cal + " 120", "crossping bob cal 120"},
      {":bob!u@h" + staging + "PNX " + cal + " 121", "crossping bob cal 121"},
      {":bob!u@h" + title + "PNG " + dee + " 122", ""},  // no cross-pinging there
      {":bob!u@h" + staging + "PNG", ""},
      {":bob!u@h" + staging + "PNG Xshort 123", ""},
      {":bob!u@h" + staging + "PNG " + PeerNames::MakeAddressToken(At(0x0A0000EEu)) + " 124", ""},
      {":bob!u@h" + staging + "PNG " + bob + " 125", ""},  // naming itself
      {":dee!u@h" + staging + "PNG " + cal + " 126", ""},  // not in that room
      {":zed!u@h" + staging + "PNG " + cal + " 127", ""},  // nobody known
      {":bob!u@h UTM me :PNG " + cal + " 128", "crossping bob cal 128"},
      {":bob!u@h UTM me :PNG " + dee + " 129", ""},  // private, no shared cross-pinging room
      {":bob!u@h" + staging + "PNG " + cal + " -130", ""},
      {":bob!u@h" + staging + "PNG " + cal + " 99999999999", ""},
  };
  for (const Row& r : rows) {
    log_.events.clear();
    Feed(r.line + "\r\n");
    // An exact count, so a report announced twice fails just as an unwanted one does.
    EXPECT_EQ(log_.Count("crossping "), r.event.empty() ? 0u : 1u) << r.line;
    if (!r.event.empty()) {
      EXPECT_TRUE(log_.Has(r.event)) << r.line;
    }
  }
}

TEST_F(PeerPingsTest, LeavingTheLastPingingRoomClearsTheMarksAndStoppingEndsThePinger) {
  // Only the staging room pings now, so being in the title room gives bob no reason to be pinged.
  const int32_t ping[3] = {0, 0, 1};
  ASSERT_TRUE(peer_->SetTitle("vorns", "Rp4wQ9", "vorns", "Kx7qZ2", 1, 4, false, ping, ping));
  // A title set while connected: pinging starts again.
  EXPECT_TRUE(gFake.running);
  Enter(kPeerTitleRoom, {{"bob", kBob}});
  Enter(kPeerStagingRoom, {{"bob", kBob}});
  // No time has passed since bob joined, so he has not been pinged yet. Leaving the staging room
  // takes away his ping mark, and even a minute later nothing is sent.
  Feed(":bob!u@h PART " + std::string(kStagingRoom) + " :bye\r\n");
  Advance(60000);
  EXPECT_TRUE(gFake.sent.empty());
  peer_->ClearTitle();
  EXPECT_FALSE(gFake.running);
  const int32_t none[3] = {0, 0, 0};
  ASSERT_TRUE(peer_->SetTitle("vorns", "Rp4wQ9", "vorns", "Kx7qZ2", 1, 4, false, none, none));
  EXPECT_FALSE(gFake.running);  // no room pings
}

// ---------------------------------------------------------------------------
// Over real UDP on the pinger's fixed port: raw sockets on 127.0.0.2 and
// 127.0.0.3 stand for the other players' pingers.

TEST(PeerPingPortTest, PingsAndAnswersOverUdp) {
  // The ping port is fixed, so two processes running this test at once would collide. The variable
  // tells that the caller has made sure of sole use.
  if (!std::getenv("VORNS_PING_PORT_LOCKED")) GTEST_SKIP() << "takes the ping port: run by peer_ping_port";
  Log log;
  PeerClient* peer = PeerClient::Create(Events(log));
  const int32_t ping[3] = {1, 1, 1};
  ASSERT_TRUE(peer->SetTitle("vorns", "Rp4wQ9", "vorns", "Kx7qZ2", 1, 4, false, ping, nullptr));
  peer->ConnectOffline("me", 7, &OnConnect, &log);
  auto feed = [&](const std::string& text) {
    peer->Chat()->Socket().Receive(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    peer->Think();
  };
  feed(":s 302 :=+@1.2.3.4\r\n:s 001 me :hi\r\n");
  ASSERT_TRUE(peer->Pings().Enabled());
  peer->JoinTitleRoom(nullptr, &OnJoin, &log, false);
  feed(":me!u@h JOIN #GSP!vorns\r\n:s 353 me = #GSP!vorns :@me\r\n:s 366 me #GSP!vorns :e\r\n");
  int32_t error = 0;
  // The two players can use the same port as the peer because each binds a loopback address of its
  // own.
  platform::SocketHandle bob = platform::UdpOpenAt(0x7F000002u, PeerPings::kPort, true, error);
  platform::SocketHandle cal = platform::UdpOpenAt(0x7F000003u, PeerPings::kPort, true, error);
  ASSERT_NE(bob, platform::kNoSocket);
  ASSERT_NE(cal, platform::kNoSocket);
  // Both players join before any packet is handled, so that their addresses already belong to
  // known nicks when the measurements arrive.
  feed(":bob!" + PeerNames::MakeUserName(At(0x7F000002u), 1) + "@h JOIN #GSP!vorns\r\n");
  feed(":cal!" + PeerNames::MakeUserName(At(0x7F000003u), 2) + "@h JOIN #GSP!vorns\r\n");

  // bob answers the peer's ping; cal pings the peer and acknowledges its reply.
  uint8_t mine[UdpPinger::kPacketSize] = {UdpPinger::kMagic, UdpPinger::kVersion, 0, 1, 0x12, 0x34, 0, 0};
  platform::UdpSendTo(cal, mine, UdpPinger::kPacketSize, platform::kIPv4Loopback, PeerPings::kPort, error);
  bool answered = false, acknowledged = false;
  // Bounded by time, not by turns: on a loaded machine a turn's sleep can take
  // far longer than asked, and the reply then lands after the loop.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < until) {
    peer->Think();
    uint8_t in[64];
    uint32_t ip = 0;
    uint16_t port = 0;
    if (platform::UdpReceiveFrom(bob, in, sizeof in, ip, port, error) == int32_t(UdpPinger::kPacketSize) &&
        in[3] == UdpPinger::kTypePing) {
      // Copies bytes 4 and 5 of the ping into the reply, so that the peer can match it with the
      // ping it sent to bob.
      uint8_t reply[UdpPinger::kPacketSize] = {UdpPinger::kMagic, UdpPinger::kVersion, 0, 2, in[4], in[5], 0, 0};
      platform::UdpSendTo(bob, reply, UdpPinger::kPacketSize, ip, port, error);
      answered = true;
    }
    // The peer may ping cal too, but only a reply carrying 0x12 0x34 is handled here. Cal never
    // answers a ping, so her measurement has to come from the acknowledgement.
    if (platform::UdpReceiveFrom(cal, in, sizeof in, ip, port, error) == int32_t(UdpPinger::kPacketSize) &&
        in[3] == UdpPinger::kTypeReply && in[4] == 0x12 && in[5] == 0x34) {
      // Returns bytes 6 and 7 of the peer's reply, which lets the peer time the way from its reply
      // to this acknowledgement.
      uint8_t ack[UdpPinger::kPacketSize] = {UdpPinger::kMagic, UdpPinger::kVersion, 0, 3, 0, 0, in[6], in[7]};
      platform::UdpSendTo(cal, ack, UdpPinger::kPacketSize, ip, port, error);
      acknowledged = true;
    }
    if (log.Count("ping bob ") > 0 && log.Count("ping cal ") > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(answered);
  EXPECT_TRUE(acknowledged);
  EXPECT_EQ(log.Count("ping bob "), 1u);
  EXPECT_EQ(log.Count("ping cal "), 1u);
  // Starts below zero, so the check for 0 or more also shows that a value was stored.
  int32_t measured = -1;
  EXPECT_TRUE(peer->GetPlayerPing("bob", measured));
  EXPECT_GE(measured, 0);
  EXPECT_LT(measured, 5000);
  platform::UdpClose(bob);
  platform::UdpClose(cal);
  peer->Shutdown();
}

}  // namespace peer_pings_test
