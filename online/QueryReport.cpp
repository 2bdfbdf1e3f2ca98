/*
 * Runs the reporting protocol over one UDP socket. Init opens a socket and passes it to
 * InitSocket, which resets the state and resolves the master server; Think then sends heartbeats
 * and keep-alives and feeds an owned socket's datagrams to HandleDatagram, which a caller who kept
 * the socket calls itself. Heartbeats and query answers fill a fixed-size Buffer with values from
 * the game's callbacks. challengeState_ ties both directions together: Think counts it up while
 * the master is silent, and an incoming packet clears it. Think, SendStateChanged and
 * HandleDatagram raise busy_ and finish in Leave, so a callback may call Shutdown.
 */
#include "online/QueryReport.h"

#include <cstdio>
#include <cstring>

#include "online/OnlineSettings.h"
#include "online/OnlineUtilities.h"
#include "platform/Clock.h"
#include "platform/TcpSocket.h"

namespace {

// Indexed by key id; entry 0 is a gap, since ids start at 1. AnswerLegacy appends the row number
// to player and team names, so player_ in row 2 goes out as player_2.
constexpr const char* kReportKeyNames[30] = {
    nullptr,       "hostname",  "gamename", "gamever",      "hostport",    "mapname",  "gametype",
    "gamevariant", "numplayers", "numteams", "maxplayers",  "gamemode",    "teamplay", "fraglimit",
    "teamfraglimit", "timeelapsed", "timelimit", "roundtime", "roundelapsed", "password", "groupid",
    "player_",     "score_",    "skill_",   "ping_",        "team_",       "deaths_",  "pid_",
    "team_t",      "score_t"};

constexpr uint32_t kReportHeaderSize = 7;       // FE FD, type, instance key
constexpr uint32_t kReportMaxChallenge = 65;    // text and its NUL
// Also sizes the reply array in HandleDatagram, so a longer echo payload is cut to it.
constexpr uint32_t kReportMaxEchoed = 32;

QueryReport::TickSource gReportTickSource = nullptr;
uint32_t ReportNow() { return gReportTickSource ? gReportTickSource() : platform::TickCountMs(); }

// High byte first: 00 00 01 02 gives 258.
uint32_t ReportReadU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Cuts what does not fit, so a cut text goes out without its NUL. Needs out.length <= kBufferSize:
// a greater length would wrap room round to a huge number and let memcpy run past the buffer.
void ReportAppend(QueryReport::Buffer& out, const char* text, size_t length) {
  const size_t room = QueryReport::kBufferSize - out.length;
  const size_t n = length < room ? length : room;
  std::memcpy(out.data + out.length, text, n);
  out.length += uint32_t(n);
}

// A stream cipher in the manner of RC4 whose index also moves with each
// plain byte. The key schedule is the usual one.
void ReportEncipher(uint8_t* data, size_t length, const std::string& key) {
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    // A key shorter than 256 characters is repeated: with six characters, step 6 takes character 0
    // again.
    j = uint8_t(j + s[i] + uint8_t(key[size_t(i) % key.size()]));
    const uint8_t t = s[i];
    s[i] = s[j];
    s[j] = t;
  }
  uint8_t a = 0;
  j = 0;
  for (size_t n = 0; n < length; ++n) {
    // Has to read data[n] before the XOR below replaces it. The index moves by the plain byte plus
    // one, so a first byte of 65 takes a from 0 to 66, where RC4 would go to 1.
    a = uint8_t(a + data[n] + 1);
    j = uint8_t(j + s[a]);
    const uint8_t t = s[a];
    s[a] = s[j];
    s[j] = t;
    data[n] ^= s[uint8_t(s[a] + s[j])];
  }
}

// Four characters for every three bytes, the last group filled with zero
// bytes and written whole, no padding characters.
std::string ReportBase64(const uint8_t* data, size_t length) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < length; i += 3) {
    const uint32_t b0 = data[i], b1 = i + 1 < length ? data[i + 1] : 0, b2 = i + 2 < length ? data[i + 2] : 0;
    const uint32_t v = b0 << 16 | b1 << 8 | b2;
    // Highest six bits first: bytes 0, 0, 1 make v = 1 and the text AAAB.
    for (int k = 3; k >= 0; --k) out += kAlphabet[(v >> (6 * k)) & 63];
  }
  return out;
}

}  // namespace

constexpr uint8_t QueryReport::kNatMagic[6];

void QueryReport::SetTickSource(TickSource source) { gReportTickSource = source; }

// Built at the first call. Shutdown compares this address with its own object to tell the one
// instance it must not delete.
QueryReport& QueryReport::Default() {
  static QueryReport instance;
  return instance;
}

QueryReport* QueryReport::Create() { return new QueryReport(); }

// One table for the whole process, so a name registered once serves every instance. The index is
// not checked here; KeyName and RegisterKeyName limit it to 30..253 first.
static std::string& RegisteredKeyName(int32_t keyId) {
  static std::string names[QueryReport::kMaxKeys];
  return names[keyId];
}

// The pointer to a registered name holds only until the same id is registered again. An id in
// range that has no name falls through to the last line.
const char* QueryReport::KeyName(int32_t keyId) {
  if (keyId >= 1 && keyId <= 29) return kReportKeyNames[keyId];
  if (keyId >= 30 && keyId < int32_t(kMaxKeys) && !RegisteredKeyName(keyId).empty())
    return RegisteredKeyName(keyId).c_str();
  return "unknown";
}

bool QueryReport::RegisterKeyName(int32_t keyId, const char* name) {
  if (keyId < 30 || keyId >= int32_t(kMaxKeys) || !name || !*name) return false;
  RegisteredKeyName(keyId) = name;
  return true;
}

// Ids out of range, or beyond a full list, are dropped without notice. A repeated id is kept and
// therefore answered twice.
void QueryReport::AddKeyId(KeyBuffer* keys, int32_t keyId) {
  if (!keys || keyId < 1 || keyId > int32_t(kMaxKeys) || keys->count >= kMaxKeys) return;
  keys->ids[keys->count++] = uint8_t(keyId);
}

void QueryReport::AddString(Buffer* buffer, const char* text) {
  // Game callbacks hold the Buffer and can change its length themselves; this test keeps the
  // subtraction in ReportAppend from wrapping.
  if (!buffer || buffer->length > kBufferSize) return;
  const char* t = text ? text : "";
  // The NUL counted here separates the values on the wire, so a null or empty text still takes one
  // byte.
  ReportAppend(*buffer, t, std::strlen(t) + 1);
}

void QueryReport::AddInt(Buffer* buffer, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  AddString(buffer, text);
}

std::string QueryReport::ChallengeResponse(const std::string& challenge, const std::string& secretKey) {
  // The key schedule divides by the key's length: no key, no answer.
  if (secretKey.empty()) return std::string();
  // ReportEncipher works in place, hence the copy.
  std::string data = challenge;
  ReportEncipher(reinterpret_cast<uint8_t*>(data.data()), data.size(), secretKey);
  return ReportBase64(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

// Returns the socket, or an Error negated so that both fit one return value. Success leaves one
// SocketStartup open, which CloseSocket or Shutdown balances later; the failing path balances it
// here.
int32_t QueryReport::OpenSocket(const char* bindAddress, uint16_t firstPort, uint16_t& port) {
  uint32_t ip = platform::kIPv4Any;
  if (bindAddress && *bindAddress && std::strcmp(bindAddress, "127.0.0.1") != 0 &&
      platform::LookupIPv4(bindAddress, &ip, 1) == 0)
    return -kBindError;
  OnlineUtilities::SocketStartup();
  int32_t socket = platform::kNoSocket;
  int32_t error = 0;
  const uint32_t tries = firstPort == 0 ? 1 : kPortsTried;
  // Stops at the last port there is: from 65500 only 36 ports are tried, since a larger sum would
  // wrap round in the cast below.
  for (uint32_t i = 0; i < tries && socket == platform::kNoSocket && uint32_t(firstPort) + i <= 65535; ++i) {
    port = uint16_t(firstPort + i);
    socket = platform::UdpOpenAt(ip, port, false, error);
  }
  // With firstPort 0 the system picked the port, so it has to be read back; a socket whose port
  // stays unknown is given up.
  if (socket == platform::kNoSocket || (firstPort == 0 && !platform::UdpLocalPort(socket, port, error))) {
    if (socket != platform::kNoSocket) platform::UdpClose(socket);
    OnlineUtilities::SocketCleanup();
    return -kBindError;
  }
  return socket;
}

void QueryReport::CloseSocket(int32_t socket) {
  if (socket < 0) return;
  platform::UdpClose(socket);
  OnlineUtilities::SocketCleanup();
}

int32_t QueryReport::Init(const char* bindAddress, uint16_t firstPort, const char* gameName,
                          const std::string& secretKey, bool isPublic, bool natNegotiate, const Callbacks& callbacks,
                          void* user) {
  uint16_t port = 0;
  const int32_t socket = OpenSocket(bindAddress, firstPort, port);
  if (socket < 0) return -socket;
  const int32_t result = InitSocket(socket, port, gameName, secretKey, isPublic, natNegotiate, callbacks, user);
  // InitSocket stores the socket before it can fail, and setUp_ may still be true from an earlier
  // set-up, so both are cleared along with the socket.
  if (result != kNoError) {
    CloseSocket(socket);
    socket_ = -1;
    setUp_ = false;
    return result;
  }
  // Comes after InitSocket, which clears the flag.
  ownsSocket_ = true;
  return kNoError;
}

void QueryReport::TakeSocket() {
  // Without a finished set-up this changes nothing, and the socket stays the caller's to close.
  if (setUp_ && socket_ >= 0) ownsSocket_ = true;
}

int32_t QueryReport::InitSocket(int32_t socket, uint16_t queryPort, const char* gameName,
                                const std::string& secretKey, bool isPublic, bool natNegotiate,
                                const Callbacks& callbacks, void* user) {
  // A second set-up lets go of the socket the first one opened.
  if (ownsSocket_ && socket_ >= 0 && socket_ != socket) CloseSocket(socket_);
  socket_ = socket;
  ownsSocket_ = false;
  queryPort_ = queryPort;
  gameName_ = gameName ? std::string(gameName).substr(0, 63) : std::string();
  secretKey_ = secretKey.substr(0, 63);
  isPublic_ = isPublic;
  natNegotiate_ = natNegotiate;
  callbacks_ = callbacks;
  user_ = user;
  lastHeartbeat_ = lastKeepAlive_ = 0;
  // Makes the first Think send at once, whatever the tick count is.
  heartbeatSent_ = false;
  // 1 to 3: still waiting for the master, heartbeats repeat. 4: the next retry time ends in
  // kNoChallenge. 0: answered or given up. -1: the master reported an error, which lasts until the
  // next set-up.
  challengeState_ = 1;
  messageKeysKept_ = messageKeyPosition_ = 0;
  OnlineUtilities::SeedRandom(ReportNow());
  // Heartbeats carry these four bytes, and HandleDatagram accepts an error or client message only
  // when its header holds the same ones.
  for (uint8_t& b : instanceKey_) b = uint8_t(OnlineUtilities::RandomRange(255, 0));
  OnlineUtilities::HostEntry host;
  OnlineUtilities::GetLocalHost(host);
  localAddressCount_ = host.count < kMaxLocalAddresses ? host.count : kMaxLocalAddresses;
  for (uint32_t i = 0; i < localAddressCount_; ++i) localAddresses_[i] = host.addresses[i];
  // An instance that is not public needs no master, so it sets up even when the settings name
  // none.
  if (isPublic_) {
    const OnlineSettings::Address& master = OnlineSettings::Get(OnlineSettings::kReportServer);
    uint32_t ip = 0;
    if (!master.IsSet() || platform::LookupIPv4(master.host.c_str(), &ip, 1) == 0) return kResolveError;
    masterIp_ = OnlineUtilities::ToNetworkOrder(ip);
    masterPort_ = master.port;
  }
  setUp_ = true;
  return kNoError;
}

void QueryReport::SendTo(const uint8_t* data, uint32_t length, uint32_t ip, uint16_t port) {
  if (socket_ < 0) return;
  int32_t error = 0;
  platform::UdpSendTo(socket_, data, length, ip, port, error);
}

int32_t QueryReport::Count(int32_t type) {
  if (!callbacks_.count) return 0;
  const int32_t n = callbacks_.count(type, user_);
  // WriteGroup sends the number in two bytes, hence the range: -3 becomes 0 and 70000 becomes
  // 65535.
  return n < 0 ? 0 : n > 65535 ? 65535 : n;
}

void QueryReport::WriteValue(Buffer& out, int32_t type, int32_t keyId, int32_t index) {
  const uint32_t before = out.length;
  if (type == kServerKey && callbacks_.serverKey) callbacks_.serverKey(keyId, &out, user_);
  if (type == kPlayerKey && callbacks_.playerKey) callbacks_.playerKey(keyId, index, &out, user_);
  if (type == kTeamKey && callbacks_.teamKey) callbacks_.teamKey(keyId, index, &out, user_);
  // The callback may have moved length past the end; the appends that follow rely on the limit.
  if (out.length > kBufferSize) out.length = kBufferSize;
  // A missing callback, or one that wrote nothing, still has to yield an empty text. Otherwise the
  // reader would assign every later value to the wrong key.
  if (out.length == before) AddString(&out, "");
}

// Writes one group in one of two forms. For listed ids only the values go out; for all keys the
// names go too, with each server value right behind its name. Two players with player_ and score_
// give 00 02, both names, an empty text, then name and score of player 0 and of player 1.
void QueryReport::WriteGroup(Buffer& out, int32_t type, const uint8_t* ids, uint32_t count, bool all) {
  if (!all && count == 0) return;
  int32_t rows = 1;
  if (type != kServerKey) {
    rows = Count(type);
    const char bytes[2] = {char(rows >> 8), char(rows)};
    ReportAppend(out, bytes, 2);
  }
  KeyBuffer list;
  if (all) {
    if (callbacks_.keyList) callbacks_.keyList(type, &list, user_);
    if (list.count > kMaxKeys) list.count = kMaxKeys;
    ids = list.ids;
    count = list.count;
    // setUp_ is tested each time because the callback in WriteValue may have called Shutdown.
    for (uint32_t k = 0; k < count && !out.Full() && setUp_; ++k) {
      AddString(&out, KeyName(ids[k]));
      if (type == kServerKey) WriteValue(out, type, ids[k], 0);
    }
    AddString(&out, "");
    if (type == kServerKey) return;
  }
  // Every value takes at least its NUL: a full buffer ends the rows long
  // before 65535 of them have asked the game for each key.
  for (int32_t r = 0; r < rows; ++r)
    for (uint32_t k = 0; k < count; ++k) {
      if (out.Full() || !setUp_) return;
      WriteValue(out, type, ids[k], r);
    }
}

void QueryReport::WriteAllKeys(Buffer& out) {
  for (int32_t type = kServerKey; type <= kTeamKey; ++type) WriteGroup(out, type, nullptr, 0, true);
}

// The callers pass 0 for the regular heartbeat, 1 for a changed game, 2 at shutdown and 3 for a
// repeat while the challenge is missing.
void QueryReport::SendHeartbeat(int32_t state) {
  Buffer out;
  out.data[0] = char(kHeartbeat);
  std::memcpy(out.data + 1, instanceKey_, 4);
  out.length = 5;
  char text[32];
  for (uint32_t i = 0; i < localAddressCount_; ++i) {
    std::snprintf(text, sizeof text, "localip%u", unsigned(i));
    AddString(&out, text);
    char dotted[16];
    platform::FormatIPv4(OnlineUtilities::ToHostOrder(localAddresses_[i]), dotted);
    AddString(&out, dotted);
  }
  AddString(&out, "localport");
  AddInt(&out, queryPort_);
  AddString(&out, "natneg");
  AddString(&out, natNegotiate_ ? "1" : "0");
  if (state != 0) {
    AddString(&out, "statechanged");
    AddInt(&out, state);
  }
  AddString(&out, "gamename");
  AddString(&out, gameName_.c_str());
  // At shutdown the game is not asked for values any more; one empty text stands in place of the
  // keys.
  if (state == 2)
    AddString(&out, "");
  else
    WriteAllKeys(out);
  // If a key callback shut the instance down, socket_ is -1 by now and SendTo drops the packet.
  SendTo(reinterpret_cast<const uint8_t*>(out.data), out.length, OnlineUtilities::ToHostOrder(masterIp_), masterPort_);
  lastHeartbeat_ = lastKeepAlive_ = ReportNow();
  heartbeatSent_ = true;
}

void QueryReport::SendKeepAlive() {
  uint8_t packet[5] = {kKeepAlive};
  std::memcpy(packet + 1, instanceKey_, 4);
  SendTo(packet, 5, OnlineUtilities::ToHostOrder(masterIp_), masterPort_);
  lastKeepAlive_ = ReportNow();
}

void QueryReport::Think() {
  if (!setUp_) return;
  ++busy_;
  const uint32_t now = ReportNow();
  if (isPublic_ && socket_ >= 0) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512
    // ms.
    const uint32_t elapsed = now - lastHeartbeat_;
    // While the challenge is settled or the retry time has not passed, only the regular interval
    // counts. A silent master gets the first heartbeat at 0 ms and repeats at about 10001, 20002
    // and 30003 ms; at about 40004 ms the error is reported and the regular interval takes over.
    if (!heartbeatSent_ || challengeState_ <= 0 || elapsed < kChallengeRetryMs) {
      if (!heartbeatSent_ || elapsed > kHeartbeatIntervalMs) SendHeartbeat(0);
    } else if (challengeState_ < 4) {
      SendHeartbeat(3);
      ++challengeState_;
    } else {
      challengeState_ = 0;
      if (callbacks_.addError) callbacks_.addError(kNoChallenge, kNoChallengeMessage, user_);
    }
    if (setUp_ && socket_ >= 0 && now - lastKeepAlive_ >= kKeepAliveIntervalMs) SendKeepAlive();
  }
  // A datagram's callback may shut the instance down or change the socket, so both flags are
  // tested before each read.
  for (uint32_t n = 0; n < kMaxDatagramsPerThink && setUp_ && ownsSocket_; ++n) {
    if (!platform::SocketCanReceive(socket_)) break;
    uint8_t buffer[kMaxDatagram + 1];
    uint32_t ip = 0;
    uint16_t port = 0;
    int32_t error = 0;
    const int32_t length = platform::UdpReceiveFrom(socket_, buffer, kMaxDatagram, ip, port, error);
    if (length < 0) {
      if (error == platform::kSocketMessageSize) continue;  // too long for a query: skipped
      break;
    }
    // The array is one byte longer than the read limit, so this index is valid even for a datagram
    // of 255 bytes.
    buffer[length] = 0;
    HandleDatagram(buffer, size_t(length), OnlineUtilities::ToNetworkOrder(ip), port);
  }
  Leave();
}

void QueryReport::SendStateChanged() {
  if (!setUp_ || !isPublic_ || socket_ < 0) return;
  // A change that comes too early is dropped, not postponed; the next heartbeat asks the game
  // afresh and so carries it.
  if (heartbeatSent_ && ReportNow() - lastHeartbeat_ < kStateChangedMinMs) return;
  ++busy_;
  SendHeartbeat(1);
  Leave();
}

void QueryReport::Leave() {
  // Only the outermost call frees: SendStateChanged called inside Think takes busy_ from 1 to 2
  // and back. Callers must not touch a member after Leave.
  if (--busy_ == 0 && freeLater_) delete this;
}

void QueryReport::Shutdown() {
  if (setUp_) {
    if (isPublic_ && socket_ >= 0) {
      ++busy_;
      SendHeartbeat(2);
      --busy_;
    }
    if (ownsSocket_ && socket_ >= 0) {
      platform::UdpClose(socket_);
      OnlineUtilities::SocketCleanup();
    }
  }
  socket_ = -1;
  ownsSocket_ = false;
  // Loops that are still running further up the stack see this and stop asking the game.
  setUp_ = false;
  lastHeartbeat_ = 0;
  heartbeatSent_ = false;
  if (this == &Default()) return;
  // Inside one of its own callbacks the instance is freed once the call that
  // ran the callback is done with it.
  if (busy_ > 0)
    freeLater_ = true;
  else
    delete this;
}

void QueryReport::HandleDatagram(const uint8_t* data, size_t length, uint32_t ip, uint16_t port) {
  if (!setUp_ || !data) return;
  ++busy_;
  const uint32_t hostIp = OnlineUtilities::ToHostOrder(ip);
  // The text protocol is known by its first byte alone; the rest of such a request is not read.
  if (length >= 1 && data[0] == '\\') {
    AnswerLegacy(hostIp, port);
  } else if (length >= kReportHeaderSize && data[0] == 0xFE && data[1] == 0xFD) {
    const uint8_t type = data[2];
    // A challenge that cannot be answered is no answer of the master: the
    // heartbeats go on repeating and end in error 5.
    if (!(type == kChallenge && secretKey_.empty())) {
      if (challengeState_ > 0) challengeState_ = 0;
      const bool keyMatches = std::memcmp(data + 3, instanceKey_, 4) == 0;
      switch (type) {
        case kQuery:
          AnswerQuery(data, length, hostIp, port);
          break;
        case kChallenge:
          AnswerChallenge(data, length, hostIp, port);
          break;
        case kEcho: {
          uint8_t out[5 + kReportMaxEchoed] = {kEchoResponse};
          std::memcpy(out + 1, data + 3, 4);
          // The length test above guarantees seven bytes, so the subtraction cannot wrap.
          const size_t n = length - kReportHeaderSize < kReportMaxEchoed ? length - kReportHeaderSize : kReportMaxEchoed;
          std::memcpy(out + 5, data + kReportHeaderSize, n);
          SendTo(out, uint32_t(5 + n), hostIp, port);
          break;
        }
        case kAddError:
          // Needs the code byte and at least one byte of message. After the first error the state
          // is -1, so repeats are not reported again.
          if (keyMatches && length >= kReportHeaderSize + 2 && challengeState_ != -1) {
            challengeState_ = -1;
            char message[kMaxDatagram + 1];
            size_t n = 0;
            // The limit on n matters when a caller passes in a datagram longer than kMaxDatagram.
            for (size_t i = 8; i < length && data[i] && n < kMaxDatagram; ++i) message[n++] = char(data[i]);
            message[n] = 0;
            if (callbacks_.addError) callbacks_.addError(data[7], message, user_);
          }
          break;
        case kClientMessage:
          if (keyMatches) ReceiveMessage(data, length, hostIp, port);
          break;
        default:
          break;
      }
    }
  }
  Leave();
}

// Each group is a count byte and that many ids; 255 means all keys and has no ids behind it. The
// payload 01 01 00 FF asks for hostname, no player key and every team key.
void QueryReport::AnswerQuery(const uint8_t* data, size_t length, uint32_t ip, uint16_t port) {
  // The three requests are checked whole before anything is answered.
  const uint8_t* ids[3] = {};
  uint32_t counts[3] = {};
  size_t at = kReportHeaderSize;
  for (int g = 0; g < 3; ++g) {
    if (at >= length) return;
    counts[g] = data[at++];
    if (counts[g] == 255) continue;
    if (length - at < counts[g]) return;
    ids[g] = data + at;
    at += counts[g];
  }
  Buffer out;
  out.data[0] = char(kQuery);
  // Returns the four bytes of the request, so the asker can match the answer to it.
  std::memcpy(out.data + 1, data + 3, 4);
  out.length = 5;
  for (int g = 0; g < 3; ++g) WriteGroup(out, g, ids[g], counts[g], counts[g] == 255);
  SendTo(reinterpret_cast<const uint8_t*>(out.data), out.length, ip, port);
}

// Answers in backslash-separated text such as \hostname\value\. Unlike WriteGroup it finishes all
// rows of one key before the next key.
void QueryReport::AnswerLegacy(uint32_t ip, uint16_t port) {
  Buffer out;
  ReportAppend(out, "\\", 1);
  for (int32_t type = kServerKey; type <= kTeamKey && !out.Full() && setUp_; ++type) {
    KeyBuffer keys;
    if (callbacks_.keyList) callbacks_.keyList(type, &keys, user_);
    if (keys.count > kMaxKeys) keys.count = kMaxKeys;
    const int32_t rows = type == kServerKey ? 1 : Count(type);
    for (uint32_t k = 0; k < keys.count; ++k)
      for (int32_t r = 0; r < rows; ++r) {
        // Every pair takes at least its two backslashes.
        if (out.Full() || !setUp_) break;
        const char* name = KeyName(keys.ids[k]);
        ReportAppend(out, name, std::strlen(name));
        if (type != kServerKey) {
          char index[16];
          std::snprintf(index, sizeof index, "%d", r);
          ReportAppend(out, index, std::strlen(index));
        }
        ReportAppend(out, "\\", 1);
        Buffer value;
        WriteValue(value, type, keys.ids[k], r);
        // The separate buffer lets the value be cut at its first NUL, which must not get into this
        // text.
        ReportAppend(out, value.data, strnlen(value.data, value.length));
        ReportAppend(out, "\\", 1);
      }
  }
  static const char kEnd[] = "final\\\\queryid\\1.1";
  ReportAppend(out, kEnd, sizeof kEnd - 1);
  SendTo(reinterpret_cast<const uint8_t*>(out.data), out.length, ip, port);
}

void QueryReport::AnswerChallenge(const uint8_t* data, size_t length, uint32_t ip, uint16_t port) {
  size_t n = 0;
  const size_t limit = length - kReportHeaderSize < kReportMaxChallenge ? length - kReportHeaderSize : kReportMaxChallenge;
  while (n < limit && data[kReportHeaderSize + n] != 0) ++n;
  if (n == limit) return;  // no NUL within 65 bytes
  const std::string response =
      ChallengeResponse(std::string(reinterpret_cast<const char*>(data + kReportHeaderSize), n), secretKey_);
  // The challenge has at most 64 characters, which make 22 groups or 88 characters of base64, so
  // header, text and NUL take 94 bytes.
  uint8_t out[5 + 128] = {kChallenge};
  std::memcpy(out + 1, data + 3, 4);
  std::memcpy(out + 5, response.data(), response.size());
  out[5 + response.size()] = 0;
  SendTo(out, uint32_t(6 + response.size()), ip, port);
}

void QueryReport::ReceiveMessage(const uint8_t* data, size_t length, uint32_t ip, uint16_t port) {
  if (length < kReportHeaderSize + 4) return;
  uint8_t ack[9] = {kClientMessageAck};
  std::memcpy(ack + 1, data + 3, 4);
  std::memcpy(ack + 5, data + kReportHeaderSize, 4);
  // Acknowledged before the repeat test: a sender whose acknowledgement was lost sends again and
  // needs another one, while the game sees the message once.
  SendTo(ack, 9, ip, port);
  const uint32_t key = ReportReadU32(data + kReportHeaderSize);
  for (uint32_t i = 0; i < messageKeysKept_; ++i)
    if (messageKeys_[i] == key) return;
  // A ring: the eleventh key overwrites the first. messageKeysKept_ keeps unused slots, which hold
  // 0, out of the comparison.
  messageKeys_[messageKeyPosition_] = key;
  messageKeyPosition_ = (messageKeyPosition_ + 1) % kMessageKeysKept;
  if (messageKeysKept_ < kMessageKeysKept) ++messageKeysKept_;
  const uint8_t* message = data + kReportHeaderSize + 4;
  const size_t size = length - kReportHeaderSize - 4;
  // Six marker bytes and a four-byte cookie make ten. Such a message does not reach
  // clientMessage_, even when no natNegotiate callback is set.
  if (size > 9 && std::memcmp(message, kNatMagic, sizeof kNatMagic) == 0) {
    if (callbacks_.natNegotiate) callbacks_.natNegotiate(ReportReadU32(message + 6), user_);
  } else if (clientMessage_) {
    clientMessage_(message, int32_t(size), user_);
  }
}
