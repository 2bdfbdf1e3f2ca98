/*
 * Queries servers over one UDP socket and stores their answers in ServerRecord objects. Query
 * sends at once while fewer than maxConcurrent_ requests are in flight and otherwise queues the
 * record. Think, which must be called repeatedly, reads answers, expires old requests, fills free
 * places from the queue and reports results through the callback. A record's queryEngine points to
 * the engine that holds it, and its ping holds the send time until the answer turns it into a
 * duration. Init must succeed before queries are accepted.
 */
#include "online/QueryEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "online/OnlineUtilities.h"
#include "online/QueryReport.h"
#include "online/ServerRecord.h"
#include "platform/Clock.h"
#include "platform/UdpSocket.h"

namespace {

// Shared by all engines; while it is null the platform clock is used.
QueryEngine::TickSource gQueryTickSource = nullptr;
uint32_t QueryNow() { return gQueryTickSource ? gQueryTickSource() : platform::TickCountMs(); }

// Reads the bytes in memory order, so the result does not depend on the machine: 0x19 0x64 gives
// 0x1964, which is 6500.
uint16_t QueryPortToHost(uint16_t networkOrder) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&networkOrder);
  return uint16_t(b[0] << 8 | b[1]);
}

// Zero-ended texts within a datagram; a text without its end is not read.
struct QueryAnswerReader {
  const char* data;
  uint32_t length;
  uint32_t at = 0;
  // Searches only the bytes that remain, so an unterminated tail fails without moving the
  // position. On success the position is just past the zero, and out points into the datagram
  // itself.
  bool Text(const char*& out) {
    if (at >= length) return false;
    const void* end = std::memchr(data + at, 0, length - at);
    if (!end) return false;
    out = data + at;
    at = uint32_t(static_cast<const char*>(end) - data) + 1;
    return true;
  }
  // The high byte comes first: 0x01 0x2C reads as 300.
  bool U16(uint32_t& out) {
    if (length - at < 2 || at > length) return false;
    out = uint32_t(uint8_t(data[at])) << 8 | uint8_t(data[at + 1]);
    at += 2;
    return true;
  }
};

const char kQueryBasicText[] = "\\basic\\\\info\\";
const char kQueryStatusText[] = "\\status\\";

}  // namespace

void QueryEngine::SetTickSource(TickSource source) { gQueryTickSource = source; }

bool QueryEngine::Init(uint32_t maxConcurrent, int32_t version, Callback callback, void* user) {
  // Closes any earlier socket and releases its records, so Init may be called again on a running
  // engine.
  Shutdown();
  OnlineUtilities::SocketStartup();
  int32_t error = 0;
  socket_ = platform::UdpOpen(0, 0, error);
  if (socket_ < 0) {
    OnlineUtilities::SocketCleanup();
    return false;
  }
  // A limit of 0 would leave every query waiting for ever, so it becomes 1.
  maxConcurrent_ = maxConcurrent ? maxConcurrent : 1;
  version_ = version;
  callback_ = callback;
  user_ = user;
  // Basic keys are forgotten here, so AddBasicKey has to be called after Init.
  basicKeyCount_ = 0;
  myAddress_ = 0;
  return true;
}

void QueryEngine::Shutdown() {
  // Records are released without a callback. Their back pointers are cleared so that a later Query
  // elsewhere does not call into this engine.
  for (ServerRecord* s : inFlight_) s->queryEngine = nullptr;
  for (ServerRecord* s : waiting_) s->queryEngine = nullptr;
  inFlight_.clear();
  waiting_.clear();
  // The cleanup matches the one startup made by a successful Init, so a second Shutdown does
  // nothing here.
  if (socket_ >= 0) {
    platform::UdpClose(socket_);
    socket_ = -1;
    OnlineUtilities::SocketCleanup();
  }
}

void QueryEngine::AddBasicKey(uint8_t keyId) {
  // Keys beyond the limit are ignored. The packet in Send has 32 bytes, of which 10 are not keys,
  // so kMaxBasicKeys must not go above 22.
  if (basicKeyCount_ < kMaxBasicKeys) basicKeys_[basicKeyCount_++] = keyId;
}

void QueryEngine::Cancel(ServerRecord* server) {
  // A record held by another engine, or by none, is left alone. Flags and ping are not touched,
  // which Complete relies on.
  if (!server || server->queryEngine != this) return;
  inFlight_.erase(std::remove(inFlight_.begin(), inFlight_.end(), server), inFlight_.end());
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), server), waiting_.end());
  server->queryEngine = nullptr;
}

void QueryEngine::Query(ServerRecord* server, bool atFront, int32_t kind) {
  if (!server || socket_ < 0) return;
  // A server already queued or queried (here or by another engine) moves.
  if (server->queryEngine) server->queryEngine->Cancel(server);
  // Clears both query flags before setting one, since the flag decides what is sent and how the
  // answer is read. Any kind other than kFull counts as basic.
  server->flags = uint8_t((server->flags & ~ServerRecord::kQueryFlags) |
                          (kind == kFull ? ServerRecord::kFullQuery : ServerRecord::kBasicQuery));
  server->queryEngine = this;
  if (inFlight_.size() < maxConcurrent_)
    Send(server);
  else if (atFront)
    waiting_.push_front(server);
  else
    waiting_.push_back(server);
}

// Think uses this same choice to match a reply to its record, so a change here affects both
// sending and receiving.
bool QueryEngine::Destination(const ServerRecord& s, uint32_t& ip, uint16_t& port) const {
  // Behind the same public address as this machine: only the private one reaches it.
  if (myAddress_ && s.publicAddress == myAddress_ && (s.wireFlags & ServerRecord::kWirePrivate)) {
    ip = OnlineUtilities::ToHostOrder(s.privateAddress);
    port = QueryPortToHost(s.privatePort);
    return true;
  }
  ip = OnlineUtilities::ToHostOrder(s.publicAddress);
  port = QueryPortToHost(s.publicPort);
  return false;
}

void QueryEngine::Send(ServerRecord* server) {
  inFlight_.push_back(server);
  const uint32_t now = QueryNow();
  // Holds the send time for now; Complete and the timeout check subtract it.
  server->ping = now;
  uint8_t packet[32];
  uint32_t length = 0;
  const bool full = server->flags & ServerRecord::kFullQuery;
  if (version_ == 1) {
    packet[0] = 0xFE;
    packet[1] = 0xFD;
    packet[2] = 0;
    std::memcpy(packet + 3, &now, 4);
    length = 7;
    // A full request is 10 bytes. A basic one with two keys is 7 + 1 + 2 + 2 = 12: header, key
    // count, key ids and two zeros.
    if (full) {
      packet[length++] = 0xFF;
      packet[length++] = 0xFF;
      packet[length++] = 0xFF;
    } else {
      packet[length++] = uint8_t(basicKeyCount_);
      for (uint32_t i = 0; i < basicKeyCount_; ++i) packet[length++] = basicKeys_[i];
      packet[length++] = 0;
      packet[length++] = 0;
    }
  } else {
    const char* text = full ? kQueryStatusText : kQueryBasicText;
    length = uint32_t(std::strlen(text));
    std::memcpy(packet, text, length);
  }
  uint32_t ip = 0;
  uint16_t port = 0;
  Destination(*server, ip, port);
  int32_t error = 0;
  // The result is not checked, because a request that gets no answer ends through the timeout in
  // Think.
  platform::UdpSendTo(socket_, packet, length, ip, port, error);
}

bool QueryEngine::ReadBinary(ServerRecord& s, const char* data, uint32_t length) const {
  if (length < 5 || data[0] != 0) return false;
  QueryAnswerReader r{data, length, 5};
  const bool full = s.flags & ServerRecord::kFullQuery;
  if (!full) {
    // A basic answer holds values without names, so they are paired by position with the keys that
    // were asked for.
    const char* value;
    for (uint32_t i = 0; i < basicKeyCount_ && r.Text(value); ++i)
      s.SetString(QueryReport::KeyName(basicKeys_[i]), value);
    s.flags |= ServerRecord::kHasBasicKeys;
    return true;
  }
  // The pairs end at an empty key, which the loop consumes, so the reader then stands at the first
  // group's row count.
  const char* key;
  const char* value;
  while (r.Text(key) && *key && r.Text(value)) s.SetString(key, value);
  // The player and the team groups: a row count, the key names, then the rows.
  for (int group = 0; group < 2; ++group) {
    uint32_t rows = 0;
    if (!r.U16(rows)) break;
    // These pointers refer to the datagram, so they are valid only during this call.
    std::vector<const char*> names;
    while (r.Text(key) && *key && names.size() < ServerRecord::kMaxKeys) names.push_back(key);
    char name[300];
    for (uint32_t row = 0; row < rows && r.at < length; ++row)
      for (const char* n : names) {
        if (!r.Text(value)) break;
        // The row number is appended to the column name, so "score_" in row 2 is stored as
        // "score_2".
        std::snprintf(name, sizeof name, "%s%u", n, unsigned(row));
        s.SetString(name, value);
      }
  }
  s.flags |= ServerRecord::kHasBasicKeys | ServerRecord::kHasFullKeys;
  return true;
}

bool QueryEngine::ReadText(ServerRecord& s, const char* data, uint32_t length) const {
  // \key\value pairs; "\final\" ends the answer, "queryid" only numbers its parts.
  std::string text(data, strnlen(data, length));
  // An answer may come in several parts. The keys of each part are stored at once, but the request
  // stays in flight until a part with "\final\" arrives.
  const bool complete = text.find("\\final\\") != std::string::npos;
  size_t at = text.empty() || text[0] != '\\' ? 0 : 1;
  while (at < text.size()) {
    const size_t keyEnd = text.find('\\', at);
    if (keyEnd == std::string::npos) break;
    // A last value without a closing backslash gives npos, which min turns into the end of the
    // text.
    const size_t valueEnd = std::min(text.find('\\', keyEnd + 1), text.size());
    const std::string key = text.substr(at, keyEnd - at);
    const std::string value = text.substr(keyEnd + 1, valueEnd - keyEnd - 1);
    if (key == "final") break;
    if (!key.empty() && key != "queryid") s.SetString(key.c_str(), value.c_str());
    at = valueEnd + 1;
  }
  if (complete)
    s.flags |= (s.flags & ServerRecord::kFullQuery) ? ServerRecord::kHasFullKeys : ServerRecord::kHasBasicKeys;
  return complete;
}

bool QueryEngine::ReadAnswer(ServerRecord& server, const char* data, uint32_t length) const {
  if (!data) return false;
  return version_ == 1 ? ReadBinary(server, data, length) : ReadText(server, data, length);
}

void QueryEngine::Complete(ServerRecord* server, uint32_t now) {
  // The record leaves the lists before the callback runs, so the callback may query it again.
  Cancel(server);
  server->flags &= uint8_t(~ServerRecord::kQueryFlags);
  // Sent at 1000 and answered at 1045 gives a ping of 45.
  server->ping = now - server->ping;
  if (callback_) callback_(this, kAnswered, server, user_);
}

void QueryEngine::Think() {
  // With nothing in flight it returns here, so kIdle is reported once when the work runs out and
  // not on every call.
  if (inFlight_.empty() || socket_ < 0) return;
  char buffer[kMaxDatagram + 1];
  // The limit keeps a flood of datagrams from holding the caller. The socket is tested again each
  // round because a callback may have called Shutdown.
  for (uint32_t n = 0; n < kMaxDatagramsPerThink && socket_ >= 0 && OnlineUtilities::CanReceive(socket_); ++n) {
    uint32_t ip = 0;
    uint16_t port = 0;
    int32_t error = 0;
    const int32_t got = platform::UdpReceiveFrom(socket_, buffer, kMaxDatagram, ip, port, error);
    if (got < 0) {
      if (error == platform::kSocketWouldBlock) break;
      continue;  // an unreachable port reported for an earlier send
    }
    // The buffer has one byte more than is ever received, which leaves room for this zero.
    buffer[got] = 0;
    ServerRecord* server = nullptr;
    for (ServerRecord* s : inFlight_) {
      uint32_t toIp = 0;
      uint16_t toPort = 0;
      Destination(*s, toIp, toPort);
      if (toIp == ip && toPort == port) {
        server = s;
        break;
      }
    }
    // Datagrams from an address with no request in flight are dropped, including late answers to
    // expired ones.
    if (!server) continue;
    if (ReadAnswer(*server, buffer, uint32_t(got))) Complete(server, QueryNow());
  }
  const uint32_t now = QueryNow();
  // Cancel and the callback can both change inFlight_, which invalidates the iteration, so the
  // scan starts afresh after each expired request.
  for (bool again = true; again && socket_ >= 0;) {
    again = false;
    for (ServerRecord* s : inFlight_)
      if (now - s->ping > kTimeoutMs) {
        Cancel(s);
        s->wireFlags |= ServerRecord::kWireQueryFailed;
        s->flags &= uint8_t(~ServerRecord::kQueryFlags);
        if (callback_) callback_(this, kTimedOut, s, user_);
        again = true;
        break;
      }
  }
  // Runs after answers and timeouts have freed places, so waiting servers are sent in the same
  // pass.
  while (socket_ >= 0 && inFlight_.size() < maxConcurrent_ && !waiting_.empty()) {
    ServerRecord* next = waiting_.front();
    waiting_.pop_front();
    Send(next);
  }
  if (socket_ >= 0 && inFlight_.empty() && callback_) callback_(this, kIdle, nullptr, user_);
}
