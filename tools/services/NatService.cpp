/*
 * Plays the two servers of a NAT negotiation on loopback UDP, with one thread for both sockets.
 * Clients register their ports with init packets, which are recorded and acknowledged; once both
 * sides of a cookie are known, each is sent the other's port in a connect packet. Repeated inits
 * drive the resending, and acks stop it. The lock covers the handling of a whole datagram, so the
 * getters see consistent counts and registrations.
 */
#include "tools/services/NatService.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "online/NatNegotiation.h"
#include "platform/TcpSocket.h"

namespace services {

namespace {
// When the table is full, new registrations are dropped without an ack, while known ones are still
// refreshed and answered.
constexpr size_t kMaxRegistrations = 1024;
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
}  // namespace

struct NatService::State {
  // Exists from the first connect sent for a cookie and is not removed, so a cookie opens only one
  // exchange in the life of the service.
  struct Pair {
    uint32_t cookie = 0;
    bool acked[2] = {};
  };
  mutable std::mutex lock;
  platform::SocketHandle sockets[2] = {platform::kNoSocket, platform::kNoSocket};
  uint16_t ports[2] = {};
  std::atomic<bool> stop{false};
  std::thread thread;
  uint8_t connectError = 0;
  bool silent = false;
  std::vector<Registration> registrations;
  std::vector<Pair> pairs;
  uint32_t connectsSent = 0, connectAcks = 0, testAnswers = 0;
  std::function<void(const std::string&)> observer;

  void Serve();
  void Handle(int server, const uint8_t* data, size_t length, uint16_t from);
  // The receiving server is not part of the key: the same cookie, index and port type sent to
  // either server is one registration. The pointer is valid until the next registration is added.
  Registration* Find(uint32_t cookie, uint8_t index, uint8_t portType) {
    for (Registration& r : registrations)
      if (r.cookie == cookie && r.clientIndex == index && r.portType == portType) return &r;
    return nullptr;
  }
  // The port the partner is reached at, once the client registered all it needs.
  bool Reachable(uint32_t cookie, uint8_t index, uint16_t& ownPort, uint16_t& peerPort) {
    const Registration* own = Find(cookie, index, nat::kOwnPort);
    if (!own) return false;
    ownPort = own->seenPort;
    peerPort = own->seenPort;
    if (own->usesGameSocket) {
      const Registration* game = Find(cookie, index, nat::kGamePort);
      if (!game) return false;
      peerPort = game->seenPort;
    }
    return true;
  }
  void Send(int server, const uint8_t* data, size_t length, uint16_t to) {
    int32_t error = 0;
    platform::UdpSendTo(sockets[server], data, uint32_t(length), platform::kIPv4Loopback, to, error);
  }
  // Runs with the lock held, so the observer must not call this service's setters or getters,
  // which would deadlock.
  void Note(const std::string& line) {
    if (observer) observer(line);
  }
  void Connect(uint32_t cookie, bool onlyUnacked);
};

// With onlyUnacked false it opens the pair and sends to both sides, or does nothing if the pair
// exists. With onlyUnacked true it only resends, to sides that have not acked.
void NatService::State::Connect(uint32_t cookie, bool onlyUnacked) {
  uint16_t own[2], peer[2];
  if (!Reachable(cookie, 0, own[0], peer[0]) || !Reachable(cookie, 1, own[1], peer[1])) return;
  Pair* pair = nullptr;
  for (Pair& p : pairs)
    if (p.cookie == cookie) pair = &p;
  if (!pair) {
    if (onlyUnacked) return;
    pairs.push_back(Pair{cookie, {}});
    pair = &pairs.back();
  } else if (!onlyUnacked) {
    return;
  }
  for (int i = 0; i < 2; ++i) {
    if (pair->acked[i]) continue;
    // Each side is told the other's port: index 0 gets peer[1] and index 1 gets peer[0].
    const uint16_t partner = peer[1 - i];
    uint8_t p[nat::kConnectSize] = {};
    std::memcpy(p, nat::kMagic, 6);
    p[6] = nat::kVersion;
    p[7] = nat::kConnect;
    for (int s = 0; s < 4; ++s) p[8 + s] = uint8_t(cookie >> (24 - 8 * s));
    // The partner's address is loopback, since both sockets are opened there; the port follows,
    // high byte first.
    p[12] = 127, p[13] = 0, p[14] = 0, p[15] = 1;
    p[16] = uint8_t(partner >> 8), p[17] = uint8_t(partner);
    // An error code does not hold the packet back: it travels with the partner's address and port.
    p[19] = connectError;
    Send(0, p, sizeof p, own[i]);
    ++connectsSent;
    Note("nat connect " + std::to_string(cookie) + " index " + std::to_string(i) + " error " +
         std::to_string(connectError));
  }
}

void NatService::State::Handle(int server, const uint8_t* data, size_t length, uint16_t from) {
  // The length is tested first, so that the magic and the type byte at 7 are there to read.
  if (length < 8 || std::memcmp(data, nat::kMagic, 6) != 0) return;
  const uint8_t type = data[7];
  if (type == nat::kConnectAck && length >= nat::kInitSize) {
    ++connectAcks;
    const uint8_t index = data[13];
    // Acks for an unknown cookie or an index above 1 are counted but change no pair. The index
    // test keeps the write inside acked.
    for (Pair& p : pairs)
      if (p.cookie == ReadU32(data + 8) && index < 2) p.acked[index] = true;
    return;
  }
  if (type == nat::kAddressTestAnswer && length >= nat::kInitSize) {
    ++testAnswers;
    return;
  }
  if (type != nat::kInit || length < nat::kInitSize) return;
  const uint32_t cookie = ReadU32(data + 8);
  const uint8_t portType = data[12], index = data[13];
  if (portType > nat::kOwnPortChecked || index > 1) return;
  // A repeated init refreshes its registration in place; first records whether it was new, which
  // decides the note, the address test and how Connect is called.
  Registration* r = Find(cookie, index, portType);
  const bool first = !r;
  if (!r) {
    if (registrations.size() >= kMaxRegistrations) return;
    registrations.push_back(Registration{});
    r = &registrations.back();
  }
  r->cookie = cookie;
  r->clientIndex = index;
  r->portType = portType;
  r->usesGameSocket = data[14] != 0;
  // The address keeps its byte order from the packet, while the port on the next line is converted
  // to a number.
  std::memcpy(&r->localIp, data + 15, 4);
  r->localPort = uint16_t(data[19] << 8 | data[20]);
  // The source port of the latest datagram wins, and connect packets go there and not to the port
  // the client claims.
  r->seenPort = from;
  ++r->count;
  if (first)
    Note("nat init " + std::to_string(cookie) + " index " + std::to_string(index) + " port type " +
         std::to_string(portType));
  // The registration is recorded even when silent; only the ack, the address test and the connect
  // are held back.
  if (silent) return;
  uint8_t reply[nat::kInitSize];
  // The ack is the init echoed back with only its type changed, so the client can match cookie,
  // port type and index.
  std::memcpy(reply, data, nat::kInitSize);
  reply[7] = nat::kInitAck;
  Send(server, reply, sizeof reply, from);
  if (server == 1 && first) {
    reply[7] = nat::kAddressTest;
    Send(server, reply, sizeof reply, from);
  }
  // Only server 0 starts or repeats connects. A new registration may complete the pair, while a
  // repeated one asks for the unacked connects again.
  if (server == 0) Connect(cookie, !first);
}

void NatService::State::Serve() {
  while (!stop) {
    for (int s = 0; s < 2; ++s) {
      bool readable = false, writable = false;
      int32_t error = 0;
      // Only the first socket's wait may last; the second is just polled, so each pass waits once
      // and then looks at stop again.
      if (!platform::UdpWait(sockets[s], s == 0 ? 10000 : 0, false, readable, writable, error) || !readable) continue;
      uint8_t buffer[nat::kMaxDatagram];
      uint32_t ip = 0;
      uint16_t from = 0;
      const int32_t n = platform::UdpReceiveFrom(sockets[s], buffer, sizeof buffer, ip, from, error);
      if (n < 0) continue;
      // Taken only after the datagram has arrived, so callers are not held up while the thread
      // waits.
      std::lock_guard<std::mutex> guard(lock);
      Handle(s, buffer, size_t(n), from);
    }
  }
}

NatService::NatService() : state_(new State) {}
NatService::~NatService() {
  Stop();
  delete state_;
}

// Returns false while already running. The ports are read back from the sockets, and if either
// cannot be opened both are closed, so it never runs with one server.
bool NatService::Start(uint16_t port1, uint16_t port2) {
  if (state_->thread.joinable()) return false;
  const uint16_t ports[2] = {port1, port2};
  for (int s = 0; s < 2; ++s) {
    int32_t error = 0;
    state_->sockets[s] = platform::UdpOpenAt(platform::kIPv4Loopback, ports[s], false, error);
    if (state_->sockets[s] == platform::kNoSocket ||
        !platform::UdpLocalPort(state_->sockets[s], state_->ports[s], error)) {
      for (platform::SocketHandle& h : state_->sockets) {
        platform::UdpClose(h);
        h = platform::kNoSocket;
      }
      return false;
    }
  }
  state_->stop = false;
  state_->thread = std::thread([s = state_] { s->Serve(); });
  return true;
}

void NatService::Stop() {
  if (!state_->thread.joinable()) return;
  state_->stop = true;
  state_->thread.join();
  // Closed only after the join, because the thread uses the sockets without the lock.
  // Registrations and counters are kept.
  for (platform::SocketHandle& h : state_->sockets) {
    platform::UdpClose(h);
    h = platform::kNoSocket;
  }
}

uint16_t NatService::Port1() const { return state_->ports[0]; }
uint16_t NatService::Port2() const { return state_->ports[1]; }

void NatService::SetConnectError(uint8_t error) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->connectError = error;
}
void NatService::SetSilent(bool silent) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->silent = silent;
}
void NatService::SetObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->observer = std::move(observer);
}
std::vector<NatService::Registration> NatService::Registrations() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->registrations;
}
uint32_t NatService::ConnectsSent() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->connectsSent;
}
uint32_t NatService::ConnectAcks() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->connectAcks;
}
uint32_t NatService::AddressTestAnswers() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->testAnswers;
}

}  // namespace services
