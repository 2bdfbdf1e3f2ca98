#pragma once
#include <cstdint>
#include <deque>
#include <string>

struct PresenceConnection;

// Direct connections between buddies' clients. The side that opens one
// proves itself with the signature the presence service gave it for the
// buddy; the accepting side checks it against the digest of its own password
// and both profile ids. Connected peers carry framed messages:
//   "\m\" type ["\xfer\" key] "\len\" n "\msg\" newline, n bytes, a zero byte.

enum PresencePeerState : int32_t {
  kPeerNew = 100,
  kPeerAwaitingSignature = 101,
  kPeerSignatureKnown = 102,
  kPeerConnecting = 103,
  kPeerAuthenticating = 104,
  kPeerConnected = 105,
  kPeerClosed = 106,
};

struct PresencePeer {
  // Bounds on what the other side can make this client hold.
  static constexpr size_t kMaxHeader = 1024;      // a frame header before its newline
  static constexpr size_t kMaxAuth = 1024;        // an authentication message before "\final\"
  static constexpr size_t kMaxData = 1024 * 1024;  // a frame's "\len\"
  static constexpr size_t kReadPerPass = 262144;
  static constexpr int64_t kIdleSeconds = 300;

  struct Queued {
    int32_t type;
    std::string text;
  };
  int32_t state = kPeerNew;
  bool initiator = false;
  int32_t socket = -1;
  int32_t profileId = -1;  // the other side; -1 until an accepting side has checked it
  int64_t deadline = 0;     // seconds of the peer clock
  int32_t refusals = 0;     // "\anack\" answers so far
  bool failed = false;      // handling failed this pass
  std::string in, out;
  size_t outStart = 0;
  std::deque<Queued> queue;
};

// At most this many peers at once; a connection beyond it is closed at once.
constexpr size_t kPresenceMaxPeers = 32;

// The peer of that profile a message should go on: connected, or being
// opened by this side. None otherwise.
PresencePeer* PresenceFindPeerFor(PresenceConnection* c, int32_t profileId);
// A new peer opened by this side towards a buddy whose status gave a port;
// none when the peers are at their limit.
PresencePeer* PresenceOpenPeer(PresenceConnection* c, int32_t profileId);
// Frames a buddy message onto the peer's outgoing queue.
void PresencePeerQueue(PresenceConnection* c, PresencePeer& peer, int32_t type, const std::string& text);
// Writes a transfer message into the send buffer and sends what it can;
// false (error reported) when the send failed.
bool PresencePeerSendTransfer(PresenceConnection* c, PresencePeer& peer, int32_t type, const std::string& key,
                              const std::string& data);
// One pass: accept one connection, advance every peer, close the failed,
// closed and idle ones.
void PresenceProcessPeers(PresenceConnection* c);
// Closes every peer (its queued texts go through the connection manager
// while it is logged in).
void PresenceCloseAllPeers(PresenceConnection* c);
// Whether a peer waits for this buddy's signature from its profile information.
bool PresencePeerAwaitsSignature(PresenceConnection* c, int32_t profileId);
// The signature the accepting side expects: MD5 hex of password, own profile id, sender's profile id.
std::string PresencePeerSignature(const std::string& password, int32_t ownProfileId, int32_t senderProfileId);
// Frames one peer message.
std::string PresencePeerFrame(int32_t type, const std::string& key, const std::string& data);

// The clock of the idle deadlines, in seconds (the monotonic clock unless a
// test installs its own; nullptr restores it).
void PresenceSetPeerClock(int64_t (*now)());
int64_t PresencePeerNow();
// Feeds bytes into a connected peer as if read from its socket and handles
// the complete messages; false when they put it in state 106 (the fuzz harness).
bool PresencePeerTakeInput(PresenceConnection* c, PresencePeer& peer, const char* data, size_t length);
