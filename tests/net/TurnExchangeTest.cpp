// The turn exchange of the session core over 127.0.0.1 under the manual clock:
// packets numbered per sender, complete turns handed out in slot order,
// leaving and lagging players dropped at a turn every machine reaches.
#include <gtest/gtest.h>

#include <string>

#include "net/NetWire.h"
#include "net/Z_PacketBufferPool.h"
#include "net/Z_SendList.h"
#include "net/Z_TurnNumber.h"
#include "tests/net/SessionTestSupport.h"

using namespace nettest;

namespace {
using Bytes = std::vector<uint8_t>;

bool SendText(SessionPeer& p, const std::string& text) {
  Z_SendSegment s{uint32_t(text.size()), text.data(), nullptr};
  Z_SendList list;
  list.Append(s);
  return p.session.SendTurn(list, -1);
}

// The texts of one gathered turn by player id ("-" for no packet); empty when
// the turn is incomplete.
std::vector<std::string> Gather(SessionPeer& p, uint32_t players = 3) {
  Z_PacketBuffer* out[8];
  if (!p.session.GatherTurn(8, out)) return {};
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < players; ++i) {
    if (!out[i]) {
      texts.push_back("-");
      continue;
    }
    std::string t(p.pool.GetLength(out[i]), '\0');
    p.pool.ReadAll(out[i], t.data(), uint32_t(t.size()));
    texts.push_back(t);
  }
  return texts;
}

std::string Turn(int player, int turn) { return "p" + std::to_string(player) + "t" + std::to_string(turn); }

void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A session of n players, all joined outside the game and then put in game.
struct Players {
  SessionMesh mesh;
  explicit Players(int n) {
    SessionPeer& host = mesh.Add();
    EXPECT_TRUE(host.Host("p0"));
    for (int i = 1; i < n; ++i) EXPECT_EQ(mesh.JoinHost("p" + std::to_string(i)).session.GetState(), Z_Session::kInSession);
    for (auto& p : mesh.peers) {
      p->session.SetInGame(true);
      p->events.clear();
    }
  }
  SessionPeer& operator[](int i) { return *mesh.peers[size_t(i)]; }
  // Pumps only the given players, a round at a time.
  void PumpOnly(std::initializer_list<int> ids, int rounds = 4, uint32_t step = 5) {
    for (int r = 0; r < rounds; ++r) {
      for (int id : ids) (*this)[id].session.Pump(true);
      NetClock::Advance(step);
    }
  }
};
}  // namespace

TEST(TurnNumberTest, StepsSkipMinusOneAndDistancesCountTheSkip) {
  EXPECT_EQ(Z_TurnNumber::Next(-2), 0);
  EXPECT_EQ(Z_TurnNumber::Next(0), 1);
  EXPECT_EQ(Z_TurnNumber::Next(0x7FFFFFFF), int32_t(0x80000000));
  EXPECT_EQ(Z_TurnNumber::Prev(0), -2);
  EXPECT_EQ(Z_TurnNumber::Prev(5), 4);
  struct Case {
    int32_t a, b;
    uint32_t distance;
  };
  const Case cases[] = {{7, 3, 4u}, {3, 3, 0u}, {0, -2, 0u}, {3, 7, 0xFFFFFFFAu}, {-3, -5, 2u}};
  for (const Case& c : cases) EXPECT_EQ(Z_TurnNumber::Distance(c.a, c.b), c.distance) << c.a << " " << c.b;
  EXPECT_TRUE(Z_TurnNumber::InRange(5, 3, 9));
  EXPECT_FALSE(Z_TurnNumber::InRange(10, 3, 9));
  EXPECT_TRUE(Z_TurnNumber::InRange(-3, -5, 2)) << "a range that wraps";
  EXPECT_TRUE(Z_TurnNumber::InRange(int32_t(0x80000001), 0x7FFFFFF0, int32_t(0x80000005)));
  EXPECT_FALSE(Z_TurnNumber::InRange(0, 0x7FFFFFF0, int32_t(0x80000005)));
}

TEST(TurnExchangeTest, TurnsCompleteOnlyWithEveryPlayersPacketInSlotOrder) {
  Players t(3);
  EXPECT_EQ(t[1].session.GetSentTurn(), -2) << "a joiner at turn 0 has sent the turn before it";
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(SendText(t[i], Turn(i, 0)));
  EXPECT_EQ(t[1].session.GetSentTurn(), 0) << "-2 is followed by 0";
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(SendText(t[i], Turn(i, 1)));
  t.mesh.Pump(6);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Gather(t[i]), (std::vector<std::string>{"p0t0", "p1t0", "p2t0"}));
    EXPECT_TRUE(Gather(t[i]).empty()) << "turn 1 lacks player 2's packet";
    EXPECT_EQ(t[i].session.GetExecutedTurn(), 1);
    EXPECT_EQ(t[i].session.GetLastPacketNumber(2), 0);
    EXPECT_EQ(t[i].session.GetLastPacketNumber(0), 1);
  }
  ASSERT_TRUE(SendText(t[2], Turn(2, 1)));
  t.mesh.Pump(6);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Gather(t[i]), (std::vector<std::string>{"p0t1", "p1t1", "p2t1"})) << i;
  // Every receipt posted 10 with its sender, and each complete turn 11 with its number.
  const auto complete = t[1].Of(11);
  ASSERT_FALSE(complete.empty());
  EXPECT_EQ(complete.back().player, 1);
  // Nothing flows outside the game.
  t[0].session.SetInGame(false);
  EXPECT_FALSE(SendText(t[0], "x"));
  EXPECT_TRUE(Gather(t[0]).empty());
}

TEST(TurnExchangeTest, AJoinerAdmittedAtTurnTIsNumberedFromTAndArrivesWithThatTurn) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host());
  host.session.SetInGame(true);
  for (int turn = 0; turn < 5; ++turn) ASSERT_TRUE(SendText(host, Turn(0, turn)));
  mesh.Pump(2);
  for (int turn = 0; turn < 3; ++turn) ASSERT_FALSE(Gather(host, 2).empty());
  host.events.clear();
  SessionPeer& joiner = mesh.JoinHost("late");
  ASSERT_EQ(joiner.session.GetState(), Z_Session::kInSession);
  EXPECT_EQ(host.session.GetPlayer(1).startTurn, 5);
  EXPECT_EQ(joiner.session.GetExecutedTurn(), 5);
  // In game the turn events wait for the turn they happen in.
  for (uint32_t e : {26u, 27u, 28u, 29u}) EXPECT_TRUE(host.Of(e).empty()) << e;
  joiner.session.SetInGame(true);
  ASSERT_TRUE(SendText(joiner, "first"));
  ASSERT_TRUE(SendText(host, Turn(0, 5)));
  mesh.Pump(6);
  EXPECT_EQ(Gather(host, 2), (std::vector<std::string>{"p0t3", "-"}));
  EXPECT_EQ(Gather(host, 2), (std::vector<std::string>{"p0t4", "-"}));
  const size_t before = host.Of(26).size();
  mesh.Pump(4);
  EXPECT_EQ(host.Of(26).size(), before) << "never from a pump";
  EXPECT_EQ(Gather(host, 2), (std::vector<std::string>{"p0t5", "first"}));
  ASSERT_EQ(host.Of(26).size(), before + 1) << "the turn it takes part from";
  EXPECT_EQ(host.Of(26).back().player, 1);
  EXPECT_EQ(host.session.GetPlayer(1).state, Z_SessionPlayer::kActive);
  EXPECT_EQ(Gather(joiner, 2), (std::vector<std::string>{"p0t5", "first"}));
}

TEST(TurnExchangeTest, ALeaverAtSentTurnSevenIsRemovedWhenTurnEightIsHandedOut) {
  Players t(2);
  for (int turn = 0; turn < 8; ++turn) ASSERT_TRUE(SendText(t[1], Turn(1, turn)));
  for (int turn = 0; turn < 10; ++turn) ASSERT_TRUE(SendText(t[0], Turn(0, turn)));
  t.mesh.Pump(4);
  t[1].session.Disconnect(nullptr, nullptr);
  t.mesh.Pump(6);
  ASSERT_EQ(t[0].session.GetPlayer(1).state, Z_SessionPlayer::kLeaving);
  EXPECT_EQ(t[0].session.GetPlayer(1).leaveTurn, 8);
  for (int turn = 0; turn < 8; ++turn) EXPECT_EQ(Gather(t[0], 2), (std::vector<std::string>{Turn(0, turn), Turn(1, turn)}));
  EXPECT_TRUE(t[0].Of(27).empty());
  EXPECT_EQ(Gather(t[0], 2), (std::vector<std::string>{"p0t8", "-"})) << "turn 8 does not wait";
  ASSERT_EQ(t[0].Of(27).size(), 1u);
  EXPECT_EQ(t[0].Of(27)[0].player, 1);
  EXPECT_EQ(t[0].session.GetPlayer(1).state, Z_SessionPlayer::kFree);
  EXPECT_EQ(Gather(t[0], 2), (std::vector<std::string>{"p0t9", "-"}));
}

TEST(TurnExchangeTest, PacketsOlderThanTheHistoryAreReleasedOnePerGatheredTurn) {
  Players t(2);
  for (int turn = 0; turn < 12; ++turn) {
    ASSERT_TRUE(SendText(t[0], Turn(0, turn)));
    ASSERT_TRUE(SendText(t[1], Turn(1, turn)));
  }
  t.mesh.Pump(6);
  ASSERT_EQ(t[0].session.HeldPackets(1), 12u);
  const int32_t before = t[0].pool.InUse();
  for (uint32_t e = 0; e < 12; ++e) {
    ASSERT_FALSE(Gather(t[0], 2).empty());
    // After turn e: turns e-4.. stay, one released per turn once there are older ones.
    const uint32_t released = e >= 5 ? e - 4 : 0;
    EXPECT_EQ(t[0].session.HeldPackets(1), 12u - released) << e;
    EXPECT_EQ(t[0].session.HeldPackets(0), 12u - released) << e;
  }
  EXPECT_EQ(int32_t(t[0].pool.InUse()), before - 14);
}

namespace {
// Host, player 1 and player 2 in game; messages handed to player 1 as if they
// came on its connection to the host or to player 2.
struct Injected : Players {
  Injected() : Players(3) {}
  Z_Session& one() { return (*this)[1].session; }
  void Deliver(int from, const Bytes& m) {
    one().InjectMessage(one().GetPlayer(from).connection, m.data(), uint32_t(m.size()));
    one().Pump(true);
  }
};

Bytes Ack(uint32_t n, std::initializer_list<uint32_t> words, std::initializer_list<int32_t> numbers) {
  Bytes m{22};
  Put32(m, uint32_t(-2));
  Put32(m, n);
  for (uint32_t w : words) Put32(m, w);
  for (int32_t v : numbers) Put32(m, uint32_t(v));
  return m;
}
}  // namespace

TEST(TurnExchangeTest, AcknowledgementsAreTakenOnlyAtTheirExactLength) {
  struct Case {
    const char* what;
    Bytes message;
    bool taken;
  };
  const std::initializer_list<int32_t> numbers = {3, 4, 5, -1, -1, -1, -1, -1};
  Bytes shortOne = Ack(8, {0}, numbers);
  shortOne.pop_back();
  Bytes longOne = Ack(8, {0}, numbers);
  longOne.push_back(0);
  const Case cases[] = {
      {"exact", Ack(8, {0x4}, numbers), true},
      {"flags beyond the count", Ack(8, {0xFFFFFF04u}, numbers), true},
      {"one byte short", shortOne, false},
      {"one byte long", longOne, false},
      {"a count other than the session's", Ack(4, {0}, {1, 2, 3, 4, 5, 6, 7, 8}), false},
      // ceil(n/32) wraps to 0 in 32 bits: the 41 bytes would pass a length check.
      {"a count whose word count wraps", Ack(0xFFFFFFFFu, {}, numbers), false},
      {"no count", Bytes{22, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Injected t;
    t.Deliver(2, c.message);
    const Z_SessionPlayer two = t.one().GetPlayer(2);
    EXPECT_EQ(t.one().GetPlayerDelaySample(2, 0), c.taken ? 0 : -1);
    if (!c.taken) continue;
    EXPECT_EQ(two.reported[0], 3);
    EXPECT_EQ(two.reported[2], 5);
    EXPECT_EQ(two.reported[3], -1) << "the numbers of players gone";
    EXPECT_EQ(two.flagged, (std::vector<uint8_t>{0, 0, 1, 0, 0, 0, 0, 0})) << "only the session's ids count";
    EXPECT_EQ(t.one().GetPlayerDelaySample(2, 1), -1);
    EXPECT_EQ(t.one().GetPlayerDelaySample(2, 2), 0);
  }
}

TEST(TurnExchangeTest, TurnPacketsComeOnlyFromAdmittedPlayersAndWithinSixtyFourTurns) {
  // A joiner whose host entry has a greeting but no start turn: its packets have no number.
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  host.autoAccept = false;
  ASSERT_TRUE(host.Host());
  SessionPeer& j = mesh.Add();
  ASSERT_TRUE(j.Join(host, "j"));
  ASSERT_TRUE(mesh.PumpUntil([&] { return !host.Of(16).empty(); }));
  Z_Session& s = j.session;
  for (const Bytes& m : {Bytes{5, 1, 0, 0, 0, 0, 0, 0, 0}, Bytes{16, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0},
                         Bytes{28, 0, 0, 'x'}})
    s.InjectMessage(s.GetHostConnection(), m.data(), uint32_t(m.size()));
  EXPECT_EQ(s.GetPlayer(0).state, Z_SessionPlayer::kAdmitted);
  EXPECT_EQ(s.GetPlayer(0).packetCounter, -1);
  EXPECT_EQ(s.HeldPackets(0), 0u);

  // A player 65 turns ahead of the executed turn is dropped (reason 16).
  Injected t;
  for (int turn = 0; turn <= 64; ++turn) t.Deliver(2, Bytes{28, 2, 0, uint8_t(turn)});
  EXPECT_EQ(t.one().HeldPackets(2), 65u);
  EXPECT_TRUE(t[1].Of(4).empty());
  t.Deliver(2, Bytes{28, 2, 0, 65});
  ASSERT_EQ(t[1].Of(4).size(), 1u);
  EXPECT_EQ(t[1].Of(4)[0].extra, Z_Session::kLagDropReason);
  EXPECT_EQ(t.one().HeldPackets(2), 0u);
}

TEST(TurnExchangeTest, RelayedPacketsFillOnlyTheNextTurnOfAVotedPlayer) {
  struct Case {
    const char* what;
    int from;
    int32_t player, turn;
    bool vote;
    uint32_t held;  // packets held from player 2 afterwards (one of its own at turn 0)
  };
  const Case cases[] = {
      {"the next turn", 0, 2, 1, true, 2},
      {"a gap", 0, 2, 2, true, 1},
      {"a turn held", 0, 2, 0, true, 1},
      {"not voted out", 0, 2, 1, false, 1},
      {"from the player itself", 2, 2, 1, true, 1},
      {"for an id out of range", 0, 9, 1, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Injected t;
    t.Deliver(2, Bytes{28, 2, 0, 'a'});
    if (c.vote) t.one().FlagPlayer(2);
    Bytes m{23};
    Put32(m, uint32_t(c.player));
    Put32(m, uint32_t(c.turn));
    m.push_back('r');
    t.Deliver(c.from, m);
    EXPECT_EQ(t.one().HeldPackets(2), c.held);
  }
  // Never past the turn the player leaves at.
  Injected t;
  t.Deliver(2, Bytes{28, 2, 0, 'a'});
  t.Deliver(2, Bytes{20, 0, 0, 0, 0});  // leaves after turn 0: gone at 1
  t.one().FlagPlayer(2);
  Bytes past{23, 2, 0, 0, 0, 2, 0, 0, 0, 'r'};
  t.Deliver(0, Bytes{23, 2, 0, 0, 0, 1, 0, 0, 0, 'r'});
  EXPECT_EQ(t.one().HeldPackets(2), 2u) << "the leave turn itself";
  t.Deliver(0, past);
  EXPECT_EQ(t.one().HeldPackets(2), 2u);
}

// A joiner that cannot get into the game (its start turn never comes while a
// player is silent) is flagged by the lagging host a minute after its
// last change of state, not before.
TEST(TurnExchangeTest, AJoinerStuckOnItsWayInIsFlaggedAfterAMinuteWhileLagging) {
  Players t(2);
  t[0].session.SetLagThreshold(500);
  SessionPeer& j = t.mesh.Add();
  ASSERT_TRUE(j.Join(t[0], "p2"));
  auto pumpHostAndJoiner = [&](int rounds, uint32_t step) {
    for (int r = 0; r < rounds; ++r) {
      t[0].session.Pump(true);
      j.session.Pump(true);
      NetClock::Advance(step);
    }
  };
  // Admitted with every player's word, then player 1 falls silent: no turn
  // moves, the joiner waits for its start turn and the host lags.
  ASSERT_TRUE(t.mesh.PumpUntil([&] { return t[0].session.GetPlayer(2).state >= Z_SessionPlayer::kAdmitted; }));
  pumpHostAndJoiner(200, 5);
  const Z_SessionPlayer joiner = t[0].session.GetPlayer(2);
  ASSERT_GE(joiner.state, Z_SessionPlayer::kAdmitted);
  ASSERT_LE(joiner.state, Z_SessionPlayer::kInExchange);
  ASSERT_TRUE(t[0].session.IsLagging());
  EXPECT_EQ(t[0].session.GetPlayer(0).flagged[2], 0);
  NetClock::Advance(joiner.stateTime + Z_Session::kSlowAdmissionMs - 1 - NetClock::Now());
  pumpHostAndJoiner(1, 0);
  EXPECT_EQ(t[0].session.GetPlayer(0).flagged[2], 0);
  NetClock::Advance(1);
  pumpHostAndJoiner(1, 0);
  EXPECT_EQ(t[0].session.GetPlayer(0).flagged[2], 1);
}

TEST(TurnExchangeTest, ASilentPlayerOfTwoIsDroppedOnlyAfterTheVote) {
  Players t(2);
  t[0].session.SetLagThreshold(500);
  for (int turn = 0; turn < 4; ++turn) ASSERT_TRUE(SendText(t[0], Turn(0, turn)));
  for (int turn = 0; turn < 3; ++turn) ASSERT_TRUE(SendText(t[1], Turn(1, turn)));
  t.mesh.Pump(4);
  ASSERT_FALSE(Gather(t[0], 2).empty());
  // Player 1 falls silent: only the host runs.
  t.PumpOnly({0}, 120, 10);
  ASSERT_EQ(t[0].Of(14).size(), 1u) << "lag began";
  EXPECT_TRUE(t[0].session.IsLagging());
  EXPECT_FALSE(t[0].session.GetPlayer(1).lagConfirmed);
  EXPECT_EQ(t[0].session.GetPlayer(1).state, Z_SessionPlayer::kActive) << "never dropped without a vote";
  EXPECT_GE(t[0].session.GetPlayerIdleTime(1), 500u);
  t[0].session.FlagPlayer(1);
  t.PumpOnly({0}, 1);
  EXPECT_TRUE(t[0].session.GetPlayer(1).lagConfirmed);
  EXPECT_EQ(t[0].session.GetPlayer(1).state, Z_SessionPlayer::kActive);
  t.PumpOnly({0}, 1);
  ASSERT_EQ(t[0].session.GetPlayer(1).state, Z_SessionPlayer::kLeaving);
  // D: the turn after the newest packet of player 1 held here (turn 2).
  EXPECT_EQ(t[0].session.GetPlayer(1).leaveTurn, 3);
  EXPECT_FALSE(t[0].session.IsLagging());
  ASSERT_EQ(t[0].Of(15).size(), 1u);
  EXPECT_EQ(Gather(t[0], 2), (std::vector<std::string>{"p0t1", "p1t1"}));
  EXPECT_EQ(Gather(t[0], 2), (std::vector<std::string>{"p0t2", "p1t2"}));
  EXPECT_EQ(Gather(t[0], 2), (std::vector<std::string>{"p0t3", "-"}));
  ASSERT_EQ(t[0].Of(27).size(), 1u);
  EXPECT_EQ(t[0].Of(27)[0].extra, uint32_t(Z_Session::kLagDrop));
}

namespace {
// Three players; player 2 sends turns 0..2 to all, 3..4 to the host only, then
// falls silent. The two live ones vote it out when lag begins.
struct SilentThird : Players {
  SilentThird() : Players(3) {
    for (int i = 0; i < 2; ++i) (*this)[i].session.SetLagThreshold(500);
    for (int turn = 0; turn < 7; ++turn)
      for (int i = 0; i < 2; ++i) EXPECT_TRUE(SendText((*this)[i], Turn(i, turn)));
    for (int turn = 0; turn < 3; ++turn) EXPECT_TRUE(SendText((*this)[2], Turn(2, turn)));
    for (int turn = 3; turn < 5; ++turn) {
      const std::string text = Turn(2, turn);
      uint8_t header[3] = {28, 2, 0};
      Z_SendSegment h{3, header, nullptr}, body{uint32_t(text.size()), text.data(), nullptr};
      Z_SendList list;
      list.Append(h);
      list.Append(body);
      EXPECT_TRUE((*this)[2].session.SendTurn(list, 1));
    }
    mesh.Pump(6);
  }
  // Gathers every turn it can on both live players.
  void GatherAll(std::vector<std::string> seen[2]) {
    for (int i = 0; i < 2; ++i)
      for (std::vector<std::string> g; !(g = Gather((*this)[i])).empty();)
        for (const std::string& s : g) seen[i].push_back(s);
  }
  void VoteWhenLagBegins() {
    for (int i = 0; i < 2; ++i)
      if (!(*this)[i].Of(14).empty()) (*this)[i].session.FlagPlayer(2);
  }
};
}  // namespace

TEST(TurnExchangeTest, TwoLivePlayersPickTheSameDropTurnAndRelayWhatOneLacks) {
  SilentThird t;
  std::vector<std::string> seen[2];
  t.GatherAll(seen);
  EXPECT_EQ(seen[0].size(), 15u) << "the host holds player 2's turns 0..4";
  EXPECT_EQ(seen[1].size(), 9u) << "player 1 only its turns 0..2";
  for (int r = 0; r < 400 && (t[0].session.GetPlayer(2).state != Z_SessionPlayer::kFree ||
                              t[1].session.GetPlayer(2).state != Z_SessionPlayer::kFree);
       ++r) {
    t.PumpOnly({0, 1}, 1, 10);
    t.VoteWhenLagBegins();
    t.GatherAll(seen);
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(t[i].Of(27).size(), 1u);
    EXPECT_EQ(t[i].Of(27)[0].player, 2);
    EXPECT_EQ(t[i].Of(27)[0].extra, uint32_t(Z_Session::kLagDrop));
    EXPECT_EQ(t[i].session.GetExecutedTurn(), 7);
  }
  // Both handed out player 2's packets up to turn 4 (the newest any live
  // player held, and one the host had already executed) and none after: D = 5.
  EXPECT_EQ(seen[0], seen[1]);
  ASSERT_EQ(seen[0].size(), 21u);
  EXPECT_EQ(seen[0][3 * 3 + 2], "p2t3") << "relayed to player 1";
  EXPECT_EQ(seen[0][4 * 3 + 2], "p2t4") << "relayed to player 1";
  EXPECT_EQ(seen[0][5 * 3 + 2], "-");
}

TEST(TurnExchangeTest, AWildReportDoesNotMoveTheDropTurn) {
  SilentThird t;
  std::vector<std::string> seen[2];
  // Run until the host has confirmed the silent player, then let player 1 rest
  // and hand the host a report of player 2's packets far beyond the game.
  for (int r = 0; r < 400 && !t[0].session.GetPlayer(2).lagConfirmed; ++r) {
    t.PumpOnly({0, 1}, 1, 10);
    t.VoteWhenLagBegins();
    t.GatherAll(seen);
  }
  ASSERT_TRUE(t[0].session.GetPlayer(2).lagConfirmed);
  if (t[0].session.GetPlayer(2).state == Z_SessionPlayer::kActive) {
    Bytes forged = Ack(8, {0xFFFFFFFCu}, {6, 6, 5000, -1, -1, -1, -1, -1});
    t[0].session.InjectMessage(t[0].session.GetPlayer(1).connection, forged.data(), uint32_t(forged.size()));
    t.PumpOnly({0}, 1);
  }
  ASSERT_EQ(t[0].session.GetPlayer(2).state, Z_SessionPlayer::kLeaving);
  EXPECT_EQ(t[0].session.GetPlayer(2).leaveTurn, 5);
}
