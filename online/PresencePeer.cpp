/*
 * Carries buddy messages and file transfer data over direct TCP connections between two clients,
 * without blocking. PresenceProcessPeers accepts at most one incoming connection per pass,
 * advances every peer through its states, then closes those that failed, ended or passed their
 * idle deadline. The opening side gets a signature through the profile code, connects and sends
 * it; the accepting side recomputes it from its own password before handling frames. Steps just
 * mark a peer by state or failed flag and leave removal to the end of the pass, so references to
 * it hold until then.
 */
#include "online/PresencePeer.h"

#include <arpa/inet.h>

#include "online/PresenceBuddies.h"
#include "online/PresenceConnection.h"
#include "online/PresenceProfiles.h"
#include "online/PresenceTransfers.h"
#include "platform/Clock.h"
#include "platform/Md5.h"
#include "platform/TcpSocket.h"

namespace presence_peer {

int64_t (*gClock)() = nullptr;

// Runs when a peer is created, when bytes arrive and when a message is queued; sending alone does
// not extend the deadline.
void Renew(PresencePeer& p) { p.deadline = PresencePeerNow() + PresencePeer::kIdleSeconds; }

// Replaces the error text but keeps the current code. A null text leaves the stored error as it
// is, for instance after ReportError has already set one.
void Fail(PresenceConnection* c, PresencePeer& p, const char* text) {
  if (text) presence_detail::SetError(c, c->errorCode, text);
  p.failed = true;
}

// Sends what the send buffer holds until the socket would block; false on a
// send error.
bool Flush(PresencePeer& p) {
  while (p.socket >= 0 && p.outStart < p.out.size()) {
    int32_t error = 0;
    const size_t left = p.out.size() - p.outStart;
    const int32_t n = platform::TcpSend(p.socket, p.out.data() + p.outStart, uint32_t(left < 65536 ? left : 65536), error);
    // A full socket is no failure: the unsent rest stays from outStart on and goes out in a later
    // pass.
    if (n < 0 && error == platform::kSocketWouldBlock) break;
    if (n <= 0) return false;
    p.outStart += size_t(n);
  }
  if (p.outStart == p.out.size()) {
    p.out.clear();
    p.outStart = 0;
  }
  return true;
}

// Reads what is available (bounded per pass); false when the other side
// closed or the read failed.
bool Read(PresencePeer& p) {
  size_t total = 0;
  char chunk[16384];
  // The bound is tested before each read, so a pass can take up to 16383 bytes more than
  // kReadPerPass.
  while (p.socket >= 0 && total < PresencePeer::kReadPerPass && platform::SocketCanReceive(p.socket)) {
    int32_t error = 0;
    const int32_t n = platform::TcpReceive(p.socket, chunk, sizeof chunk, error);
    if (n < 0 && error == platform::kSocketWouldBlock) break;
    if (n <= 0) return false;
    p.in.append(chunk, size_t(n));
    total += size_t(n);
    Renew(p);
  }
  return true;
}

void CloseSocket(PresencePeer& p) {
  if (p.socket >= 0) {
    platform::TcpShutdown(p.socket, true);
    platform::TcpClose(p.socket);
  }
  // With -1 here, Flush and Read do nothing and report success, and a second close has no effect.
  p.socket = -1;
}

// A buddy message through the connection manager, never back onto a peer.
void SendThroughServer(PresenceConnection* c, int32_t profileId, int32_t type, const std::string& text) {
  std::string out = "\\bm\\" + std::to_string(type) + "\\sesskey\\" + std::to_string(c->sessionKey) + "\\t\\" +
                    std::to_string(profileId) + "\\msg\\";
  out.append(text, 0, kPresenceMaxServerText);
  out += "\\final\\";
  presence_detail::QueueOutput(c, out);
}

// Unsent texts are rerouted only while the connection manager login still stands. The transfer
// code is told before the erase because it receives the peer's address; the reference p dangles
// afterwards.
void Close(PresenceConnection* c, size_t index) {
  PresencePeer& p = *c->peers[index];
  // A message already moved to the send buffer has left the queue, so it is not sent a second time
  // here. Types from 100 up are dropped.
  if (p.profileId > 0 && c->state == kPresenceLoggedIn && c->socket >= 0)
    for (const PresencePeer::Queued& q : p.queue)
      if (q.type < 100) SendThroughServer(c, p.profileId, q.type, q.text);
  Flush(p);  // a last answer ("\anack\") when the socket takes it
  PresenceTransfersPeerClosed(c, &p);
  CloseSocket(p);
  c->peers.erase(c->peers.begin() + ptrdiff_t(index));
}

// Another peer of this profile opened by this side that has not sent its
// signature yet.
bool OtherNeedsSignature(PresenceConnection* c, const PresencePeer& self) {
  // The signature is held once per profile, so SendAuth may clear it only when no other opening
  // peer has yet to send it.
  for (auto& q : c->peers)
    if (q.get() != &self && q->initiator && q->profileId == self.profileId && q->state <= kPeerConnecting) return true;
  return false;
}

void Connect(PresenceConnection* c, PresencePeer& p) {
  const PresenceProfile* profile = PresenceFindProfile(c, p.profileId);
  const PresenceBuddyStatus* status = PresenceFindBuddyStatus(c, p.profileId);
  if (!profile || !status || status->port == 0) {
    Fail(c, p, "Error connecting to a peer.");
    return;
  }
  int32_t error = 0;
  const platform::SocketHandle s = platform::TcpOpen(error);
  if (s == platform::kNoSocket) {
    presence_detail::ReportError(c, kPresenceNetworkError, kPresenceErrorSocket, "There was an error creating a socket.",
                                 false);
    Fail(c, p, nullptr);
    return;
  }
  // Stored before the remaining steps so that Close releases the socket if one of them fails.
  p.socket = s;
  if (!platform::SocketSetBlocking(s, false)) {
    presence_detail::ReportError(c, kPresenceNetworkError, kPresenceErrorSocket,
                                 "There was an error making a socket non-blocking.", false);
    Fail(c, p, nullptr);
    return;
  }
  // The largest buffers the system grants, asked for from small to large.
  for (int32_t size : {16384, 32768, 65536, 131072, 262144}) platform::SocketSetBufferSize(s, true, size);
  for (int32_t size : {16384, 32768, 65536}) platform::SocketSetBufferSize(s, false, size);
  // The status keeps the address in network order and the connect call takes host order, hence
  // ntohl; the port needs no conversion.
  if (!platform::TcpConnectStart(s, ntohl(status->ip), status->port, error)) {
    presence_detail::ReportError(c, kPresenceNetworkError, kPresenceErrorSocket,
                                 "There was an error connecting a socket.", true);
    Fail(c, p, nullptr);
    return;
  }
  p.state = kPeerConnecting;
}

void SendAuth(PresenceConnection* c, PresencePeer& p) {
  PresenceProfile* profile = PresenceFindProfile(c, p.profileId);
  const std::string signature = profile ? profile->peerSignature : std::string();
  p.out += "\\auth\\\\pid\\" + std::to_string(c->profileId) + "\\nick\\" + c->nick + "\\sig\\" + signature + "\\final\\";
  // A signature is used up once the last peer waiting for it has sent it, so a later connection
  // must request a new one. The profile pointer is dead after the removal.
  if (profile && !OtherNeedsSignature(c, p)) {
    profile->peerSignature.clear();
    if (profile->IsEmpty()) PresenceRemoveProfile(c, p.profileId);
  }
  p.state = kPeerAuthenticating;
  if (!Flush(p)) Fail(c, p, nullptr);
}

// The authentication message when complete ("" while it is not); false when
// it has grown past its bound.
bool TakeAuth(PresencePeer& p, std::string& message) {
  const size_t end = p.in.find("\\final\\");
  if (end == std::string::npos) {
    message.clear();
    return p.in.size() <= PresencePeer::kMaxAuth;
  }
  if (end > PresencePeer::kMaxAuth) return false;
  message = p.in.substr(0, end);
  // 7 is the length of "\final\". Bytes behind it stay in the buffer, since frames may follow the
  // authentication message directly.
  p.in.erase(0, end + 7);
  return true;
}

void AuthReply(PresenceConnection* c, PresencePeer& p) {
  std::string m;
  if (!TakeAuth(p, m)) {
    Fail(c, p, nullptr);
    return;
  }
  if (m.empty()) return;
  if (m.rfind("\\aack\\", 0) == 0) {
    p.state = kPeerConnected;
  } else if (m.rfind("\\anack\\", 0) == 0) {
    // The first refusal leads to one more attempt with a new signature; the second gives up.
    if (++p.refusals >= 2) {
      Fail(c, p, "Error getting buddy authorization.");
      return;
    }
    // Perhaps an old signature: ask for a new one and connect anew.
    CloseSocket(p);
    p.in.clear();
    p.out.clear();
    p.outStart = 0;
    p.state = kPeerAwaitingSignature;
    PresenceRequestProfileInfo(c, p.profileId);
  } else {
    Fail(c, p, "Error parsing buddy message.");
  }
}

// The accepting side's half of the handshake. Answers are only placed in the send buffer: "\aack\"
// is flushed by Connected, "\anack\" by Close.
void AuthCheck(PresenceConnection* c, PresencePeer& p) {
  std::string m;
  if (!TakeAuth(p, m)) {
    p.state = kPeerClosed;
    return;
  }
  if (m.empty()) return;
  int32_t sender = 0;
  const bool ok = m.rfind("\\auth\\", 0) == 0 && PresenceHasKey(m, "nick") && PresenceHasKey(m, "sig") &&
                  PresenceParseInt(PresenceValue(m, "pid", 16), sender) && sender > 0 && c->profileId > 0 &&
                  PresenceValue(m, "sig", 32) == PresencePeerSignature(c->password, c->profileId, sender);
  if (!ok) {
    p.out += "\\anack\\\\final\\";
    p.state = kPeerClosed;
    return;
  }
  p.out += "\\aack\\\\final\\";
  // Until this point an accepted peer has no proven profile, so PresenceFindPeerFor skips it and
  // Close reroutes nothing for it.
  p.profileId = sender;
  p.state = kPeerConnected;
}

// Handles the complete messages of the receive buffer.
void Frames(PresenceConnection* c, PresencePeer& p) {
  size_t pos = 0;
  while (p.state == kPeerConnected) {
    const size_t newline = p.in.find('\n', pos);
    if (newline == std::string::npos) {
      // Without this limit a sender that never ends its header line could grow the buffer without
      // end.
      if (p.in.size() - pos > PresencePeer::kMaxHeader) p.state = kPeerClosed;
      break;
    }
    if (newline - pos > PresencePeer::kMaxHeader) {
      p.state = kPeerClosed;
      break;
    }
    const std::string header = p.in.substr(pos, newline - pos);
    int32_t type = 0, length = 0;
    if (header.size() < 5 || header.compare(header.size() - 5, 5, "\\msg\\") != 0 || !PresenceHasKey(header, "m") ||
        !PresenceHasKey(header, "len") || !PresenceParseInt(PresenceValue(header, "m", 16), type) ||
        !PresenceParseInt(PresenceValue(header, "len", 16), length) || length < 0 ||
        size_t(length) > PresencePeer::kMaxData) {
      p.state = kPeerClosed;
      break;
    }
    // Example: "\m\1\len\2\msg\" is 15 characters, so the newline is at 15, the data "hi" at 16
    // and 17, the closing zero byte at 18, and the next frame starts at 19.
    const size_t end = newline + 1 + size_t(length);
    if (p.in.size() < end + 1) break;
    if (p.in[end] != 0) {
      p.state = kPeerClosed;
      break;
    }
    const std::string data = p.in.substr(newline + 1, size_t(length));
    pos = end + 1;
    if (type == kPresenceBuddyText) {
      PresenceQueueBuddyText(c, p.profileId, PresenceWallTime(), data);
    } else if (type == kPresenceBuddyPing) {
      PresencePeerQueue(c, p, kPresenceBuddyPong, "1");
    } else if (type >= kPresenceTransferOffer && type <= kPresenceTransferKeepAlive) {
      // Whether the key is present is passed separately, so the handler can tell a missing key
      // from an empty one.
      PresenceTransferMessage(c, p, type, PresenceValue(header, "xfer", 64), PresenceHasKey(header, "xfer"), data);
    }
    // A pong (nothing waits for one here) and unknown types: nothing.
  }
  // Handled frames are removed together after the loop, as pos indexes the buffer throughout; an
  // incomplete frame stays for the next read.
  p.in.erase(0, pos < p.in.size() ? pos : p.in.size());
}

void Connected(PresenceConnection* c, PresencePeer& p) {
  if (!Flush(p)) {
    p.state = kPeerClosed;
    return;
  }
  // One message at a time is framed, and only into an empty send buffer. The others stay in the
  // queue, where Close can still reroute them.
  while (p.out.empty() && !p.queue.empty()) {
    const PresencePeer::Queued q = std::move(p.queue.front());
    p.queue.pop_front();
    p.out = PresencePeerFrame(q.type, std::string(), q.text);
    if (!Flush(p)) {
      p.state = kPeerClosed;
      return;
    }
  }
  const bool open = Read(p);
  Frames(c, p);
  // Set after Frames, whose loop runs only in the connected state; messages that came just before
  // the close would otherwise be lost.
  if (!open) p.state = kPeerClosed;
}

void Advance(PresenceConnection* c, PresencePeer& p) {
  switch (p.state) {
    case kPeerNew:
    case kPeerAwaitingSignature: {
      const PresenceProfile* profile = PresenceFindProfile(c, p.profileId);
      // A known signature falls through to Connect within the same pass; otherwise the peer waits
      // until the profile has one or the deadline passes.
      if (profile && !profile->peerSignature.empty()) p.state = kPeerSignatureKnown;
      if (p.state != kPeerSignatureKnown) break;
      [[fallthrough]];
    }
    case kPeerSignatureKnown:
      Connect(c, p);
      break;
    case kPeerConnecting: {
      int32_t error = 0;
      const int32_t r = platform::TcpConnectPoll(p.socket, error);
      if (r < 0) Fail(c, p, "Error connecting to a peer.");
      if (r > 0) SendAuth(c, p);
      break;
    }
    case kPeerAuthenticating: {
      // What arrived before the other side closed still counts (its "\anack\").
      const bool open = Read(p);
      if (p.initiator)
        AuthReply(c, p);
      else
        AuthCheck(c, p);
      // Sends a pending "\aack\" and handles frames that arrived along with the authentication,
      // without waiting for another pass.
      if (p.state == kPeerConnected) Connected(c, p);
      // The state test spares a peer that was just refused: it is back to awaiting a signature and
      // must survive the other side's close.
      if (!open && p.state == kPeerAuthenticating) p.state = kPeerClosed;
      break;
    }
    case kPeerConnected:
      Connected(c, p);
      break;
    default:
      break;
  }
}

void AcceptOne(PresenceConnection* c) {
  if (c->listenSocket < 0) return;
  uint32_t ip = 0;
  uint16_t port = 0;
  int32_t error = 0;
  const platform::SocketHandle s = platform::TcpAccept(c->listenSocket, ip, port, error);
  if (s == platform::kNoSocket) return;
  // Beyond the limit the connection is still accepted and then closed, so it does not linger in
  // the listen backlog.
  if (c->peers.size() >= kPresenceMaxPeers || !platform::SocketSetBlocking(s, false)) {
    platform::TcpClose(s);
    return;
  }
  auto p = std::make_unique<PresencePeer>();
  p->state = kPeerAuthenticating;
  p->socket = s;
  Renew(*p);
  c->peers.push_back(std::move(p));
}

}  // namespace presence_peer

int64_t PresencePeerNow() {
  if (presence_peer::gClock) return presence_peer::gClock();
  return int64_t(platform::PerformanceCounter() / uint64_t(platform::PerformanceFrequency()));
}

void PresenceSetPeerClock(int64_t (*now)()) { presence_peer::gClock = now; }

// The hex MD5 of password, own id and sender id joined as decimal text: "pw", 12 and 345 give the
// digest of "pw12345". The first id is the accepting side's, the second the opening side's, so
// swapping them breaks the check.
std::string PresencePeerSignature(const std::string& password, int32_t ownProfileId, int32_t senderProfileId) {
  const std::string text = password + std::to_string(ownProfileId) + std::to_string(senderProfileId);
  char out[33];
  platform::Md5Hex(text.data(), text.size(), out);
  return out;
}

// The length counts the data alone, not the closing zero byte, so data may itself contain zeros or
// newlines.
std::string PresencePeerFrame(int32_t type, const std::string& key, const std::string& data) {
  std::string out = "\\m\\" + std::to_string(type);
  if (!key.empty()) out += "\\xfer\\" + key;
  out += "\\len\\" + std::to_string(data.size()) + "\\msg\\\n";
  out += data;
  out += '\0';
  return out;
}

// Peers this side opened match before they are connected, so messages can be queued early. The
// comparison relies on the order of the state values.
PresencePeer* PresenceFindPeerFor(PresenceConnection* c, int32_t profileId) {
  for (auto& p : c->peers)
    if (p->profileId == profileId && !p->failed &&
        (p->state == kPeerConnected || (p->initiator && p->state < kPeerConnected)))
      return p.get();
  return nullptr;
}

// Null when the peer limit is reached. The list owns the peer; the pointer survives growth of the
// list but not Close.
PresencePeer* PresenceOpenPeer(PresenceConnection* c, int32_t profileId) {
  if (c->peers.size() >= kPresenceMaxPeers) return nullptr;
  auto p = std::make_unique<PresencePeer>();
  p->initiator = true;
  p->profileId = profileId;
  presence_peer::Renew(*p);
  const PresenceProfile* profile = PresenceFindProfile(c, profileId);
  if (profile && !profile->peerSignature.empty()) {
    p->state = kPeerSignatureKnown;
  } else {
    p->state = kPeerAwaitingSignature;
    PresenceRequestProfileInfo(c, profileId);
  }
  c->peers.push_back(std::move(p));
  return c->peers.back().get();
}

// Works in any state before closing; Connected does the sending in a later pass.
void PresencePeerQueue(PresenceConnection*, PresencePeer& peer, int32_t type, const std::string& text) {
  peer.queue.push_back({type, text});
  presence_peer::Renew(peer);
}

bool PresencePeerSendTransfer(PresenceConnection* c, PresencePeer& peer, int32_t type, const std::string& key,
                              const std::string& data) {
  // Bytes already waiting must go first, so the frame is just appended then. True means accepted
  // for sending, not delivered.
  const bool waiting = !peer.out.empty();
  peer.out += PresencePeerFrame(type, key, data);
  if (waiting || presence_peer::Flush(peer)) return true;
  presence_detail::ReportError(c, kPresenceNetworkError, kPresenceErrorSocket, "There was an error sending on a socket.",
                               false);
  peer.state = kPeerClosed;
  return false;
}

void PresenceProcessPeers(PresenceConnection* c) {
  presence_peer::AcceptOne(c);
  // Indices: a pass only adds peers at the end (a reply may open none).
  for (size_t i = 0; i < c->peers.size(); ++i) {
    PresencePeer& p = *c->peers[i];
    p.failed = false;
    presence_peer::Advance(c, p);
  }
  const int64_t now = PresencePeerNow();
  // Runs backwards because Close erases the entry, which shifts only peers already visited.
  for (size_t i = c->peers.size(); i-- > 0;) {
    const PresencePeer& p = *c->peers[i];
    if (p.state == kPeerClosed || p.failed || now > p.deadline) presence_peer::Close(c, i);
  }
}

// Call it while still logged in if queued texts are to reach the connection manager's output
// buffer.
void PresenceCloseAllPeers(PresenceConnection* c) {
  while (!c->peers.empty()) presence_peer::Close(c, c->peers.size() - 1);
  PresenceTransfersConnectionLost(c);
}

bool PresencePeerAwaitsSignature(PresenceConnection* c, int32_t profileId) {
  for (auto& p : c->peers)
    if (p->initiator && p->profileId == profileId && p->state <= kPeerSignatureKnown) return true;
  return false;
}

// Feeds bytes through the same parsers as a socket read. Replies stay in the send buffer or queue,
// and false means the peer is to be closed.
bool PresencePeerTakeInput(PresenceConnection* c, PresencePeer& peer, const char* data, size_t length) {
  peer.in.append(data, length);
  if (peer.state == kPeerAuthenticating) {
    if (peer.initiator)
      presence_peer::AuthReply(c, peer);
    else
      presence_peer::AuthCheck(c, peer);
  }
  if (peer.state == kPeerConnected) presence_peer::Frames(c, peer);
  return peer.state != kPeerClosed && !peer.failed;
}
