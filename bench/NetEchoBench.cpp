// Round trips of 256-byte datagrams over 127.0.0.1: a plain UDP echo through
// the platform socket calls (the baseline of the transport's benches) against
// the same echo through Z_DataGramSocket and the packet buffer pool.
#include <benchmark/benchmark.h>

#include <cstring>

#include "net/Z_DataGramSocket.h"
#include "net/Z_NetAddress.h"
#include "net/Z_PacketBufferPool.h"
#include "platform/UdpSocket.h"

namespace {
constexpr uint32_t kSize = 256;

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
  platform::UdpLocalPort(b, portB, error);
  uint8_t out[kSize], in[kSize];
  std::memset(out, 7, sizeof out);
  for (auto _ : state) {
    uint32_t ip = 0;
    uint16_t port = 0;
    platform::UdpSendTo(a, out, kSize, platform::kIPv4Loopback, portB, error);
    if (!WaitReadable(b)) break;
    const int32_t n = platform::UdpReceiveFrom(b, in, sizeof in, ip, port, error);
    platform::UdpSendTo(b, in, uint32_t(n), ip, port, error);
    if (!WaitReadable(a)) break;
    benchmark::DoNotOptimize(platform::UdpReceiveFrom(a, in, sizeof in, ip, port, error));
  }
  platform::UdpClose(a);
  platform::UdpClose(b);
}
BENCHMARK(BM_PlainUdpEcho);

struct Echo {
  Z_PacketBufferPool pool;
  Z_DataGramSocket a, b;
  bool back = false;

  // The echo side sends every datagram back to its sender from the same buffer,
  // then posts it for the next one.
  static void Echoed(bool, Z_PacketBuffer* buffer, void* self, void*) {
    Echo* e = static_cast<Echo*>(self);
    e->b.ReceiveFrom(buffer, Z_DataGramCompletion{&Received, e, nullptr});
  }
  static void Received(bool success, Z_PacketBuffer* buffer, void* self, void*) {
    Echo* e = static_cast<Echo*>(self);
    if (success) e->b.Send(buffer, Z_DataGramCompletion{&Echoed, e, nullptr});
  }
  static void Returned(bool success, Z_PacketBuffer* buffer, void* self, void*) {
    Echo* e = static_cast<Echo*>(self);
    e->back = success;
    e->pool.Release(buffer);
  }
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
  Z_NetAddress::SetIPv4(to, 2, platform::kIPv4Loopback, uint16_t(e.b.GetPort()));
  e.b.ReceiveFrom(e.pool.Allocate(1024), Z_DataGramCompletion{&Echo::Received, &e, nullptr});
  uint8_t payload[kSize];
  std::memset(payload, 7, sizeof payload);
  for (auto _ : state) {
    Z_PacketBuffer* d = e.pool.Allocate(kSize);
    e.pool.Write(d, kSize, payload, false);
    e.pool.SetAddress(d, to);
    e.back = false;
    e.a.Send(d, Z_DataGramCompletion{&Echo::Sent, &e, nullptr});
    e.a.ReceiveFrom(e.pool.Allocate(1024), Z_DataGramCompletion{&Echo::Returned, &e, nullptr});
    while (!e.back) {
      e.b.Poll();
      e.a.Poll();
    }
  }
}
BENCHMARK(BM_DataGramSocketEcho);
}  // namespace
