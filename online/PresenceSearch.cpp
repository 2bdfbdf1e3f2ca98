/*
 * Asks the search server for the nicks that go with an e-mail and password, over a separate TCP
 * connection for each search. PresenceGetUserNicks checks the input, adds an operation and starts
 * the connection. PresenceProcessSearches then has to be called repeatedly, and takes the
 * operation step by step from connecting to sent to finished. A complete reply is taken apart into
 * op.nicks, while a failure is reported and ends the operation. PresenceCloseSearch gives up the
 * socket and the buffers.
 */
#include "online/PresenceSearch.h"

#include <cstring>

#include "online/OnlineSettings.h"
#include "platform/TcpSocket.h"

using namespace presence_detail;

namespace {

// A starting capacity, not a limit: the reply may grow past it until HandleSearch compares it with
// kMaxPendingMessage.
constexpr size_t kSearchBuffer = 4096;

// Setting done makes PresenceProcessSearches pass the operation over, so nothing more is tried on
// its socket after a failure.
void Fail(PresenceConnection* c, PresenceOperation& op, int32_t result, int32_t code, const char* text, bool fatal) {
  ReportError(c, result, code, text, fatal);
  op.result = result;
  op.done = true;
  op.state = PresenceOperation::kSearchFinished;
}

// Sends what the request's buffer holds; once all is sent the buffer (which
// held the password) is wiped. False on a send error.
bool SendPending(PresenceOperation& op) {
  while (!op.out.empty()) {
    int32_t error = 0;
    const int32_t n = platform::TcpSend(op.socket, op.out.data(), uint32_t(op.out.size()), error);
    // The socket takes no more for now. What is left stays in op.out, and HandleSearch tries again
    // at its next pass.
    if (n < 0 && error == platform::kSocketWouldBlock) return true;
    if (n <= 0) return false;
    // What has gone is overwritten before it leaves the buffer.
    std::memset(op.out.data(), 0, size_t(n));
    op.out.erase(0, size_t(n));
  }
  Wipe(op.out);
  return true;
}

// One pass over one search. A step that completes falls through to the next, so connecting,
// sending and a first read can happen in the same pass.
void HandleSearch(PresenceConnection* c, PresenceOperation& op) {
  if (op.socket >= 0 && !SendPending(op)) {
    Fail(c, op, kPresenceNetworkError, kPresenceErrorSocket, "There was an error sending on a socket.", false);
    return;
  }
  if (op.state == PresenceOperation::kSearchConnecting) {
    int32_t error = 0;
    const int32_t r = platform::TcpConnectPoll(op.socket, error);
    if (r < 0) {
      Fail(c, op, kPresenceServerError, kPresenceErrorSearch, "Could not connect to the search manager.", false);
      return;
    }
    if (r == 0) return;
    op.out.reserve(kSearchBuffer);
    op.out = "\\nicks\\\\email\\" + op.email + "\\pass\\";
    op.out += op.password;
    op.out += "\\final\\";
    // The request now carries the password, so the operation's own copy is no longer needed.
    Wipe(op.password);
    op.state = PresenceOperation::kSearchSent;
    if (!SendPending(op)) {
      Fail(c, op, kPresenceNetworkError, kPresenceErrorSocket, "There was an error sending on a socket.", false);
      return;
    }
  }
  if (op.state != PresenceOperation::kSearchSent) return;
  bool ended = false;
  size_t read = 0;
  char chunk[PresenceConnection::kBufferStep];
  // The limit is tested before each read, so a pass may exceed it by less than one chunk; what
  // remains waits for the next pass.
  while (read < PresenceConnection::kReadPerPass && platform::SocketCanReceive(op.socket)) {
    int32_t error = 0;
    const int32_t n = platform::TcpReceive(op.socket, chunk, sizeof chunk, error);
    if (n < 0 && error == platform::kSocketWouldBlock) break;
    if (n <= 0) {
      ended = true;
      break;
    }
    op.in.append(chunk, size_t(n));
    read += size_t(n);
  }
  // Looked for before ended is acted on, so a complete reply counts even when the server closed
  // the connection in the same pass.
  const size_t end = op.in.find("\\final\\");
  if (end != std::string::npos) {
    op.state = PresenceOperation::kSearchFinished;
    PresenceHandleSearchReply(c, op, op.in.substr(0, end));
    op.done = true;
    return;
  }
  // Reached only while the end mark is missing, so this stops a reply that keeps growing without
  // ever ending.
  if (op.in.size() > PresenceConnection::kMaxPendingMessage) {
    Fail(c, op, kPresenceNetworkError, kPresenceErrorParse, "Parse Error.", true);
    return;
  }
  // Closed (or failed) before the reply was complete.
  if (ended)
    Fail(c, op, kPresenceNetworkError, kPresenceErrorSearch, "There was an error reading from the server.", false);
}

// Sets the error but doesn't report it; PresenceGetUserNicks does that from c->errorCode and
// c->errorText. A failure after the socket was opened leaves it in op.socket, the field
// PresenceCloseSearch closes.
bool OpenSearch(PresenceConnection* c, PresenceOperation& op) {
  op.in.reserve(kSearchBuffer);
  int32_t error = 0;
  op.socket = platform::TcpOpen(error);
  if (op.socket == platform::kNoSocket) {
    // The other methods test op.socket >= 0, so a missing socket is stored as -1 whatever
    // kNoSocket is.
    op.socket = -1;
    SetError(c, kPresenceErrorSocket, "There was an error creating a socket.");
    return false;
  }
  const OnlineSettings::Address& server = OnlineSettings::Get(OnlineSettings::kPresenceSearchServer);
  uint32_t ip = 0;
  if (!server.IsSet() || platform::LookupIPv4(server.host.c_str(), &ip, 1) == 0) {
    SetError(c, kPresenceErrorSocket, "Could not resolve search mananger host name.");
    return false;
  }
  if (!platform::TcpConnectStart(op.socket, ip, server.port, error)) {
    SetError(c, kPresenceErrorSocket, "There was an error connecting a socket.");
    return false;
  }
  op.state = PresenceOperation::kSearchConnecting;
  return true;
}

}  // namespace

// Refused input returns before an operation is made. A backslash is refused in both texts because
// it separates keys and values in the request. A null e-mail counts as length 0, which is tested
// first so that HasBackslash isn't called with it.
PresenceResult PresenceGetUserNicks(PresenceConnection* c, const char* email, const char* password, bool blocking,
                                    PresenceCallback callback, void* parameter) {
  if (!c) return kPresenceBadParameter;
  const char* refusal = nullptr;
  const size_t emailLength = email ? std::strlen(email) : 0;
  if (!callback)
    refusal = "No callback.";
  else if (emailLength > kPresenceSearchMaxEmail)
    refusal = "Email too long.";
  else if (password && std::strlen(password) > kPresenceSearchMaxPassword)
    refusal = "Password too long.";
  else if (emailLength == 0 || HasBackslash(email))
    refusal = "Invalid e-mail.";
  else if (!password || !*password || HasBackslash(password))
    refusal = "Invalid password.";
  if (refusal) {
    SetError(c, c->errorCode, refusal);
    return kPresenceBadParameter;
  }
  PresenceOperation* op = AddOperation(c, PresenceOperation::kSearch, blocking, callback, parameter);
  op->email = Lower(email, kPresenceSearchMaxEmail);
  op->password.assign(password);
  ++c->searchCount;
  if (!OpenSearch(c, *op)) {
    // The call's result tells; the operation goes without a callback.
    ReportError(c, kPresenceNetworkError, c->errorCode, c->errorText.c_str(), true);
    op->callback = nullptr;
    op->result = kPresenceNetworkError;
    op->done = true;
    return kPresenceNetworkError;
  }
  if (blocking) return PresenceResult(RunBlocking(c, op->id));
  return kPresenceOk;
}

void PresenceProcessSearches(PresenceConnection* c) {
  // The size is read anew each round, so operations added while a search is handled are reached in
  // the same loop.
  for (size_t i = 0; i < c->operations.size(); ++i) {
    PresenceOperation& op = *c->operations[i];
    if (op.type != PresenceOperation::kSearch || op.result >= 0 || op.done || op.busy) continue;
    // While this is set, a nested call of this method skips the operation HandleSearch is still
    // working on.
    op.busy = true;
    HandleSearch(c, op);
    op.busy = false;
  }
}

void PresenceCloseSearch(PresenceOperation& op) {
  if (op.socket >= 0) {
    platform::TcpShutdown(op.socket, true);
    platform::TcpClose(op.socket);
  }
  // With the socket at -1 a second call doesn't close it again.
  op.socket = -1;
  Wipe(op.password);
  Wipe(op.out);
  std::string().swap(op.in);
}

void PresenceHandleSearchReply(PresenceConnection* c, PresenceOperation& op, const std::string& reply) {
  if (PresenceHasKey(reply, "error")) {
    int32_t code = 0;
    ReportServerError(c, reply, code);
    op.result = kPresenceServerError;
    return;
  }
  std::vector<std::string> nicks;
  size_t p = 0;
  bool first = true;
  while (op.callback && p < reply.size()) {
    // A pair: backslash, key, backslash, value (each at most 511 characters).
    const size_t keyEnd = reply[p] == '\\' ? reply.find('\\', p + 1) : std::string::npos;
    if (keyEnd == std::string::npos || keyEnd - p - 1 > kPresenceSearchMaxPair) {
      ReportError(c, kPresenceNetworkError, kPresenceErrorParse, "Parse Error.", true);
      op.result = kPresenceNetworkError;
      return;
    }
    size_t valueEnd = reply.find('\\', keyEnd + 1);
    if (valueEnd == std::string::npos) valueEnd = reply.size();
    if (valueEnd - keyEnd - 1 > kPresenceSearchMaxPair) {
      ReportError(c, kPresenceNetworkError, kPresenceErrorParse, "Parse Error.", true);
      op.result = kPresenceNetworkError;
      return;
    }
    const std::string key = reply.substr(p + 1, keyEnd - p - 1);
    // The backslash that ends a value is also the one that opens the next pair.
    p = valueEnd;
    if (first ? key == "nr" : key == "nick") {
      // Nicks past the limit are dropped and long ones are cut; neither counts as an error.
      if (!first && nicks.size() < kPresenceSearchMaxNicks)
        nicks.push_back(reply.substr(keyEnd + 1, std::min(valueEnd - keyEnd - 1, kPresenceSearchMaxNick)));
      first = false;
      continue;
    }
    if (!first && key == "ndone") break;
    ReportError(c, kPresenceNetworkError, kPresenceErrorParse, "Error reading from the search server.", true);
    op.result = kPresenceNetworkError;
    return;
  }
  if (op.callback && first) {  // an empty reply has no "nr"
    ReportError(c, kPresenceNetworkError, kPresenceErrorParse, "Error reading from the search server.", true);
    op.result = kPresenceNetworkError;
    return;
  }
  op.nicks = std::move(nicks);
  op.result = kPresenceOk;
}
