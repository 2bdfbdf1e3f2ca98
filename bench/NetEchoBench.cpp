// Round trips of 256-byte datagrams over 127.0.0.1: a plain UDP echo through
// the platform socket calls (the baseline of the transport's benches) against
// the same echo through Z_DataGramSocket and the packet buffer pool, and a
// reliable message echoed through two connected pumpers. The stream benches
// compare a plain UDP stream's rate with sustained reliable messages.
#include <benchmark/benchmark.h>

#include <cstring>

#include "net/NetClock.h"
#include "net/Z_DataGramSocket.h"
#include "net/Z_NetAddress.h"
#include "net/Z_PacketBufferPool.h"
#include "net/Z_Pumper.h"
#include "net/Z_PumperParams.h"
#include "net/Z_SendList.h"
#include "net/Z_Session.h"
#include "platform/UdpSocket.h"

namespace {
constexpr uint32_t kSize = 256;

// Returns true only once there is something to read. A wait that ends with nothing readable is
// started again, and false means that the wait itself failed.
bool WaitReadable(platform::SocketHandle s) {
  bool readable = false, writable = false;
  int32_t error = 0;
  while (!readable)
    if (!platform::UdpWait(s, 1000000, false, readable, writable, error)) return false;
  return true;
}

void BM_PlainUdpEcho(benchmark::State& state) {
  int32_t error = 0;
  const platform::SocketHandle a = platform::UdpOpen(0, 65536, error);
  const platform::SocketHandle b = platform::UdpOpen(0, 65536, error);
  uint16_t portA = 0, portB = 0;
  platform::UdpLocalPort(a, portA, error);
  // The sends to b need its port number, which is asked of the socket once it is open.
  platform::UdpLocalPort(b, portB, error);
  uint8_t out[kSize], in[kSize];
  std::memset(out, 7, sizeof out);
  for (auto _ : state) {
    uint32_t ip = 0;
    uint16_t port = 0;
    platform::UdpSendTo(a, out, kSize, platform::kIPv4Loopback, portB, error);
    if (!WaitReadable(b)) break;
    // The receive fills in the sender's ip and port, and the next send uses them to answer.
    const int32_t n = platform::UdpReceiveFrom(b, in, sizeof in, ip, port, error);
    platform::UdpSendTo(b, in, uint32_t(n), ip, port, error);
    if (!WaitReadable(a)) break;
    benchmark::DoNotOptimize(platform::UdpReceiveFrom(a, in, sizeof in, ip, port, error));
  }
  platform::UdpClose(a);
  platform::UdpClose(b);
}
BENCHMARK(BM_PlainUdpEcho);

// Holds what the completions need: they are static functions that get the Echo back through their
// self pointer, so the object must stay in place while a send or receive is pending. The pool is
// declared ahead of the sockets so that it is destroyed after them.
struct Echo {
  Z_PacketBufferPool pool;
  Z_DataGramSocket a, b;
  bool back = false;

  // The echo side sends every datagram back to its sender from the same buffer,
  // then posts it for the next one.
  static void Echoed(bool, Z_PacketBuffer* buffer, void* self, void*) {
    // The result of the send is ignored: even after a failed one the buffer is posted again, so
    // that b goes on listening.
    Echo* e = static_cast<Echo*>(self);
    e->b.ReceiveFrom(buffer, Z_DataGramCompletion{&Received, e, nullptr});
  }
  static void Received(bool success, Z_PacketBuffer* buffer, void* self, void*) {
    // A good receive is sent back, and the end of that send runs Echoed, which posts the next
    // receive. One buffer thus serves b for the whole run.
    Echo* e = static_cast<Echo*>(self);
    if (success) e->b.Send(buffer, Z_DataGramCompletion{&Echoed, e, nullptr});
  }
  static void Returned(bool success, Z_PacketBuffer* buffer, void* self, void*) {
    Echo* e = static_cast<Echo*>(self);
    // This flag ends the polling loop of BM_DataGramSocketEcho. The buffer was allocated for this
    // one receive, so it goes back to the pool here.
    e->back = success;
    e->pool.Release(buffer);
  }
  // The timed loop hands its buffer over with the send and doesn't touch it again, so this
  // releases it whether or not the send succeeded.
  static void Sent(bool, Z_PacketBuffer* buffer, void* self, void*) { static_cast<Echo*>(self)->pool.Release(buffer); }
};

void BM_DataGramSocketEcho(benchmark::State& state) {
  Echo e;
  e.pool.Start(64, 1024, 0);
  Z_DataGramSocketParams p;
  p.type = 2;
  p.maxDatagram = 1024;
  p.sendQueueBlock = 192;
  p.receiveQueueBlock = 48;
  p.pool = &e.pool;
  if (!e.a.Create(p) || !e.b.Create(p)) {
    state.SkipWithError("no socket");
    return;
  }
  Z_NetAddress to;
  // b's port can be asked for only now that Create has succeeded.
  Z_NetAddress::SetIPv4(to, 2, platform::kIPv4Loopback, uint16_t(e.b.GetPort()));
  // Posted before the first send, so that b is ready for it. This happens once, since Echoed
  // renews the receive after each reply.
  e.b.ReceiveFrom(e.pool.Allocate(1024), Z_DataGramCompletion{&Echo::Received, &e, nullptr});
  uint8_t payload[kSize];
  std::memset(payload, 7, sizeof payload);
  for (auto _ : state) {
    Z_PacketBuffer* d = e.pool.Allocate(kSize);
    e.pool.Write(d, kSize, payload, false);
    e.pool.SetAddress(d, to);
    // Cleared before a's receive is posted, so that the result Returned stores can't be
    // overwritten.
    e.back = false;
    e.a.Send(d, Z_DataGramCompletion{&Echo::Sent, &e, nullptr});
    e.a.ReceiveFrom(e.pool.Allocate(1024), Z_DataGramCompletion{&Echo::Returned, &e, nullptr});
    // One thread drives both ends. b is polled first because a has nothing to receive until b has
    // sent the datagram back.
    while (!e.back) {
      e.b.Poll();
      e.a.Poll();
    }
  }
}
BENCHMARK(BM_DataGramSocketEcho);

void BM_PlainUdpStream(benchmark::State& state) {
  int32_t error = 0;
  const platform::SocketHandle a = platform::UdpOpen(0, 65536, error);
  const platform::SocketHandle b = platform::UdpOpen(0, 65536, error);
  uint16_t portB = 0;
  platform::UdpLocalPort(b, portB, error);
  uint8_t out[kSize], in[kSize];
  std::memset(out, 7, sizeof out);
  int64_t received = 0;
  for (auto _ : state) {
    // A burst the receiver's buffer holds, then everything that arrived.
    for (int i = 0; i < 32; ++i) platform::UdpSendTo(a, out, kSize, platform::kIPv4Loopback, portB, error);
    uint32_t ip = 0;
    uint16_t port = 0;
    while (platform::UdpReceiveFrom(b, in, sizeof in, ip, port, error) > 0) ++received;
  }
  // The rate counts datagrams that arrived, not those sent, so lost ones lower it. A full burst is
  // 32 * 256 = 8,192 bytes.
  state.SetItemsProcessed(received);
  platform::UdpClose(a);
  platform::UdpClose(b);
}
BENCHMARK(BM_PlainUdpStream);

// Two pumpers on 127.0.0.1 with one connection between them.
struct Pair {
  // Each side has its own pool, so a buffer received from b goes back to poolB and one from a to
  // poolA. The pools come before the pumpers so that they are destroyed after them.
  Z_PacketBufferPool poolA, poolB;
  Z_Pumper a, b;
  // idA is filled in by Connect. idB keeps kNoConnection until Opened runs, and Open uses that to
  // tell whether b has seen the connection.
  uint32_t idA = 0, idB = Z_Pumper::kNoConnection;

  static void Opened(const Z_Pumper::Event& e, void* self) { static_cast<Pair*>(self)->idB = e.connectionId; }
  // Starts both pumpers, connects a to b and pumps until the connection stands. The callback is
  // set before b starts, so that the opening event can't be missed.
  bool Open() {
    poolA.Start(512, 1024, 0);
    poolB.Start(512, 1024, 0);
    Z_PumperParams p = Z_PumperParams::Game(8, 2, 0);
    b.SetCallback(0, &Opened, this);
    if (!a.Start(&poolA, p) || !b.Start(&poolB, p)) return false;
    Z_NetAddress to;
    Z_NetAddress::SetIPv4(to, 2, platform::kIPv4Loopback, uint16_t(b.Socket()->GetPort()));
    if (!a.Connect(idA, to)) return false;
    // The two ends learn of the connection separately, so the loop waits for both, for at most
    // 1,000 rounds.
    for (int i = 0; i < 1000 && (idB == Z_Pumper::kNoConnection || !a.IsConnectionOpen(idA)); ++i) {
      a.Pump(true);
      b.Pump(true);
    }
    return a.IsConnectionOpen(idA);
  }
};

void BM_ReliableEcho(benchmark::State& state) {
  Pair pair;
  if (!pair.Open()) {
    state.SkipWithError("no connection");
    return;
  }
  uint8_t payload[kSize];
  std::memset(payload, 7, sizeof payload);
  for (auto _ : state) {
    pair.a.SendBuffer(kSize, payload, pair.idA, true);
    Z_PacketBuffer* got = nullptr;
    // a is pumped first because the message starts there, then b so that it can take it in.
    while (!(got = pair.b.Receive(pair.idB))) {
      pair.a.Pump(false);
      pair.b.Pump(false);
    }
    // The payload starts got->start bytes into the data. The buffer is released after this call,
    // since the pointer passed here leads into it.
    pair.b.SendBuffer(pair.poolB.GetLength(got), got->data + got->start, pair.idB, true);
    pair.poolB.Release(got);
    // The order is turned round for the reply, which starts at b.
    while (!(got = pair.a.Receive(pair.idA))) {
      pair.b.Pump(false);
      pair.a.Pump(false);
    }
    pair.poolA.Release(got);
  }
}
BENCHMARK(BM_ReliableEcho);

void BM_ReliableStream(benchmark::State& state) {
  Pair pair;
  if (!pair.Open()) {
    state.SkipWithError("no connection");
    return;
  }
  uint8_t payload[kSize];
  std::memset(payload, 7, sizeof payload);
  int64_t received = 0;
  for (auto _ : state) {
    // Queues up to 32 messages and stops at the first one refused. Each iteration pumps both sides
    // once, so messages that haven't arrived by then can be picked up by a later one.
    for (int i = 0; i < 32; ++i)
      if (!pair.a.SendBuffer(kSize, payload, pair.idA, true)) break;
    pair.a.Pump(false);
    pair.b.Pump(false);
    while (Z_PacketBuffer* got = pair.b.Receive(pair.idB)) {
      pair.poolB.Release(got);
      ++received;
    }
  }
  // Counts messages taken out at b, so those still under way when the loop ends are left out.
  state.SetItemsProcessed(received);
}
BENCHMARK(BM_ReliableStream);
}  // namespace

// One turn exchanged between a host and a joiner over 127.0.0.1: both send a
// full turn packet (256 bytes with the sync word and the session's header)
// and both gather the turn; the sessions are pumped in a tight loop.
namespace {
// Host and joiner are both of this type, each with its own pool and session; only the calls made
// on them in BM_SessionTurnExchange differ.
struct TurnPeer {
  Z_PacketBufferPool pool;
  Z_Session session;
  static void Accept(const Z_SessionEvent* e, void* self) {
    // Lets in each player that asks, with no condition.
    static_cast<TurnPeer*>(self)->session.AcceptJoin(e->player);
  }
  bool Start() {
    if (!pool.Start(512, 1024, 64)) return false;
    Z_SessionParams p;
    p.pool = &pool;
    p.gameId = 2;
    p.protocol = 1010011;
    p.pumper = Z_PumperParams::Game(8, 2, 0);
    // The handler is in place before the session starts, so that no join request can come ahead of
    // it. The session stays out of the game until the bench has seen the join succeed.
    session.SetEventHandler(16, &Accept, this);
    session.SetInGame(false);
    return session.Start(p);
  }
};
}  // namespace

void BM_SessionTurnExchange(benchmark::State& state) {
  TurnPeer host, joiner;
  if (!host.Start() || !joiner.Start() || !host.session.Host(Z_SessionHostParams())) {
    state.SkipWithError("no session");
    return;
  }
  Z_SessionJoinParams j;
  Z_NetAddress::SetIPv4(j.host, Z_NetAddress::kTypeUdp, platform::kIPv4Loopback,
                        uint16_t(host.session.GetPumper()->Socket()->GetPort()));
  // Port and serial are read from the host's session, so the host has to be up before the join is
  // filled in.
  j.serial = host.session.GetSessionSerial();
  joiner.session.Join(j);
  // Both sessions need pumping for the join to go through. The limit keeps a join that never
  // completes from hanging the run, and the state is checked again below to tell the two endings
  // apart.
  for (int i = 0; i < 100000 && joiner.session.GetState() != Z_Session::kInSession; ++i) {
    host.session.Pump(true);
    joiner.session.Pump(true);
  }
  if (joiner.session.GetState() != Z_Session::kInSession) {
    state.SkipWithError("not joined");
    return;
  }
  host.session.SetInGame(true);
  joiner.session.SetInGame(true);
  uint8_t packet[kSize - 3];  // the session header makes it 256
  std::memset(packet, 5, sizeof packet);
  Z_PacketBuffer* out[8];
  for (auto _ : state) {
    // Both peers send before either gathers, since a turn needs the packets of both.
    for (TurnPeer* p : {&host, &joiner}) {
      Z_SendSegment s{sizeof packet, packet, nullptr};
      Z_SendList list;
      list.Append(s);
      p->session.SendTurn(list, -1);
    }
    bool hostDone = false, joinerDone = false;
    for (int i = 0; i < 1000000 && !(hostDone && joinerDone); ++i) {
      host.session.Pump(true);
      joiner.session.Pump(true);
      // Once a side has its turn, the || keeps GatherTurn from being called on it again. It is
      // still pumped, because the other side may be waiting for its packet.
      hostDone = hostDone || host.session.GatherTurn(8, out);
      joinerDone = joinerDone || joiner.session.GatherTurn(8, out);
    }
    if (!hostDone || !joinerDone) {
      state.SkipWithError("turn not gathered");
      break;
    }
  }
}
BENCHMARK(BM_SessionTurnExchange);
