// Z_Session: the services beside the player mesh. Discovery finds hosted
// sessions with connectionless queries (kinds 0 and 1), pings measure round
// trips (36/37 on connections, 34/35 to addresses), and address translation
// lets players behind translating routers meet through the online client's
// negotiation (kinds 13 and 14).
#include <algorithm>

#include "foundation/TimeUtil.h"
#include "foundation/Z_ByteReader.h"
#include "net/NetClock.h"
#include "net/NetWire.h"
#include "net/Z_PacketBufferPool.h"
#include "net/Z_Pumper.h"
#include "net/Z_Session.h"
#include "net/Z_SessionOnlineClient.h"

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

// The IPv4 address of a UDP record as it is stored (network order in memory).
uint32_t StoredIPv4(const Z_NetAddress& a) {
  return uint32_t(a.socketAddress[4]) | uint32_t(a.socketAddress[5]) << 8 | uint32_t(a.socketAddress[6]) << 16 |
         uint32_t(a.socketAddress[7]) << 24;
}
}  // namespace

// ---------------------------------------------------------------- builders

std::vector<uint8_t> Z_Session::BuildQuery(uint32_t gameId, uint32_t protocol) {
  // The kind byte and a zero pad byte, then two words, make exactly 10 bytes, the only length
  // AnswerQuery accepts.
  std::vector<uint8_t> m{0, 0};
  AppendLe32(m, gameId);
  AppendLe32(m, protocol);
  return m;
}

std::vector<uint8_t> Z_Session::BuildSessionReply(uint32_t gameId, uint32_t protocol, uint32_t serial, uint32_t ip,
                                                  const void* info, uint32_t length) {
  std::vector<uint8_t> m{1};
  // One kind byte and five words put the session info at byte 21, where TakeReply picks it up. The
  // last word is always zero and TakeReply does not read it.
  for (uint32_t v : {gameId, protocol, serial, ip, 0u}) AppendLe32(m, v);
  if (length) m.insert(m.end(), static_cast<const uint8_t*>(info), static_cast<const uint8_t*>(info) + length);
  return m;
}

// The fixed part is 1 + 3 * 4 = 13 bytes, and the address in wire form follows it. If the address
// has no wire form the message ends there. The field order must match case 13 of
// HandleDiscoveryMessage.
std::vector<uint8_t> Z_Session::BuildConnectTo(int32_t player, uint32_t ip, uint32_t cookie, const Z_NetAddress& to) {
  std::vector<uint8_t> m{13};
  AppendLe32(m, uint32_t(player));
  AppendLe32(m, ip);
  AppendLe32(m, cookie);
  uint8_t wire[Z_NetAddress::kIpxWireSize] = {};
  const uint32_t size = Z_NetAddress::WireSize(to);
  if (size && Z_NetAddress::Write(wire, to, sizeof wire)) m.insert(m.end(), wire, wire + size);
  return m;
}

// ---------------------------------------------------------------- discovery

void Z_Session::BeginSearch(const Z_NetAddress& target, uint32_t period, bool directed) {
  // Expects the lock to be held and StopSearch to have run, because sessions found by an earlier
  // search are not cleared here.
  searchTarget_ = target;
  searchDirected_ = directed;
  searchOn_ = true;
  searchPeriod_ = period;
  // The first query goes out at the next pump.
  searchLastSent_ = NetClock::Now() - period;
}

// Works only in the started state. The running search ends before the new target is built, so a
// socket type without a broadcast address leaves no search running.
void Z_Session::StartLocalSearch(uint32_t port) {
  Lock guard(lock_);
  if (state_ != kStarted) return;
  StopSearch();
  const int32_t type = pumper_->GetSocketType();
  Z_NetAddress target;
  if (!Z_NetAddress::Broadcast(target, type, port)) return;
  // The override is an IPv4 address, so it can replace the broadcast target only on UDP sockets.
  if (broadcastOverride_ && Z_NetAddress::IsUdpType(type))
    Z_NetAddress::SetIPv4(target, type, broadcastOverride_, uint16_t(port));
  BeginSearch(target, kLocalSearchPeriod, false);
}

// Without translation, or when it cannot be used, this starts a directed search at once. With it
// no query goes out yet: a request of kind 0 is queued, and OnNegotiation begins the search at the
// address the service reports.
void Z_Session::QueryAddress(const Z_NetAddress& address, bool viaTranslation) {
  Lock guard(lock_);
  if (viaTranslation && NatUsable()) {
    uint32_t ip = 0;
    uint16_t port = 0;
    Z_NetAddress::GetIPv4(address, ip, port);
    if (std::find(natCookies_.begin(), natCookies_.end(), cookie_) == natCookies_.end()) natCookies_.push_back(cookie_);
    natRequests_.push_back(NatRequest{0, StoredIPv4(address), cookie_, port});
    // Only the request that finds the queue empty registers the callback and starts negotiating;
    // later ones just wait in the queue.
    if (natRequests_.size() == 1) {
      RegisterNatCallback();
      onlineClient_->TellCookie(cookie_, StoredIPv4(address), port);
      StartNegotiation(cookie_);
    }
    return;
  }
  // This check covers the direct path only. On the translated path OnNegotiation tests the state
  // when the negotiation succeeds.
  if (state_ != kStarted) return;
  StopSearch();
  BeginSearch(address, kAddressSearchPeriod, true);
}

// The mutex is recursive, so methods that already hold it can call this. Clearing the found
// sessions keeps results of the old target out of the next search.
void Z_Session::StopSearch() {
  Lock guard(lock_);
  searchOn_ = false;
  searchTarget_ = Z_NetAddress();
  searchDirected_ = false;
  searchPeriod_ = 0;
  searchLastSent_ = 0;
  foundSessions_.clear();
}

// Returns false for a broadcast search as well as for none, and then leaves the output untouched.
bool Z_Session::DirectedSearchTarget(Z_NetAddress& out) {
  Lock guard(lock_);
  if (!searchOn_ || !searchDirected_) return false;
  out = searchTarget_;
  return true;
}

void Z_Session::EnumSessions(FoundSessionCallback callback, void* user) {
  Lock guard(lock_);
  if (!callback) return;
  // A copy: the callback may stop the search.
  const std::vector<Z_FoundSession> found = foundSessions_;
  for (const Z_FoundSession& f : found) callback(f, user);
}

void Z_Session::DiscoveryStep(uint32_t now) {
  if (!searchOn_) return;
  // A session is dropped once it has been silent for a whole search period. The unsigned
  // difference stays right when the clock wraps.
  foundSessions_.erase(std::remove_if(foundSessions_.begin(), foundSessions_.end(),
                                      [&](const Z_FoundSession& f) { return now - f.lastReply >= searchPeriod_; }),
                       foundSessions_.end());
  // After a first find the search runs at this period, for sending and for expiry alike. This step
  // never sets the old period back, even when the list empties again.
  if (!foundSessions_.empty()) searchPeriod_ = kFoundSearchPeriod;
  if (now - searchLastSent_ < searchPeriod_) return;
  const std::vector<uint8_t> query = BuildQuery(gameId_, protocol_);
  pumper_->SendTo(uint32_t(query.size()), query.data(), searchTarget_);
  searchLastSent_ = now;
}

void Z_Session::AnswerQuery(Z_ByteReader& in, uint32_t length, const Z_NetAddress& from) {
  // Only the host of a listed session answers. The length counts the kind byte, which the reader
  // has already skipped.
  if (length != 10 || !IsListed() || !isHost_) return;
  uint8_t pad = 0;
  uint32_t gameId = 0;
  in.ReadU8(pad);
  in.ReadU32(gameId);
  if (gameId != gameId_) return;
  const std::vector<uint8_t> reply = BuildSessionReply(gameId_, protocol_, sessionSerial_, players_[localId_].address,
                                                       sessionInfo_.bytes.data(), sessionInfo_.Length());
  pumper_->SendTo(uint32_t(reply.size()), reply.data(), from);
}

void Z_Session::TakeReply(Z_ByteReader& in, const uint8_t* bytes, uint32_t length, const Z_NetAddress& from) {
  // The test for 21 comes first so that the subtraction cannot wrap. A reply of exactly 21 bytes
  // is valid and carries empty session info.
  if (length < 21 || length - 21 > sessionInfoCap_ || !searchOn_) return;
  uint32_t gameId = 0, protocol = 0, serial = 0, ip = 0;
  in.ReadU32(gameId);
  in.ReadU32(protocol);
  in.ReadU32(serial);
  in.ReadU32(ip);
  if (gameId != gameId_) return;
  const uint32_t now = NetClock::Now();
  // Serial and address together identify a session. A host that starts a new session gets a second
  // entry, and the old one expires in DiscoveryStep.
  auto same = std::find_if(foundSessions_.begin(), foundSessions_.end(), [&](const Z_FoundSession& f) {
    return f.serial == serial && Z_NetAddress::Equals(f.address, from);
  });
  if (same == foundSessions_.end()) {
    // A full list turns away new sessions only; those already listed still get their reply time
    // and info refreshed.
    if (foundSessions_.size() >= kMaxFoundSessions) return;
    foundSessions_.push_back(Z_FoundSession{});
    same = foundSessions_.end() - 1;
    same->address = from;
    same->serial = serial;
  }
  same->lastReply = now;
  same->reportedIPv4 = ip;
  // The offset counts from the start of the datagram, kind byte included, not from the reader's
  // position.
  same->sessionInfo.assign(bytes + 21, bytes + length);
}

// ---------------------------------------------------------------- pings

void Z_Session::PingStep(uint32_t now) {
  // A lag threshold of zero switches these pings off, and none are sent during the game.
  if (state_ != kInSession || inGame_ || lagging_ || !lagThreshold_) return;
  // pingSerial_ is both the time of the last round and the source of serials. After a round at
  // 3000, the round at 5000 sends serials 3000, 3001 and so on, then sets it to 5000. Serials of
  // two rounds stay apart while a round sends no more pings than kPingPeriod.
  if (now - pingSerial_ <= kPingPeriod) return;
  for (int32_t* id = activeEntries_.First(); id; id = activeEntries_.Next()) {
    const Z_SessionPlayer& p = players_[*id];
    if (p.id == localId_ || !p.active || p.state == Z_SessionPlayer::kGone || !p.HasConnection()) continue;
    PingRecord record;
    pumper_->GetConnectionAddress(p.connection, record.address);
    record.sentAt = ReadPerformanceCounter();
    record.serial = pingSerial_++;
    Send(p.connection, BuildWord(36, record.serial));
    pings_.push_back(record);
    // Dropping the oldest record bounds the list when peers do not answer.
    if (pings_.size() > kMaxPings) pings_.pop_front();
  }
  pingSerial_ = now;
}

// Serves pongs from connections and from plain addresses, which share one record list. A serial
// without a record, such as a repeated pong or one already trimmed, changes nothing.
void Z_Session::TakePong(uint32_t serial) {
  auto it = std::find_if(pings_.begin(), pings_.end(), [serial](const PingRecord& r) { return r.serial == serial; });
  if (it != pings_.end()) pings_.erase(it);
}

// ---------------------------------------------------------------- address translation

void Z_Session::SetOnlineClient(Z_SessionOnlineClient* client) {
  Lock guard(lock_);
  // The old client must lose its callback and the pumper before the pointer changes, or it could
  // go on calling into this session. The new client gets the pumper here, but its callback only
  // when RegisterNatCallback runs.
  if (natCallbackSet_ && onlineClient_) onlineClient_->SetNegotiationCallback(nullptr, nullptr);
  natCallbackSet_ = false;
  if (onlineClient_ && pumper_) onlineClient_->AttachPumper(nullptr);
  onlineClient_ = client;
  if (onlineClient_ && pumper_) onlineClient_->AttachPumper(pumper_);
}

void Z_Session::SetAddressTranslation(bool on) {
  Lock guard(lock_);
  // Only later NatUsable checks see the change; queued requests and cookies are left as they are.
  natEnabled_ = on;
}

bool Z_Session::NatUsable() const { return natEnabled_ && onlineClient_ && onlineClient_->IsConnected(); }

void Z_Session::RegisterNatCallback() {
  if (!onlineClient_) return;
  onlineClient_->SetNegotiationCallback(&NegotiationThunk, this);
  natCallbackSet_ = true;
}

// The callback is a plain function pointer, so the session travels as the user value given in
// RegisterNatCallback. The session must therefore outlive its registration.
void Z_Session::NegotiationThunk(uint32_t code, uint32_t cookie, uint32_t ip, uint16_t port, void* self) {
  static_cast<Z_Session*>(self)->OnNegotiation(code, cookie, ip, port);
}

void Z_Session::StartNegotiation(uint32_t cookie) {
  if (!onlineClient_ || !pumper_) return;
  switch (onlineClient_->Negotiate(cookie, pumper_->Socket())) {
    case Z_SessionOnlineClient::kLater:
      // Stays queued: a later callback starts it again.
      break;
    case Z_SessionOnlineClient::kNegotiating:
      // Cookies that arrive in a kind 14 message enter the list here; one queued by QueryAddress
      // is already present and is not added twice.
      if (std::find(natCookies_.begin(), natCookies_.end(), cookie) == natCookies_.end()) natCookies_.push_back(cookie);
      Post(25, -1, 3);
      break;
    default:
      // A failure to start ends a join in progress; in other states nothing changes here.
      if (state_ == kJoining) FailJoin(0, 0);
      break;
  }
}

void Z_Session::OnNegotiation(uint32_t code, uint32_t cookie, uint32_t ip, uint16_t port) {
  // Being recursive, the lock allows the client to call back on the same thread from inside
  // Negotiate or Think.
  Lock guard(lock_);
  if (state_ == kIdle) return;
  switch (code) {
    case Z_SessionOnlineClient::kCodeStart:
      StartNegotiation(cookie);
      break;
    case Z_SessionOnlineClient::kCodeSucceeded: {
      auto request = std::find_if(natRequests_.begin(), natRequests_.end(),
                                  [cookie](const NatRequest& r) { return r.cookie == cookie; });
      if (request != natRequests_.end()) {
        // The kind is copied first because erasing the request invalidates the iterator.
        const uint32_t kind = request->kind;
        natRequests_.erase(request);
        // The state may have changed during the negotiation, so the search begins only if the
        // session is still merely started.
        if (kind == 0 && state_ == kStarted) {
          Z_NetAddress target;
          const uint32_t type = pumper_->GetSocketType();
          Z_NetAddress::SetIPv4(target, Z_NetAddress::IsUdpType(int32_t(type)) ? int32_t(type) : Z_NetAddress::kTypeUdp,
                                0, port);
          // SetIPv4 fills in the type and port with a zero address. The ip is already in stored
          // order, so its bytes go in unchanged: 0x0500000A becomes 10, 0, 0, 5, the reverse of
          // StoredIPv4.
          PutLe32(target.socketAddress + 4, ip);
          StopSearch();
          BeginSearch(target, kAddressSearchPeriod, true);
        }
      }
      // The finished cookie must leave the list first, otherwise the next line could start the
      // same negotiation again.
      natCookies_.erase(std::remove(natCookies_.begin(), natCookies_.end(), cookie), natCookies_.end());
      if (!natCookies_.empty()) StartNegotiation(natCookies_.front());
      break;
    }
    case Z_SessionOnlineClient::kCodeFailed:
    case Z_SessionOnlineClient::kCodeTimedOut:
      if (state_ == kJoining) FailJoin(0, 0);
      break;
    case Z_SessionOnlineClient::kCodeStarted:
      Post(25, -1, 1);
      break;
    default:
      break;
  }
}

void Z_Session::NatStep() {
  if (NatUsable()) onlineClient_->Think();
}

// Run for a new joiner, this looks for players behind translation. If the joiner is translated
// too, such a player is told to negotiate (kind 14); if not, it is told to connect straight to the
// joiner (kind 13). Untranslated players get no message.
void Z_Session::TellTranslatedPeers(int32_t joinerId) {
  if (!NatUsable()) return;
  const Z_SessionPlayer& joiner = players_[joinerId];
  Z_NetAddress joinerAddress;
  pumper_->GetConnectionAddress(joiner.connection, joinerAddress);
  // A player whose own idea of its address differs from where its datagrams
  // come from sits behind a translating router.
  const bool joinerTranslated = joiner.address != StoredIPv4(joinerAddress);
  for (uint32_t i = 0; i < maxPlayers_; ++i) {
    const Z_SessionPlayer& p = players_[i];
    if (int32_t(i) == hostId_ || int32_t(i) == joinerId || p.state < Z_SessionPlayer::kAdmitted ||
        p.state > Z_SessionPlayer::kActive)
      continue;
    Z_NetAddress address;
    if (!pumper_->GetConnectionAddress(p.connection, address) || p.address == StoredIPv4(address)) continue;
    if (joinerTranslated) {
      // Adding the slot index gives each player its own cookie for the same joiner: joiner cookie
      // 5000 and slot 3 give 5003.
      Send(p.connection, BuildWord(14, uint32_t(i) + joiner.cookie));
    } else {
      Send(p.connection, BuildConnectTo(joinerId, joiner.address, joiner.cookie, joinerAddress));
    }
  }
}

// ---------------------------------------------------------------- receiving

bool Z_Session::HandleDiscoveryMessage(uint8_t kind, Z_ByteReader& in, uint32_t length, int32_t from,
                                       uint32_t connection, bool fromHost) {
  // True means the kind belongs to this method, even if the message was malformed and ignored;
  // false leaves it to the caller. Lengths include the kind byte.
  switch (kind) {
    case 13: {  // connect to a player the host admitted
      if (length <= 12 || !fromHost) return true;
      uint32_t id = 0, ip = 0, cookie = 0;
      in.ReadU32(id);
      in.ReadU32(ip);
      in.ReadU32(cookie);
      Z_NetAddress address;
      // The id comes from the message and indexes players_ below, so it is checked first. The
      // address is read last, as BuildConnectTo writes it.
      if (!ValidId(id) || int32_t(id) == localId_ || !ReadAddress(in, address)) return true;
      uint32_t c = 0;
      if (!pumper_->Connect(c, address) || !TakeSlot(int32_t(id), c, true)) {
        FailJoin(0, 0);
        return true;
      }
      // This is the address the player reports for itself, which can differ from the one just
      // connected to.
      players_[id].address = ip;
      players_[id].cookie = cookie;
      return true;
    }
    case 14: {  // negotiate a way to a player
      if (length != 5 || !fromHost || !NatUsable()) return true;
      uint32_t cookie = 0;
      in.ReadU32(cookie);
      StartNegotiation(cookie);
      return true;
    }
    case 36: {  // ping
      // A negative sender has no player slot and must not be used as an index.
      if (length != 5 || from < 0) return true;
      uint32_t serial = 0;
      in.ReadU32(serial);
      // A ping counts as a sign of life and restarts the sender's idle time.
      players_[from].idleSince = NetClock::Now();
      Send(connection, BuildWord(37, serial));
      return true;
    }
    case 37: {  // pong
      if (length != 5 || from < 0) return true;
      uint32_t serial = 0;
      in.ReadU32(serial);
      TakePong(serial);
      return true;
    }
    default:
      return false;
  }
}

void Z_Session::HandleDiscoveryDatagram(uint8_t kind, const uint8_t* bytes, uint32_t length,
                                        const Z_NetAddress& from) {
  // The caller must pass at least the kind byte, since a length of 0 would wrap here.
  Z_ByteReader in(bytes + 1, length - 1);
  switch (kind) {
    case 0:
      AnswerQuery(in, length, from);
      break;
    case 1:
      TakeReply(in, bytes, length, from);
      break;
    case 34:
      if (length == 5) {
        uint32_t serial = 0;
        in.ReadU32(serial);
        // The serial is echoed unchanged because it is all the asking side has to find its record
        // in TakePong.
        const std::vector<uint8_t> pong = BuildWord(35, serial);
        pumper_->SendTo(uint32_t(pong.size()), pong.data(), from);
      }
      break;
    case 35:
      if (length == 5) {
        uint32_t serial = 0;
        in.ReadU32(serial);
        TakePong(serial);
      }
      break;
    default:
      break;
  }
}
