// Any datagram handed to a pumper that holds a connected, an accepting and a
// loopback connection is handled or dropped cleanly, and every pool buffer is
// back once the pumper stops. The first input byte picks whose connection id
// the datagram names (bits 0-1) and which address it comes from (bits 2-3);
// the rest is the datagram.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/NetClock.h"
#include "net/NetWire.h"
#include "net/Z_PacketBufferPool.h"
#include "net/Z_Pumper.h"
#include "net/Z_PumperConnection.h"
#include "net/Z_PumperParams.h"
#include "platform/UdpSocket.h"

namespace {
Z_NetAddress At(uint32_t ip, uint16_t port) {
  Z_NetAddress a;
  Z_NetAddress::SetIPv4(a, 2, ip, port);
  return a;
}

// A connect request from `from`, answered up to the connected state when confirm is set.
uint32_t Handshake(Z_Pumper& p, const Z_NetAddress& from, uint32_t peerId, bool confirm) {
  uint8_t request[13] = {2};
  PutLe32(request + 1, 2);
  PutLe32(request + 5, peerId);
  PutLe32(request + 9, 99);
  p.InjectDatagram(request, sizeof request, from);
  Z_PumperConnection* c = p.FindConnection(from, peerId, 99);
  if (!c) return Z_Pumper::kNoConnection;
  if (confirm) {
    uint8_t bytes[23] = {5};
    PutLe32(bytes + 1, c->LocalId());
    PutLe32(bytes + 5, c->LocalSerial());
    bytes[9] = 0xFE;
    bytes[10] = 0xFF;  // the peer's numbers start at 65534
    PutLe32(bytes + 11, 1234);
    PutLe32(bytes + 15, 256);
    PutLe32(bytes + 19, 144);
    p.InjectDatagram(bytes, sizeof bytes, from);
  }
  return c->LocalId();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1024) return 0;
  NetClock::UseManual(1000);
  Z_PacketBufferPool pool;
  pool.Start(64, 1024, 0);
  {
    Z_Pumper p;
    Z_PumperParams params = Z_PumperParams::Game(8, 2, 0);
    if (!p.Start(&pool, params)) return 0;
    // Peers at addresses nobody listens on; replies to them go nowhere.
    const Z_NetAddress connectedPeer = At(0x7F000002u, 9), acceptingPeer = At(0x7F000003u, 9),
                       stranger = At(0x7F000004u, 9);
    uint32_t ids[4] = {Handshake(p, connectedPeer, 0x10001, true), Handshake(p, acceptingPeer, 0x20002, false), 0,
                       0x12345678u};
    p.ConnectLoopback(ids[2]);
    if (Z_PumperConnection* c = p.ConnectionFor(ids[0]); !c || c->GetState() != Z_PumperConnection::kConnected) {
      __builtin_trap();
    }
    p.SendBuffer(3, "out", ids[0], true);

    std::vector<uint8_t> datagram(data + 1, data + size);
    const uint8_t type = datagram[0];
    const uint32_t id = ids[data[0] & 3];
    if (type == 1 && datagram.size() >= 6) PutLe32(datagram.data() + 2, id);
    if (type >= 4 && type <= 15 && datagram.size() >= 5) PutLe32(datagram.data() + 1, id);
    const Z_NetAddress& from = (data[0] >> 2 & 3) == 0 ? connectedPeer : (data[0] >> 2 & 3) == 1 ? acceptingPeer : stranger;
    p.InjectDatagram(datagram.data(), uint32_t(datagram.size()), from);
    p.InjectDatagram(datagram.data(), uint32_t(datagram.size()), from);
    for (int i = 0; i < 3; ++i) {
      p.Pump(true);
      NetClock::Advance(500);
    }
    while (Z_PacketBuffer* b = p.Receive(ids[0])) pool.Release(b);
    while (Z_PacketBuffer* b = p.Receive(ids[2])) pool.Release(b);
    while (Z_PacketBuffer* b = p.ReceiveDatagram()) pool.Release(b);
    p.Stop();
  }
  if (pool.GetFreeCount() != 64) __builtin_trap();
  NetClock::UseSystem();
  return 0;
}
