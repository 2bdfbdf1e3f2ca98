/*
 * Wraps a single presence connection for the game and translates login results into status codes.
 * Init creates the connection and has to succeed before Connect or CheckUser can start anything.
 * Both only begin work: Process must then be called repeatedly, and it is from there that the
 * answers arrive. Disconnect keeps the connection object, so a later Connect can use it again.
 */
#include "online/PresenceClient.h"

#include "online/PresenceConnection.h"

#include <algorithm>
#include <string>

#include "online/PresenceSearch.h"

namespace {

// With this function in the error slot, errors are queued like other events, and IsConnected stays
// true until Process has run them.
void IgnoreError(PresenceConnection*, const void*, void*) {}

void PresenceClientConnected(PresenceConnection*, const void* argument, void* parameter) {
  auto* client = static_cast<PresenceClient*>(parameter);
  // The record lives only for the duration of this call, so a status callback must copy what it
  // wants to keep.
  const auto* result = static_cast<const PresenceConnectArg*>(argument);
  client->ReportStatus(result && result->result == kPresenceOk ? PresenceClient::kLoggedIn
                                                               : PresenceClient::kLoginFailed,
                       argument);
}

// A copy of at most limit bytes, never splitting a UTF-8 character.
std::string PresenceClientCut(const char* text, size_t limit) {
  std::string s = text ? text : "";
  if (s.size() <= limit) return s;
  // Bytes of the form 10xxxxxx continue a character. With limit 3 and the bytes 61 62 C3 A9, byte
  // 3 is a continuation, so end moves back to 2 and the whole two-byte character is dropped.
  size_t end = limit;
  while (end > 0 && (uint8_t(s[end]) & 0xC0) == 0x80) --end;
  s.resize(end);
  return s;
}

}  // namespace

PresenceClient& PresenceClient::Instance() {
  static PresenceClient client;
  return client;
}

PresenceClient::~PresenceClient() {
  if (connection_) PresenceDestroy(&connection_);
}

bool PresenceClient::Init(int32_t gameId) {
  // A repeated call succeeds without looking at its game id; after a failure started_ stays false
  // and Init can be tried again.
  if (started_) return true;
  if (PresenceInitialize(&connection_, gameId) != kPresenceOk) return false;
  PresenceSetCallback(connection_, kPresenceErrorSlot, &IgnoreError, nullptr);
  gameId_ = gameId;
  started_ = true;
  return true;
}

bool PresenceClient::IsConnected() const {
  const PresenceConnection* c = connection_;
  if (!c) return false;
  // The range test relies on the order of the state values. Queue and operations count too, since
  // after a disconnect their results still need a Process call to be delivered.
  return (c->state >= kPresenceConnecting && c->state <= kPresenceLoggedIn) || c->searchCount > 0 ||
         !c->queue.empty() || !c->operations.empty();
}

bool PresenceClient::IsLoggedIn() const { return connection_ && connection_->state == kPresenceLoggedIn; }

void PresenceClient::Process() { PresenceProcess(connection_); }

const char16_t* PresenceClient::Status() const {
  if (!connection_) return u"not connected";
  switch (connection_->state) {
    case kPresenceConnecting:
    case kPresenceConnected:
      return u"logging in";
    case kPresenceLoggedIn:
      return u"logged in";
    default:
      return u"not connected";
  }
}

void PresenceClient::ReportStatus(int32_t code, const void* data) {
  if (statusCallback_) statusCallback_(code, data, statusUser_);
}

bool PresenceClient::Connect(const char* email, const char* nick, const char* password) {
  // PresenceConnect takes the nick before the e-mail, the reverse of this method. The 1 is the
  // firewall flag: no listening socket is opened.
  if (!connection_ ||
      PresenceConnect(connection_, nick, email, password, 1, false, &PresenceClientConnected, this) != kPresenceOk) {
    ReportStatus(kRequestFailed, nullptr);
    return false;
  }
  return true;
}

bool PresenceClient::CheckUser(const char* email, const char* password,
                               void (*callback)(PresenceConnection*, const void*, void*), void* user) {
  if (!connection_) return false;
  std::string cutPassword = PresenceClientCut(password, kPresenceSearchMaxPassword);
  // The cut e-mail is a temporary that exists only until this statement ends.
  const bool started = PresenceGetUserNicks(connection_, PresenceClientCut(email, kPresenceSearchMaxEmail).c_str(),
                                            cutPassword.c_str(), false, callback, user) == kPresenceOk;
  // Nothing of the password stays behind in this copy's buffer.
  std::fill(cutPassword.begin(), cutPassword.end(), '\0');
  return started;
}

void PresenceClient::Disconnect() {
  if (connection_) PresenceDisconnect(connection_);
}
