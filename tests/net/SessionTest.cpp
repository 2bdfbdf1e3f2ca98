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
  EXPECT_EQ(host.EventNumbers(), (Events{0, 6, 7, 3, 26, 8, 5, 28}));
  EXPECT_EQ(host.session.GetPlayerCount(), 1u);
  EXPECT_EQ(host.session.GetLocalPlayerId(), 0);
  EXPECT_EQ(host.session.GetHostPlayerId(), 0);
  const Z_SessionPlayer self = host.session.GetPlayer(0);
  EXPECT_EQ(self.state, Z_SessionPlayer::kActive);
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
  p.pool = &peer.pool;
  p.maxDatagram = p.maxTurnPayload = 100;
  EXPECT_FALSE(peer.session.Start(p)) << "blob capacities above the message size";
}

TEST(SessionTest, SevenJoinersAgreeOnIdsDataAddressesAndTurns) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host("player0"));
  mesh.Pump(2);
  for (int i = 1; i < 8; ++i) {
    SessionPeer& j = mesh.JoinHost("player" + std::to_string(i));
    ASSERT_TRUE(InSession(j)) << "joiner " << i;
    EXPECT_EQ(j.session.GetLocalPlayerId(), i);
    EXPECT_EQ(j.Of(1).size(), 1u);
    EXPECT_EQ(j.session.GetHostPlayerId(), 0);
  }
  mesh.Pump(10);
  for (auto& peer : mesh.peers) {
    SCOPED_TRACE(peer->data);
    EXPECT_EQ(peer->session.GetPlayerCount(), 8u);
    EXPECT_TRUE(peer->session.AllPlayersReady());
    EXPECT_EQ(peer->session.GetExecutedTurn(), 0);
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
  ASSERT_TRUE(ninth.Join(host, "late"));
  ASSERT_TRUE(mesh.PumpUntil([&] { return ninth.session.GetState() == Z_Session::kIdle; }));
  ASSERT_EQ(ninth.Of(2).size(), 1u);
  EXPECT_EQ(host.Of(16).size(), 7u);
}

TEST(SessionTest, RefusedJoinersLearnTheReason) {
  struct Case {
    const char* what;
    void (*change)(Z_SessionParams&);
    bool reject;
    uint32_t reason;
  };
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
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(request), length), "please");
      EXPECT_TRUE(host.session.RejectJoin(host.Of(16)[0].player));
    }
    ASSERT_TRUE(mesh.PumpUntil([&] { return joiner.session.GetState() == Z_Session::kIdle; }));
    ASSERT_EQ(joiner.Of(2).size(), 1u);
    EXPECT_EQ(joiner.Of(2)[0].extra, c.reason);
    EXPECT_EQ(joiner.EventNumbers().back(), 13u);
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
  mesh.Pump(1, Z_Session::kJoinTimeout - 200);
  EXPECT_TRUE(joiner.Of(2).empty());
  EXPECT_EQ(joiner.session.GetState(), Z_Session::kJoining);
  mesh.Pump(1, 300);
  ASSERT_TRUE(mesh.PumpUntil([&] { return joiner.session.GetState() == Z_Session::kIdle; }));
  ASSERT_EQ(joiner.Of(2).size(), 1u);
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
  Endpoint stranger;
  ASSERT_TRUE(stranger.Start(TestParams()));
  uint32_t id = 0;
  ASSERT_TRUE(stranger.pumper.Connect(id, Loopback(member.Port())));
  auto pumpAll = [&](uint32_t step) {
    mesh.Pump(1, step);
    stranger.Pump();
  };
  for (int i = 0; i < 10; ++i) pumpAll(5);
  ASSERT_EQ(stranger.Of(0).size(), 1u);
  for (int i = 0; i < 12; ++i) pumpAll(5000);
  EXPECT_TRUE(stranger.Of(1).empty());
  for (int i = 0; i < 20 && stranger.Of(1).empty(); ++i) pumpAll(1000);
  ASSERT_EQ(stranger.Of(1).size(), 1u);
  EXPECT_EQ(stranger.Of(1)[0].extra, Z_Session::kNeverIntroduced);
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
  mesh.peers[4]->session.Stop();
  ASSERT_TRUE(mesh.PumpUntil([&] { return host.session.GetPlayerCount() == 4; }, 400, 100));
  ASSERT_TRUE(mesh.PumpUntil([&] { return mesh.peers[1]->session.GetPlayerCount() == 4; }, 400, 100));
  for (const auto& e : mesh.peers[1]->Of(4)) {
    EXPECT_TRUE(e.player == 2 || e.player == 4) << e.player;
  }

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
  EXPECT_EQ(later.session.GetLocalPlayerId(), 2);
}

TEST(SessionTest, TheLowestRemainingPlayerHostsWhenTheHostLeaves) {
  SessionMesh mesh;
  SessionPeer& host = mesh.Add();
  ASSERT_TRUE(host.Host());
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(InSession(mesh.JoinHost("p" + std::to_string(i))));
  for (auto& p : mesh.peers) p->events.clear();
  host.session.Disconnect(nullptr, nullptr);
  ASSERT_TRUE(mesh.PumpUntil([&] {
    return mesh.peers[1]->session.IsHost() && mesh.peers[2]->session.GetHostPlayerId() == 1 &&
           mesh.peers[3]->session.GetHostPlayerId() == 1;
  }));
  mesh.Pump(2);
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const SessionPeer& p = *mesh.peers[i];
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
  host.session.SetInGame(true, 0);
  host.events.clear();
  ASSERT_TRUE(host.session.KickPlayer(1, 16, false));
  mesh.Pump(10);
  ASSERT_EQ(host.Of(4).size(), 1u);
  EXPECT_TRUE(host.Of(27).empty());
  host.session.SetInGame(false, 0);
  mesh.Pump(1);
  EXPECT_EQ(host.Of(27).size(), 1u);
}
