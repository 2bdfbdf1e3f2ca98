/*
 * Turns forwarded buddy messages into stored buddy state and queued callbacks, and sends buddy
 * messages the other way. PresenceHandleBuddyMessage checks the fields the types share, then hands
 * the text to Request, Status or Invite, which parse their own parts before they change or queue
 * anything. The callbacks run later, from the connection's dispatch. The status list kept on the
 * connection also steers sending: a buddy whose status gave a port is tried on a peer connection
 * before the server is used.
 */
#include "online/PresenceBuddies.h"

#include <arpa/inet.h>

#include <ctime>

#include "online/PresenceConnection.h"
#include "online/PresencePeer.h"
#include "online/PresenceProfiles.h"

namespace presence_buddies {

constexpr size_t kMaxValue = 4095;
constexpr size_t kMaxStatusText = 255;
constexpr size_t kMaxRequestText = 1024;
constexpr size_t kSignatureLength = 32;

// The fatal flag only requests a disconnect, which the connection carries out at the end of its
// pass, so callers can still return normally.
void ProtocolError(PresenceConnection* c) {
  presence_detail::ReportError(c, kPresenceNetworkError, kPresenceErrorParse,
                               "Unexpected data was received from the server.", true);
}

// A decimal of 1..10 digits within u32.
bool ParseU32(const std::string& text, uint32_t& out) {
  // Ten digits reach at most 9999999999, which fits 64 bits, so one range test after the loop is
  // enough: 4294967295 passes, 4294967296 fails. On failure out keeps its old value.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + uint64_t(ch - '0');
  }
  if (v > 0xFFFFFFFFull) return false;
  out = uint32_t(v);
  return true;
}

// The value after "|name|" in a status text, up to the next "|"; false when absent.
bool Part(const std::string& msg, const char* name, size_t maxLength, std::string& out) {
  // The bars on both sides keep "s" from matching inside "|ss|". In "|s|2|ss|Ready" the value of s
  // starts at 3 and the next bar is at 4, giving "2"; ss has no closing bar and runs to the end.
  // An empty value still counts as present.
  const std::string key = std::string("|") + name + "|";
  const size_t at = msg.find(key);
  if (at == std::string::npos) return false;
  const size_t start = at + key.size();
  const size_t end = msg.find('|', start);
  out = msg.substr(start, (end == std::string::npos ? msg.size() : end) - start);
  if (out.size() > maxLength) out.resize(maxLength);
  return true;
}

const PresenceConnection::Slot* SlotWith(PresenceConnection* c, int32_t slot) {
  const PresenceConnection::Slot& s = c->callbacks[slot];
  return s.function ? &s : nullptr;
}

// Function and parameter are copied when the event is queued, so changing the slot later does not
// affect calls already waiting.
PresenceQueuedCall CallFor(const PresenceConnection::Slot& s, int32_t kind) {
  PresenceQueuedCall call;
  call.function = s.function;
  call.parameter = s.parameter;
  call.kind = kind;
  return call;
}

void Request(PresenceConnection* c, int32_t sender, uint32_t time, const std::string& msg) {
  const size_t at = msg.find("|signed|");
  // The marker is 8 characters long and exactly 32 must follow it. For "Hi|signed|" plus 32
  // characters, at is 2 and the size 42, so 42 - 10 = 32 passes.
  if (at == std::string::npos || msg.size() - (at + 8) != kSignatureLength) {
    ProtocolError(c);
    return;
  }
  // The signature is kept on the profile, where a newer request replaces it; the callback gets
  // only the text before the marker.
  if (PresenceProfile* p = PresenceGetProfile(c, sender)) {
    p->requestSignature = msg.substr(at + 8);
    ++p->requestCount;
  }
  if (const auto* s = SlotWith(c, kPresenceBuddyRequestSlot)) {
    PresenceQueuedCall call = CallFor(*s, kPresenceArgBuddyRequest);
    // The text pointer stays null here and is set from call.text just before the callback runs,
    // because moving the call through the queue can move its characters.
    call.message = {sender, time, nullptr};
    call.text = msg.substr(0, at < kMaxRequestText ? at : kMaxRequestText);
    presence_detail::QueueCall(c, std::move(call));
  }
}

void Status(PresenceConnection* c, int32_t sender, uint32_t time, const std::string& msg) {
  std::string code, text, location, ip, port;
  int32_t status = 0;
  uint32_t address = 0, portNumber = 0;
  // The cut to 16 characters cannot make an overlong number valid, since the parsers refuse more
  // than 10 digits.
  if (!Part(msg, "s", 16, code) || !PresenceParseInt(code, status)) {
    ProtocolError(c);
    return;
  }
  if (Part(msg, "ip", 16, ip) && !ParseU32(ip, address)) {
    ProtocolError(c);
    return;
  }
  // A port outside 1..65535 leaves the buddy unreachable directly.
  if (Part(msg, "p", 16, port) && (!ParseU32(port, portNumber) || portNumber == 0 || portNumber > 65535))
    portNumber = 0;
  // Both texts are optional. When one is absent its string stays empty, and that clears what an
  // earlier status had stored.
  Part(msg, "ss", kMaxStatusText, text);
  Part(msg, "ls", kMaxStatusText, location);
  // Everything that can be refused has been parsed by now, so a malformed status leaves the stored
  // one untouched. A known buddy keeps its index; a new one takes the next number.
  PresenceBuddyStatus* b = PresenceFindBuddyStatus(c, sender);
  if (!b) {
    c->statuses.push_back(std::make_unique<PresenceBuddyStatus>());
    b = c->statuses.back().get();
    b->profileId = sender;
    b->buddyIndex = c->buddyIndexCounter++;
  }
  b->status = status;
  b->statusString = text;
  b->location = location;
  // A sent 16909060 is 0x01020304 and is stored as the bytes 1, 2, 3, 4 in that order on any host.
  b->ip = htonl(address);  // the service sends the address as a number
  b->port = uint16_t(portNumber);
  if (PresenceProfile* p = PresenceGetProfile(c, sender)) p->hasBuddyStatus = true;
  if (const auto* s = SlotWith(c, kPresenceBuddyStatusSlot)) {
    PresenceQueuedCall call = CallFor(*s, kPresenceArgBuddyStatus);
    call.status = {sender, time, b->buddyIndex};
    presence_detail::QueueCall(c, std::move(call));
  }
}

void Invite(PresenceConnection* c, int32_t sender, const std::string& msg) {
  std::string product;
  int32_t productId = 0;
  if (!Part(msg, "p", 16, product) || product.empty() || !PresenceParseInt(product, productId)) {
    ProtocolError(c);
    return;
  }
  if (const auto* s = SlotWith(c, kPresenceGameInviteSlot)) {
    // Invitations share the kind of plain results; isInvite is what makes the dispatcher pass the
    // invite record instead of the connect record.
    PresenceQueuedCall call = CallFor(*s, kPresenceArgResult);
    call.isInvite = true;
    call.invite = {sender, productId};
    presence_detail::QueueCall(c, std::move(call));
  }
}

}  // namespace presence_buddies

uint32_t PresenceWallTime() { return uint32_t(std::time(nullptr)); }

void PresenceQueueBuddyText(PresenceConnection* c, int32_t profileId, uint32_t time, const std::string& text) {
  const auto* s = presence_buddies::SlotWith(c, kPresenceBuddyMessageSlot);
  if (!s) return;
  PresenceQueuedCall call = presence_buddies::CallFor(*s, kPresenceArgBuddyMessage);
  call.message = {profileId, time, nullptr};
  call.text = text;
  presence_detail::QueueCall(c, std::move(call));
}

void PresenceHandleBuddyMessage(PresenceConnection* c, const std::string& m) {
  using namespace presence_buddies;
  int32_t type = 0, sender = 0;
  // The sender is checked before the type, so even a message of an unknown type ends the
  // connection when its sender is bad.
  if (!PresenceHasKey(m, "f") || !PresenceParseInt(PresenceValue(m, "f", 16), sender) || sender <= 0) {
    ProtocolError(c);
    return;
  }
  if (!PresenceParseInt(PresenceValue(m, "bm", 16), type)) return;  // not a type we know
  // The current time is only the default; a "date" pair overwrites it, and one that does not parse
  // is an error.
  uint32_t time = PresenceWallTime();
  if (PresenceHasKey(m, "date") && !ParseU32(PresenceValue(m, "date", 16), time)) {
    ProtocolError(c);
    return;
  }
  const bool needsText = type == kPresenceBuddyText || type == kPresenceBuddyRequest ||
                         type == kPresenceBuddyStatusChange || type == kPresenceBuddyInvite ||
                         type == kPresenceBuddyPing;
  if (needsText && !PresenceHasKey(m, "msg")) {
    ProtocolError(c);
    return;
  }
  const std::string msg = PresenceValue(m, "msg", kMaxValue);
  switch (type) {
    case kPresenceBuddyText:
      PresenceQueueBuddyText(c, sender, time, msg);
      break;
    case kPresenceBuddyRequest:
      Request(c, sender, time, msg);
      break;
    case kPresenceBuddyStatusChange:
      Status(c, sender, time, msg);
      break;
    case kPresenceBuddyInvite:
      Invite(c, sender, msg);
      break;
    case kPresenceBuddyPing:
      PresenceSendBuddyMessage(c, sender, kPresenceBuddyPong, "1");
      break;
    default:
      // A pong would hand the sender to transfers waiting for it, but this
      // client only receives files: nothing waits. Other types are unknown.
      break;
  }
}

// The entry is held by a unique_ptr, so the pointer stays good while other buddies are added,
// until the list is cleared.
PresenceBuddyStatus* PresenceFindBuddyStatus(PresenceConnection* c, int32_t profileId) {
  for (auto& s : c->statuses)
    if (s->profileId == profileId) return s.get();
  return nullptr;
}

void PresenceClearBuddyStatuses(PresenceConnection* c) {
  c->statuses.clear();
  // Restarting the count with the empty list keeps the indexes matching the list positions.
  c->buddyIndexCounter = 0;
}

int32_t PresenceSendBuddyMessage(PresenceConnection* c, int32_t profileId, int32_t type, const char* text) {
  if (!c) return kPresenceBadParameter;
  if (profileId <= 0 || type < 0 || !text || presence_detail::HasBackslash(text)) {
    // Only the error text changes; the previous error code is kept and no error callback is
    // queued.
    presence_detail::SetError(c, c->errorCode, "Invalid parameter.");
    return kPresenceBadParameter;
  }
  if (c->state != kPresenceLoggedIn) {
    presence_detail::SetError(c, c->errorCode, "Invalid connection.");
    return kPresenceBadParameter;
  }
  PresencePeer* peer = PresenceFindPeerFor(c, profileId);
  if (!peer) {
    const PresenceBuddyStatus* b = PresenceFindBuddyStatus(c, profileId);
    // If no peer can be opened, peer stays null and the message goes through the server below.
    if (b && b->port != 0) peer = PresenceOpenPeer(c, profileId);
  }
  if (peer) {
    PresencePeerQueue(c, *peer, type, text);
    // A success result means queued, not delivered. The text is passed to the peer without the
    // server's length cut.
    return kPresenceOk;
  }
  // Type 1 with "hello" to profile 42 in session 7 becomes "\bm\1\sesskey\7\t\42\msg\hello\final\"
  // on the wire.
  std::string out = "\\bm\\" + std::to_string(type) + "\\sesskey\\" + std::to_string(c->sessionKey) + "\\t\\" +
                    std::to_string(profileId) + "\\msg\\";
  const size_t n = std::char_traits<char>::length(text);
  out.append(text, n < kPresenceMaxServerText ? n : kPresenceMaxServerText);
  out += "\\final\\";
  presence_detail::QueueOutput(c, out);
  return kPresenceOk;
}
