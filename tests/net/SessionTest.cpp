/*
 * Checks how sessions are hosted, joined, refused, left, handed to a new host and shut down, and
 * which messages a session acts on. In most tests the first peer of a mesh hosts, others join it,
 * and pumping moves packets and the clock until the expected state or event number appears. Peers
 * that join one after another get ascending ids, so an index into mesh.peers doubles as a player
 * id there. The message tests take a shortcut: they inject hand-built bytes as if they came from a
 * chosen connection, then pump once so the session handles them and delivers its events.
 */
#include <gtest/gtest.h>

#include "tests/net/SessionTestSupport.h"

using namespace nettest;

namespace {
using Events = std::vector<uint32_t>;

bool InSession(const SessionPeer& p) { return p.session.GetState() == Z_Session::kInSession; }
}  // namespace

TEST(SessionTest, HostingMakesPlayerZeroOnALoopbackConnection) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host("me"));
  mesh.Pump(2);
  // The full sequence is compared, so an added, missing or reordered event fails. Elsewhere in
  // these tests 6, 7 and 8 follow session info, game info and player data, and 5 names the host.
  EXPECT_EQ(host.EventNumbers(), (Events{0, 6, 7, 3, 26, 8, 5, 28}));
  EXPECT_EQ(host.session.GetPlayerCount(), 1u);
  EXPECT_EQ(host.session.GetLocalPlayerId(), 0);
  EXPECT_EQ(host.session.GetHostPlayerId(), 0);
  const Z_SessionPlayer self = host.session.GetPlayer(0);
  EXPECT_EQ(self.state, Z_SessionPlayer::kActive);
  // The host keeps an open connection to itself, so it also counts when connections are counted.
  EXPECT_TRUE(host.session.GetPumper()->IsConnectionOpen(self.connection));
  EXPECT_EQ(host.PlayerData(0), "me");
  // Hosting twice, or joining once hosted, is refused.
  EXPECT_FALSE(host.Host());
}

TEST(SessionTest, StartRefusesInvalidParameters) {
  SessionPeer peer;
  Z_SessionParams p = SessionPeer::Params(11);
  EXPECT_FALSE(peer.Start(p)) << "more players than the per-player arrays hold";
  p = SessionPeer::Params();
  p.turnHistory = 0;
  EXPECT_FALSE(peer.session.Start(p));
  p = SessionPeer::Params();
  // Calling session.Start directly goes around the peer's own Start, so the pool is handed over
  // here.
  p.pool = &peer.pool;
  p.maxDatagram = p.maxTurnPayload = 100;
  EXPECT_FALSE(peer.session.Start(p)) << "blob capacities above the message size";
}

TEST(SessionTest, SevenJoinersAgreeOnIdsDataAddressesAndTurns) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host("player0"));
  mesh.Pump(2);
  // Joining one at a time fixes the ids: joiner i gets id i, which the comparisons below use to
  // index mesh.peers.
  for (int i = 1; i < 8; ++i) {
    SessionPeer& j = mesh.JoinHost("player" + std::to_string(i));
    ASSERT_TRUE(InSession(j)) << "joiner " << i;
    EXPECT_EQ(j.session.GetLocalPlayerId(), i);
    EXPECT_EQ(j.Of(1).size(), 1u);
    EXPECT_EQ(j.session.GetHostPlayerId(), 0);
  }
  // Gives the earlier peers time to learn of the last joiner and to see everyone ready.
  mesh.Pump(10);
  for (auto& peer : mesh.peers) {
    SCOPED_TRACE(peer->data);
    EXPECT_EQ(peer->session.GetPlayerCount(), 8u);
    EXPECT_TRUE(peer->session.AllPlayersReady());
    EXPECT_EQ(peer->session.GetExecutedTurn(), 0);
    // Each of the eight peers is checked for all eight ids, so a single peer with a differing view
    // is found and named by the trace.
    for (int id = 0; id < 8; ++id) {
      EXPECT_EQ(peer->PlayerData(id), "player" + std::to_string(id)) << id;
      // The host's own cookie travels to nobody; every other player's reaches all.
      if (id != 0 || peer->session.GetLocalPlayerId() == 0) {
        EXPECT_EQ(peer->session.GetPlayer(id).cookie, mesh.peers[id]->session.GetCookie()) << id;
        EXPECT_EQ(peer->session.GetPlayer(id).address, mesh.peers[id]->session.GetPlayer(id).address) << id;
      }
      if (id != peer->session.GetLocalPlayerId()) {
        EXPECT_EQ(peer->session.GetPlayerAddress(id), platform::kIPv4Loopback) << id;
      }
    }
  }
  const auto& info = mesh.peers[3]->session.GameInfo();
  EXPECT_EQ(std::string(info.begin(), info.end()), "game");

  // A ninth joiner finds no slot before any message is exchanged.
  SessionPeer& ninth = mesh.Add();
  // Join itself succeeds, since it only starts the attempt. The refusal shows later, when the
  // session falls back to idle.
  ASSERT_TRUE(ninth.Join(host, "late"));
  ASSERT_TRUE(mesh.PumpUntil([&] { return ninth.session.GetState() == Z_Session::kIdle; }));
  ASSERT_EQ(ninth.Of(2).size(), 1u);
  // Seven requests for seven joiners: the ninth peer was turned away before it could send one.
  EXPECT_EQ(host.Of(16).size(), 7u);
}

TEST(SessionTest, RefusedJoinersLearnTheReason) {
  struct Case {
    const char* what;
    void (*change)(Z_SessionParams&);
    bool reject;
    uint32_t reason;
  };
  // Each change applies to the joiner alone while the host keeps the default parameters. In the
  // first three cases the host has to refuse by itself; only the last one gets as far as a request
  // that the test rejects.
  const Case cases[] = {
      {"protocol differs", [](Z_SessionParams& p) { p.protocol = 7; }, false, Z_Session::kProtocolDiffers},
      {"players differ", [](Z_SessionParams& p) { p.maxPlayers = 4; }, false, Z_Session::kParamsDiffer},
      {"game differs", [](Z_SessionParams& p) { p.gameId = 3; }, false, Z_Session::kParamsDiffer},
      {"rejected by the host", [](Z_SessionParams&) {}, true, Z_Session::kRejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SessionMesh mesh;
    SessionPeer& host = mesh.Add();
    // Keeps the host from answering the request on its own, so the last case can reject it.
    host.autoAccept = false;
    ASSERT_TRUE(host.Host());
    Z_SessionParams p = SessionPeer::Params();
    c.change(p);
    SessionPeer& joiner = mesh.Add(p);
    ASSERT_TRUE(joiner.Join(host, "j", "please"));
    if (c.reject) {
      ASSERT_TRUE(mesh.PumpUntil([&] { return !host.Of(16).empty(); }));
      uint32_t length = 0;
      const uint8_t* request = host.session.GetJoinRequest(host.Of(16)[0].player, length);
      ASSERT_NE(request, nullptr);
      // The request comes as a pointer with a length, so the string is built from both and does
      // not rely on a terminator.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(request), length), "please");
      EXPECT_TRUE(host.session.RejectJoin(host.Of(16)[0].player));
    }
    ASSERT_TRUE(mesh.PumpUntil([&] { return joiner.session.GetState() == Z_Session::kIdle; }));
    ASSERT_EQ(joiner.Of(2).size(), 1u);
    // Event 2 reports the failed join and carries the reason in extra.
    EXPECT_EQ(joiner.Of(2)[0].extra, c.reason);
    EXPECT_EQ(joiner.EventNumbers().back(), 13u);
    // The joiner had taken slot 1 while it was being examined; the slot must be free again for the
    // next one.
    EXPECT_TRUE(mesh.PumpUntil([&] { return host.session.GetPlayer(1).state == Z_SessionPlayer::kFree; }));
    EXPECT_EQ(host.session.GetPlayerCount(), 1u);
  }
}

TEST(SessionTest, AJoinerStuckForAMinuteGivesUp) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  host.autoAccept = false;  // the request is never answered
  ASSERT_TRUE(host.Host());
  SessionPeer& joiner = mesh.Add();
  ASSERT_TRUE(joiner.Join(host, "j"));
  ASSERT_TRUE(mesh.PumpUntil([&] { return !host.Of(16).empty(); }));
  // One large step stops 200 short of the limit, and the next step of 300 passes it by 100.
  // Nothing may be reported in between.
  mesh.Pump(1, Z_Session::kJoinTimeout - 200);
  EXPECT_TRUE(joiner.Of(2).empty());
  EXPECT_EQ(joiner.session.GetState(), Z_Session::kJoining);
  mesh.Pump(1, 300);
  ASSERT_TRUE(mesh.PumpUntil([&] { return joiner.session.GetState() == Z_Session::kIdle; }));
  ASSERT_EQ(joiner.Of(2).size(), 1u);
  // Both fields are zero because the joiner gave up by itself and no host sent a reason.
  EXPECT_EQ(joiner.Of(2)[0].value, 0u);
  EXPECT_EQ(joiner.Of(2)[0].extra, 0u);
  // The host hears the joiner go.
  ASSERT_TRUE(mesh.PumpUntil([&] { return host.session.GetPlayerCount() == 1; }));
}

TEST(SessionTest, AConnectionThatNeverIntroducesItselfIsDropped) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host());
  SessionPeer& member = mesh.JoinHost("m");
  ASSERT_TRUE(InSession(member));
  // An endpoint has the transport but no session, so it connects and then sends no introduction.
  Endpoint stranger;
  ASSERT_TRUE(stranger.Start(TestParams()));
  uint32_t id = 0;
  // The target is an ordinary member, not the host, so the limit is shown to hold for joiners too.
  ASSERT_TRUE(stranger.pumper.Connect(id, Loopback(member.Port())));
  auto pumpAll = [&](uint32_t step) {
    mesh.Pump(1, step);
    stranger.Pump();
  };
  for (int i = 0; i < 10; ++i) pumpAll(5);
  ASSERT_EQ(stranger.Of(0).size(), 1u);
  // Twelve steps of 5000 make 60000, after which the connection must still be open. The next loop
  // allows 20 steps of 1000, so it has to be closed by about 80000.
  for (int i = 0; i < 12; ++i) pumpAll(5000);
  EXPECT_TRUE(stranger.Of(1).empty());
  for (int i = 0; i < 20 && stranger.Of(1).empty(); ++i) pumpAll(1000);
  ASSERT_EQ(stranger.Of(1).size(), 1u);
  EXPECT_EQ(stranger.Of(1)[0].extra, Z_Session::kNeverIntroduced);
  // The stranger was not counted as a player: only the host and the member are there.
  EXPECT_EQ(member.session.GetPlayerCount(), 2u);
}

TEST(SessionTest, ClosingSlotsKicksTheirPlayers) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host());
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(InSession(mesh.JoinHost("p" + std::to_string(i))));
  // Players 2 and 4 leave: one says so, the other's connection is lost.
  mesh.peers[2]->session.Disconnect(nullptr, nullptr);
  ASSERT_TRUE(mesh.PumpUntil([&] { return mesh.peers[2]->session.GetState() == Z_Session::kIdle; }));
  // Stop gives no notice, so the others have to detect the lost connection by time. That is why
  // the waits below use steps of 100.
  mesh.peers[4]->session.Stop();
  // Six players minus the two that left.
  ASSERT_TRUE(mesh.PumpUntil([&] { return host.session.GetPlayerCount() == 4; }, 400, 100));
  ASSERT_TRUE(mesh.PumpUntil([&] { return mesh.peers[1]->session.GetPlayerCount() == 4; }, 400, 100));
  for (const auto& e : mesh.peers[1]->Of(4)) {
    EXPECT_TRUE(e.player == 2 || e.player == 4) << e.player;
  }

  // Two open slots keep ids 0 and 1. Ids 2 and 4 are already free, so 3 and 5 are kicked, and the
  // player count drops at once, before their connections have closed.
  host.session.SetOpenSlots(2);
  EXPECT_EQ(host.session.GetPlayerCount(), 2u);
  mesh.Pump(2);
  std::vector<int32_t> kicked;
  for (const auto& e : host.Of(4))
    if (e.extra == Z_Session::kNotAccepting) kicked.push_back(e.player);
  EXPECT_EQ(kicked, (std::vector<int32_t>{3, 5}));
  // A kicked player hears why its host connection went.
  ASSERT_TRUE(mesh.PumpUntil([&] { return mesh.peers[3]->session.GetPlayer(0).state == Z_SessionPlayer::kFree; }));
  const auto hostGone = mesh.peers[3]->Of(4);
  ASSERT_FALSE(hostGone.empty());
  EXPECT_EQ(hostGone.back().player, 0);
  EXPECT_EQ(hostGone.back().extra, Z_Session::kNotAccepting);

  // Slots stay open while their connections still close; once closed, closing
  // again takes every slot out. Closed slots take nobody; reopened, they do.
  ASSERT_TRUE(mesh.PumpUntil([&] { return host.session.GetPumper()->ActiveConnections() == 2; }));
  host.session.SetOpenSlots(2);
  SessionPeer& late = mesh.Add();
  ASSERT_TRUE(late.Join(host, "late"));
  ASSERT_TRUE(mesh.PumpUntil([&] { return late.session.GetState() == Z_Session::kIdle; }));
  EXPECT_EQ(late.Of(2).size(), 1u);
  host.session.SetOpenSlots(8);
  SessionPeer& later = mesh.JoinHost("later");
  EXPECT_TRUE(InSession(later));
  // The lowest free slot is handed out, which is 2 now that only 0 and 1 are taken.
  EXPECT_EQ(later.session.GetLocalPlayerId(), 2);
}

TEST(SessionTest, TheLowestRemainingPlayerHostsWhenTheHostLeaves) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host());
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(InSession(mesh.JoinHost("p" + std::to_string(i))));
  // Joining already recorded events 5 and 28, so the lists are emptied to count just those of the
  // change of host.
  for (auto& p : mesh.peers) p->events.clear();
  host.session.Disconnect(nullptr, nullptr);
  // Waits for all three peers to agree; stopping as soon as player 1 hosts could leave the others
  // still naming player 0.
  ASSERT_TRUE(mesh.PumpUntil([&] {
    return mesh.peers[1]->session.IsHost() && mesh.peers[2]->session.GetHostPlayerId() == 1 &&
           mesh.peers[3]->session.GetHostPlayerId() == 1;
  }));
  mesh.Pump(2);
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const SessionPeer& p = *mesh.peers[i];
    // Exactly one event 5 and one event 28 on each peer: the change must be announced once, and
    // both name player 1.
    ASSERT_EQ(p.Of(5).size(), 1u);
    EXPECT_EQ(p.Of(5)[0].player, 1);
    ASSERT_EQ(p.Of(28).size(), 1u);
    EXPECT_EQ(p.Of(28)[0].player, 1);
    ASSERT_FALSE(p.Of(4).empty());
    EXPECT_EQ(p.Of(4)[0].player, 0);
  }
  EXPECT_TRUE(mesh.peers[1]->session.IsHost());
  EXPECT_FALSE(mesh.peers[2]->session.IsHost());
}

TEST(SessionTest, InGameTheTurnQueueWaitsForTheTurns) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host());
  mesh.Pump(2);
  SessionPeer& joiner = mesh.JoinHost("j");
  ASSERT_TRUE(InSession(joiner));
  host.session.SetInGame(true);
  host.events.clear();
  ASSERT_TRUE(host.session.KickPlayer(1, 16, false));
  mesh.Pump(10);
  ASSERT_EQ(host.Of(4).size(), 1u);
  // The player is reported gone during the battle, but event 27 is held back. It comes with the
  // first pump after SetInGame(false).
  EXPECT_TRUE(host.Of(27).empty());
  host.session.SetInGame(false);
  mesh.Pump(1);
  EXPECT_EQ(host.Of(27).size(), 1u);
}

namespace {
using Bytes = std::vector<uint8_t>;

// The head holds the kind byte and binary fields, the tail text or raw bytes. The tail is copied
// by its length, so zero bytes inside it survive.
Bytes Msg(std::initializer_list<uint8_t> head, const std::string& tail = "") {
  Bytes b(head);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// Host, player 1 and player 2 in a session; messages are handed to player 1 as
// if they came on its connection to the host or to player 2.
struct ThreePlayers {
  SessionMesh mesh;
  SessionPeer* host;
  SessionPeer* one;

  ThreePlayers() {
    host = &mesh.Add();
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_TRUE(host->Host());
    EXPECT_TRUE(InSession(mesh.JoinHost("one")));
    EXPECT_TRUE(InSession(mesh.JoinHost("two")));
    one = mesh.peers[1].get();
    // Drops the events from joining, so what is recorded afterwards comes from the delivered
    // message.
    one->events.clear();
  }
  // Gives player 1's own connection to that player. The session judges the sender by the
  // connection, so a message can claim an id that does not belong to it.
  uint32_t From(int32_t player) const { return one->session.GetPlayer(player).connection; }
  void Deliver(int32_t player, const Bytes& m) {
    one->session.InjectMessage(From(player), m.data(), uint32_t(m.size()));
    one->session.Pump(true);
  }
  uint32_t Messages() {
    uint32_t n = 0;
    int32_t from = -1;
    while (Z_PacketBuffer* b = one->session.ReceiveMessage(from)) {
      // A received buffer belongs to the caller, who has to give it back to the pool.
      one->session.GetPool()->Release(b);
      ++n;
    }
    return n;
  }
};
}  // namespace

TEST(SessionMessageTest, EachKindChecksLengthStateAndSender) {
  struct Case {
    const char* what;
    int32_t from;
    Bytes message;
    uint32_t event;       // event expected (or not) on player 1, 99 none
    bool expected;
    uint32_t messages;    // user messages queued
    uint32_t turns;       // turn packets handed on
  };
  // The length is given explicitly; without it the string would end at the first zero byte and
  // hold one byte instead of four.
  const std::string id2 = std::string("\x02\x00\x00\x00", 4);
  // The first byte is the kind, and ids and turns follow with the low byte first. {27, 2, 0} from
  // player 2 is accepted, while {27, 0, 0} on the same connection claims the host's id and is
  // dropped. Kind 21 takes four bytes of id and four of turn, nine in all, so a tenth byte makes
  // it invalid.
  const Case cases[] = {
      {"game info from the host", 0, Msg({7}, "new"), 7, true, 0, 0},
      {"game info from a player", 2, Msg({7}, "new"), 7, false, 0, 0},
      {"session info from the host", 0, Msg({8}, "s"), 6, true, 0, 0},
      {"session info from a player", 2, Msg({8}, "s"), 6, false, 0, 0},
      {"user message", 2, Msg({27, 2, 0}, "hi"), 9, true, 1, 0},
      {"empty user message", 2, Msg({27, 2, 0}), 9, true, 1, 0},
      {"user message one byte short", 2, Msg({27, 2}), 9, false, 0, 0},
      {"user message with another's id", 2, Msg({27, 0, 0}, "hi"), 9, false, 0, 0},
      {"user message with an id out of range", 2, Msg({27, 200, 0}, "hi"), 9, false, 0, 0},
      {"turn packet", 2, Msg({28, 2, 0}), 99, false, 0, 1},
      {"turn packet one byte short", 2, Msg({28, 2}), 99, false, 0, 0},
      {"turn packet with another's id", 2, Msg({28, 0, 0}, "x"), 99, false, 0, 0},
      {"player data", 2, Msg({17, 1, 2, 3, 4, 5, 6, 7, 8}, "two!"), 8, true, 0, 0},
      {"player data one byte short", 2, Msg({17, 1, 2, 3, 4, 5, 6, 7}), 8, false, 0, 0},
      {"admission from a player", 2, Msg({10, 2, 0, 0, 0, 0, 0, 0, 0}), 3, false, 0, 0},
      {"leave at a turn from a player", 2, Msg({21}, id2 + std::string(4, '\xff')), 4, false, 0, 0},
      {"leave at a turn for an id out of range", 0, Msg({21, 9, 0, 0, 0, 1, 0, 0, 0}), 4, false, 0, 0},
      {"leave at a turn one byte long", 0, Msg({21}, id2 + std::string(5, '\x01')), 4, false, 0, 0},
      {"close request", 0, Msg({11}), 13, false, 0, 0},
      {"unknown kind", 0, Msg({200, 1, 2, 3}), 99, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new session for each case keeps one message's effects out of the next.
    ThreePlayers t;
    t.Deliver(c.from, c.message);
    bool seen = false;
    for (const auto& e : t.one->events) seen = seen || e.event == c.event;
    // 99 stands for no event to look for; such cases are judged by the message and packet counts
    // below.
    if (c.event != 99) {
      EXPECT_EQ(seen, c.expected);
    }
    EXPECT_EQ(t.Messages(), c.messages);
    EXPECT_EQ(t.one->session.HeldPackets(2), c.turns);
    // Holds for the whole table: no message in it may remove a player or change the host, not even
    // the close request.
    EXPECT_EQ(t.one->session.GetPlayerCount(), 3u);
    EXPECT_EQ(t.one->session.GetHostPlayerId(), 0);
  }
}

TEST(SessionMessageTest, LeavingNoticesAndTurnLeavesMarkThePlayer) {
  ThreePlayers t;
  // The notice needs four bytes of turn after the kind, and this one has three.
  t.Deliver(2, Msg({20, 0, 0, 0}));
  EXPECT_EQ(t.one->session.GetPlayer(2).state, Z_SessionPlayer::kActive) << "one byte short";
  t.Deliver(2, Msg({20, 7, 0, 0, 0}));
  EXPECT_EQ(t.one->session.GetPlayer(2).state, Z_SessionPlayer::kLeaving);
  // The stored turn is one past the turn in the notice: 7 becomes 8.
  EXPECT_EQ(t.one->session.GetPlayer(2).leaveTurn, 8);
  // From the host, a given turn outside a battle removes the player at once.
  ThreePlayers u;
  u.Deliver(0, Msg({21, 2, 0, 0, 0, 5, 0, 0, 0}));
  EXPECT_EQ(u.one->session.GetPlayer(2).state, Z_SessionPlayer::kFree);
  ASSERT_EQ(u.one->Of(4).size(), 1u);
  EXPECT_EQ(u.one->Of(4)[0].player, 2);
}

TEST(SessionMessageTest, DatagramsWaitUpToALimit) {
  ThreePlayers t;
  const Bytes d = Msg({26}, "payload");
  // Sends ten more than the limit. The count must stop at the limit, so a flood cannot hold an
  // unbounded number of buffers.
  for (uint32_t i = 0; i < Z_Session::kMaxWaitingDatagrams + 10; ++i)
    t.one->session.InjectDatagram(d.data(), uint32_t(d.size()), Loopback(9));
  EXPECT_EQ(t.one->session.WaitingDatagrams(), Z_Session::kMaxWaitingDatagrams);
  Z_PacketBuffer* b = t.one->session.ReceiveDatagram();
  ASSERT_NE(b, nullptr);
  // Seven is the length of the payload alone; the kind byte 26 is no longer part of what the
  // reader gets.
  EXPECT_EQ(t.one->session.GetPool()->GetLength(b), 7u);
  t.one->session.GetPool()->Release(b);
}

TEST(SessionMessageTest, AJoinerTakesOnlyWhatTheHostMayGiveIt) {
  // A joiner waiting for its admission; messages come as on its host connection.
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  // Without an answer from the host the joiner stays in kJoining, so the admissions below are the
  // only ones it sees.
  host.autoAccept = false;
  ASSERT_TRUE(host.Host());
  SessionPeer& j = mesh.Add();
  ASSERT_TRUE(j.Join(host, "j"));
  ASSERT_TRUE(mesh.PumpUntil([&] { return !host.Of(16).empty(); }));
  Z_Session& s = j.session;
  auto deliver = [&](const Bytes& m) {
    s.InjectMessage(s.GetHostConnection(), m.data(), uint32_t(m.size()));
    s.Pump(true);
  };

  // A player list whose count wraps a 32-bit length to the message's size.
  uint32_t inverse = 17;
  for (int i = 0; i < 5; ++i) inverse *= 2 - 17 * inverse;
  // A list has 5 bytes of header and 17 per entry. This count times 17 wraps to 18, so 5 + 18
  // equals the 23 bytes sent although the count is huge. A size check done in 32 bits would pass
  // and read far beyond the message.
  const uint32_t wrapping = (23 - 5) * inverse;
  ASSERT_EQ(uint32_t(5 + wrapping * 17), 23u);
  Bytes wrapped = {9};
  for (int k = 0; k < 4; ++k) wrapped.push_back(uint8_t(wrapping >> (8 * k)));
  wrapped.resize(23, 0);

  struct Case {
    const char* what;
    Bytes message;
  };
  // Valid ids run from 0 to 7 and the host holds 0, so ids 8 and 0 are refused. A list is of no
  // use before the joiner knows its own id.
  const Case dropped[] = {
      {"admitted with an id out of range", Msg({5, 8, 0, 0, 0, 0, 0, 0, 0})},
      {"admitted as the host's own id", Msg({5, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"admitted one byte short", Msg({5, 1, 0, 0, 0, 0, 0, 0})},
      {"player list before admission", Msg({9, 0, 0, 0, 0})},
  };
  for (const Case& c : dropped) {
    SCOPED_TRACE(c.what);
    deliver(c.message);
    EXPECT_EQ(s.GetState(), Z_Session::kJoining);
    EXPECT_EQ(s.GetPlayer(1).state, Z_SessionPlayer::kFree);
    EXPECT_TRUE(j.Of(2).empty());
  }
  // A well-formed admission as player 1. The joiner's slot and the host's become connecting, but
  // the session is still joining, since the player list has yet to come.
  deliver(Msg({5, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(s.GetPlayer(1).state, Z_SessionPlayer::kConnecting);
  EXPECT_EQ(s.GetPlayer(0).state, Z_SessionPlayer::kConnecting);
  // These get past the admission check and must fail on their own content. The new-player message
  // states its total size: it is 17 bytes long, so the entry claiming 16 is dropped.
  const Case droppedLater[] = {
      {"wrapping player list", wrapped},
      {"player list one byte long", Msg({9, 0, 0, 0, 0, 0})},
      {"new player naming the joiner's own slot", Msg({12, 1, 0, 0, 0, 17, 0, 0, 0, 2, 127, 0, 0, 1, 0, 9, 9})},
      {"new player with a wrong total", Msg({12, 3, 0, 0, 0, 16, 0, 0, 0, 2, 127, 0, 0, 1, 0, 9, 9})},
      {"player gone naming an id out of range", Msg({15, 8, 0, 0, 0, 0, 0, 0, 0})},
  };
  for (const Case& c : droppedLater) {
    SCOPED_TRACE(c.what);
    deliver(c.message);
    EXPECT_EQ(s.GetState(), Z_Session::kJoining);
    EXPECT_TRUE(j.Of(2).empty());
    // Checks the slots as well as the state, because a message dropped halfway could already have
    // filled one.
    for (int32_t id = 2; id < 8; ++id) EXPECT_EQ(s.GetPlayer(id).state, Z_SessionPlayer::kFree) << id;
  }
  // A list naming one id twice cannot be honoured: joining fails.
  Bytes twice = {9, 2, 0, 0, 0};
  for (int k = 0; k < 2; ++k) {
    const Bytes entry = {3, 0, 2, 127, 0, 0, 1, 0x1F, 0x90, 0, 0, 0, 0, 0, 0, 0, 0};
    twice.insert(twice.end(), entry.begin(), entry.end());
  }
  ASSERT_EQ(twice.size(), 39u);
  deliver(twice);
  EXPECT_EQ(j.Of(2).size(), 1u);
}

TEST(SessionTest, AHandlerMayStopTheSessionDuringDelivery) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  host.session.SetEventHandler(
      3,
      [](const Z_SessionEvent* e, void* self) {
        // This handler takes the place of the recording one for event 3, so it has to record the
        // event itself before stopping.
        SessionPeer::Record(e, self);
        static_cast<SessionPeer*>(self)->session.Stop();
      },
      &host);
  ASSERT_TRUE(host.Host());
  mesh.Pump(3);
  // Hosting normally goes on with 26, 8, 5 and 28. After Stop the events still due must not be
  // delivered.
  EXPECT_EQ(host.EventNumbers(), (Events{0, 6, 7, 3}));
  EXPECT_EQ(host.session.GetState(), Z_Session::kIdle);
  // Stopping in the middle of delivery must still return every buffer to the pool.
  EXPECT_EQ(host.pool.InUse(), 0u);
}

TEST(SessionTest, DisconnectCallsBackOnceTheTransportHasClosed) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host());
  SessionPeer& joiner = mesh.JoinHost("j");
  ASSERT_TRUE(InSession(joiner));
  int calls = 0;
  joiner.session.Disconnect([](void* n) { ++*static_cast<int*>(n); }, &calls);
  // Disconnect only begins the closing. The callback runs from a later pump, once the transport is
  // done.
  EXPECT_EQ(joiner.session.GetState(), Z_Session::kClosing);
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(mesh.PumpUntil([&] { return joiner.session.GetState() == Z_Session::kIdle; }));
  EXPECT_EQ(calls, 1);
  // The pumper is gone by now, so GetPumper must be checked for null after a disconnect.
  EXPECT_EQ(joiner.session.GetPumper(), nullptr);
  ASSERT_TRUE(mesh.PumpUntil([&] { return host.session.GetPlayerCount() == 1; }));
  EXPECT_EQ(host.Of(4).back().player, 1);
}

TEST(SessionTest, AFreedSlotReopensTheSessionOnlyOutsideABattle) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host());
  ASSERT_TRUE(InSession(mesh.JoinHost("a")));
  ASSERT_TRUE(InSession(mesh.JoinHost("b")));
  ASSERT_TRUE(host.session.SetAcceptingPlayers(false));
  host.session.SetInGame(true);
  // Frees a slot while the session is closed to newcomers and in battle, which must not reopen it.
  ASSERT_TRUE(host.session.KickPlayer(1, 16, false));
  SessionPeer& late = mesh.Add();
  ASSERT_TRUE(late.Join(host, "late"));
  ASSERT_TRUE(mesh.PumpUntil([&] { return late.session.GetState() == Z_Session::kIdle; }));
  // The two requests are those of the first two joiners; the late one was turned away before
  // making its own.
  EXPECT_TRUE(host.Of(16).size() == 2u) << "nobody joins during a battle";
  host.session.SetInGame(false);
  // The same kick outside a battle reopens the session by itself: accepting is not switched back
  // on here, yet the next peer gets in.
  ASSERT_TRUE(host.session.KickPlayer(2, 16, false));
  SessionPeer& after = mesh.JoinHost("after");
  EXPECT_TRUE(InSession(after));
}
