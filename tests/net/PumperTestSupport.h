/*
 * Gives transport tests two kinds of loopback partner: a complete pumper whose events are
 * recorded, and a bare UDP socket whose packets are built byte by byte, so that sequence numbers,
 * lengths and acknowledgements can be chosen freely. The hand-made peer runs the connection
 * handshake itself and keeps the ids and numbers it reads from the replies; its later packets are
 * built from them, so it must connect first. Multi-byte fields are little-endian throughout.
 * Nothing here runs by itself: an endpoint handles traffic when a test pumps it.
 */
#pragma once
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "net/NetClock.h"
#include "net/Z_DataGramSocket.h"
#include "net/Z_PacketBufferPool.h"
#include "net/Z_Pumper.h"
#include "net/Z_PumperConnection.h"
#include "net/Z_SendList.h"
#include "platform/UdpSocket.h"
#include "tests/net/NetTestSupport.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

// Keeps just the low 16 bits of v, which lets Le32 pass its whole value for the low half:
// 0x12345678 becomes 78 56 34 12.
inline void Le16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Le32(Bytes& b, uint32_t v) {
  Le16(b, v);
  Le16(b, v >> 16);
}
// Neither reader checks bounds, so callers test the packet's size first.
inline uint32_t Read16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
inline uint32_t Read32(const Bytes& b, size_t at) { return Read16(b, at) | Read16(b, at + 2) << 16; }

// A pumper on 127.0.0.1 with its own pool, recording every event it delivers.
struct Endpoint {
  // Declared before the pumper and so destroyed after it, because the pumper is started with a
  // pointer to this pool.
  Z_PacketBufferPool pool;
  Z_Pumper pumper;
  std::vector<Z_Pumper::Event> events;
  uint32_t closes = 0;

  // Static, because the pumper takes a plain function pointer; the endpoint itself travels in the
  // void pointer given to SetCallback.
  static void Record(const Z_Pumper::Event& e, void* self) { static_cast<Endpoint*>(self)->events.push_back(e); }
  static void Closed(void* self) { ++static_cast<Endpoint*>(self)->closes; }

  // The pool has to be running before the pumper gets it. One recorder serves callbacks 0 to 3,
  // and Of() separates the kinds again by the index inside the event.
  bool Start(Z_PumperParams params, uint32_t buffers = 512) {
    if (!pool.Start(buffers, 1024, 0)) return false;
    for (uint32_t i = 0; i < 4; ++i) pumper.SetCallback(i, &Record, this);
    return pumper.Start(&pool, params);
  }
  // With port 0 in the parameters the system picks the number, so it is known only after Start;
  // without a socket this is 0.
  uint32_t Port() const { return pumper.Socket() ? pumper.Socket()->GetPort() : 0; }
  Z_NetAddress Address() const { return Loopback(Port()); }
  // Pumps, then delivers what the pump raised.
  void Pump() {
    pumper.Pump(true);
    pumper.DeliverCallbacks();
  }

  // Events of one kind, in order.
  std::vector<Z_Pumper::Event> Of(uint32_t index) const {
    std::vector<Z_Pumper::Event> out;
    for (const auto& e : events)
      if (e.index == index) out.push_back(e);
    return out;
  }
  std::string Take(uint32_t id) {
    Z_PacketBuffer* b = pumper.Receive(id);
    if (!b) return "<none>";
    std::string s(pool.GetLength(b), '\0');
    pool.ReadAll(b, s.data(), uint32_t(s.size()));
    pool.Release(b);
    return s;
  }
};

// Parameters for tests: a socket of type 2 on a system-chosen port.
inline Z_PumperParams TestParams(bool gameTimes = true) {
  Z_PumperParams p = gameTimes ? Z_PumperParams::Game(8, 2, 0) : Z_PumperParams();
  p.socketType = 2;
  p.port = 0;
  return p;
}

// Pumps both endpoints a few rounds (loopback datagrams arrive at once) without moving the clock.
inline void Exchange(Endpoint& a, Endpoint& b, int rounds = 4) {
  // Since a pumps first, b can read a's packets in the same round, but b's answer waits for a's
  // next pump.
  for (int i = 0; i < rounds; ++i) {
    a.Pump();
    b.Pump();
  }
}

// A bare UDP socket on 127.0.0.1 that speaks the transport's packets by hand.
struct RawPeer {
  platform::SocketHandle socket = platform::kNoSocket;
  uint16_t port = 0;

  RawPeer() {
    int32_t error = 0;
    socket = platform::UdpOpen(0, 0, error);
    platform::UdpLocalPort(socket, port, error);
  }
  ~RawPeer() { platform::UdpClose(socket); }

  void SendTo(const Bytes& b, uint32_t toPort) {
    int32_t error = 0;
    platform::UdpSendTo(socket, b.data(), uint32_t(b.size()), platform::kIPv4Loopback, uint16_t(toPort), error);
  }
  // Every datagram waiting now.
  std::vector<Bytes> Drain() {
    std::vector<Bytes> out;
    for (;;) {
      // A full-size buffer per datagram, cut to the received length. A datagram of zero bytes is
      // kept as an empty entry, which is why OfType tests for empty before reading the type byte.
      Bytes b(2048);
      uint32_t ip = 0;
      uint16_t from = 0;
      int32_t error = 0;
      const int32_t n = platform::UdpReceiveFrom(socket, b.data(), uint32_t(b.size()), ip, from, error);
      if (n < 0) return out;
      b.resize(size_t(n));
      out.push_back(b);
    }
  }
  static std::vector<Bytes> OfType(const std::vector<Bytes>& all, uint8_t type) {
    std::vector<Bytes> out;
    for (const Bytes& b : all)
      if (!b.empty() && b[0] == type) out.push_back(b);
    return out;
  }
};

// A raw peer that has connected to an endpoint by hand, as a connector.
struct HandConnected {
  RawPeer peer;
  uint32_t myId = 0x00070003;
  uint32_t mySerial = 4242;
  uint32_t myToken = 777;
  uint16_t myInitial = 65534;  // the endpoint's reliable messages start here and wrap
  // The four values below stay 0 until Connect fills them from the endpoint's replies.
  uint32_t theirId = 0;
  uint32_t theirSerial = 0;
  uint32_t theirToken = 0;
  uint16_t theirInitial = 0;  // the numbers this peer's reliable messages carry

  // Builds the 23-byte packet of type 5. It echoes the id and serial from the accept, so it is
  // meaningful only once Connect has read them.
  Bytes Confirm(uint32_t maxPayload = 256, uint32_t window = 144) const {
    Bytes b{5};
    Le32(b, theirId);
    Le32(b, theirSerial);
    Le16(b, myInitial);
    Le32(b, myToken);
    Le32(b, maxPayload);
    Le32(b, window);
    return b;
  }
  // Sends request (type 2), expects accept (4), sends confirm (5), expects acknowledgement (6).
  // False means that a reply was absent, repeated or of the wrong size.
  bool Connect(Endpoint& e) {
    Bytes request{2};
    Le32(request, 2);
    Le32(request, myId);
    Le32(request, mySerial);
    peer.SendTo(request, e.Port());
    e.Pump();
    e.Pump();
    const auto accepts = RawPeer::OfType(peer.Drain(), 4);
    // The size test also guards the reads below, which reach up to byte 16.
    if (accepts.size() != 1 || accepts[0].size() != 17) return false;
    theirId = Read32(accepts[0], 9);
    theirSerial = Read32(accepts[0], 13);
    peer.SendTo(Confirm(), e.Port());
    e.Pump();
    e.Pump();
    const auto acks = RawPeer::OfType(peer.Drain(), 6);
    if (acks.size() != 1 || acks[0].size() != 23) return false;
    theirInitial = uint16_t(Read16(acks[0], 9));
    theirToken = Read32(acks[0], 11);
    return true;
  }
  // Layout: type, id (4), sequence (2), payload length (2), payload from byte 9, then two bytes
  // per acknowledged number. The length counts the payload alone, so "data" with one number makes
  // 15 bytes with a length of 4.
  Bytes Reliable(uint16_t sequence, const std::string& payload, const std::vector<uint16_t>& acks = {},
                 uint8_t type = 11) const {
    Bytes b{type};
    Le32(b, theirId);
    Le16(b, sequence);
    Le16(b, uint32_t(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    for (uint16_t a : acks) Le16(b, a);
    return b;
  }
  // The count at byte 5 must agree with the numbers that follow: n of them make 7 + 2n bytes.
  Bytes Acks(const std::vector<uint16_t>& acks) const {
    Bytes b{15};
    Le32(b, theirId);
    Le16(b, uint32_t(acks.size()));
    for (uint16_t a : acks) Le16(b, a);
    return b;
  }
};

}  // namespace nettest
