// Any session message, delivered to sessions in every state that takes
// messages, is handled or dropped cleanly, and every pool buffer is back once
// the sessions stop. The first input byte picks the receiver and the sender:
//   0 the host, from the admitted player's connection
//   1 the admitted player, from the host's connection
//   2 the admitted player, from a connection no player holds
//   3 a joiner waiting for admission, from its host connection
//   4..7 a connectionless datagram to the host, the admitted player, the
//        joiner and a session that has only started
// The rest is the message (kind and payload).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/NetClock.h"
#include "net/WinsockHelpers.h"
#include "net/Z_DataGramSocket.h"
#include "net/Z_PacketBufferPool.h"
#include "net/Z_Pumper.h"
#include "net/Z_Session.h"
#include "platform/UdpSocket.h"

namespace {
struct Peer {
  Z_PacketBufferPool pool;
  Z_Session session;
  bool accept = true;
  static void OnRequest(const Z_SessionEvent* e, void* self) {
    auto* p = static_cast<Peer*>(self);
    if (p->accept) p->session.AcceptJoin(e->player);
  }
  bool Start() {
    pool.Start(256, 1024, 0);
    Z_SessionParams params;
    params.pool = &pool;
    params.gameId = 2;
    params.protocol = 1010011;
    params.pumper = Z_PumperParams::Game(8, 2, 0);
    session.SetInGame(false);
    session.SetEventHandler(16, &OnRequest, this);
    return session.Start(params);
  }
  uint32_t Port() { return session.GetPumper()->Socket()->GetPort(); }
  bool Join(Peer& host) {
    Z_SessionJoinParams j;
    Z_NetAddress::SetIPv4(j.host, 2, platform::kIPv4Loopback, uint16_t(host.Port()));
    j.serial = host.session.GetSessionSerial();
    return session.Join(j);
  }
};

template <typename Done>
bool PumpUntil(Peer* const* peers, int count, Done done) {
  for (int r = 0; r < 200 && !done(); ++r) {
    for (int i = 0; i < count; ++i) peers[i]->session.Pump(true);
    NetClock::Advance(5);
  }
  return done();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1024) return 0;
  WinsockHelpers::WinsockStartup();
  NetClock::UseManual(1000);
  bool ok = true;
  {
    Peer host, member, joiner, started;
    Peer* all[4] = {&host, &member, &joiner, &started};
    for (Peer* p : all) ok = ok && p->Start();
    ok = ok && host.session.Host(Z_SessionHostParams{});
    ok = ok && member.Join(host);
    ok = ok && PumpUntil(all, 3, [&] { return member.session.GetState() == Z_Session::kInSession; });
    host.accept = false;
    ok = ok && joiner.Join(host);
    ok = ok && PumpUntil(all, 3, [&] { return host.session.GetPlayer(2).state == Z_SessionPlayer::kConnecting; });
    PumpUntil(all, 3, [] { return false; });
    if (!ok) __builtin_trap();

    const uint8_t* message = data + 1;
    const uint32_t length = uint32_t(size - 1);
    const Z_NetAddress stranger = [] {
      Z_NetAddress a;
      Z_NetAddress::SetIPv4(a, 2, 0x7F000002u, 9);
      return a;
    }();
    switch (data[0] & 7) {
      case 0: host.session.InjectMessage(host.session.GetPlayer(1).connection, message, length); break;
      case 1: member.session.InjectMessage(member.session.GetPlayer(0).connection, message, length); break;
      case 2: member.session.InjectMessage(0xFFFF0000u, message, length); break;
      case 3: joiner.session.InjectMessage(joiner.session.GetHostConnection(), message, length); break;
      default: all[(data[0] & 7) - 4]->session.InjectDatagram(message, length, stranger); break;
    }
    PumpUntil(all, 4, [] { return false; });
    for (Peer* p : all) {
      int32_t from = -1;
      while (Z_PacketBuffer* b = p->session.ReceiveMessage(from)) p->pool.Release(b);
      while (Z_PacketBuffer* b = p->session.ReceiveDatagram()) p->pool.Release(b);
      p->session.Stop();
      if (p->pool.GetFreeCount() != int32_t(p->pool.TotalBuffers())) __builtin_trap();
    }
  }
  NetClock::UseSystem();
  return 0;
}
