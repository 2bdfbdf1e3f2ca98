/*
 * Gets game servers from a list server over TCP, or finds them on a local network over UDP, and
 * keeps their records in servers_. ConnectAndQuery sends the request; Think or HandleReceived then
 * fills buffer_, and ParseBuffer hands it to ParseStage until the list is complete and to
 * ParseMessage afterwards. Changes reach the caller through Report, whose callback may call back
 * into the list. epoch_ therefore rises with each Disconnect and each new request, and the parser
 * stops when it has changed. Removed records wait in the removed_ chain until the next Think,
 * Clear or Shutdown.
 */
#include "online/ServerList.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "online/OnlineSettings.h"
#include "online/OnlineUtilities.h"
#include "online/QueryEngine.h"
#include "online/ServerRecord.h"
#include "online/SharedText.h"
#include "platform/Clock.h"
#include "platform/TcpSocket.h"

namespace {

// Stands where a record's address would be and ends the list.
constexpr uint32_t kListEndMarker = 0xFFFFFFFFu;
// Together with the wait below, one SendAll waits about two seconds at most.
constexpr uint32_t kListSendWaits = 20;
constexpr uint32_t kListSendWaitMicroseconds = 100000;
constexpr uint32_t kListLanPorts = 100;
// Limits one Think, so that a steady stream of data cannot hold the caller.
constexpr uint32_t kListReadsPerThink = 64;
const char kListLanQuery[] = "\\basic\\\\info\\";

// Reads within [data, data + length): a short read answers false.
struct ListInput {
  const uint8_t* data;
  uint32_t length;
  uint32_t at = 0;
  bool Bytes(void* out, uint32_t n) {
    // at never passes length, so the subtraction cannot wrap. A failed read leaves at where it
    // was.
    if (length - at < n) return false;
    std::memcpy(out, data + at, n);
    at += n;
    return true;
  }
  bool Byte(uint8_t& out) { return Bytes(&out, 1); }
  // Hands out a pointer into the input, not a copy; it is good only until ParseBuffer moves or
  // frees the buffer.
  bool Text(const char*& out) {
    if (at >= length) return false;
    const void* end = std::memchr(data + at, 0, length - at);
    if (!end) return false;
    out = reinterpret_cast<const char*>(data + at);
    at = uint32_t(static_cast<const uint8_t*>(end) - data) + 1;
    return true;
  }
};

// A number of up to five digits as decimal text (out: 8 bytes).
void Decimal(uint32_t value, char* out) {
  char digits[8];
  int n = 0;
  // Digits come out last first and are turned round below: 305 gives 5, 0, 3. The loop body runs
  // once even for 0, which gives "0".
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value && n < 7);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = 0;
}

void ListPutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
void ListPutU32(std::vector<uint8_t>& out, uint32_t v) {
  // High byte first, whatever the order of the machine.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void ListPutRaw(std::vector<uint8_t>& out, const void* p, uint32_t n) {
  out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}
void ListPutText(std::vector<uint8_t>& out, const char* text) {
  ListPutRaw(out, text, uint32_t(std::strlen(text)) + 1);
}

}  // namespace

// The same game name yields the same number each time, from 0 to kMasterCount - 1.
uint32_t ServerList::MasterNumber(const char* gameName) { return SharedText::Hash(gameName) % kMasterCount; }

std::string ServerList::MasterHost(const std::string& setting, const char* gameName) {
  std::string host = setting;
  const size_t mark = host.find("%d");
  // Only the first mark is replaced: "list%d" with number 0 becomes "list0". A setting without the
  // mark is used as it stands.
  if (mark != std::string::npos) host.replace(mark, 2, std::to_string(MasterNumber(gameName)));
  return host;
}

void ServerList::Init(const char* fromGame, const char* toGame, const std::string& secretKey, uint32_t gameVersion,
                      Callback callback, void* user) {
  // Lets Init be called again: the old records and connection go, and the SocketStartup below
  // stays paired with one SocketCleanup.
  Shutdown();
  fromGame_ = std::string(fromGame ? fromGame : "").substr(0, 31);
  toGame_ = std::string(toGame ? toGame : "").substr(0, 31);
  secretKey_ = secretKey;
  gameVersion_ = gameVersion;
  callback_ = callback;
  user_ = user;
  state_ = kDisconnected;
  servers_.reserve(100);
  OnlineUtilities::SeedRandom(platform::TickCountMs());
  OnlineUtilities::SocketStartup();
  started_ = true;
}

// The callback may disconnect, ask anew or remove records, so callers finish their own changes
// first and recheck the state afterwards.
void ServerList::Report(int32_t code, ServerRecord* server) {
  if (callback_) callback_(this, code, server, user_);
}

int32_t ServerList::Connect() {
  const OnlineSettings::Address& a = OnlineSettings::Get(OnlineSettings::kListServer);
  if (!a.IsSet()) return kNameError;
  const std::string host = MasterHost(a.host, fromGame_.c_str());
  uint32_t ip = 0;
  if (platform::LookupIPv4(host.c_str(), &ip, 1) == 0) return kNameError;
  int32_t error = 0;
  const int32_t s = platform::TcpOpen(error);
  if (s < 0) return kSocketError;
  // socket_ is set only once this has succeeded, so a failed attempt leaves nothing to close
  // later.
  if (!platform::TcpConnect(s, ip, a.port, platform::kTcpConnectLimitMs, error)) {
    platform::TcpClose(s);
    return kConnectError;
  }
  // Think and SendAll count on kSocketWouldBlock instead of a call that waits.
  platform::SocketSetBlocking(s, false);
  socket_ = s;
  return kNoError;
}

bool ServerList::SendAll(const uint8_t* data, uint32_t length) {
  if (socket_ < 0) return false;
  uint32_t sent = 0;
  // waits covers the whole call and is not set back when some bytes get through.
  for (uint32_t waits = 0; sent < length;) {
    int32_t error = 0;
    const int32_t n = platform::TcpSend(socket_, data + sent, length - sent, error);
    if (n > 0) {
      sent += uint32_t(n);
      continue;
    }
    // A result of 0, another error or too many waits ends the sending; part of the data may have
    // gone out by then.
    if (n < 0 && error == platform::kSocketWouldBlock && ++waits <= kListSendWaits) {
      bool readable = false, writable = false;
      platform::UdpWait(socket_, kListSendWaitMicroseconds, true, readable, writable, error);
      continue;
    }
    return false;
  }
  return true;
}

void ServerList::ExpectList(uint32_t options, const uint8_t clientChallenge[8]) {
  ++epoch_;
  // Kept because stage 0 derives the cipher key from the same eight bytes that the request
  // carried.
  std::memcpy(clientChallenge_, clientChallenge, 8);
  options_ = options;
  state_ = kReceivingList;
  stage_ = 0;
  fill_ = 0;
  deciphered_ = 0;
  // The size also serves as a sign: Disconnect empties the buffer, and ParseBuffer and
  // HandleReceived run only at full size.
  if (buffer_.size() != kBufferSize) buffer_.assign(kBufferSize, 0);
}

int32_t ServerList::ConnectAndQuery(const char* fieldList, const char* filter, uint32_t options, uint32_t limit) {
  fieldList = fieldList ? fieldList : "";
  filter = filter ? filter : "";
  // These checks come before Disconnect, so a refused request leaves the present connection alone.
  if (std::strlen(fieldList) > kMaxRequestText || std::strlen(filter) > kMaxRequestText) return kTextTooLong;
  // The key set-up divides by the key's length: no key, no list.
  if (secretKey_.empty()) return kConnectError;
  Disconnect();
  const int32_t connected = Connect();
  if (connected != kNoError) return connected;
  uint8_t challenge[8];
  // Gives 33 to 125, which are printable characters.
  for (uint8_t& c : challenge) c = uint8_t(33 + OnlineUtilities::Random() % 93);
  // The first two bytes are filled in below with the size of the whole request, themselves
  // included, high byte first.
  std::vector<uint8_t> request = {0, 0, 0, 1, 3};
  ListPutRaw(request, &gameVersion_, 4);  // little-endian as it stands
  ListPutText(request, fromGame_.c_str());
  ListPutText(request, toGame_.c_str());
  ListPutRaw(request, challenge, 8);
  ListPutText(request, filter);
  ListPutText(request, fieldList);
  ListPutU32(request, options);
  // Both optional numbers are present only when their option bit is set, and in this order.
  if (options & kAlternateSourceOption) ListPutU32(request, 0);
  if (options & kLimitOption) ListPutU32(request, limit);
  request[0] = uint8_t(request.size() >> 8);
  request[1] = uint8_t(request.size());
  if (!SendAll(request.data(), uint32_t(request.size()))) {
    Disconnect();
    return kConnectError;
  }
  // Only after a complete send: a failed one leaves the list disconnected instead of waiting for
  // an answer.
  ExpectList(options, challenge);
  return kNoError;
}

int32_t ServerList::SendMessage(const std::vector<uint8_t>& message) {
  if (socket_ < 0 || state_ == kLanListing || state_ == kDisconnected) {
    // A message needs a connection but no list, so the request carries kNoListOption; ParseStage
    // then goes from the address straight to kConnected. The records already in servers_ stay.
    const int32_t r = ConnectAndQuery("", "", kNoListOption, 0);
    if (r != kNoError) return r;
  }
  if (SendAll(message.data(), uint32_t(message.size()))) return kNoError;
  // Once more on a fresh connection; then the list gives up.
  Disconnect();
  if (ConnectAndQuery("", "", kNoListOption, 0) == kNoError && SendAll(message.data(), uint32_t(message.size())))
    return kNoError;
  // Only this second failure is reported through the callback; a failed first connection just
  // returns its code.
  Fail();
  return kConnectError;
}

int32_t ServerList::RequestServerInfo(uint32_t address, uint16_t port) {
  std::vector<uint8_t> m;
  // Two bytes of size, one of type, four of address and two of port. Address and port are copied
  // as they lie in memory, in the wire order that the records use.
  ListPutU16(m, 9);
  m.push_back(1);
  ListPutRaw(m, &address, 4);
  ListPutRaw(m, &port, 2);
  return SendMessage(m);
}

int32_t ServerList::SendToServer(uint32_t address, uint16_t port, const uint8_t* data, uint32_t length) {
  // The nine bytes of header count towards the limit, so the whole message is at most kBufferSize.
  // No data with length 0 is allowed.
  if ((!data && length) || length > kBufferSize - 9) return kMalformed;
  std::vector<uint8_t> m;
  ListPutU16(m, length + 9);
  m.push_back(2);
  ListPutRaw(m, &address, 4);
  ListPutRaw(m, &port, 2);
  if (length) ListPutRaw(m, data, length);
  return SendMessage(m);
}

int32_t ServerList::SendNatCookie(uint32_t address, uint16_t port, uint32_t cookie) {
  uint8_t m[10];
  std::memcpy(m, kNatMagic, 6);
  // Cookie bytes go high byte first, as QueryReport::ReceiveMessage reads them behind its six
  // marker bytes.
  for (int i = 0; i < 4; ++i) m[6 + i] = uint8_t(cookie >> (24 - 8 * i));
  return SendToServer(address, port, m, 10);
}

// Each text held here came from SharedText::Add and is given back once.
void ServerList::ClearKeyList() {
  for (const Key& k : keyList_) SharedText::Release(k.name);
  keyList_.clear();
  for (const char* v : popular_) SharedText::Release(v);
  popular_.clear();
}

// Drops the connection and all that belongs to its parsing, but leaves servers_ alone. Raising
// epoch_ tells a parser further up the stack that its buffer is gone.
void ServerList::Disconnect() {
  ++epoch_;
  buffer_.clear();
  buffer_.shrink_to_fit();
  fill_ = deciphered_ = 0;
  if (socket_ >= 0) {
    platform::TcpClose(socket_);
    socket_ = -1;
  }
  if (lanSocket_ >= 0) {
    platform::UdpClose(lanSocket_);
    lanSocket_ = -1;
  }
  state_ = kDisconnected;
  ClearKeyList();
}

void ServerList::Fail() {
  // Disconnects before reporting, so the callback finds the list closed and may start a new
  // request, which nothing here then undoes.
  Disconnect();
  Report(kDisconnectedAfterError, nullptr);
}

void ServerList::FreeRemoved() {
  while (removed_) {
    ServerRecord* r = removed_;
    // Read before the delete, which destroys the link.
    removed_ = r->next;
    delete r;
  }
}

void ServerList::Shutdown() {
  Disconnect();
  for (ServerRecord* r : servers_) delete r;  // a record cancels its own query
  servers_.clear();
  servers_.shrink_to_fit();
  FreeRemoved();
  // Keeps a repeated Shutdown from releasing the sockets twice.
  if (started_) {
    OnlineUtilities::SocketCleanup();
    started_ = false;
  }
}

// Takes over the record: with a full list it is deleted at once, so the caller must not use it
// after false.
bool ServerList::Append(ServerRecord* record, int32_t code) {
  if (servers_.size() >= kMaxServers) {
    delete record;
    return false;
  }
  servers_.push_back(record);
  Report(code, record);
  return true;
}

void ServerList::RemoveRecord(uint32_t index) {
  if (index >= servers_.size()) return;
  ServerRecord* r = servers_[index];
  // The query engine keeps plain pointers, so the record has to leave its queues before it leaves
  // the list.
  if (r->queryEngine) r->queryEngine->Cancel(r);
  servers_.erase(servers_.begin() + index);
  // Chained instead of deleted, so the pointer in the report below is still good inside the
  // callback.
  r->next = removed_;
  removed_ = r;
  Report(kServerRemoved, r);
}

void ServerList::Remove(uint32_t index) { RemoveRecord(index); }

// Unlike Remove this reports nothing and deletes at once, earlier removed records included;
// pointers the caller still holds are dead afterwards.
void ServerList::Clear() {
  for (ServerRecord* r : servers_) delete r;  // a record cancels its own query
  servers_.clear();
  FreeRemoved();
}

// Both values are compared in wire order; a port in host order has to be swapped first, as LanStep
// does.
ServerRecord* ServerList::Find(uint32_t address, uint16_t port) const {
  for (ServerRecord* r : servers_)
    if (r->publicAddress == address && r->publicPort == port) return r;
  return nullptr;
}

void ServerList::Sort(const char* key, int32_t kind, bool ascending) {
  if (!key) return;
  // A server without the key counts as 0 or as an empty text.
  auto less = [&](const ServerRecord* a, const ServerRecord* b) {
    switch (kind) {
      case kSortInt:
        return a->GetInt(key, 0) < b->GetInt(key, 0);
      case kSortFloat:
        return a->GetFloat(key, 0) < b->GetFloat(key, 0);
      case kSortText:
        return std::strcmp(a->GetString(key, ""), b->GetString(key, "")) < 0;
      default:
        return strcasecmp(a->GetString(key, ""), b->GetString(key, "")) < 0;
    }
  };
  if (ascending)
    std::stable_sort(servers_.begin(), servers_.end(), less);
  else
    std::stable_sort(servers_.begin(), servers_.end(), [&](const ServerRecord* a, const ServerRecord* b) {
      // Swaps the arguments instead of negating the result: a negated less would call two equal
      // servers each smaller than the other, which std::stable_sort does not allow. Equal servers
      // keep their order in both directions, so sorting by a minor key first and a major key
      // second works.
      return less(b, a);
    });
}

// Like the other parsers returns 1 when done, 0 when bytes are missing and -1 when malformed; used
// is set only with 1. Names are collected aside first, since after a 0 the same bytes are read
// again from the start and the old list must still be whole.
int32_t ServerList::ParseKeyList(const uint8_t* data, uint32_t length, uint32_t& used) {
  ListInput in{data, length};
  uint8_t count = 0;
  if (!in.Byte(count)) return 0;
  std::vector<Key> keys;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t type = 0;
    const char* name = nullptr;
    if (!in.Byte(type)) return 0;
    // The types tell ParseRecord how a value is sent: 0 as text, 1 in one byte, 2 in two bytes.
    if (type > 2) return -1;
    if (!in.Text(name)) return 0;
    keys.push_back({type, name});
  }
  for (const Key& k : keyList_) SharedText::Release(k.name);
  keyList_.clear();
  for (const Key& k : keys) {
    const char* shared = SharedText::Add(k.name);
    if (shared) keyList_.push_back({k.type, shared});
  }
  used = in.at;
  return 1;
}

// Reads one record, whose flags byte says which parts follow. A result of 1 with out still null
// means the end marker. With inlineOnly, as in single messages, there is no end marker and text
// values come without an index.
int32_t ServerList::ParseRecord(const uint8_t* data, uint32_t length, bool inlineOnly, uint32_t& used,
                                ServerRecord*& out) {
  out = nullptr;
  ListInput in{data, length};
  uint8_t flags = 0;
  uint32_t address = 0;
  if (!in.Byte(flags) || !in.Bytes(&address, 4)) return 0;
  if (address == kListEndMarker && !inlineOnly) {
    used = in.at;
    return 1;
  }
  // Flags for a port and a private address make 5 + 2 + 4 = 11 bytes. With this checked once, the
  // reads down to icmpAddress cannot run short.
  const uint32_t fixed = 5 + (flags & ServerRecord::kWirePort ? 2 : 0) + (flags & ServerRecord::kWirePrivate ? 4 : 0) +
                         (flags & ServerRecord::kWirePrivatePort ? 2 : 0) + (flags & ServerRecord::kWireIcmp ? 4 : 0);
  if (length < fixed) return 0;
  ServerRecord* r = new (std::nothrow) ServerRecord;
  if (!r) return -1;
  r->publicAddress = address;
  r->wireFlags = flags;
  // The port sent along with the client's own address in stage 1 serves records that carry none.
  r->publicPort = r->privatePort = defaultPort_;
  if (flags & ServerRecord::kWirePort) in.Bytes(&r->publicPort, 2);
  if (flags & ServerRecord::kWirePrivate) in.Bytes(&r->privateAddress, 4);
  if (flags & ServerRecord::kWirePrivatePort) in.Bytes(&r->privatePort, 2);
  if (flags & ServerRecord::kWireIcmp) in.Bytes(&r->icmpAddress, 4);
  int32_t result = 1;
  if (flags & ServerRecord::kWireKeys) {
    for (const Key& k : keyList_) {
      char number[8];
      const char* value = nullptr;
      bool shared = false;
      if (k.type == 0) {
        // The preset 255 sends inline-only records, which have no index byte, into the text branch
        // below.
        uint8_t index = 255;
        if (!inlineOnly && !in.Byte(index)) {
          result = 0;
          break;
        }
        if (index == 255) {
          if (!in.Text(value)) {
            result = 0;
            break;
          }
        } else if (index >= popular_.size()) {
          // An index outside the popular texts is malformed; more bytes would not mend it, so this
          // is not 0.
          result = -1;
          break;
        } else {
          value = popular_[index];
          shared = true;
        }
      } else if (k.type == 1) {
        uint8_t b = 0;
        if (!in.Byte(b)) {
          result = 0;
          break;
        }
        Decimal(b, number);
        value = number;
      } else {
        uint8_t b[2];
        if (!in.Bytes(b, 2)) {
          result = 0;
          break;
        }
        // High byte first: 1 and 44 give 300.
        Decimal(uint32_t(b[0] << 8 | b[1]), number);
        value = number;
      }
      r->SetShared(k.name, value, shared);
    }
    r->flags |= ServerRecord::kHasBasicKeys;
  }
  if (result == 1 && (flags & ServerRecord::kWirePairs)) {
    for (;;) {
      const char* key = nullptr;
      const char* value = nullptr;
      if (!in.Text(key)) {
        result = 0;
        break;
      }
      // An empty key ends the pairs and has no value behind it.
      if (!*key) break;
      if (!in.Text(value)) {
        result = 0;
        break;
      }
      r->SetString(key, value);
    }
    r->flags |= ServerRecord::kHasFullKeys;
  }
  // A half-read record is thrown away and read again from its first byte once more has arrived, so
  // servers_ never gets a partial one.
  if (result != 1) {
    delete r;
    return result;
  }
  used = in.at;
  out = r;
  return 1;
}

// Takes one piece of the answer per call: cipher header, own address, key list, popular texts,
// then one record at a time. A stage uses up nothing until its piece is whole, and stage_ moves on
// only then.
int32_t ServerList::ParseStage(const uint8_t* d, uint32_t length, uint32_t& used) {
  used = 0;
  switch (stage_) {
    case 0: {
      if (length < 1) return 0;
      // Two masked lengths frame the header: 4 skipped bytes and 10 challenge bytes use 1 + 4 + 1
      // + 10 = 16 bytes.
      const uint32_t skip = uint8_t(d[0] ^ ListCipher::kSkipMask);
      if (length < skip + 2) return 0;
      const uint32_t count = uint8_t(d[1 + skip] ^ ListCipher::kChallengeMask);
      if (length < skip + 2 + count) return 0;
      uint8_t key[8];
      // Derived in a copy, so clientChallenge_ keeps what was sent.
      std::memcpy(key, clientChallenge_, 8);
      if (!ListCipher::DeriveKey(key, reinterpret_cast<const uint8_t*>(secretKey_.data()), uint32_t(secretKey_.size()),
                                 d + skip + 2, count))
        return -1;
      cipher_.Init(key, 8);
      used = skip + 2 + count;
      // From here on ParseBuffer deciphers whatever follows the header.
      stage_ = 1;
      return 1;
    }
    case 1: {
      if (length < 6) return 0;
      uint32_t address = 0;
      uint16_t port = 0;
      std::memcpy(&address, d, 4);
      std::memcpy(&port, d + 4, 2);
      uint32_t at = 6;
      // A port of all ones marks an error, whose text follows up to a NUL.
      const bool error = port == 0xFFFF;
      if (error) {
        const void* end = std::memchr(d + 6, 0, length - 6);
        if (!end) return 0;
        errorText_.assign(reinterpret_cast<const char*>(d + 6));
        at = uint32_t(static_cast<const uint8_t*>(end) - d) + 1;
      }
      myAddress_ = address;
      defaultPort_ = port;
      used = at;
      const bool done = error || (options_ & kNoListOption);
      stage_ = done ? 5 : 2;
      if (done) state_ = kConnected;
      // The first callback may end this connection; the second report would then belong to one
      // that is gone.
      const uint32_t epoch = epoch_;
      Report(kMyAddressKnown, nullptr);
      if (error && epoch == epoch_) Report(kMasterError, nullptr);
      return 1;
    }
    case 2: {
      const int32_t r = ParseKeyList(d, length, used);
      if (r == 1) stage_ = 3;
      return r;
    }
    case 3: {
      ListInput in{d, length};
      uint8_t count = 0;
      if (!in.Byte(count)) return 0;
      std::vector<const char*> texts;
      for (uint32_t i = 0; i < count; ++i) {
        const char* t = nullptr;
        if (!in.Text(t)) return 0;
        texts.push_back(t);
      }
      // The old texts are released only after the new ones have been read whole, as a short read
      // above returns early.
      for (const char* v : popular_) SharedText::Release(v);
      popular_.clear();
      for (const char* t : texts) {
        const char* shared = SharedText::Add(t);
        if (!shared) return -1;
        popular_.push_back(shared);
      }
      used = in.at;
      stage_ = 4;
      return 1;
    }
    case 4: {
      ServerRecord* record = nullptr;
      const int32_t r = ParseRecord(d, length, false, used, record);
      if (r != 1) return r;
      if (!record) {
        stage_ = 5;
        // Set before the report, so the callback already sees the finished state.
        state_ = kConnected;
        Report(kListComplete, nullptr);
      } else {
        // The result is ignored on purpose of the stream: even with a full list the remaining
        // records have to be read to reach the end marker.
        Append(record, kServerAdded);
      }
      return 1;
    }
    default:
      return -1;
  }
}

int32_t ServerList::ParseMessage(const uint8_t* d, uint32_t length, uint32_t& used) {
  used = 0;
  if (length < 2) return 0;
  const uint32_t size = uint32_t(d[0]) << 8 | d[1];
  // The size counts its own two bytes and the type, hence at least 3; more than the buffer holds
  // could never become complete.
  if (size < 3 || size > kBufferSize) return -1;
  if (length < size) return 0;
  const uint8_t type = d[2];
  const uint8_t* body = d + 3;
  const uint32_t bodyLength = size - 3;
  used = size;
  switch (type) {
    case 1: {
      uint32_t read = 0;
      // The body is here in full, so running short inside it means a malformed message, not a wait
      // for more.
      return ParseKeyList(body, bodyLength, read) == 1 ? 1 : -1;
    }
    case 2: {
      ServerRecord* record = nullptr;
      uint32_t read = 0;
      if (ParseRecord(body, bodyLength, true, read, record) != 1 || !record) {
        delete record;
        return -1;
      }
      ServerRecord* known = Find(record->publicAddress, record->publicPort);
      if (!known) {
        Append(record, kServerAdded);
        return 1;
      }
      const uint8_t keep = known->flags & ServerRecord::kQueryFlags;
      // The known record is updated in place, so pointers that the caller or a query engine holds
      // stay good.
      known->publicAddress = record->publicAddress;
      known->privateAddress = record->privateAddress;
      known->privatePort = record->privatePort;
      known->icmpAddress = record->icmpAddress;
      known->wireFlags = record->wireFlags;
      known->flags = uint8_t(known->flags | record->flags | keep);
      record->EnumKeys([](const char* k, const char* v, void* u) { static_cast<ServerRecord*>(u)->SetString(k, v); },
                       known);
      delete record;
      Report(kServerUpdated, known);
      return 1;
    }
    case 3:
      // Sends the message back exactly as it came, header included.
      return SendAll(d, size) ? 1 : -1;
    case 4: {
      if (bodyLength < 6) return -1;
      uint32_t address = 0;
      uint16_t port = 0;
      std::memcpy(&address, body, 4);
      std::memcpy(&port, body + 4, 2);
      for (uint32_t i = 0; i < servers_.size(); ++i)
        if (servers_[i]->publicAddress == address && servers_[i]->publicPort == port) {
          // Leaves the loop right after, because the callback may have changed servers_.
          RemoveRecord(i);
          break;
        }
      return 1;
    }
    default:
      return 1;  // a message this client does not know of
  }
}

void ServerList::ParseBuffer() {
  // Parsed from the front; what is left moves to the front once, at the end.
  uint32_t at = 0;
  auto compact = [&] {
    if (at == 0) return;
    std::memmove(buffer_.data(), buffer_.data() + at, fill_ - at);
    fill_ -= at;
    // The deciphered mark is an offset into the buffer, so it moves along with the data.
    deciphered_ = deciphered_ > at ? deciphered_ - at : 0;
    at = 0;
  };
  for (;;) {
    if (buffer_.size() != kBufferSize) return;
    // Each byte passes the cipher once. If 40 bytes arrive and the header uses 16, bytes 16 to 39
    // are deciphered in the next round and the mark goes to 40.
    if (stage_ >= 1 && deciphered_ < fill_) {
      cipher_.Decipher(buffer_.data() + deciphered_, fill_ - deciphered_);
      deciphered_ = fill_;
    }
    if (state_ != kReceivingList && state_ != kConnected) return compact();
    const uint32_t epoch = epoch_;
    uint32_t used = 0;
    // The same bytes may change parser in mid-buffer: once the list is complete, the next round
    // reads them as messages.
    const int32_t r = state_ == kReceivingList ? ParseStage(buffer_.data() + at, fill_ - at, used)
                                               : ParseMessage(buffer_.data() + at, fill_ - at, used);
    if (epoch != epoch_) return;  // a callback disconnected or asked anew
    if (r < 0) {
      Fail();
      return;
    }
    at += used;
    if (deciphered_ < at) deciphered_ = at;  // the plain start of the answer is never deciphered
    if (r == 0) {
      compact();
      // Nothing more can arrive into a full buffer: what waits there never completes.
      if (fill_ >= kBufferSize) Fail();
      return;
    }
  }
}

void ServerList::HandleReceived(const uint8_t* data, uint32_t length) {
  uint32_t at = 0;
  while (at < length && buffer_.size() == kBufferSize && (state_ == kReceivingList || state_ == kConnected)) {
    // Data larger than the free room goes in by portions, with the parser making room between
    // them; the loop condition notices when it has disconnected.
    const uint32_t n = std::min(length - at, kBufferSize - fill_);
    if (n == 0) {
      Fail();
      return;
    }
    std::memcpy(buffer_.data() + fill_, data + at, n);
    fill_ += n;
    at += n;
    ParseBuffer();
  }
}

int32_t ServerList::ListLan(uint32_t ip, uint16_t firstPort, uint16_t lastPort) {
  Disconnect();
  int32_t error = 0;
  lanSocket_ = platform::UdpOpen(0, 0, error);
  if (lanSocket_ < 0) return kSocketError;
  // At most 100 ports: 5000 to 6000 stops at 5099. The counter is 32 bits wide, so a lastPort of
  // 65535 does not make it wrap.
  for (uint32_t port = firstPort; port <= lastPort && port - firstPort < kListLanPorts; ++port)
    platform::UdpSendTo(lanSocket_, kListLanQuery, uint32_t(sizeof kListLanQuery - 1), ip, uint16_t(port), error);
  state_ = kLanListing;
  lanStart_ = platform::TickCountMs();
  return kNoError;
}

void ServerList::LanStep() {
  uint8_t answer[kMaxLanAnswer + 1];
  for (uint32_t n = 0; n < kListReadsPerThink && lanSocket_ >= 0 && OnlineUtilities::CanReceive(lanSocket_); ++n) {
    uint32_t ip = 0;
    uint16_t port = 0;
    int32_t error = 0;
    const int32_t got = platform::UdpReceiveFrom(lanSocket_, answer, kMaxLanAnswer, ip, port, error);
    if (got < 0) {
      // Other errors cost only the datagram concerned, and the loop goes on to the next.
      if (error == platform::kSocketWouldBlock) break;
      continue;
    }
    const uint32_t address = OnlineUtilities::ToNetworkOrder(ip);
    // The port arrives in host order and is swapped to match records from the list server: 0x1E61
    // becomes 0x611E.
    const uint16_t wirePort = uint16_t((port >> 8) | (port << 8));
    // A server that answers more than once is listed once. Only the sender's address counts; the
    // content of the answer is not read.
    if (Find(address, wirePort) || servers_.size() >= kMaxServers) continue;
    ServerRecord* r = new (std::nothrow) ServerRecord;
    if (!r) continue;
    r->publicAddress = address;
    r->publicPort = wirePort;
    r->wireFlags = 17;
    Append(r, kServerAdded);
  }
  if (state_ == kLanListing && platform::TickCountMs() - lanStart_ >= kLanListingMs) {
    if (lanSocket_ >= 0) platform::UdpClose(lanSocket_);
    lanSocket_ = -1;
    state_ = kDisconnected;
  }
}

void ServerList::Think() {
  // Done first, so records removed during the last round stayed readable until now.
  FreeRemoved();
  if (state_ == kLanListing) {
    LanStep();
    return;
  }
  for (uint32_t n = 0; n < kListReadsPerThink && socket_ >= 0 && (state_ == kConnected || state_ == kReceivingList);
       ++n) {
    if (!OnlineUtilities::CanReceive(socket_)) break;
    if (buffer_.size() != kBufferSize) buffer_.assign(kBufferSize, 0);
    int32_t error = 0;
    // The room is never 0 here, since ParseBuffer gives up the connection when a full buffer holds
    // no complete piece.
    const int32_t got = platform::TcpReceive(socket_, buffer_.data() + fill_, kBufferSize - fill_, error);
    if (got < 0 && error == platform::kSocketWouldBlock) break;
    // 0 means that the other side closed the connection.
    if (got <= 0) {
      Fail();
      return;
    }
    fill_ += uint32_t(got);
    ParseBuffer();
  }
}
