/*
 * Plays a game-reporting server on a loopback UDP socket, with one thread that turns heartbeats,
 * keep-alives and challenge answers into per-game records. Serve takes the lock for each datagram,
 * Handle records it and sorts it by its first byte, and Heartbeat creates or refreshes the game
 * and may challenge it. A game is known by its source port alone. Setters, lookups and senders
 * reach the same State under the same lock, and WaitFor sleeps on the condition that Serve
 * signals. The socket must be open before the thread starts and is closed only after the thread is
 * joined.
 */
#include "tools/services/ReportService.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "online/QueryReport.h"
#include "platform/TcpSocket.h"

namespace services {

namespace {
constexpr size_t kMaxGames = 256;
// Once this many are kept, later datagrams are still handled but not recorded, so WaitFor cannot
// find them.
constexpr size_t kMaxKept = 4096;  // datagrams kept for the tests' looking
constexpr uint32_t kMaxDatagram = 4096;
}  // namespace

// The lock guards the settings, games, challenges and kept datagrams, which the serving thread and
// callers share. Start sets the socket and port before the thread exists.
struct ReportService::State {
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  platform::SocketHandle socket = platform::kNoSocket;
  uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::thread thread;
  std::string secretKey, challenge;
  bool silent = false;
  uint32_t challengeCounter = 0;
  std::vector<Game> games;
  std::map<uint16_t, std::string> challenges;  // by the game's port
  std::vector<Datagram> received;
  std::function<void(const std::string&)> observer;

  void Serve();
  void Handle(const uint8_t* data, size_t length, uint32_t ip, uint16_t port);
  void Heartbeat(const uint8_t* data, size_t length, uint32_t ip, uint16_t port);
  // The pointer leads into the games vector, so it holds only under the lock and until Heartbeat
  // adds another game.
  Game* Find(uint16_t gamePort) {
    for (Game& g : games)
      if (g.port == gamePort) return &g;
    return nullptr;
  }
  void Send(uint16_t to, const std::vector<uint8_t>& bytes) {
    int32_t error = 0;
    platform::UdpSendTo(socket, bytes.data(), uint32_t(bytes.size()), platform::kIPv4Loopback, to, error);
  }
  // Runs with the lock held, and the mutex is not recursive, so an observer must not call back
  // into methods that take it.
  void Note(const std::string& line) {
    if (observer) observer(line);
  }
};

void ReportService::State::Serve() {
  while (!stop) {
    bool readable = false, writable = false;
    int32_t error = 0;
    // The wait is in microseconds: stop is looked at again about every 20 ms even when nothing
    // arrives.
    if (!platform::UdpWait(socket, 20000, false, readable, writable, error) || !readable) continue;
    uint8_t buffer[kMaxDatagram];
    uint32_t ip = 0;
    uint16_t from = 0;
    const int32_t n = platform::UdpReceiveFrom(socket, buffer, sizeof buffer, ip, from, error);
    if (n < 0) continue;
    std::lock_guard<std::mutex> guard(lock);
    Handle(buffer, size_t(n), ip, from);
    changed.notify_all();
  }
}

// {3, instance key} and zero-ended texts: pairs up to the first empty name,
// then the player and team blocks.
void ReportService::State::Heartbeat(const uint8_t* data, size_t length, uint32_t ip, uint16_t from) {
  Game* g = Find(from);
  if (!g) {
    // A full table turns away new ports only; games already in it keep being updated.
    if (games.size() >= kMaxGames) return;
    games.push_back(Game{});
    g = &games.back();
    g->ip = ip;
    g->port = from;
  }
  // Handle has checked that length is at least 5, so the type byte and the four key bytes are
  // there.
  std::memcpy(g->instanceKey, data + 1, 4);
  ++g->heartbeats;
  g->keys.clear();
  size_t at = 5;
  const auto text = [&](std::string& out) {
    // Without a zero before the datagram's end the read fails and the cursor stays where it was.
    const void* end = std::memchr(data + at, 0, length - at);
    if (!end) return false;
    out.assign(reinterpret_cast<const char*>(data + at), static_cast<const uint8_t*>(end) - (data + at));
    at += out.size() + 1;
    return true;
  };
  std::string key, value;
  while (at < length && text(key) && !key.empty() && text(value)) g->keys[key] = value;
  // For the pair "a", "1" and then an empty name, the cursor goes 5, 7, 9, 10, and the blocks
  // start at byte 10. Nothing after that leaves groups empty.
  g->groups.assign(data + (at < length ? at : length), data + length);
  const auto state = g->keys.find("statechanged");
  g->lastState = state == g->keys.end() ? 0 : std::atoi(state->second.c_str());
  g->exited = g->lastState == 2;
  Note("report heartbeat " + std::to_string(from) + " state " + std::to_string(g->lastState));
  // A game is challenged once. One that first reported while silent was on or no key was set is
  // challenged by a later heartbeat that passes here.
  if (silent || secretKey.empty() || g->challenged || g->exited) return;
  const std::string challenge =
      this->challenge.empty() ? "vorns" + std::to_string(++challengeCounter) + "x" + std::to_string(from) : this->challenge;
  challenges[from] = challenge;
  g->challenged = true;
  // Two lead bytes, the type and the key make 7, then come the text and its zero. The first
  // default text for port 5000 is vorns1x5000, 11 characters, so the packet has 19 bytes.
  std::vector<uint8_t> packet(7 + challenge.size() + 1, 0);
  packet[0] = 0xFE, packet[1] = 0xFD, packet[2] = QueryReport::kChallenge;
  std::memcpy(packet.data() + 3, g->instanceKey, 4);
  std::memcpy(packet.data() + 7, challenge.data(), challenge.size());
  Send(from, packet);
}

void ReportService::State::Handle(const uint8_t* data, size_t length, uint32_t ip, uint16_t from) {
  // Recorded before the length check, so tests also see datagrams too short to handle.
  if (received.size() < kMaxKept) received.push_back({from, std::vector<uint8_t>(data, data + length)});
  if (length < 5) return;
  if (data[0] == QueryReport::kHeartbeat) {
    Heartbeat(data, length, ip, from);
  } else if (data[0] == QueryReport::kKeepAlive) {
    if (Game* g = Find(from)) ++g->keepAlives;
  } else if (data[0] == QueryReport::kChallenge) {
    Game* g = Find(from);
    const auto c = challenges.find(from);
    // An answer counts only from a port that was challenged, and with the instance key of its
    // latest heartbeat.
    if (!g || c == challenges.end() || std::memcmp(data + 1, g->instanceKey, 4) != 0) return;
    const void* end = std::memchr(data + 5, 0, length - 5);
    if (!end) return;
    const std::string answer(reinterpret_cast<const char*>(data + 5), static_cast<const uint8_t*>(end) - (data + 5));
    // Set anew by each complete answer, so a wrong one after a right one clears it.
    g->validated = !secretKey.empty() && answer == QueryReport::ChallengeResponse(c->second, secretKey);
    Note(std::string("report challenge ") + (g->validated ? "answered" : "wrong") + " by " + std::to_string(from));
  }
}

ReportService::ReportService() : state_(new State) {}
ReportService::~ReportService() {
  Stop();
  delete state_;
}

bool ReportService::Start(uint16_t port) {
  if (state_->thread.joinable()) return false;
  int32_t error = 0;
  state_->socket = platform::UdpOpenAt(platform::kIPv4Loopback, port, false, error);
  if (state_->socket == platform::kNoSocket) return false;
  if (!platform::UdpLocalPort(state_->socket, state_->port, error)) {
    platform::UdpClose(state_->socket);
    state_->socket = platform::kNoSocket;
    return false;
  }
  state_->stop = false;
  state_->thread = std::thread([s = state_] { s->Serve(); });
  return true;
}

void ReportService::Stop() {
  if (!state_->thread.joinable()) return;
  state_->stop = true;
  // The thread may still be using the socket until it is joined, so closing comes after.
  state_->thread.join();
  platform::UdpClose(state_->socket);
  state_->socket = platform::kNoSocket;
}

uint16_t ReportService::Port() const { return state_->port; }

void ReportService::SetSecretKey(const std::string& key) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->secretKey = key;
}
void ReportService::SetChallenge(const std::string& text) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->challenge = text;
}
void ReportService::SetSilent(bool silent) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->silent = silent;
}
void ReportService::SetObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->observer = std::move(observer);
}

std::vector<ReportService::Game> ReportService::Games() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->games;
}

bool ReportService::FindGame(uint16_t port, Game& out) const {
  std::lock_guard<std::mutex> guard(state_->lock);
  if (Game* g = state_->Find(port)) {
    out = *g;
    return true;
  }
  return false;
}

std::vector<ReportService::Datagram> ReportService::Received() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->received;
}

bool ReportService::WaitFor(uint16_t port, uint8_t type, uint32_t skip, uint32_t timeoutMs, Datagram& out) const {
  std::unique_lock<std::mutex> guard(state_->lock);
  // Also tested before the first sleep, so a datagram already recorded is found at once. The skip
  // count moves only on matches: with skip 1 the first match compares 0 with 1 and the second
  // returns.
  const auto found = [&] {
    uint32_t seen = 0;
    for (const Datagram& d : state_->received)
      if (d.port == port && !d.bytes.empty() && d.bytes[0] == type && seen++ == skip) {
        out = d;
        return true;
      }
    return false;
  };
  return state_->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), found);
}

void ReportService::SendTo(uint16_t port, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->Send(port, bytes);
}

void ReportService::SendPacket(uint16_t port, uint8_t type, const std::vector<uint8_t>& body) {
  std::lock_guard<std::mutex> guard(state_->lock);
  std::vector<uint8_t> packet = {0xFE, 0xFD, type, 0, 0, 0, 0};
  // A port that never sent a heartbeat gets four zero bytes as its key.
  if (Game* g = state_->Find(port)) std::memcpy(packet.data() + 3, g->instanceKey, 4);
  packet.insert(packet.end(), body.begin(), body.end());
  state_->Send(port, packet);
}

void ReportService::SendClientMessage(uint16_t port, uint32_t messageKey, const std::vector<uint8_t>& message) {
  // The key goes out high byte first: 0x01020304 becomes 01 02 03 04.
  std::vector<uint8_t> body = {uint8_t(messageKey >> 24), uint8_t(messageKey >> 16), uint8_t(messageKey >> 8),
                               uint8_t(messageKey)};
  body.insert(body.end(), message.begin(), message.end());
  // No lock is taken here, because SendPacket takes it itself.
  SendPacket(port, QueryReport::kClientMessage, body);
}

std::vector<uint8_t> ReportService::NatMessage(uint32_t cookie) {
  std::vector<uint8_t> m(QueryReport::kNatMagic, QueryReport::kNatMagic + 6);
  for (int s = 24; s >= 0; s -= 8) m.push_back(uint8_t(cookie >> s));
  return m;
}

}  // namespace services
