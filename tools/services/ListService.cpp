/*
 * Plays a list master over loopback TCP and, separately, a game that answers text queries over
 * loopback UDP. One polling thread accepts clients, gathers their bytes and answers the first
 * request on a connection with an enciphered list built from the ReportService's games; after
 * that, both sides exchange short framed messages. A connection keeps the cipher state and field
 * list that later messages must agree with, so pushes reach answered connections only. The calling
 * threads and the service thread share State under one mutex, and Stop joins the thread before
 * taking it. The UDP game has its own state and thread for each start.
 */
#include "tools/services/ListService.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "online/ListCipher.h"
#include "platform/TcpSocket.h"
#include "tools/services/ReportService.h"

namespace services {

namespace {

using Bytes = std::vector<uint8_t>;
// Connections beyond this are accepted and closed at once, so the client sees a close and not a
// connect that hangs.
constexpr size_t kMaxConnections = 32;
// Bounds the unparsed bytes of one connection. Lengths on the wire are 16 bits, so the longest
// request or message, 65535 bytes, still fits by itself.
constexpr size_t kMaxInput = 65536;

// Writes the low 16 bits, high byte first: 6500 (0x1964) becomes 0x19 0x64. Higher bits are
// dropped.
void Put16(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
void Put32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}
// Texts carry no length; the zero byte ends them, so a text must not contain one itself.
void PutText(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}
// A missing key reads as empty text, which atoi in Record turns into 0, so a record keeps its
// layout when a game lacks a requested field.
std::string KeyOf(const ReportService::Game& g, const std::string& key) {
  const auto it = g.keys.find(key);
  return it == g.keys.end() ? std::string() : it->second;
}

// One client. A socket equal to kNoSocket marks it closed; the object stays in the list until
// Serve erases it after the reads, so references held during Read stay valid.
struct Connection {
  platform::SocketHandle socket = platform::kNoSocket;
  Bytes input;
  // Switches Read from expecting a list request to expecting messages, and lets the Push methods
  // reach this client.
  bool answered = false;
  // Used for outgoing bytes only; what the client sends is read as it comes. The state carries
  // over from message to message, so they must be enciphered in the order they are sent.
  ListCipher cipher;
  // The requested field names, in the order of the key list last sent. Record writes values
  // without names, so this order is what gives them meaning.
  std::vector<std::string> fields;
};

}  // namespace

// The lock guards what both the service thread and callers touch. The listener and port do without
// it: Start sets them before the thread runs, and Stop closes the listener after the join.
struct ListService::State {
  explicit State(ReportService& r) : report(r) {}
  ReportService& report;
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  platform::SocketHandle listener = platform::kNoSocket;
  uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::thread thread;
  std::string secretKey, error;
  uint8_t recordFlags = 0x10 | 0x40;
  uint32_t myAddress = platform::kIPv4Loopback;
  uint16_t defaultPort = 6500;
  uint32_t messageKey = 1;
  // A key that is not in the map counts as type 0, text.
  std::map<std::string, uint8_t> keyTypes;
  std::vector<std::unique_ptr<Connection>> connections;
  // Both only grow and survive Stop, so the counts given to the Wait methods run from the creation
  // of the service.
  std::vector<Bytes> requests, echoes;
  std::function<void(const std::string&)> observer;

  // The service thread calls this with the lock held, so an observer that calls a locking method
  // such as Requests would deadlock.
  void Note(const std::string& line) {
    if (observer) observer(line);
  }
  void Serve();
  void Read(Connection& c);
  bool Request(Connection& c);
  void Message(Connection& c, const uint8_t* m, uint32_t size);
  void Record(Bytes& out, const ReportService::Game& g, const std::vector<std::string>& fields, uint8_t flags,
              const std::map<std::string, uint8_t>* popular);
  void SendMessage(Connection& c, uint8_t type, const Bytes& body);
  void Send(Connection& c, Bytes bytes, bool encipher);
};

// Takes the bytes by value because enciphering changes them in place. Callers hold the lock, which
// keeps messages from different threads whole and in cipher order.
void ListService::State::Send(Connection& c, Bytes bytes, bool encipher) {
  if (encipher) c.cipher.Encipher(bytes.data(), uint32_t(bytes.size()));
  int32_t err = 0;
  size_t sent = 0;
  // The socket does not block, so a full send buffer is waited out in steps of 2 ms. The limit of
  // 100 tries keeps a client that stops reading from holding the lock for much more than 200 ms.
  for (int tries = 0; sent < bytes.size() && tries < 100; ++tries) {
    const int32_t n = platform::TcpSend(c.socket, bytes.data() + sent, uint32_t(bytes.size() - sent), err);
    if (n > 0) sent += size_t(n);
    else if (err != platform::kSocketWouldBlock) break;
    else std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The length counts its own two bytes and the type byte as well: a body of 5 bytes is sent with
// length 8. Read applies the same rule to the client's messages.
void ListService::State::SendMessage(Connection& c, uint8_t type, const Bytes& body) {
  Bytes m;
  Put16(m, uint32_t(body.size() + 3));
  m.push_back(type);
  m.insert(m.end(), body.begin(), body.end());
  Send(c, m, true);
}

// Appends one game. The flags byte tells the client which parts follow, and the parts must come in
// the order written here. With popular given, a text value starts with an index byte; with null,
// as in single-record messages, the text stands alone.
void ListService::State::Record(Bytes& out, const ReportService::Game& g, const std::vector<std::string>& fields,
                                uint8_t flags, const std::map<std::string, uint8_t>* popular) {
  out.push_back(flags);
  Put32(out, g.ip);
  if (flags & 0x10) Put16(out, g.port);
  if (flags & 2) Put32(out, platform::ParseIPv4(KeyOf(g, "localip0").c_str()));
  if (flags & 0x20) Put16(out, uint32_t(std::atoi(KeyOf(g, "localport").c_str())));
  if (flags & 8) Put32(out, g.ip);
  // Values go out bare and in field order; the client knows their names and types from the key
  // list.
  if (flags & 0x40)
    for (const std::string& f : fields) {
      const std::string value = KeyOf(g, f);
      const auto type = keyTypes.find(f);
      if (type != keyTypes.end() && type->second == 1) {
        out.push_back(uint8_t(std::atoi(value.c_str())));
      } else if (type != keyTypes.end() && type->second == 2) {
        Put16(out, uint32_t(std::atoi(value.c_str())));
      } else if (popular) {
        // A shared value is sent as its index alone. 255 means the text follows in full, which is
        // why indexes must stay below 255.
        const auto p = popular->find(value);
        out.push_back(p == popular->end() ? 255 : p->second);
        if (p == popular->end()) PutText(out, value);
      } else {
        PutText(out, value);
      }
    }
  // The full set of keys, as name and value pairs. An empty name ends it.
  if (flags & 0x80) {
    for (const auto& kv : g.keys) {
      PutText(out, kv.first);
      PutText(out, kv.second);
    }
    out.push_back(0);
  }
}

// Returns true when the caller must close the connection. False means either that the request is
// not complete yet, with the input untouched, or that it was answered, which c.answered tells
// apart.
bool ListService::State::Request(Connection& c) {
  if (c.input.size() < 2) return false;
  const size_t size = size_t(c.input[0]) << 8 | c.input[1];
  // TCP may deliver a request in pieces, so parsing waits for the length that the first two bytes
  // give; that length includes those two bytes.
  if (c.input.size() < size) return false;
  // Recorded before it is parsed, so a test can also inspect a request that is then refused.
  requests.emplace_back(c.input.begin(), c.input.begin() + long(size));
  changed.notify_all();
  // 0 1 3, the version, two names, the challenge, the filter, the fields, the options.
  const uint8_t* d = c.input.data();
  // The first text starts after the two length bytes and seven bytes that are not examined here.
  size_t at = 9;
  std::string texts[4];
  uint8_t challenge[8] = {};
  bool ok = size >= 9;
  for (int i = 0; i < 4 && ok; ++i) {
    // The challenge is 8 raw bytes between the second and third texts. It may contain zeros, so it
    // is copied by size and not searched for an end.
    if (i == 2) {
      ok = size - at >= 8;
      if (!ok) break;
      std::memcpy(challenge, d + at, 8);
      at += 8;
    }
    // Looks for the terminator within the request only, so a text cannot run into bytes of a later
    // message. After each step at is at most size, which keeps size - at from wrapping.
    const void* end = at < size ? std::memchr(d + at, 0, size - at) : nullptr;
    ok = end != nullptr;
    if (!ok) break;
    texts[i].assign(reinterpret_cast<const char*>(d + at));
    at = size_t(static_cast<const uint8_t*>(end) - d) + 1;
  }
  ok = ok && size - at >= 4;
  const uint32_t options = ok ? uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3] : 0;
  // This invalidates d, so everything needed was copied out above. Bytes after the request stay in
  // the input, and Read handles them as messages.
  c.input.erase(c.input.begin(), c.input.begin() + long(size));
  if (!ok || secretKey.empty()) {
    Note("list: a malformed request or no secret key; closed");
    return true;
  }
  c.fields.clear();
  // Splits at backslashes and skips empty pieces: "\a\b" gives "a" and "b". A missing backslash
  // makes end the text's size, and from = end + 1 then ends the loop.
  for (size_t from = 0; from <= texts[3].size();) {
    const size_t end = std::min(texts[3].find('\\', from), texts[3].size());
    if (end > from) c.fields.push_back(texts[3].substr(from, end - from));
    from = end + 1;
  }
  Bytes plain;
  Put32(plain, myAddress);
  if (!error.empty()) {
    // Port 0xFFFF in place of the default port marks an error text; no key list or games follow
    // it.
    Put16(plain, 0xFFFF);
    PutText(plain, error);
  } else {
    Put16(plain, defaultPort);
  }
  // With option bit 2 set, the answer stops after the address and port.
  if (error.empty() && !(options & 2)) {
    plain.push_back(uint8_t(c.fields.size()));
    for (const std::string& f : c.fields) {
      const auto type = keyTypes.find(f);
      plain.push_back(type == keyTypes.end() ? 0 : type->second);
      PutText(plain, f);
    }
    // Text values found in more than one game are sent once.
    const std::vector<ReportService::Game> games = report.Games();
    std::map<std::string, int> seen;
    // Only text fields are counted, since Record writes typed values as numbers without an index.
    // The count test comes first so that keyTypes[f] never adds an entry.
    for (const auto& g : games)
      for (const std::string& f : c.fields)
        if (keyTypes.count(f) == 0 || keyTypes[f] == 0) ++seen[KeyOf(g, f)];
    std::map<std::string, uint8_t> popular;
    // Capped at 254 values, so indexes run from 0 to 253 and cannot collide with the 255 that
    // marks a full text. Values past the cap are sent in full.
    for (const auto& kv : seen)
      if (kv.second > 1 && popular.size() < 254) popular.emplace(kv.first, uint8_t(popular.size()));
    plain.push_back(uint8_t(popular.size()));
    // The map is sorted by text, but the client finds a value by its position, so the list is put
    // in index order before it is written.
    std::vector<std::string> ordered(popular.size());
    for (const auto& kv : popular) ordered[kv.second] = kv.first;
    for (const std::string& v : ordered) PutText(plain, v);
    for (const auto& g : games)
      if (!g.exited) Record(plain, g, c.fields, recordFlags, &popular);
    // The end of the list has the shape of a record: flags 0 and an address of all ones.
    plain.push_back(0);
    Put32(plain, 0xFFFFFFFFu);
  }
  // Not enciphered again here: Answer returns a plain header followed by a body it has already
  // enciphered.
  Send(c, ListService::Answer(secretKey, challenge, plain), false);
  // The connection's cipher continues where the answer's left off.
  uint8_t key[8];
  // The key must be derived from the same challenge, secret and server bytes as in Answer, or
  // later messages would not match the client's cipher.
  std::memcpy(key, challenge, 8);
  static const uint8_t kServerChallenge[10] = {'l', 'i', 's', 't', 'm', 'a', 's', 't', 'e', 'r'};
  ListCipher::DeriveKey(key, reinterpret_cast<const uint8_t*>(secretKey.data()), uint32_t(secretKey.size()),
                        kServerChallenge, 10);
  c.cipher.Init(key, 8);
  // The result is thrown away. Running the same bytes through moves this cipher to the state the
  // client reaches after deciphering the list.
  c.cipher.Encipher(plain.data(), uint32_t(plain.size()));
  c.answered = true;
  Note("list: answered a request for \"" + texts[1] + "\" (options " + std::to_string(options) + ")");
  return false;
}

// Builds the answer with a cipher of its own, so it needs no connection and gives the same bytes
// for the same input.
std::vector<uint8_t> ListService::Answer(const std::string& secretKey, const uint8_t clientChallenge[8],
                                         const std::vector<uint8_t>& plain) {
  static const uint8_t kServerChallenge[10] = {'l', 'i', 's', 't', 'm', 'a', 's', 't', 'e', 'r'};
  Bytes out;
  out.reserve(15 + plain.size());
  // The header is 15 bytes: a masked count of 3, three filler bytes, a masked count of 10 and the
  // ten server bytes that go into the key.
  for (uint8_t b : {uint8_t(3 ^ ListCipher::kSkipMask), uint8_t(0x11), uint8_t(0x22), uint8_t(0x33),
                    uint8_t(10 ^ ListCipher::kChallengeMask)})
    out.push_back(b);
  for (uint8_t b : kServerChallenge) out.push_back(b);
  uint8_t key[8];
  std::memcpy(key, clientChallenge, 8);
  ListCipher::DeriveKey(key, reinterpret_cast<const uint8_t*>(secretKey.data()), uint32_t(secretKey.size()),
                        kServerChallenge, 10);
  ListCipher cipher;
  cipher.Init(key, 8);
  Bytes body = plain;
  cipher.Encipher(body.data(), uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Handles one whole message; Read has made sure that size is at least 3. Other types and short
// messages are ignored, and the connection stays open.
void ListService::State::Message(Connection& c, const uint8_t* m, uint32_t size) {
  const uint8_t type = m[2];
  if (type == 3) {
    echoes.emplace_back(m + 3, m + size);
    changed.notify_all();
    return;
  }
  if ((type != 1 && type != 2) || size < 9) return;
  // The game is found by its port alone; the four address bytes before it are not used.
  const uint16_t gamePort = uint16_t(m[7] << 8 | m[8]);
  ReportService::Game g;
  if (!report.FindGame(gamePort, g)) {
    Note("list: a message for an unknown game");
    return;
  }
  if (type == 1) {
    Bytes record;
    // Adds 0x80 so that the full keys follow whatever the configured flags select.
    Record(record, g, c.fields, uint8_t(recordFlags | 0x80), nullptr);
    SendMessage(c, 2, record);
    Note("list: sent a game's full keys");
  } else {
    // Everything after the port is the payload, possibly empty. The counter gives successive
    // messages different keys.
    report.SendClientMessage(gamePort, messageKey++, Bytes(m + 9, m + size));
    Note("list: passed a message to a game");
  }
}

// Makes one receive and then handles every complete message in the input. Closing only marks the
// connection, because Serve is still walking the list.
void ListService::State::Read(Connection& c) {
  uint8_t buffer[4096];
  int32_t err = 0;
  const int32_t n = platform::TcpReceive(c.socket, buffer, sizeof buffer, err);
  if (n < 0 && err == platform::kSocketWouldBlock) return;
  // Zero means the peer closed its side. Errors and too much buffered input end the connection the
  // same way.
  if (n <= 0 || c.input.size() + size_t(n) > kMaxInput) {
    platform::TcpClose(c.socket);
    c.socket = platform::kNoSocket;
    return;
  }
  c.input.insert(c.input.end(), buffer, buffer + n);
  if (!c.answered && Request(c)) {
    platform::TcpClose(c.socket);
    c.socket = platform::kNoSocket;
    return;
  }
  // One receive can hold several messages, or a request with messages behind it, so the loop runs
  // until only a partial one is left.
  while (c.answered && c.input.size() >= 3) {
    const uint32_t size = uint32_t(c.input[0]) << 8 | c.input[1];
    // A length below 3 cannot cover its own header. Length 0 would remove nothing from the input
    // and loop forever.
    if (size < 3) {
      platform::TcpClose(c.socket);
      c.socket = platform::kNoSocket;
      return;
    }
    if (c.input.size() < size) break;
    Message(c, c.input.data(), size);
    c.input.erase(c.input.begin(), c.input.begin() + size);
  }
}

void ListService::State::Serve() {
  while (!stop) {
    bool readable = false, writable = false;
    int32_t err = 0;
    // A waiting connection makes a listening socket readable, so this poll keeps TcpAccept from
    // stalling the thread.
    if (platform::UdpWait(listener, 0, false, readable, writable, err) && readable) {
      uint32_t ip = 0;
      uint16_t from = 0;
      const platform::SocketHandle s = platform::TcpAccept(listener, ip, from, err);
      if (s != platform::kNoSocket) {
        std::lock_guard<std::mutex> guard(lock);
        if (connections.size() < kMaxConnections) {
          platform::SocketSetBlocking(s, false);
          connections.push_back(std::make_unique<Connection>());
          connections.back()->socket = s;
        } else {
          platform::TcpClose(s);
        }
      }
    }
    {
      std::lock_guard<std::mutex> guard(lock);
      for (auto& c : connections)
        for (int reads = 0; reads < 16 && c->socket != platform::kNoSocket && platform::SocketCanReceive(c->socket);
             ++reads)
          Read(*c);
      for (size_t i = 0; i < connections.size();)
        if (connections[i]->socket == platform::kNoSocket) connections.erase(connections.begin() + long(i));
        else ++i;
    }
    // Sleeps with the lock released, which gives the setters and Push methods a chance to take it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

ListService::ListService(ReportService& report) : state_(new State(report)) {}
ListService::~ListService() {
  Stop();
  delete state_;
}

bool ListService::Start(uint16_t port) {
  int32_t err = 0;
  state_->listener = platform::TcpListen(platform::kIPv4Loopback, port, 16, err);
  if (state_->listener == platform::kNoSocket) return false;
  // Reads the port back from the socket, since a request for port 0 leaves the choice to the
  // system.
  if (!platform::SocketLocalPort(state_->listener, state_->port, err)) {
    platform::TcpClose(state_->listener);
    state_->listener = platform::kNoSocket;
    return false;
  }
  state_->stop = false;
  state_->thread = std::thread([this] { state_->Serve(); });
  return true;
}

// Does nothing when the thread is not running, so the destructor may call it after an explicit
// Stop.
void ListService::Stop() {
  if (!state_->thread.joinable()) return;
  state_->stop = true;
  // Joined before the lock is taken: the thread needs the lock to finish its pass, and holding it
  // here would deadlock.
  state_->thread.join();
  std::lock_guard<std::mutex> guard(state_->lock);
  for (auto& c : state_->connections)
    if (c->socket != platform::kNoSocket) platform::TcpClose(c->socket);
  state_->connections.clear();
  platform::TcpClose(state_->listener);
  state_->listener = platform::kNoSocket;
}

uint16_t ListService::Port() const { return state_->port; }

// Holds the lock to the end of the enclosing scope. In the getters the copy to return is made
// before the guard releases it.
#define LIST_LOCKED std::lock_guard<std::mutex> guard(state_->lock)
void ListService::SetSecretKey(const std::string& key) { LIST_LOCKED; state_->secretKey = key; }
void ListService::SetRecordFlags(uint8_t flags) { LIST_LOCKED; state_->recordFlags = flags; }
void ListService::SetKeyType(const std::string& key, uint8_t type) { LIST_LOCKED; state_->keyTypes[key] = type; }
void ListService::SetError(const std::string& text) { LIST_LOCKED; state_->error = text; }
void ListService::SetMyAddress(uint32_t ip) { LIST_LOCKED; state_->myAddress = ip; }
void ListService::SetObserver(std::function<void(const std::string&)> observer) {
  LIST_LOCKED;
  state_->observer = std::move(observer);
}

// Replaces the field list of each answered connection along with the types, so that records sent
// later follow the new order. The types also apply to later list requests.
void ListService::PushKeyList(const std::vector<std::pair<uint8_t, std::string>>& keys) {
  LIST_LOCKED;
  Bytes body = {uint8_t(keys.size())};
  for (const auto& k : keys) {
    state_->keyTypes[k.second] = k.first;  // the records that follow agree with the list
    body.push_back(k.first);
    PutText(body, k.second);
  }
  for (auto& c : state_->connections)
    if (c->answered) {
      c->fields.clear();
      for (const auto& k : keys) c->fields.push_back(k.second);
      state_->SendMessage(*c, 1, body);
    }
}

void ListService::PushServer(uint16_t gamePort) {
  ReportService::Game g;
  // The game is looked up before the lock is taken, and an unknown port sends nothing. Each
  // connection gets its own record, because the fields differ.
  if (!state_->report.FindGame(gamePort, g)) return;
  LIST_LOCKED;
  for (auto& c : state_->connections)
    if (c->answered) {
      Bytes record;
      state_->Record(record, g, c->fields, state_->recordFlags, nullptr);
      state_->SendMessage(*c, 2, record);
    }
}

void ListService::PushEcho(const std::vector<uint8_t>& body) {
  LIST_LOCKED;
  for (auto& c : state_->connections)
    if (c->answered) state_->SendMessage(*c, 3, body);
}

void ListService::PushRemoved(uint16_t gamePort) {
  ReportService::Game g;
  if (!state_->report.FindGame(gamePort, g)) return;
  LIST_LOCKED;
  Bytes body;
  Put32(body, g.ip);
  // Names the game as its record did: with flag 0x10 by its own port, otherwise by the default
  // port from the answer's header.
  Put16(body, (state_->recordFlags & 0x10) ? g.port : state_->defaultPort);
  for (auto& c : state_->connections)
    if (c->answered) state_->SendMessage(*c, 4, body);
}

std::vector<std::vector<uint8_t>> ListService::Requests() const { LIST_LOCKED; return state_->requests; }
std::vector<std::vector<uint8_t>> ListService::Echoes() const { LIST_LOCKED; return state_->echoes; }

// True as soon as the total reaches count, at once if it already has; false on timeout. The
// predicate guards against spurious wakeups.
bool ListService::WaitForRequests(size_t count, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> guard(state_->lock);
  return state_->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return state_->requests.size() >= count; });
}
bool ListService::WaitForEchoes(size_t count, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> guard(state_->lock);
  return state_->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return state_->echoes.size() >= count; });
}
#undef LIST_LOCKED

// The scripted text-protocol game.
struct TextQueryGame::State {
  mutable std::mutex lock;
  platform::SocketHandle socket = platform::kNoSocket;
  std::atomic<bool> stop{false};
  std::thread thread;
  std::vector<std::string> answers;
  uint32_t queries = 0;
};

TextQueryGame::~TextQueryGame() { Stop(); }

// Stops a running game first, so a second call restarts it with no answers set. SetAnswers
// therefore has to come after Start.
bool TextQueryGame::Start() {
  Stop();
  state_ = new State;
  int32_t err = 0;
  state_->socket = platform::UdpOpenAt(platform::kIPv4Loopback, 0, false, err);
  if (state_->socket == platform::kNoSocket || !platform::UdpLocalPort(state_->socket, port_, err)) {
    Stop();
    return false;
  }
  State* s = state_;
  // The thread captures the State pointer and not the object; Stop joins it before deleting that
  // state.
  s->thread = std::thread([s] {
    while (!s->stop) {
      bool readable = false, writable = false;
      int32_t e = 0;
      if (!platform::UdpWait(s->socket, 20000, false, readable, writable, e) || !readable) continue;
      char buffer[512];
      uint32_t ip = 0;
      uint16_t from = 0;
      if (platform::UdpReceiveFrom(s->socket, buffer, sizeof buffer, ip, from, e) <= 0) continue;
      std::lock_guard<std::mutex> guard(s->lock);
      // The content of a query is not examined. It is counted under the lock before the answers go
      // out, so a client holding an answer finds its query in Queries.
      ++s->queries;
      for (const std::string& a : s->answers) platform::UdpSendTo(s->socket, a.data(), uint32_t(a.size()), ip, from, e);
    }
  });
  return true;
}

// The order matters: the thread uses the socket and the state until the join, so both are released
// after it.
void TextQueryGame::Stop() {
  if (!state_) return;
  state_->stop = true;
  if (state_->thread.joinable()) state_->thread.join();
  if (state_->socket != platform::kNoSocket) platform::UdpClose(state_->socket);
  delete state_;
  state_ = nullptr;
}

void TextQueryGame::SetAnswers(const std::vector<std::string>& datagrams) {
  if (!state_) return;
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->answers = datagrams;
}

uint32_t TextQueryGame::Queries() const {
  if (!state_) return 0;
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->queries;
}

}  // namespace services
