/*
 * Answers two loopback TCP ports from one thread: the connection port greets, checks logins, hands
 * out profiles with signatures and relays buddy messages, and the search port lists the nicks of
 * an e-mail and password. Serve repeats Pump, and each pass accepts, reads, cuts the input at
 * "\final\", passes each message to Handle or Search, sends the replies they queued and drops
 * closed connections. The public methods share State with that thread under one mutex, so their
 * changes take effect between passes. Overrides set through the setters replace or spoil single
 * answers, and recorded messages let a caller wait for what a client sent.
 */
#include "tools/services/PresenceService.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Md5.h"
#include "platform/TcpSocket.h"
#include "tools/services/ServicePump.h"

namespace services {

namespace {

// Changes ASCII letters only, whatever the locale. E-mails pass through it both when stored and
// when looked up, which makes their comparison ignore case.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

std::string Hex(const std::string& text) {
  char out[33];
  platform::Md5Hex(text.data(), text.size(), out);
  return out;
}

// The value of a key in a "\k\v" message ("" when absent), found at key
// positions only.
bool Value(const std::string& m, const std::string& key, std::string& out) {
  size_t p = 0;
  while (p < m.size() && m[p] == '\\') {
    const size_t keyEnd = m.find('\\', p + 1);
    const size_t valueEnd = keyEnd == std::string::npos ? std::string::npos : m.find('\\', keyEnd + 1);
    if (m.compare(p + 1, (keyEnd == std::string::npos ? m.size() : keyEnd) - p - 1, key) == 0) {
      out = keyEnd == std::string::npos ? std::string()
                                        : m.substr(keyEnd + 1, valueEnd == std::string::npos ? std::string::npos
                                                                                             : valueEnd - keyEnd - 1);
      return true;
    }
    if (valueEnd == std::string::npos) break;
    p = valueEnd;
  }
  out.clear();
  return false;
}

std::string Value(const std::string& m, const std::string& key) {
  std::string v;
  Value(m, key, v);
  return v;
}

// Names the kind of message. Text that doesn't start with a backslash gives an empty name, which
// Handle merely records.
std::string FirstKey(const std::string& m) {
  if (m.empty() || m[0] != '\\') return std::string();
  const size_t end = m.find('\\', 1);
  return m.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

// One formula serves both directions: with the client's challenge first it is the response
// expected from the client, with the server's first it is the proof sent back.
std::string Digest(const std::string& passwordHash, const std::string& user, const std::string& a,
                   const std::string& b) {
  return Hex(passwordHash + std::string(48, ' ') + user + a + b + passwordHash);
}

}  // namespace

// Shared by the service thread and the public methods under lock. The exceptions are stop, which
// is atomic, and the listeners and ports, which Start sets before the thread exists.
struct PresenceService::State {
  struct Account {
    std::string email, password, nick;
    int32_t userId, profileId;
  };
  // closing ends reading from the socket. Paths that mean to cut the client off at once also clear
  // out, while a search or a logout leaves its queued bytes to be sent.
  struct Connection {
    platform::SocketHandle socket = platform::kNoSocket;
    bool search = false;
    bool closing = false;
    std::string in, out;
    std::string challenge;
    int32_t sessionKey = 0;
    int32_t profileId = 0;  // once logged in
    uint16_t peerPort = 0;  // the "\port\" of the login
  };

  mutable std::mutex lock;
  mutable std::condition_variable changed;
  platform::SocketHandle listener = platform::kNoSocket, searchListener = platform::kNoSocket;
  uint16_t port = 0, searchPort = 0;
  std::atomic<bool> stop{false};
  std::thread thread;
  std::vector<Account> accounts;
  std::map<int32_t, std::string> profileInfo;
  std::map<int32_t, int32_t> signatureCalls;  // stale signatures still to give per profile
  std::string challenge, firstMessage, loginReply, searchReply;
  bool retryOnCachedIds = false, proofOff = false, closeOnLogin = false, byteByByte = false,
       searchCloseEarly = false;
  std::vector<std::unique_ptr<Connection>> connections;
  std::vector<std::string> messages;
  std::function<void(const std::string&)> observer;
  uint32_t accepted = 0, searchAccepted = 0;
  uint32_t counter = 0;

  void Serve();
  bool Pump();
  void Accept(platform::SocketHandle from, bool search);
  void Record(const std::string& message, const std::string& line);
  void Handle(Connection& c, const std::string& m);
  void Login(Connection& c, const std::string& m);
  void Search(Connection& c, const std::string& m);
  std::string NewChallenge();
};

// A fixed challenge wins over a random one, so a test can foresee the digests. Only letters are
// used, since a backslash would break the message apart.
std::string PresenceService::State::NewChallenge() {
  if (!challenge.empty()) return challenge;
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  uint8_t bytes[10];
  if (!platform::SystemRandomBytes(bytes, sizeof bytes))
    for (uint8_t& b : bytes) b = uint8_t(++counter * 7);
  std::string out;
  for (uint8_t b : bytes) out.push_back(kLetters[b % 26]);
  return out;
}

// Runs with lock held, as does the observer it calls; an observer that called a locking method of
// the service, such as Messages, would block on itself. The notification wakes WaitForMessage.
void PresenceService::State::Record(const std::string& message, const std::string& line) {
  messages.push_back(message);
  if (observer) observer(line);
  changed.notify_all();
}

// Takes at most one connection per call, and only when the listener shows one waiting, so a pass
// isn't held up. At the connection limit, newcomers are left unaccepted until one is dropped.
void PresenceService::State::Accept(platform::SocketHandle from, bool search) {
  bool readable = false, writable = false;
  int32_t error = 0;
  if (connections.size() >= kMaxConnections || !platform::UdpWait(from, 0, false, readable, writable, error) ||
      !readable)
    return;
  uint32_t ip = 0;
  uint16_t remote = 0;
  const platform::SocketHandle s = platform::TcpAccept(from, ip, remote, error);
  if (s == platform::kNoSocket) return;
  // One thread serves all the connections, so a blocking socket would let a slow client stall the
  // others.
  platform::SocketSetBlocking(s, false);
  auto c = std::make_unique<Connection>();
  c->socket = s;
  c->search = search;
  if (search) {
    ++searchAccepted;
  } else {
    ++accepted;
    // Made even when firstMessage replaces the greeting, because Login checks against it. A custom
    // greeting leads to a valid login only if it carries this same challenge, which
    // SetServerChallenge can fix beforehand.
    c->challenge = NewChallenge();
    c->out = firstMessage.empty() ? "\\lc\\1\\challenge\\" + c->challenge + "\\id\\1\\final\\" : firstMessage;
  }
  connections.push_back(std::move(c));
  changed.notify_all();
}

// The overrides come first and in this order: close, canned reply, cached-id error. Only then are
// account and password checked. The login is recorded before any of them, so a test can wait for
// it whatever the outcome.
void PresenceService::State::Login(Connection& c, const std::string& m) {
  const std::string user = Value(m, "user");
  const std::string id = Value(m, "id");
  Record(m, "presence login " + user);
  if (closeOnLogin) {
    c.closing = true;
    c.out.clear();
    return;
  }
  // A canned reply skips the checks, so the connection keeps session key 0 and profile id 0 and
  // doesn't count as logged in here.
  if (!loginReply.empty()) {
    c.out += loginReply;
    return;
  }
  std::string cached;
  if (retryOnCachedIds && Value(m, "userid", cached)) {
    c.out += "\\error\\\\err\\262\\errmsg\\The cached ids are out of date.\\id\\" + id + "\\final\\";
    return;
  }
  // The split is at the first "@", as the e-mail has one of its own: "N@a@b" gives nick "N" and
  // e-mail "a@b".
  const size_t at = user.find('@');
  const std::string nick = at == std::string::npos ? user : user.substr(0, at);
  const std::string email = at == std::string::npos ? std::string() : Lower(user.substr(at + 1));
  const Account* account = nullptr;
  // The nick must match in case, the e-mail need not. With duplicates the last account added wins,
  // as the loop doesn't stop at a match.
  for (const Account& a : accounts)
    if (a.nick == nick && a.email == email) account = &a;
  if (!account) {
    c.out += "\\error\\\\err\\256\\fatal\\\\errmsg\\The nick or e-mail is unknown.\\id\\" + id + "\\final\\";
    return;
  }
  const std::string hash = Hex(account->password);
  const std::string clientChallenge = Value(m, "challenge");
  if (Value(m, "response") != Digest(hash, user, clientChallenge, c.challenge)) {
    c.out += "\\error\\\\err\\260\\fatal\\\\errmsg\\The password is incorrect.\\id\\" + id + "\\final\\";
    return;
  }
  uint32_t key = 0;
  if (!platform::SystemRandomBytes(&key, sizeof key)) key = ++counter;
  // Dropping the top bit keeps the key from going negative: 0xFFFFFFFF becomes 2147483647.
  c.sessionKey = int32_t(key & 0x7FFFFFFF);
  // The swapped challenges let the client check that the service knows the password hash too,
  // without echoing the client's own response.
  std::string proof = Digest(hash, user, c.challenge, clientChallenge);
  // Changes one digit for certain: "0" becomes "1" and anything else becomes "0", so the proof
  // keeps its length and form but no longer matches.
  if (proofOff) proof[5] = proof[5] == '0' ? '1' : '0';
  // Set only after the password check. From here on the connection can relay buddy messages,
  // receive them and be found by AnnounceStatus.
  c.profileId = account->profileId;
  {
    const std::string port = Value(m, "port");
    c.peerPort = port.size() <= 5 ? uint16_t(std::strtoul(port.c_str(), nullptr, 10)) : 0;
  }
  c.out += "\\lc\\2\\sesskey\\" + std::to_string(c.sessionKey) + "\\proof\\" + proof + "\\userid\\" +
           std::to_string(account->userId) + "\\profileid\\" + std::to_string(account->profileId) + "\\uniquenick\\" +
           account->nick + "\\id\\" + id + "\\final\\";
}

// Sends each message by its first key. Kinds without a branch are recorded and get no answer.
void PresenceService::State::Handle(Connection& c, const std::string& m) {
  const std::string first = FirstKey(m);
  if (first == "login") {
    Login(c, m);
  } else if (first == "getprofile") {
    Record(m, "presence getprofile " + Value(m, "profileid"));
    const std::string id = Value(m, "id");
    const std::string text = Value(m, "profileid");
    char* end = nullptr;
    const long parsed = text.size() <= 10 ? std::strtol(text.c_str(), &end, 10) : 0;
    // Text over 10 characters leaves end null, and trailing characters as in "12x" leave it short
    // of the terminator; both give 0, as does an empty text.
    const int32_t profileId = end && !*end && parsed > 0 && parsed <= INT32_MAX ? int32_t(parsed) : 0;
    const auto it = profileInfo.find(profileId);
    // The profile must have been given through SetProfileInfo; an account alone doesn't make it
    // answerable.
    if (Value(m, "sesskey") != std::to_string(c.sessionKey) || it == profileInfo.end()) {
      c.out += "\\error\\\\err\\1\\errmsg\\There is no such profile.\\id\\" + id + "\\final\\";
      return;
    }
    // The signature a buddy's client checks: its password and both profile ids.
    std::string sig = Hex("sig" + std::to_string(profileId));
    // With an account behind the profile, the signature also depends on who asks: target 12 and
    // asker 34 hash the target's password followed by "1234". Without one, the plain hash above
    // stands.
    for (const Account& a : accounts)
      if (a.profileId == profileId) sig = Hex(a.password + std::to_string(profileId) + std::to_string(c.profileId));
    // count() comes first so that the lookup adds no entry for other profiles. A setting of 2
    // spoils the next two signatures, and those after them are right again.
    if (signatureCalls.count(profileId) && signatureCalls[profileId]-- > 0) sig = Hex("stale" + sig);
    c.out += "\\pi\\\\profileid\\" + std::to_string(profileId) + it->second + "\\sig\\" + sig + "\\id\\" + id +
             "\\final\\";
  } else if (first == "bm") {
    // A buddy message goes on to the client logged in as its "\t\".
    const std::string to = Value(m, "t");
    Record(m, "presence bm " + Value(m, "bm") + " to " + to);
    // The message is already recorded at this point, so a test sees it even when it is dropped for
    // a wrong key or a missing login.
    if (Value(m, "sesskey") != std::to_string(c.sessionKey) || c.profileId == 0) return;
    // Goes to each connection logged in under the target id, and the sender's id comes from its
    // own login, not from the message. If nobody matches, the sender gets no error.
    for (auto& other : connections)
      if (!other->search && other->profileId != 0 && std::to_string(other->profileId) == to)
        other->out += "\\bm\\" + Value(m, "bm") + "\\f\\" + std::to_string(c.profileId) + "\\msg\\" +
                      Value(m, "msg") + "\\final\\";
  } else if (first == "logout") {
    Record(m, "presence logout");
    c.closing = true;
  } else {
    Record(m, "presence " + first);
  }
}

void PresenceService::State::Search(Connection& c, const std::string& m) {
  const std::string email = Lower(Value(m, "email"));
  std::string shown = m;
  // The recorded copy shows "*" in place of the password, so "\pass\abc" is kept as "\pass\*"; 6
  // is the length of "\pass\". The comparison below still reads the password from m.
  const size_t pass = shown.find("\\pass\\");
  if (pass != std::string::npos) {
    const size_t end = shown.find('\\', pass + 6);
    shown.replace(pass + 6, (end == std::string::npos ? shown.size() : end) - pass - 6, "*");
  }
  Record(shown, "presence-search " + FirstKey(m) + " " + email);
  if (searchCloseEarly) {
    c.out.clear();
    c.closing = true;
    return;
  }
  // A search connection serves one request: Pump stops cutting messages once closing is set, so
  // anything sent after the first is ignored.
  c.closing = true;  // after the reply
  if (!searchReply.empty()) {
    c.out += searchReply;
    return;
  }
  const std::string password = Value(m, "pass");
  std::string list;
  int32_t count = 0;
  bool known = false;
  // known separates two cases that both find no nick: an unknown e-mail gets an ordinary list with
  // "\nr\0", while a known one with the wrong password gets error 551.
  for (const Account& a : accounts) {
    if (a.email != email) continue;
    known = true;
    if (a.password != password) continue;
    list += "\\nick\\" + a.nick;
    ++count;
  }
  if (known && count == 0) {
    c.out += "\\error\\\\err\\551\\errmsg\\The password is incorrect.\\final\\";
    return;
  }
  c.out += "\\nr\\" + std::to_string(count) + list + "\\ndone\\\\final\\";
}

// Holds the lock for the whole pass, so Handle, Search, Login, Accept and Record must not take it
// again. The result tells Serve whether anything happened.
bool PresenceService::State::Pump() {
  std::lock_guard<std::mutex> guard(lock);
  bool moved = false;
  const size_t before = connections.size();
  Accept(listener, false);
  Accept(searchListener, true);
  moved = connections.size() != before;
  int32_t error = 0;
  for (auto& cp : connections) {
    Connection& c = *cp;
    char buffer[4096];
    while (!c.closing && platform::SocketCanReceive(c.socket)) {
      const int32_t n = platform::TcpReceive(c.socket, buffer, sizeof buffer, error);
      if (n < 0 && error == platform::kSocketWouldBlock) break;
      // A closed or failed connection loses its queued output as well, since there is no one left
      // to send it to.
      if (n <= 0) {
        c.closing = true;
        c.out.clear();
        break;
      }
      moved = true;
      c.in.append(buffer, size_t(n));
      // One read may bring several messages or part of one. Complete ones are handled in order and
      // the remainder waits in c.in for later bytes.
      for (;;) {
        const size_t end = c.in.find("\\final\\");
        if (end == std::string::npos) {
          // The limit applies to an unfinished message only, after the complete ones before it
          // were cut off.
          if (c.in.size() > kMaxMessage) c.closing = true, c.out.clear();
          break;
        }
        const std::string m = c.in.substr(0, end);
        c.in.erase(0, end + 7);
        if (c.search)
          Search(c, m);
        else
          Handle(c, m);
        // After a logout, a forced close or a search answer, messages still in the buffer are not
        // handled.
        if (c.closing) break;
      }
    }
  }
  if (SendQueued(connections, byteByByte)) moved = true;
  // Comes after SendQueued, so a reply queued in this pass is offered to the socket before its
  // closing connection can be dropped.
  if (DropClosed(connections) > 0) {
    moved = true;
    changed.notify_all();
  }
  return moved;
}

// Pauses for 1 ms only when a pass found nothing to do. Pump has released the lock by then, which
// lets the public methods in.
void PresenceService::State::Serve() {
  while (!stop) {
    if (!Pump()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Open connections end with the thread, but accounts, settings, recorded messages and totals
  // stay in State and carry over to another Start.
  std::lock_guard<std::mutex> guard(lock);
  for (auto& c : connections) platform::TcpClose(c->socket);
  connections.clear();
}

PresenceService::PresenceService() : state_(new State) {}
// The thread works on state_ directly, so it must be joined before the state is deleted.
PresenceService::~PresenceService() {
  Stop();
  delete state_;
}

// Refuses while a thread is running. Both listeners must open and report their ports, or both are
// given up and the service stays stopped.
bool PresenceService::Start(uint16_t connectionPort, uint16_t searchPort) {
  if (IsRunning()) return false;
  int32_t error = 0;
  State& s = *state_;
  s.listener = platform::TcpListen(platform::kIPv4Loopback, connectionPort, 16, error);
  s.searchListener = platform::TcpListen(platform::kIPv4Loopback, searchPort, 16, error);
  if (s.listener == platform::kNoSocket || s.searchListener == platform::kNoSocket ||
      !platform::SocketLocalPort(s.listener, s.port, error) ||
      !platform::SocketLocalPort(s.searchListener, s.searchPort, error)) {
    platform::TcpClose(s.listener);
    platform::TcpClose(s.searchListener);
    s.listener = s.searchListener = platform::kNoSocket;
    return false;
  }
  // Must be cleared before the thread starts; left set by an earlier Stop, it would end Serve at
  // once.
  s.stop = false;
  s.thread = std::thread([p = state_] { p->Serve(); });
  return true;
}

// Joins before closing the listeners, because a pass still in progress uses them in Accept. It
// must not be called from the observer, which runs on the very thread being joined.
void PresenceService::Stop() {
  if (!state_->thread.joinable()) return;
  state_->stop = true;
  state_->thread.join();
  platform::TcpClose(state_->listener);
  platform::TcpClose(state_->searchListener);
  state_->listener = state_->searchListener = platform::kNoSocket;
}

// True from a successful Start until Stop has joined the thread.
bool PresenceService::IsRunning() const { return state_->thread.joinable(); }
uint16_t PresenceService::ConnectionPort() const { return state_->port; }
uint16_t PresenceService::SearchPort() const { return state_->searchPort; }

void PresenceService::AddAccount(const std::string& email, const std::string& password, const std::string& nick,
                                 int32_t userId, int32_t profileId) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->accounts.push_back({Lower(email), password, nick, userId, profileId});
}

// pairs is put as it stands between the profile id and "\sig\", so it has to start with a
// backslash and end with a value, as in "\nick\N". A second call for the same id replaces the
// text.
void PresenceService::SetProfileInfo(int32_t profileId, const std::string& pairs) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->profileInfo[profileId] = pairs;
}

// Each setter takes the lock, so a value never changes in the middle of a pass.
#define PRESENCE_SETTER(Name, field, Type)          \
  void PresenceService::Name(Type value) {          \
    std::lock_guard<std::mutex> guard(state_->lock); \
    state_->field = value;                          \
  }
// An empty string switches a text override off again. The challenge and the first message are read
// when a connection is accepted, so they must be set before the client connects; the others are
// read later, as messages are handled or replies sent.
PRESENCE_SETTER(SetServerChallenge, challenge, const std::string&)
PRESENCE_SETTER(SetFirstMessage, firstMessage, const std::string&)
PRESENCE_SETTER(SetLoginReply, loginReply, const std::string&)
PRESENCE_SETTER(SetRetryOnCachedIds, retryOnCachedIds, bool)
PRESENCE_SETTER(SetProofOff, proofOff, bool)
PRESENCE_SETTER(SetCloseOnLogin, closeOnLogin, bool)
PRESENCE_SETTER(SetByteByByte, byteByByte, bool)
PRESENCE_SETTER(SetSearchReply, searchReply, const std::string&)
PRESENCE_SETTER(SetSearchCloseEarly, searchCloseEarly, bool)
#undef PRESENCE_SETTER

void PresenceService::SendToAll(const std::string& raw) {
  // Queues the bytes as they are for each client on the connection port, logged in or not; the
  // caller supplies any "\final\".
  std::lock_guard<std::mutex> guard(state_->lock);
  for (auto& c : state_->connections)
    if (!c->search) c->out += raw;
}

// A port above 0 is announced even if the sender isn't logged in; with 0 the port from the
// sender's login is used, so that login must exist. The result is false when the recipient has no
// connection.
bool PresenceService::AnnounceStatus(int32_t fromProfileId, int32_t toProfileId, uint16_t port) {
  std::lock_guard<std::mutex> guard(state_->lock);
  uint16_t loginPort = 0;
  bool online = false;
  for (auto& c : state_->connections)
    if (!c->search && c->profileId == fromProfileId) loginPort = c->peerPort, online = true;
  if (!online && port == 0) return false;
  const uint16_t announced = port != 0 ? port : loginPort;
  bool sent = false;
  // The address in the message is 127 * 16777216 + 1 = 2130706433.
  for (auto& c : state_->connections) {
    if (c->search || c->profileId != toProfileId) continue;
    // 127.0.0.1 as the service writes addresses: the number in host order.
    c->out += "\\bm\\100\\f\\" + std::to_string(fromProfileId) + "\\msg\\|s|1|ss|Online|ls|lobby|ip|2130706433|p|" +
              std::to_string(announced) + "\\final\\";
    sent = true;
  }
  return sent;
}

void PresenceService::SetStaleSignatures(int32_t profileId, int32_t count) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->signatureCalls[profileId] = count;
}

// Only marks the connections and discards their output; the service thread closes them in its next
// pass.
void PresenceService::DropAll() {
  std::lock_guard<std::mutex> guard(state_->lock);
  for (auto& c : state_->connections) {
    c->closing = true;
    c->out.clear();
  }
}

std::vector<std::string> PresenceService::Messages() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->messages;
}

// Matches the start of a message and looks at all those recorded so far, so an earlier one
// satisfies it at once. The lock is released while waiting, otherwise Pump could not record
// anything new.
bool PresenceService::WaitForMessage(const std::string& text, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> guard(state_->lock);
  return state_->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
    for (const std::string& m : state_->messages)
      if (m.rfind(text, 0) == 0) return true;
    return false;
  });
}

// Counts connections accepted since construction, not those open now.
uint32_t PresenceService::Connections() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->accepted;
}

uint32_t PresenceService::SearchConnections() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->searchAccepted;
}

void PresenceService::SetObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->observer = std::move(observer);
}

// Each account is EMAIL:NICK:USERID:PROFILEID, and all share the password from the environment,
// which is needed only if an account is given. The first bad entry ends the start before any port
// is opened.
bool StartPresenceService(PresenceService& service, uint16_t connectionPort, uint16_t searchPort,
                          const std::vector<std::string>& accounts) {
  const char* password = std::getenv("VORNS_PRESENCE_PASSWORD");
  // A positive decimal i32, the whole text.
  auto id = [](const std::string& text, int32_t& out) {
    // The length limit keeps the number well within long long, so the range check sees its true
    // value: 2147483647 passes, 2147483648 does not.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v <= 0 || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
  };
  for (const std::string& a : accounts) {
    // A missing colon carries npos through to c3, so testing c3 covers all three. For "e:n:1:2"
    // they are at 1, 3 and 5, which gives ids 1 and 2. A further colon fails the digits-only check
    // on the last field.
    const size_t c1 = a.find(':');
    const size_t c2 = c1 == std::string::npos ? c1 : a.find(':', c1 + 1);
    const size_t c3 = c2 == std::string::npos ? c2 : a.find(':', c2 + 1);
    int32_t userId = 0, profileId = 0;
    if (c3 == std::string::npos || c1 == 0 || c2 == c1 + 1 || !id(a.substr(c2 + 1, c3 - c2 - 1), userId) ||
        !id(a.substr(c3 + 1), profileId) || !password || !*password) {
      std::fprintf(stderr, "vorns-services: --presence-account needs EMAIL:NICK:USERID:PROFILEID (ids above 0) and "
                           "VORNS_PRESENCE_PASSWORD\n");
      return false;
    }
    service.AddAccount(a.substr(0, c1), password, a.substr(c1 + 1, c2 - c1 - 1), userId, profileId);
  }
  // Set before Start so that the first event is shown too. Each line is flushed so that a program
  // reading the output through a pipe gets it at once.
  service.SetObserver([](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  if (!service.Start(connectionPort, searchPort)) {
    std::fprintf(stderr, "vorns-services: cannot listen on 127.0.0.1:%u and :%u\n", unsigned(connectionPort),
                 unsigned(searchPort));
    return false;
  }
  // Asks the service for the ports instead of repeating the arguments, so the lines show where it
  // really listens.
  std::printf("presence 127.0.0.1:%u\n", unsigned(service.ConnectionPort()));
  std::printf("presence-search 127.0.0.1:%u\n", unsigned(service.SearchPort()));
  std::fflush(stdout);
  return true;
}

}  // namespace services
