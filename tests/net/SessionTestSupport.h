#pragma once
#include <memory>
#include <string>
#include <vector>

#include "net/Z_Session.h"
#include "tests/net/PumperTestSupport.h"

namespace nettest {

// One session on its own 127.0.0.1 port with its own pool, recording every
// event it delivers. autoAccept answers every join request with AcceptJoin
// from inside the handler (handlers may call back in).
struct SessionPeer {
  Z_PacketBufferPool pool;
  Z_Session session;
  std::vector<Z_SessionEvent> events;
  bool autoAccept = true;
  std::string data;

  static void Record(const Z_SessionEvent* e, void* self) {
    auto* peer = static_cast<SessionPeer*>(self);
    peer->events.push_back(*e);
    if (e->event == 16 && peer->autoAccept) peer->session.AcceptJoin(e->player);
  }

  static Z_SessionParams Params(uint32_t maxPlayers = 8) {
    Z_SessionParams p;
    p.gameId = 2;
    p.protocol = 1010011;
    p.maxPlayers = maxPlayers;
    p.pumper = TestParams();
    return p;
  }

  bool Start(Z_SessionParams p = Params()) {
    if (!pool.Start(1024, 1024, 256)) return false;
    p.pool = &pool;
    for (uint32_t e = 0; e < Z_Session::kEventCount; ++e) session.SetEventHandler(e, &Record, this);
    session.SetInGame(false);
    return session.Start(p);
  }
  uint32_t Port() const {
    Z_Pumper* pumper = session.GetPumper();
    return pumper && pumper->Socket() ? pumper->Socket()->GetPort() : 0;
  }
  bool Host(const std::string& playerData = "host", const std::string& gameInfo = "game",
            const std::string& sessionInfo = "info") {
    data = playerData;
    Z_SessionHostParams h;
    h.playerDataLength = uint32_t(playerData.size());
    h.playerData = playerData.data();
    h.gameInfoLength = uint32_t(gameInfo.size());
    h.gameInfo = gameInfo.data();
    h.sessionInfoLength = uint32_t(sessionInfo.size());
    h.sessionInfo = sessionInfo.data();
    return session.Host(h);
  }
  bool Join(const SessionPeer& host, const std::string& playerData, const std::string& joinData = "hello") {
    data = playerData;
    Z_SessionJoinParams j;
    j.host = Loopback(host.Port());
    j.serial = host.session.GetSessionSerial();
    j.playerDataLength = uint32_t(playerData.size());
    j.playerData = playerData.data();
    j.joinDataLength = uint32_t(joinData.size());
    j.joinData = joinData.data();
    return session.Join(j);
  }

  std::vector<uint32_t> EventNumbers() const {
    std::vector<uint32_t> out;
    for (const auto& e : events) out.push_back(e.event);
    return out;
  }
  std::vector<Z_SessionEvent> Of(uint32_t event) const {
    std::vector<Z_SessionEvent> out;
    for (const auto& e : events)
      if (e.event == event) out.push_back(e);
    return out;
  }
  std::string PlayerData(int32_t id) const {
    const Z_SessionPlayer p = session.GetPlayer(id);
    return std::string(p.playerData.bytes.begin(), p.playerData.bytes.end());
  }
};

// Several sessions in one process, pumped in turn under the manual clock.
struct SessionMesh {
  ManualClock clock{10000};
  std::vector<std::unique_ptr<SessionPeer>> peers;

  SessionPeer& Add(Z_SessionParams p = SessionPeer::Params()) {
    peers.push_back(std::make_unique<SessionPeer>());
    EXPECT_TRUE(peers.back()->Start(p));
    return *peers.back();
  }
  // Pumps every session a round at a time, moving the clock by step each round.
  void Pump(int rounds = 10, uint32_t step = 5) {
    for (int r = 0; r < rounds; ++r) {
      for (auto& p : peers) p->session.Pump(true);
      NetClock::Advance(step);
    }
  }
  // Pumps until done holds (at most rounds rounds).
  template <typename Done>
  bool PumpUntil(Done done, int rounds = 400, uint32_t step = 5) {
    for (int r = 0; r < rounds; ++r) {
      if (done()) return true;
      Pump(1, step);
    }
    return done();
  }
  // A new session joins the first (the host) and waits until it is in.
  SessionPeer& JoinHost(const std::string& playerData) {
    SessionPeer& j = Add();
    EXPECT_TRUE(j.Join(*peers[0], playerData));
    EXPECT_TRUE(PumpUntil([&] { return j.session.GetState() != Z_Session::kJoining; }));
    Pump(6);
    return j;
  }
};

}  // namespace nettest
