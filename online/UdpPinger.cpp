/*
 * Measures UDP round trips in both directions with a three-packet exchange and hands the outcomes
 * to callbacks. Ping sends a packet and records it as pending; Think then reads datagrams, turns
 * overdue records into time-outs and delivers the queued results, in that order. HandleDatagram
 * matches replies and acknowledgements to pending records by kind, id, address and port. Callbacks
 * may call back into the pinger, even to shut it down, so the steps compare generation_ after
 * running one and stop when it has changed.
 */
#include "online/UdpPinger.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "online/OnlineUtilities.h"
#include "platform/Clock.h"
#include "platform/TcpSocket.h"

namespace {

uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

// Tick counts wrap after 49.7 days: a deadline is due once the signed
// difference says so, and a computed deadline never lands on 0 ("none").
bool IsDue(uint32_t deadline, uint32_t now) { return deadline != 0 && int32_t(now - deadline) >= 0; }
// A sum that wraps to exactly 0 becomes 1, since 0 stands for no deadline: now 0xFFFFFFFF plus 1
// ms gives 1.
uint32_t DeadlineAfter(uint32_t now, uint32_t ms) {
  const uint32_t d = now + ms;
  return d == 0 ? 1 : d;
}

UdpPinger::TickSource gTickSource = nullptr;
uint32_t Now() { return gTickSource ? gTickSource() : platform::TickCountMs(); }

}  // namespace

void UdpPinger::SetTickSource(TickSource source) { gTickSource = source; }

struct UdpPinger::State {
  // One table holds both kinds of waiting record, our own pings and our replies to others. ownPing
  // keeps them apart when ids are matched.
  struct PendingPing {
    bool ownPing = false;  // false: a reply of ours waiting for its acknowledgement
    uint16_t id = 0;
    uint32_t sentTime = 0;
    uint32_t deadline = 0;  // 0: never times out
    uint32_t address = 0;   // network order
    uint16_t port = 0;
    UdpPinger::ResultCallback callback = nullptr;
    void* user = nullptr;
  };

  // An outcome waiting for Deliver. A time-out keeps ping at -1 and hasData false, and its
  // callback then gets a null data pointer and length 0.
  struct PingResult {
    uint32_t address = 0;
    uint16_t port = 0;
    int32_t ping = -1;
    bool hasData = false;
    uint8_t data[UdpPinger::kDataSize] = {};
    UdpPinger::ResultCallback callback = nullptr;
    void* user = nullptr;
  };

  platform::SocketHandle socket = platform::kNoSocket;
  ResultCallback replyCallback = nullptr;
  void* replyUser = nullptr;
  FillCallback fillCallback = nullptr;
  void* fillUser = nullptr;
  uint16_t nextId = 1;
  std::vector<PendingPing> pending;
  std::deque<PingResult> results;
};

UdpPinger& UdpPinger::Instance() {
  static UdpPinger pinger;
  return pinger;
}

UdpPinger::UdpPinger() : state_(new State) {}
UdpPinger::~UdpPinger() {
  if (state_->socket != platform::kNoSocket) platform::UdpClose(state_->socket);
  delete state_;
}

// Opens the socket before initialised_ is set, so a failed start leaves the pinger stopped and can
// be tried again. Each failure after SocketStartup calls SocketCleanup to keep the two paired.
bool UdpPinger::Init(const char* localAddress, uint16_t port, ResultCallback reply, void* replyUser,
                     FillCallback fill, void* fillUser) {
  if (initialised_) return false;
  State& s = *state_;
  s = State{};
  s.replyCallback = reply;
  s.replyUser = replyUser;
  s.fillCallback = fill;
  s.fillUser = fillUser;
  if (port != 0) {
    OnlineUtilities::SocketStartup();
    uint32_t ip = platform::kIPv4Any;
    if (localAddress && *localAddress) {
      ip = platform::ParseIPv4(localAddress);
      if (ip == platform::kIPv4Broadcast && std::strcmp(localAddress, "255.255.255.255") != 0 &&
          platform::LookupIPv4(localAddress, &ip, 1) == 0) {
        OnlineUtilities::SocketCleanup();
        return false;
      }
    }
    int32_t error = 0;
    s.socket = platform::UdpOpenAt(ip, port, true, error);
    if (s.socket == platform::kNoSocket) {
      OnlineUtilities::SocketCleanup();
      s = State{};
      return false;
    }
  }
  initialised_ = true;
  return true;
}

// Ids run from 1 to 65535 and start again at 1. Zero is skipped because a zero id field in a
// packet means that no id is given. Pings and replies draw from the same counter.
uint16_t UdpPinger::DrawId() {
  const uint16_t id = state_->nextId;
  state_->nextId = id == 65535 ? 1 : uint16_t(id + 1);
  return id;
}

// Packet layout: magic, version, then type, id and replyId as big-endian 16-bit values, then 24
// data bytes that stay zero when data is null. True only when the whole packet was sent.
bool UdpPinger::Send(uint16_t type, uint16_t id, uint16_t replyId, const uint8_t* data, uint32_t address,
                     uint16_t port) {
  if (state_->socket == platform::kNoSocket) return false;
  uint8_t packet[kPacketSize] = {};
  packet[0] = kMagic;
  packet[1] = kVersion;
  WriteU16(packet + 2, type);
  WriteU16(packet + 4, id);
  WriteU16(packet + 6, replyId);
  if (data) std::memcpy(packet + 8, data, kDataSize);
  int32_t error = 0;
  return platform::UdpSendTo(state_->socket, packet, kPacketSize, OnlineUtilities::ToHostOrder(address), port,
                             error) == int32_t(kPacketSize);
}

// While the callback runs, inFillCallback_ makes Ping, Think and Shutdown return at once.
// HandleDatagram relies on this: it holds an index into the pending table across the call.
void UdpPinger::Fill(uint32_t address, uint16_t port, uint8_t* data) {
  std::memset(data, 0, kDataSize);
  if (!state_->fillCallback) return;
  inFillCallback_ = true;
  state_->fillCallback(address, port, data, int32_t(kDataSize), state_->fillUser);
  inFillCallback_ = false;
}

void UdpPinger::Ping(uint32_t address, uint16_t port, ResultCallback callback, void* user, bool blocking,
                     uint32_t timeoutMs) {
  if (!initialised_ || inFillCallback_) return;
  const uint16_t id = DrawId();
  // A ping that could not be sent leaves no record, so its callback is never run.
  if (!Send(kTypePing, id, 0, nullptr, address, port)) return;
  const uint32_t now = Now();
  // A blocking ping to a silent machine would otherwise never return.
  if (blocking && timeoutMs == 0) timeoutMs = kBlockingLimitMs;
  State::PendingPing p;
  p.ownPing = true;
  p.id = id;
  p.sentTime = now;
  p.deadline = timeoutMs ? DeadlineAfter(now, timeoutMs) : 0;
  p.address = address;
  p.port = port;
  p.callback = callback;
  p.user = user;
  state_->pending.push_back(p);
  if (!blocking) return;
  const uint32_t generation = generation_;
  // TimeOut normally ends the wait by removing the record. This second limit runs on the steady
  // clock, one second longer, so the loop ends even when a tick source set by SetTickSource stands
  // still.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs) + std::chrono::seconds(1);
  for (;;) {
    bool waiting = false;
    // The wait lasts as long as this ping's own record is pending; a reply and a time-out both
    // remove it.
    for (const State::PendingPing& q : state_->pending)
      waiting = waiting || (q.ownPing && q.id == id && q.address == address && q.port == port);
    if (!waiting || std::chrono::steady_clock::now() > giveUp) break;
    Think();
    // A callback inside Think may have shut the pinger down, and perhaps started it again; the
    // ping then no longer exists.
    if (generation != generation_ || !initialised_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (initialised_) Deliver();
}

// Example of an exchange: a ping with id 7 is answered by a reply with id 7 and replyId 3, the
// answerer's own id. The pinging side finds its record 7 and sends an acknowledgement with id 0
// and replyId 3, by which the answerer finds its record and gets its own round trip. Packets whose
// id fields do not fit their type are dropped.
void UdpPinger::HandleDatagram(const uint8_t* data, size_t length, uint32_t address, uint16_t port, uint32_t now) {
  if (!initialised_ || !data || length < kPacketSize) return;
  if (data[0] != kMagic || data[1] != kVersion) return;
  const uint16_t type = ReadU16(data + 2), id = ReadU16(data + 4), replyId = ReadU16(data + 6);
  State& s = *state_;
  std::vector<State::PendingPing>& pending = s.pending;
  // A reply or an acknowledgement counts only from the machine its record
  // was made for: ids alone are easy to guess, they run in order.
  auto find = [&](bool own, uint16_t wanted) {
    for (size_t i = 0; i < pending.size(); ++i) {
      const State::PendingPing& p = pending[i];
      if (p.ownPing == own && p.id == wanted && p.address == address && p.port == port) return int64_t(i);
    }
    return int64_t(-1);
  };
  uint8_t fill[kDataSize];
  if (type == kTypePing) {
    if (id == 0 || replyId != 0) return;
    // Without a reply callback nobody wants the second round trip: replyId 0 tells the other side
    // to send no acknowledgement, and no record is kept.
    const uint16_t ours = s.replyCallback ? DrawId() : 0;
    Fill(address, port, fill);
    Send(kTypeReply, id, ours, fill, address, port);
    if (!s.replyCallback) return;
    size_t answered = 0;
    for (const State::PendingPing& p : pending) answered += p.ownPing ? 0 : 1;
    // Records are appended in order of arrival, so the first one that is not our own ping is the
    // oldest. Dropping it keeps at most kMaxAnswered of them however many pings come in.
    if (answered >= kMaxAnswered) {
      for (size_t i = 0; i < pending.size(); ++i)
        if (!pending[i].ownPing) {
          pending.erase(pending.begin() + int64_t(i));
          break;
        }
    }
    State::PendingPing p;
    p.id = ours;
    p.sentTime = now;
    p.deadline = DeadlineAfter(now, kAckWaitMs);
    p.address = address;
    p.port = port;
    pending.push_back(p);
  } else if (type == kTypeReply) {
    if (id == 0) return;
    const int64_t at = find(true, id);
    if (at < 0) return;
    Fill(address, port, fill);
    if (replyId != 0) Send(kTypeAck, 0, replyId, fill, address, port);
    const State::PendingPing p = pending[size_t(at)];
    pending.erase(pending.begin() + at);
    // With the result queue full the outcome is dropped, although the ping's record is already
    // gone.
    if (p.callback && s.results.size() < kMaxResults) {
      State::PingResult r;
      r.address = address;
      r.port = port;
      // The unsigned difference stays right across the wrap of the tick count: sent at 0xFFFFFFF0
      // and answered at 0x10 gives 32 ms.
      r.ping = int32_t(now - p.sentTime);
      r.hasData = true;
      std::memcpy(r.data, data + 8, kDataSize);
      r.callback = p.callback;
      r.user = p.user;
      s.results.push_back(r);
    }
  } else if (type == kTypeAck) {
    if (id != 0 || replyId == 0) return;
    const int64_t at = find(false, replyId);
    if (at < 0) return;
    const State::PendingPing p = pending[size_t(at)];
    pending.erase(pending.begin() + at);
    // At once, not queued; the record is gone before the callback runs.
    if (s.replyCallback) s.replyCallback(address, port, int32_t(now - p.sentTime), data + 8, int32_t(kDataSize), s.replyUser);
  }
}

bool UdpPinger::Receive() {
  State& s = *state_;
  // Having no socket is not a shutdown: true lets Think go on to time-outs and delivery.
  if (s.socket == platform::kNoSocket) return true;
  const uint32_t generation = generation_;
  // The bound keeps a steady stream of datagrams from holding Think in this loop.
  for (uint32_t n = 0; n < kMaxDatagramsPerThink; ++n) {
    if (!platform::SocketCanReceive(s.socket)) break;
    uint8_t buffer[kPacketSize];
    uint32_t ip = 0;
    uint16_t port = 0;
    int32_t error = 0;
    int32_t length = platform::UdpReceiveFrom(s.socket, buffer, kPacketSize, ip, port, error);
    if (length < 0) {
      // A longer datagram: its first 32 bytes were read and count.
      if (error != platform::kSocketMessageSize) break;
      length = int32_t(kPacketSize);
    }
    // A short one is dropped and ends the step; the rest wait for the next Think.
    if (length < int32_t(kPacketSize)) break;
    HandleDatagram(buffer, size_t(length), OnlineUtilities::ToNetworkOrder(ip), port, Now());
    // An acknowledgement runs the reply callback at once, and that may have closed this socket.
    if (generation != generation_) return false;
  }
  return true;
}

// Walks from the back so that an erase does not shift records still to be visited; pings due in
// the same step are therefore queued newest first. A reply of ours that was never acknowledged is
// dropped without a result.
void UdpPinger::TimeOut(uint32_t now) {
  State& s = *state_;
  for (size_t i = s.pending.size(); i-- > 0;) {
    const State::PendingPing p = s.pending[i];
    if (!IsDue(p.deadline, now)) continue;
    s.pending.erase(s.pending.begin() + int64_t(i));
    if (p.ownPing && p.callback && s.results.size() < kMaxResults) {
      State::PingResult r;
      r.address = p.address;
      r.port = p.port;
      r.ping = -1;
      r.callback = p.callback;
      r.user = p.user;
      s.results.push_back(r);
    }
  }
}

bool UdpPinger::Deliver() {
  const uint32_t generation = generation_;
  while (!state_->results.empty()) {
    // The result is copied and removed before its callback runs, so a callback that pings, blocks
    // or shuts down cannot meet it again. The data pointer is valid only during the call.
    const State::PingResult r = state_->results.front();
    state_->results.pop_front();
    r.callback(r.address, r.port, r.ping, r.hasData ? r.data : nullptr, r.hasData ? int32_t(kDataSize) : 0, r.user);
    if (generation != generation_) return false;
  }
  return true;
}

void UdpPinger::Think() {
  if (!initialised_ || inFillCallback_) return;
  // Receiving comes before timing out, so a reply already read in this step counts even if its
  // deadline has just passed.
  if (!Receive()) return;
  TimeOut(Now());
  Deliver();
}

// Pending pings and queued results are discarded without running their callbacks. Raising
// generation_ tells any step still on the call stack to stop.
void UdpPinger::Shutdown() {
  if (!initialised_ || inFillCallback_) return;
  State& s = *state_;
  if (s.socket != platform::kNoSocket) {
    platform::UdpClose(s.socket);
    OnlineUtilities::SocketCleanup();
  }
  s = State{};
  initialised_ = false;
  ++generation_;
}

uint16_t UdpPinger::LocalPort() const {
  uint16_t port = 0;
  int32_t error = 0;
  if (state_->socket == platform::kNoSocket || !platform::SocketLocalPort(state_->socket, port, error)) return 0;
  return port;
}

size_t UdpPinger::PendingCount() const { return state_->pending.size(); }
size_t UdpPinger::AnsweredCount() const {
  size_t n = 0;
  for (const State::PendingPing& p : state_->pending) n += p.ownPing ? 0 : 1;
  return n;
}
size_t UdpPinger::QueuedResults() const { return state_->results.size(); }
