/*
 * Runs the connection to the connection manager: login, message splitting, running operations and
 * the callbacks they lead to. Each Pass moves bytes, handles complete messages, serves peers,
 * transfers and searches, queues the results of finished operations and then runs the callbacks.
 * Errors and results are queued rather than called on the spot, so handlers are not interrupted by
 * user code. A fatal error only sets a flag, and the disconnect follows at the end of the pass. A
 * blocking call repeats the same pass until its operation is gone.
 */
#include "online/PresenceConnection.h"

#include <string.h>

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "online/OnlineSettings.h"
#include "online/PresenceBuddies.h"
#include "online/PresencePeer.h"
#include "online/PresenceTransfers.h"
#include "online/PresenceSearch.h"
#include "platform/Md5.h"
#include "platform/TcpSocket.h"

namespace presence_detail {

void Wipe(std::string& secret) {
  // explicit_bzero is used because a compiler may drop an ordinary memset on a buffer that is not
  // read again. It has to come before clear, which sets the size to 0.
  if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

bool HasBackslash(const char* text) { return text && std::strchr(text, '\\') != nullptr; }

std::string Lower(const char* text, size_t maxLength) {
  std::string out;
  for (size_t i = 0; text && text[i] && i < maxLength; ++i) {
    const char ch = text[i];
    // Only ASCII capitals change, independent of the locale; other bytes, such as those of UTF-8
    // characters, pass through.
    out.push_back(ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch);
  }
  return out;
}

}  // namespace presence_detail

using namespace presence_detail;

namespace {

constexpr const char kChallengeLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kChallengeLength = 32;
constexpr size_t kMaxServerChallenge = 127;

// One value for the whole process, read when a connection opens its listening socket; changing it
// does not move a socket already open.
uint32_t gListenAddress = 0;

// Walks the "\key\value" pairs of a message; f(key, keyLength, value,
// valueLength) returns false to stop.
template <typename F>
void ForEachPair(const char* m, size_t length, F f) {
  // For "\lc\1\id\5" the first key spans 1 to 3 and its value 4 to 5; the next round starts at the
  // backslash at 5. Text before the first backslash is skipped, and a key at the very end gets an
  // empty value. Since keys and values alternate, a value that happens to read "error" is not
  // taken for a key.
  size_t p = 0;
  while (p < length && m[p] != '\\') ++p;
  while (p < length) {
    const size_t key = p + 1;
    size_t keyEnd = key;
    while (keyEnd < length && m[keyEnd] != '\\') ++keyEnd;
    size_t value = keyEnd < length ? keyEnd + 1 : length;
    size_t valueEnd = value;
    while (valueEnd < length && m[valueEnd] != '\\') ++valueEnd;
    if (!f(m + key, keyEnd - key, m + value, valueEnd - value)) return;
    p = valueEnd;
  }
}

bool KeyIs(const char* key, size_t keyLength, const char* name) {
  return std::strlen(name) == keyLength && std::memcmp(key, name, keyLength) == 0;
}

// The first pair is key = value ("\lc\1").
bool StartsWithPair(const std::string& m, const char* key, const char* value) {
  bool ok = false;
  ForEachPair(m.data(), m.size(), [&](const char* k, size_t kl, const char* v, size_t vl) {
    ok = KeyIs(k, kl, key) && KeyIs(v, vl, value);
    return false;
  });
  // The walk skips leading text, so the first character is tested separately: "x\lc\1" must not
  // pass.
  return ok && !m.empty() && m[0] == '\\';
}

void CloseSocket(int32_t& s) {
  if (s >= 0) {
    platform::TcpShutdown(s, true);
    platform::TcpClose(s);
  }
  // The -1 marks the socket as closed, which makes a second call harmless and stops the loops that
  // test for socket >= 0.
  s = -1;
}

std::string Hex(const std::string& text) {
  // An MD5 digest is 32 hex digits, plus one byte for the terminating zero.
  char out[33];
  platform::Md5Hex(text.data(), text.size(), out);
  return out;
}

// P, 48 spaces, user, the two challenges in the given order, P.
std::string LoginDigest(const std::string& passwordHash, const std::string& user, const std::string& first,
                        const std::string& second) {
  // The order of the challenges separates the two directions: our response puts the client's
  // first, the server's proof puts the server's first. Sending our own response back therefore
  // does not work as a proof.
  std::string text = passwordHash;
  text.append(48, ' ');
  text += user;
  text += first;
  text += second;
  text += passwordHash;
  return Hex(text);
}

bool MakeClientChallenge(std::string& out) {
  out.clear();
  // Bytes 248..255 are drawn again so that every letter is equally likely.
  while (out.size() < kChallengeLength) {
    uint8_t bytes[48];
    if (!platform::SystemRandomBytes(bytes, sizeof bytes)) return false;
    // 248 is 4 times 62, so each letter belongs to exactly four byte values: 0, 62, 124 and 186
    // all give "A", and 61 gives "9". Without the limit the first eight letters would come up more
    // often.
    for (uint8_t b : bytes)
      if (b < 248 && out.size() < kChallengeLength) out.push_back(kChallengeLetters[b % 62]);
  }
  return true;
}

// Nothing is escaped, so a value must not hold a backslash; PresenceConnect refuses nicks and
// e-mails that do. An empty value leaves two backslashes in a row, as in "\logout\\sesskey\7".
void AppendPair(std::string& out, const char* key, const std::string& value) {
  out += '\\';
  out += key;
  out += '\\';
  out += value;
}


// Sends what the output buffer holds until the socket would block.
void FlushOutput(PresenceConnection* c) {
  while (c->socket >= 0 && c->outputStart < c->output.size()) {
    int32_t error = 0;
    const size_t left = c->output.size() - c->outputStart;
    const int32_t n = platform::TcpSend(c->socket, c->output.data() + c->outputStart,
                                        uint32_t(left < 65536 ? left : 65536), error);
    // Must be tested before the general failure case, because a full socket also returns a
    // negative count. The unsent rest waits for the next pass.
    if (n < 0 && error == platform::kSocketWouldBlock) break;
    if (n <= 0) {
      ReportError(c, kPresenceNetworkError, kPresenceErrorSocket, "There was an error sending on a socket.", false);
      break;
    }
    c->outputStart += size_t(n);
  }
  // Sent bytes stay at the front of the buffer, skipped by outputStart, until everything is out;
  // this avoids moving the rest after each partial send.
  if (c->outputStart == c->output.size()) {
    c->output.clear();
    c->outputStart = 0;
  }
}


// Queues the callback of a finished operation (when it has one).
void QueueResult(PresenceConnection* c, PresenceOperation& op) {
  // Recorded before the callback test, so a blocking caller gets its result even when the
  // operation has no callback.
  if (op.id == c->blockingId) c->blockingResult = op.result;
  if (!op.callback) return;
  PresenceQueuedCall call;
  call.function = op.callback;
  call.parameter = op.parameter;
  call.operationId = op.id;
  if (op.type == PresenceOperation::kSearch) {
    call.kind = kPresenceArgNicks;
    call.nicks.result = op.result;
    call.text = op.email;
    // The nicks can be moved out because the operation is removed right after its result is
    // queued.
    if (op.result == kPresenceOk) call.list = std::move(op.nicks);
  } else {
    call.kind = kPresenceArgResult;
    call.connect.result = op.result;
    // After a failed login the id is the one the server named in its error, if it gave one, not
    // the id of this connection.
    call.connect.profileId = op.result == kPresenceOk ? c->profileId : op.errorProfileId;
  }
  QueueCall(c, std::move(call));
}

void RemoveOperationAt(PresenceConnection* c, size_t index) {
  PresenceOperation& op = *c->operations[index];
  // Removing is the one place where searchCount goes down and the search is closed, so operations
  // must not be erased from the list directly. The reference is dead after the erase.
  if (op.type == PresenceOperation::kSearch) {
    PresenceCloseSearch(op);
    --c->searchCount;
  }
  Wipe(op.passwordHash);
  c->operations.erase(c->operations.begin() + ptrdiff_t(index));
}

// Reports every finished operation, oldest first, and removes it.
void ReportFinished(PresenceConnection* c) {
  // New operations are inserted at the front, so walking from the back reports the oldest first
  // and lets entries be erased on the way. A negative result means still running.
  for (size_t i = c->operations.size(); i-- > 0;) {
    if (i >= c->operations.size() || c->operations[i]->result < 0) continue;
    QueueResult(c, *c->operations[i]);
    RemoveOperationAt(c, i);
  }
}

// Finishes every operation still running with the result (a connect that
// waits for its retry stays when keepRetry) and reports it.
void FinishAll(PresenceConnection* c, int32_t result, bool keepRetry) {
  // This only sets results; ReportFinished turns them into callbacks. Operations that already have
  // a result keep it.
  for (auto& op : c->operations) {
    if (op->result >= 0 || (keepRetry && op->awaitingRetry)) continue;
    if (op->type == PresenceOperation::kSearch && keepRetry) continue;  // searches have their own sockets
    op->result = result;
  }
}

// The text and list pointers are filled in only now, when the call has reached its final place.
// Set at queue time they could dangle, as short strings keep their characters inside the string
// object, which moves with the call. They stay good only until the callback returns.
void Call(PresenceConnection* c, PresenceQueuedCall& e) {
  const void* argument = nullptr;
  switch (e.kind) {
    case kPresenceArgError:
      e.error.errorText = e.text.c_str();
      argument = &e.error;
      break;
    case kPresenceArgNicks:
      // The pointer array refers to the strings in e.list, so neither may change before the
      // callback is done. Without nicks the callback gets null and a count of 0.
      e.listPointers.clear();
      for (const std::string& s : e.list) e.listPointers.push_back(s.c_str());
      e.nicks.email = e.text.c_str();
      e.nicks.count = int32_t(e.list.size());
      e.nicks.nicks = e.listPointers.empty() ? nullptr : e.listPointers.data();
      argument = &e.nicks;
      break;
    case kPresenceArgBuddyMessage:
    case kPresenceArgBuddyRequest:
      e.message.text = e.text.c_str();
      argument = &e.message;
      break;
    case kPresenceArgBuddyStatus:
      argument = &e.status;
      break;
    case kPresenceArgTransfer:
      e.transfer.text = e.text.c_str();
      argument = &e.transfer;
      break;
    default:
      argument = e.isInvite ? static_cast<const void*>(&e.invite) : static_cast<const void*>(&e.connect);
      break;
  }
  if (e.function) e.function(c, argument, e.parameter);
}

// Runs the queued callbacks in order; a blocking call (onlyOperation not 0)
// runs only its own and the error callbacks.
void Dispatch(PresenceConnection* c, int32_t onlyOperation) {
  for (size_t i = 0; i < c->queue.size();) {
    PresenceQueuedCall& q = c->queue[i];
    // With a queue of operation 2, an error and operation 1, a call waiting for 1 leaves the first
    // in place, then runs the error and its own result. The skipped entry waits for a later
    // dispatch.
    if (onlyOperation != 0 && q.operationId != onlyOperation && q.kind != kPresenceArgError) {
      ++i;
      continue;
    }
    // The call is taken out of the queue before it runs, because the callback may add entries and
    // so move the storage, or may dispatch again itself. The index stays put since the next entry
    // has slid into its place.
    PresenceQueuedCall e = std::move(q);
    c->queue.erase(c->queue.begin() + ptrdiff_t(i));
    Call(c, e);  // may queue more
  }
}

// The connection-manager socket and the listening socket close; operations
// stay for the caller to finish.
void CloseSockets(PresenceConnection* c) {
  CloseSocket(c->socket);
  CloseSocket(c->listenSocket);
  c->listenPort = 0;
}

void Disconnect(PresenceConnection* c, bool logout) {
  if (c->state == kPresenceClosed) return;
  if (c->state != kPresenceNotConnected) {
    // The logout message goes out only if the socket accepts it in the single flush below; what is
    // left in the buffer is thrown away.
    if (c->state == kPresenceLoggedIn && logout) {
      std::string m;
      AppendPair(m, "logout", "");
      AppendPair(m, "sesskey", std::to_string(c->sessionKey));
      m += "\\final\\";
      QueueOutput(c, m);
    }
    FlushOutput(c);
    CloseSockets(c);
    c->userId = 0;
    c->profileId = 0;
    c->state = kPresenceClosed;
  }
  // This ends the searches too, even though they have sockets of their own. The callbacks are only
  // queued here and run with a later dispatch.
  FinishAll(c, kPresenceNetworkError, false);
  ReportFinished(c);
  // Swapping with an empty string gives the memory back, while clear would keep the capacity.
  std::string().swap(c->input);
  std::string().swap(c->output);
  c->outputStart = 0;
  c->disconnectRequested = false;
  c->retry = false;
  PresenceCloseAllPeers(c);
  PresenceClearBuddyStatuses(c);
  PresenceClearBuddyData(c);
  // Without a connection no retry and no peer check needs the password.
  Wipe(c->password);
}

// Everything but the searches (own sockets) and the callback queue.
void ResetConnection(PresenceConnection* c) {
  CloseSockets(c);
  c->state = kPresenceNotConnected;
  std::string().swap(c->input);
  std::string().swap(c->output);
  c->outputStart = 0;
  // These operations vanish without a callback. Searches survive, and the ones still running keep
  // their ids, which is why new ids are checked for duplicates.
  for (size_t i = c->operations.size(); i-- > 0;)
    if (c->operations[i]->type != PresenceOperation::kSearch) RemoveOperationAt(c, i);
  c->nextOperationId = 2;
  c->sessionKey = c->userId = c->profileId = 0;
  c->retry = false;
  c->disconnectRequested = false;
  c->errorCode = 0;
  c->errorText.clear();
  c->firewall = 0;
  c->nick.clear();
  c->email.clear();
  Wipe(c->password);
  PresenceCloseAllPeers(c);
  PresenceClearBuddyStatuses(c);
  PresenceClearBuddyData(c);
}

void LoginFailed(PresenceConnection* c, PresenceOperation& op, int32_t code, const char* text) {
  // The error is queued here and the operation's own result later in the pass, so the error
  // callback runs before the connect callback.
  ReportError(c, kPresenceNetworkError, code, text, true);
  op.result = kPresenceNetworkError;
}

void HandleLogin(PresenceConnection* c, PresenceOperation& op, const std::string& m) {
  // Errors are tested first, as they can answer either login step.
  if (PresenceHasKey(m, "error")) {
    int32_t code = 0;
    PresenceParseInt(PresenceValue(m, "err", 16), code);
    // Only a login that sent cached ids is retried, and dropping that profile keeps the next
    // attempt from sending them again. No error is reported; awaitingRetry keeps the operation
    // from being finished or answered meanwhile.
    if (code == kPresenceErrorLoginRetry && op.sentCachedIds) {
      // The cached ids were stale: log in again without them, once the
      // connection is closed (at the end of this pass).
      PresenceRemoveProfile(c, op.cachedProfileId);
      c->errorCode = 0;
      c->errorText.clear();
      c->disconnectRequested = false;
      c->userId = c->profileId = 0;
      c->retry = true;
      op.awaitingRetry = true;
      return;
    }
    int32_t pid = 0;
    if (code == kPresenceErrorProfile && PresenceHasKey(m, "pid") && PresenceParseInt(PresenceValue(m, "pid", 16), pid))
      op.errorProfileId = pid;
    ReportServerError(c, m, code);
    op.result = kPresenceServerError;
    return;
  }
  const std::string user = c->nick + "@" + c->email;
  // State 1 waits for the server's challenge, state 2 for the reply to our login.
  if (op.state == 1) {
    if (!StartsWithPair(m, "lc", "1") || !PresenceHasKey(m, "challenge")) {
      LoginFailed(c, op, kPresenceErrorParse, "Unexpected data was received from the server.");
      return;
    }
    op.serverChallenge = PresenceValue(m, "challenge", kMaxServerChallenge);
    if (!MakeClientChallenge(op.clientChallenge)) {
      LoginFailed(c, op, kPresenceErrorParse, "Could not make a login challenge.");
      return;
    }
    // Only the digest goes out, not the password or its hash. Both challenges are kept in the
    // operation because the server's proof is checked against them in the next step.
    const std::string response = LoginDigest(op.passwordHash, user, op.clientChallenge, op.serverChallenge);
    op.sentCachedIds = false;
    int32_t cachedUserId = 0;
    if (c->infoCache) {
      // The cached ids are used only when the user id is not 0; otherwise the login goes out
      // without the two id pairs.
      if (const PresenceProfile* p = PresenceFindCachedLogin(c, c->nick.c_str(), c->email.c_str());
          p && p->userId != 0) {
        cachedUserId = p->userId;
        op.cachedProfileId = p->profileId;
        op.sentCachedIds = true;
      }
    }
    std::string out;
    AppendPair(out, "login", "");
    AppendPair(out, "challenge", op.clientChallenge);
    AppendPair(out, "user", user);
    if (op.sentCachedIds) {
      AppendPair(out, "userid", std::to_string(cachedUserId));
      AppendPair(out, "profileid", std::to_string(op.cachedProfileId));
    }
    AppendPair(out, "response", response);
    if (op.firewall) AppendPair(out, "firewall", "1");
    // The port is 0 when no listening socket was opened, as behind a firewall.
    AppendPair(out, "port", std::to_string(c->listenPort));
    AppendPair(out, "productid", std::to_string(c->productId));
    // The connect operation has id 1, and HandleMessage uses the id in a reply to find the
    // operation it belongs to.
    AppendPair(out, "id", "1");
    out += "\\final\\";
    QueueOutput(c, out);
    op.state = 2;
    return;
  }
  if (!StartsWithPair(m, "lc", "2") || !PresenceHasKey(m, "sesskey") || !PresenceHasKey(m, "userid") ||
      !PresenceHasKey(m, "profileid") || !PresenceHasKey(m, "proof")) {
    LoginFailed(c, op, kPresenceErrorParse, "Unexpected data was received from the server.");
    return;
  }
  // The numbers go into locals first, since the reply can still be refused at the proof below.
  int32_t key = 0, userId = 0, profileId = 0;
  if (!PresenceParseInt(PresenceValue(m, "sesskey", 16), key) ||
      !PresenceParseInt(PresenceValue(m, "userid", 16), userId) ||
      !PresenceParseInt(PresenceValue(m, "profileid", 16), profileId)) {
    LoginFailed(c, op, kPresenceErrorParse, "Unexpected data was received from the server.");
    return;
  }
  // Nothing of an unproven reply is kept.
  const std::string proof = LoginDigest(op.passwordHash, user, op.serverChallenge, op.clientChallenge);
  if (PresenceValue(m, "proof", 64) != proof) {
    LoginFailed(c, op, kPresenceErrorNotAuthenticated, "Could not authenticate server.");
    return;
  }
  c->sessionKey = key;
  c->userId = userId;
  c->profileId = profileId;
  if (c->infoCache) {
    if (PresenceProfile* p = PresenceGetProfile(c, profileId)) p->userId = userId;
  }
  // Setting the result is enough to finish: ReportFinished queues the callback later in the same
  // pass.
  c->state = kPresenceLoggedIn;
  op.result = kPresenceOk;
}

// One message of the connection manager; false ends this pass's messages.
bool HandleMessage(PresenceConnection* c, const std::string& m) {
  if (PresenceHasKey(m, "id")) {
    int32_t id = 0;
    if (!PresenceParseInt(PresenceValue(m, "id", 16), id)) return true;
    PresenceOperation* op = FindOperation(c, id);
    // Late answers to operations that are gone, finished or waiting for their retry are dropped
    // without an error.
    if (!op || op->result >= 0 || op->awaitingRetry) return true;
    if (op->type == PresenceOperation::kConnect)
      HandleLogin(c, *op, m);
    else if (op->type == PresenceOperation::kGetInfo)
      PresenceHandleProfileInfo(c, id, m);
    return true;
  }
  // An error without an id concerns the connection itself. It ends the connection only if the
  // server marks it fatal; otherwise messages behind it stay in the input for the next pass.
  if (PresenceHasKey(m, "error")) {
    int32_t code = 0;
    ReportServerError(c, m, code);
    return false;
  }
  if (m.rfind("\\bm\\", 0) == 0) PresenceHandleBuddyMessage(c, m);
  // "\ka\" (keep-alive) and the rest: nothing to do.
  return true;
}

void ConnectionTraffic(PresenceConnection* c) {
  FlushOutput(c);
  bool closed = false, failed = false;
  size_t read = 0;
  // The cap per pass keeps a fast server from holding up the caller; what is left is read in the
  // next pass.
  while (c->socket >= 0 && read < PresenceConnection::kReadPerPass && platform::SocketCanReceive(c->socket)) {
    if (c->input.capacity() - c->input.size() < PresenceConnection::kBufferStep)
      c->input.reserve(c->input.capacity() + PresenceConnection::kBufferStep);
    char chunk[PresenceConnection::kBufferStep];
    const size_t want = PresenceConnection::kReadPerPass - read < sizeof chunk ? PresenceConnection::kReadPerPass - read
                                                                               : sizeof chunk;
    int32_t error = 0;
    const int32_t n = platform::TcpReceive(c->socket, chunk, uint32_t(want), error);
    // A read that would block is no failure. Real failures and the server's close are only noted
    // here, so messages that arrived before them are still handled below.
    if (n < 0 && error == platform::kSocketWouldBlock) break;
    if (n < 0) {
      failed = true;
      break;
    }
    if (n == 0) {
      closed = true;
      break;
    }
    c->input.append(chunk, size_t(n));
    read += size_t(n);
  }
  size_t start = 0;
  for (;;) {
    // Tested before each message: once a fatal error or a retry is pending, nothing more is
    // handled in this pass.
    if (c->disconnectRequested || c->retry) break;
    const size_t end = c->input.find("\\final\\", start);
    if (end == std::string::npos) break;
    const std::string message = c->input.substr(start, end - start);
    // The end mark is 7 characters long. In "\ka\\final\" it is found at 4, so the message is
    // "\ka\" and the next one starts at 11.
    start = end + 7;
    if (!HandleMessage(c, message)) break;
  }
  // An incomplete message stays at the front of the buffer and is completed by later reads.
  c->input.erase(0, start);
  // Without this limit, input that does not contain an end mark would grow without end.
  if (c->input.size() > PresenceConnection::kMaxPendingMessage) {
    c->input.clear();
    ReportError(c, kPresenceNetworkError, kPresenceErrorParse, "Unexpected data was received from the server.", true);
  }
  if (failed && !c->disconnectRequested)
    ReportError(c, kPresenceNetworkError, kPresenceErrorSocket, "There was an error reading from the server.", true);
  if (closed) {
    CloseSockets(c);
    c->state = kPresenceClosed;
    // A close that follows a fatal error or belongs to a retry is expected and is not reported a
    // second time.
    if (!c->retry && !c->disconnectRequested)
      ReportError(c, kPresenceNetworkError, kPresenceErrorClosed, "The server has closed the connection.", true);
    // Searches and a connect waiting for its retry go on; the other running operations fail with
    // the connection.
    FinishAll(c, kPresenceNetworkError, true);
  }
}

void Pass(PresenceConnection* c, int32_t onlyOperation) {
  // Remembered so that a retry starts only in a pass that began closed, not in the one that closed
  // the connection.
  const int32_t stateAtStart = c->state;
  if (c->state == kPresenceConnecting) {
    int32_t error = 0;
    // A negative poll result means refused and a positive one connected; with 0 the state stays as
    // it is and the next pass asks again.
    const int32_t r = platform::TcpConnectPoll(c->socket, error);
    if (r < 0) {
      ReportError(c, kPresenceServerError, kPresenceErrorRefused, "The server has refused the connection.", true);
      if (PresenceOperation* op = FindOperation(c, 1); op && op->result < 0) op->result = kPresenceServerError;
    } else if (r > 0) {
      c->state = kPresenceConnected;
    }
  }
  if (c->state == kPresenceConnected || c->state == kPresenceLoggedIn) {
    ConnectionTraffic(c);
    // Tested again because the traffic step may have closed the connection.
    if (c->state == kPresenceConnected || c->state == kPresenceLoggedIn) {
      PresenceProcessPeers(c);
      PresenceProcessTransfers(c);
    }
  }
  // Searches have their own sockets and are served in every state, so nick lookups work without a
  // login.
  PresenceProcessSearches(c);
  ReportFinished(c);
  // Comes after ReportFinished, so results go out in the pass that produced them, and before the
  // disconnect, so the error callback still sees the connection as it was. Results that the
  // disconnect itself creates wait for the next dispatch.
  Dispatch(c, onlyOperation);
  if (c->disconnectRequested) Disconnect(c, false);
  if (c->retry && c->state != kPresenceClosed) {
    // The server keeps the connection after the error: close it ourselves.
    CloseSockets(c);
    c->state = kPresenceClosed;
    return;
  }
  if (c->retry && stateAtStart == kPresenceClosed) {
    PresenceOperation* op = FindOperation(c, 1);
    // If the operation is gone there is nobody left to log in for, and the retry is dropped.
    if (!op) {
      c->retry = false;
      return;
    }
    const int32_t firewall = op->firewall;
    const bool blocking = op->blocking;
    const PresenceCallback callback = op->callback;
    void* parameter = op->parameter;
    // Copies are needed since PresenceConnect resets a closed connection, which removes the
    // operation and clears these very strings before it reads its arguments.
    std::string nick = c->nick, email = c->email, password = c->password;
    // A blocking caller's own loop goes on waiting for the new connect.
    PresenceConnect(c, nick.c_str(), email.c_str(), password.c_str(), firewall, false, callback, parameter);
    if (PresenceOperation* again = FindOperation(c, 1)) again->blocking = blocking;
    Wipe(password);
  }
}

// Opens the listening socket (unless behind a firewall) and starts the
// connect; false with the error reported.
bool OpenConnection(PresenceConnection* c) {
  int32_t error = 0;
  // The listening socket is opened first because the login message has to name its port. On
  // failure, sockets already open are left to the Disconnect in PresenceConnect; here only the
  // error text and code are set.
  if (!c->firewall) {
    c->listenSocket = platform::TcpListen(gListenAddress, 0, 5, error);
    if (c->listenSocket == platform::kNoSocket) {
      c->listenSocket = -1;
      SetError(c, kPresenceErrorSocket, "There was an error listening on a socket.");
      return false;
    }
    if (!platform::SocketLocalPort(c->listenSocket, c->listenPort, error)) {
      SetError(c, kPresenceErrorSocket, "There was an error getting a socket's addres.");
      return false;
    }
  }
  const OnlineSettings::Address& server = OnlineSettings::Get(OnlineSettings::kPresenceServer);
  uint32_t ip = 0;
  if (!server.IsSet() || platform::LookupIPv4(server.host.c_str(), &ip, 1) == 0) {
    SetError(c, kPresenceErrorSocket, "Could not resolve connection mananger host name.");
    return false;
  }
  c->socket = platform::TcpOpen(error);
  if (c->socket == platform::kNoSocket) {
    c->socket = -1;
    SetError(c, kPresenceErrorSocket, "There was an error creating a socket.");
    return false;
  }
  // This only starts the connect; Pass polls it until it succeeds or is refused.
  if (!platform::TcpConnectStart(c->socket, ip, server.port, error)) {
    SetError(c, kPresenceErrorSocket, "There was an error connecting a socket.");
    return false;
  }
  return true;
}

}  // namespace

namespace presence_detail {

void QueueOutput(PresenceConnection* c, const std::string& message) {
  if (c->output.capacity() < c->output.size() + message.size())
    c->output.reserve(c->output.size() + message.size() + PresenceConnection::kBufferStep);
  // Nothing is sent here; the bytes leave with the next FlushOutput.
  c->output += message;
}

void QueueCall(PresenceConnection* c, PresenceQueuedCall&& call) { c->queue.push_back(std::move(call)); }

PresenceOperation* FindOperation(PresenceConnection* c, int32_t id) {
  for (auto& op : c->operations)
    if (op->id == id) return op.get();
  return nullptr;
}

PresenceOperation* AddOperation(PresenceConnection* c, int32_t type, bool blocking, PresenceCallback callback,
                                void* parameter) {
  auto op = std::make_unique<PresenceOperation>();
  op->type = type;
  op->blocking = blocking;
  op->callback = callback;
  op->parameter = parameter;
  if (type == PresenceOperation::kConnect) {
    // One connect runs at a time, so it can have a fixed id that the login, the retry and blocking
    // callers all look up.
    op->id = 1;
  } else {
    // Ids wrap back to 2; one still in use (a search kept over a reset) is skipped.
    do {
      op->id = c->nextOperationId;
      c->nextOperationId = c->nextOperationId == INT32_MAX ? 2 : c->nextOperationId + 1;
    } while (FindOperation(c, op->id));
  }
  // Newest goes first; ReportFinished depends on this order.
  c->operations.insert(c->operations.begin(), std::move(op));
  return c->operations.front().get();
}

void SetError(PresenceConnection* c, int32_t code, const char* text) {
  c->errorCode = code;
  c->errorText.assign(text ? text : "");
  if (c->errorText.size() > PresenceConnection::kMaxErrorText) c->errorText.resize(PresenceConnection::kMaxErrorText);
}

void ReportError(PresenceConnection* c, int32_t result, int32_t code, const char* text, bool fatal) {
  SetError(c, code, text);
  // Closing at once would pull sockets and operations from under the caller, which is often in the
  // middle of handling a message. Pass acts on the flag after its callbacks.
  if (fatal) c->disconnectRequested = true;
  const PresenceConnection::Slot& slot = c->callbacks[kPresenceErrorSlot];
  if (!slot.function) return;
  PresenceQueuedCall call;
  call.function = slot.function;
  call.parameter = slot.parameter;
  call.kind = kPresenceArgError;
  call.error.result = result;
  call.error.errorCode = code;
  call.error.fatal = fatal;
  // The text is copied because another error may replace errorText before this call runs.
  call.text = c->errorText;
  QueueCall(c, std::move(call));
}

void ReportServerError(PresenceConnection* c, const std::string& m, int32_t& errorCode) {
  errorCode = 0;
  PresenceParseInt(PresenceValue(m, "err", 16), errorCode);
  const std::string text = PresenceValue(m, "errmsg", PresenceConnection::kMaxErrorText);
  // The mere presence of the "fatal" key decides, whatever its value.
  ReportError(c, kPresenceServerError, errorCode, text.c_str(), PresenceHasKey(m, "fatal"));
}

int32_t RunBlocking(PresenceConnection* c, int32_t id) {
  // A callback that runs in the loop may itself start a blocking call, so the outer call's id and
  // result are saved and put back.
  const int32_t savedId = c->blockingId, savedResult = c->blockingResult;
  c->blockingId = id;
  // Stands as the answer if the operation disappears without reporting a result.
  c->blockingResult = kPresenceNetworkError;
  for (;;) {
    Pass(c, id);
    if (!FindOperation(c, id)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The last pass may have finished the operation in its disconnect, after its own dispatch;
  // without this the callback would not have run by the time the caller returns.
  Dispatch(c, id);
  const int32_t result = c->blockingResult;
  c->blockingId = savedId;
  c->blockingResult = savedResult;
  return result;
}

}  // namespace presence_detail

bool PresenceReadValue(const char* message, size_t length, const char* key, char* out, size_t size) {
  if (!message || !key || !out || size == 0) return false;
  bool found = false;
  ForEachPair(message, length, [&](const char* k, size_t kl, const char* v, size_t vl) {
    if (!KeyIs(k, kl, key)) return true;
    // Size includes the terminating zero: with size 8 a value of 10 characters is cut to 7.
    const size_t n = vl < size - 1 ? vl : size - 1;
    std::memcpy(out, v, n);
    out[n] = 0;
    found = true;
    return false;
  });
  // A missing key leaves an empty string; with bad arguments out is not touched at all.
  if (!found) out[0] = 0;
  return found;
}

bool PresenceHasKey(const std::string& message, const char* key) {
  bool found = false;
  ForEachPair(message.data(), message.size(), [&](const char* k, size_t kl, const char*, size_t) {
    // Stops at the first match, which is also the pair that PresenceValue returns when a key
    // occurs twice.
    found = KeyIs(k, kl, key);
    return !found;
  });
  return found;
}

std::string PresenceValue(const std::string& message, const char* key, size_t maxLength) {
  // An absent key and an empty value both give an empty string; callers that must tell them apart
  // ask PresenceHasKey.
  std::string out;
  ForEachPair(message.data(), message.size(), [&](const char* k, size_t kl, const char* v, size_t vl) {
    if (!KeyIs(k, kl, key)) return true;
    out.assign(v, vl < maxLength ? vl : maxLength);
    return false;
  });
  return out;
}

bool PresenceParseInt(const std::string& text, int32_t& out) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  // A lone "-" and an empty text fail here. Ten digits can still be too large: 2147483648 is
  // refused by the range test, -2147483648 passes. On failure out is unchanged, so callers preset
  // their default.
  if (i == text.size() || text.size() - i > 10) return false;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  out = int32_t(value);
  return true;
}

void PresenceSetListenAddress(uint32_t ip) { gListenAddress = ip; }

PresenceConnection::PresenceConnection() = default;
PresenceConnection::~PresenceConnection() {
  PresenceCloseAllPeers(this);
  PresenceRemoveTransferFolder(this);
  Wipe(password);
}

PresenceResult PresenceInitialize(PresenceConnection** handle, int32_t productId) {
  if (!handle) return kPresenceBadParameter;
  *handle = nullptr;
  // The nothrow form turns a failed allocation into the null tested next instead of an exception.
  PresenceConnection* c = new (std::nothrow) PresenceConnection;
  if (!c) return kPresenceOutOfMemory;
  c->infoCache = true;
  c->productId = productId;
  PresenceReset(c);
  PresenceReadInfoCache(c, PresenceInfoCachePath());
  *handle = c;
  return kPresenceOk;
}

void PresenceDestroy(PresenceConnection** handle) {
  if (!handle || !*handle) return;
  PresenceConnection* c = *handle;
  // Callbacks still queued after this are not run; they go away with the object.
  Disconnect(c, true);
  if (c->infoCache) PresenceWriteInfoCache(c, PresenceInfoCachePath());
  while (!c->operations.empty()) RemoveOperationAt(c, c->operations.size() - 1);
  Wipe(c->password);
  delete c;
  *handle = nullptr;
}

PresenceResult PresenceSetCallback(PresenceConnection* c, int32_t slot, PresenceCallback function, void* parameter) {
  if (!c) return kPresenceBadParameter;
  if (slot < 0 || slot >= kPresenceSlotCount) {
    SetError(c, c->errorCode, "Invalid func.");
    return kPresenceBadParameter;
  }
  // A null function switches the slot off: new events for it are no longer queued.
  c->callbacks[slot].function = function;
  c->callbacks[slot].parameter = parameter;
  return kPresenceOk;
}

PresenceResult PresenceConnect(PresenceConnection* c, const char* nick, const char* email, const char* password,
                               int32_t firewall, bool blocking, PresenceCallback callback, void* parameter) {
  if (!c) return kPresenceBadParameter;
  if (!callback) {
    SetError(c, c->errorCode, "No callback.");
    return kPresenceBadParameter;
  }
  // A closed connection becomes usable again here, before the arguments are checked, so even a
  // refused call clears the old session.
  if (c->state == kPresenceClosed) ResetConnection(c);
  const char* refusal = nullptr;
  if (c->state != kPresenceNotConnected)
    refusal = "Invalid connection.";
  else if (!nick || !*nick || HasBackslash(nick))
    refusal = "Invalid nick.";
  else if (!email || !*email || HasBackslash(email))
    refusal = "Invalid email.";
  else if (!password || !*password || HasBackslash(password))
    refusal = "Invalid password.";
  else if (firewall != 0 && firewall != 1)
    refusal = "Invalid firewall.";
  if (refusal) {
    // A refused call starts no operation and queues no callback; the return value and the error
    // text are all the caller gets.
    SetError(c, c->errorCode, refusal);
    return kPresenceBadParameter;
  }
  c->nick.assign(nick, strnlen(nick, PresenceConnection::kMaxNick));
  // The login digest is built from this lowercase form.
  c->email = Lower(email, PresenceConnection::kMaxEmail);
  Wipe(c->password);
  // The password itself is kept as well because a retry has to pass it in again, while the
  // operation holds only its hash.
  c->password.assign(password, strnlen(password, PresenceConnection::kMaxPassword));
  c->firewall = firewall;
  PresenceOperation* op = AddOperation(c, PresenceOperation::kConnect, blocking, callback, parameter);
  op->firewall = firewall;
  op->state = 1;
  {
    char hash[33];
    platform::Md5Hex(c->password.data(), c->password.size(), hash);
    op->passwordHash = hash;
    explicit_bzero(hash, sizeof hash);
  }
  // Set before the sockets are opened: if that fails, Disconnect closes sockets only when the
  // state is no longer kPresenceNotConnected.
  c->state = kPresenceConnecting;
  if (!OpenConnection(c)) {
    ReportError(c, kPresenceNetworkError, c->errorCode, c->errorText.c_str(), true);
    op->result = kPresenceNetworkError;
    QueueResult(c, *op);
    // With the callback removed, the Disconnect below drops the operation without reporting it
    // twice.
    op->callback = nullptr;  // reported just above
    Disconnect(c, false);
    // No pass follows for a blocking caller, so its error and result callbacks run here before the
    // return.
    if (blocking) Dispatch(c, 1);
    return kPresenceNetworkError;
  }
  if (blocking) return PresenceResult(RunBlocking(c, 1));
  return kPresenceOk;
}

void PresenceDisconnect(PresenceConnection* c) {
  if (c) Disconnect(c, true);
}

void PresenceProcess(PresenceConnection* c) {
  if (c) Pass(c, 0);
}

void PresenceReset(PresenceConnection* c) {
  if (c) ResetConnection(c);
}
