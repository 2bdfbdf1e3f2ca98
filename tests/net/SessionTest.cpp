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
