#pragma once
#include <cstddef>
#include <cstdint>

// NAT negotiation: two players behind address translators register one
// 32-bit cookie with the service's two negotiation servers ("NatServer1" and
// "NatServer2" of the online settings), learn each other's public address
// from them and ping each other until each has heard the other, which opens
// the translators' mappings. The result is a socket and a peer address over
// which the game's transport can talk: a socket of the negotiation's own
// (handed over to the caller) or the game's socket, when one was given.
//
// Callbacks run inside NatThink. Main thread only. IPv4 addresses are in
// network order, ports in host order, times in milliseconds of the tick count.

// What a negotiation needs of the game's socket: sending one datagram (ip
// in host order here, as the platform's sockets take it) and its port.
class NatGameSocket {
 public:
  virtual ~NatGameSocket() = default;
  virtual bool SendTo(const uint8_t* data, uint32_t length, uint32_t hostIp, uint16_t port) = 0;
  virtual uint16_t LocalPort() const = 0;
};

struct NatPeerAddress {
  uint32_t ip = 0;  // network order
  uint16_t port = 0;
};

enum NatStartResult : int32_t { kNatStarted = 0, kNatNoRecord = 1, kNatNoSocket = 2, kNatNoServers = 3 };
enum NatResult : int32_t { kNatSuccess = 0, kNatNoPartner = 1, kNatTimedOut = 2, kNatServerFailure = 3 };
enum NatState : int32_t { kNatRegistering = 0, kNatRegistered = 1, kNatConnecting = 2, kNatConnected = 3, kNatFinished = 4 };

// (state 1 registered or 2 connecting, user)
using NatProgressCallback = void (*)(int32_t state, void* user);
// (result, the own socket handed over (the caller closes it) or -1, the game
// socket of a success over it or none, the peer or none, user). Exactly one
// per started negotiation.
using NatCompletedCallback = void (*)(int32_t result, int32_t ownSocket, NatGameSocket* gameSocket,
                                      const NatPeerAddress* peer, void* user);

namespace nat {
constexpr uint8_t kMagic[6] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2};
constexpr uint8_t kVersion = 2;
enum PacketType : uint8_t {
  kInit = 0,
  kInitAck = 1,
  kAddressTest = 2,
  kAddressTestAnswer = 3,
  kConnect = 5,
  kConnectAck = 6,
  kConnectPing = 7
};
enum PortType : uint8_t { kGamePort = 0, kOwnPort = 1, kOwnPortChecked = 2 };
constexpr uint32_t kInitSize = 21;
constexpr uint32_t kConnectSize = 20;
constexpr uint32_t kPingSize = 20;
constexpr uint16_t kServerPort = 27901;
constexpr uint32_t kInitRetryMs = 500;
constexpr uint32_t kInitMaxRetries = 30;
constexpr uint32_t kPingRetryMs = 700;
constexpr uint32_t kPingMaxRetries = 20;
constexpr uint32_t kPartnerWaitMs = 60000;
constexpr uint32_t kConnectedWaitMs = 5000;
constexpr uint32_t kMaxNegotiations = 16;
constexpr uint32_t kMaxDatagram = 512;
constexpr uint32_t kMaxDatagramsPerThink = 64;
// Datagrams handed over from the game port wait for the next NatThink.
constexpr uint32_t kMaxHandedOver = 32;
}  // namespace nat

// Starts a negotiation on a socket of its own.
int32_t NatNegotiate(uint32_t cookie, int32_t clientIndex, NatProgressCallback progress,
                     NatCompletedCallback completed, void* user);
// Starts one that meets the partner over gameSocket (none: its own socket).
int32_t NatNegotiateWithSocket(NatGameSocket* gameSocket, uint32_t cookie, int32_t clientIndex,
                               NatProgressCallback progress, NatCompletedCallback completed, void* user);
// A datagram the game's transport read on gameSocket's port (from ip:port).
// It is copied and handled at the next NatThink (the transport hands it over
// under its own lock); false when it is no negotiation packet or
// nat::kMaxHandedOver already wait.
bool NatProcessPacket(const uint8_t* data, size_t length, uint32_t ip, uint16_t port, NatGameSocket* gameSocket);
// Handles the handed-over datagrams, then pumps every negotiation (the last
// started first): reading its socket, retries, time-outs and completion.
void NatThink();

// Negotiations not yet removed (tests, the fuzz target).
uint32_t NatNegotiationCount();
// The state of the first negotiation of cookie and clientIndex; -1 for none.
int32_t NatStateOf(uint32_t cookie, int32_t clientIndex);
// Ends every negotiation started with this user without a callback, closing
// its own socket (an owner that goes away while one runs).
void NatCancel(void* user);
// Ends every negotiation without a callback and forgets the servers'
// addresses (tests; a program's end).
void NatShutdown();
using NatTickSource = uint32_t (*)();
void NatSetTickSource(NatTickSource source);
