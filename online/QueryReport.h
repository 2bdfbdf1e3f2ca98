#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Announces a hosted Internet game to the reporting master server: heartbeats
// carrying the game's keys, the answer to the master's challenge (derived
// from the game's secret key), keep-alives for the master's address mapping,
// and answers to the key queries, echoes and client messages that the master
// and other players send to the query port. The values of the keys come from
// the game through the key callbacks; every callback runs inside Think (or
// HandleDatagram) with the user value given at set-up as its last argument.
//
// One default instance exists for callers that pass none; Create makes more.
// Shutdown frees a created instance. Main thread only. IPv4 addresses are in
// network order, ports in host order, times in milliseconds of the tick count.
class QueryReport {
 public:
  static constexpr uint32_t kBufferSize = 2048;
  static constexpr uint32_t kMaxKeys = 254;
  static constexpr uint32_t kPortsTried = 100;
  static constexpr uint32_t kMaxLocalAddresses = 5;
  static constexpr uint32_t kMessageKeysKept = 10;
  static constexpr uint32_t kMaxDatagramsPerThink = 64;
  // The longest datagram read from the query port (longer ones are skipped).
  static constexpr uint32_t kMaxDatagram = 255;
  // Set-up errors and the error of a silent master server.
  enum Error : int32_t { kNoError = 0, kSocketError = 1, kBindError = 2, kResolveError = 3, kNoChallenge = 5 };
  // Key groups.
  enum KeyType : int32_t { kServerKey = 0, kPlayerKey = 1, kTeamKey = 2 };
  // Answer and packet types on the wire.
  enum PacketType : uint8_t {
    kQuery = 0,
    kChallenge = 1,
    kEcho = 2,
    kHeartbeat = 3,
    kAddError = 4,
    kEchoResponse = 5,
    kClientMessage = 6,
    kClientMessageAck = 7,
    kKeepAlive = 8
  };
  static constexpr uint32_t kHeartbeatIntervalMs = 60000;
  static constexpr uint32_t kKeepAliveIntervalMs = 20001;
  static constexpr uint32_t kChallengeRetryMs = 10001;
  static constexpr uint32_t kStateChangedMinMs = 10000;
  static constexpr const char* kNoChallengeMessage = "No challenge value was received from the master server.";
  // What begins a client message that carries a negotiation cookie.
  static constexpr uint8_t kNatMagic[6] = {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2};

  // The output of one answer: values are appended as zero-ended texts.
  struct Buffer {
    char data[kBufferSize];
    uint32_t length = 0;
    bool Full() const { return length >= kBufferSize; }
  };
  struct KeyBuffer {
    uint8_t ids[kMaxKeys];
    uint32_t count = 0;
  };

  using ServerKeyCallback = void (*)(int32_t keyId, Buffer* buffer, void* user);
  using PlayerKeyCallback = void (*)(int32_t keyId, int32_t index, Buffer* buffer, void* user);
  using TeamKeyCallback = void (*)(int32_t keyId, int32_t index, Buffer* buffer, void* user);
  using KeyListCallback = void (*)(int32_t keyType, KeyBuffer* keys, void* user);
  using CountCallback = int32_t (*)(int32_t keyType, void* user);
  using AddErrorCallback = void (*)(int32_t code, const char* message, void* user);
  using NatNegotiateCallback = void (*)(uint32_t cookie, void* user);
  using ClientMessageCallback = void (*)(const uint8_t* data, int32_t length, void* user);

  struct Callbacks {
    ServerKeyCallback serverKey = nullptr;
    PlayerKeyCallback playerKey = nullptr;
    TeamKeyCallback teamKey = nullptr;
    KeyListCallback keyList = nullptr;
    CountCallback count = nullptr;
    AddErrorCallback addError = nullptr;
    NatNegotiateCallback natNegotiate = nullptr;
  };

  static QueryReport& Default();
  // A fresh instance; Shutdown frees it.
  static QueryReport* Create();

  // Opens a UDP socket on the first free port of firstPort .. firstPort + 99
  // (bindAddress none, empty or 127.0.0.1: every address; firstPort 0: one the
  // system chooses) and sets up as InitSocket does. 0 or an Error.
  int32_t Init(const char* bindAddress, uint16_t firstPort, const char* gameName, const std::string& secretKey,
               bool isPublic, bool natNegotiate, const Callbacks& callbacks, void* user);
  // Sets up on a socket that the caller owns and reads: it hands this
  // instance the datagrams of the query port through HandleDatagram. A public
  // instance resolves the reporting master ("ReportServer" of the online
  // settings): 0, or kResolveError when it is unset or cannot be resolved.
  int32_t InitSocket(int32_t socket, uint16_t queryPort, const char* gameName, const std::string& secretKey,
                     bool isPublic, bool natNegotiate, const Callbacks& callbacks, void* user);
  // Hands the set-up socket to this instance: Think reads it, Shutdown closes it.
  void TakeSocket();
  // A UDP socket as Init opens it (the first free port of firstPort ..
  // firstPort + 99, or one the system chooses for 0), its port in port; a
  // negative Error when none. CloseSocket closes one that no instance took.
  static int32_t OpenSocket(const char* bindAddress, uint16_t firstPort, uint16_t& port);
  static void CloseSocket(int32_t socket);
  void SetClientMessageCallback(ClientMessageCallback callback) { clientMessage_ = callback; }

  // Heartbeat timing (public instances), then every waiting datagram of an
  // own socket (at most kMaxDatagramsPerThink).
  void Think();
  // A heartbeat with state 1 when at least 10000 ms passed since the last one.
  void SendStateChanged();
  // A last heartbeat with state 2, the own socket closed; a created instance
  // is freed (do not use it afterwards).
  void Shutdown();

  // One datagram that arrived at the query port from ip:port.
  void HandleDatagram(const uint8_t* data, size_t length, uint32_t ip, uint16_t port);

  static void AddKeyId(KeyBuffer* keys, int32_t keyId);  // ids 1..254 only
  static void AddString(Buffer* buffer, const char* text);
  static void AddInt(Buffer* buffer, int32_t value);
  // The key's name: the standard ones 1..29, the game's own registered
  // ones, else "unknown".
  static const char* KeyName(int32_t keyId);
  // Names one of the game's own keys (30..253); false for another id or an
  // empty name. The name is copied.
  static bool RegisterKeyName(int32_t keyId, const char* name);

  // The answer to a challenge: the text enciphered with the secret key,
  // written in unpadded base64. Empty for an empty key.
  static std::string ChallengeResponse(const std::string& challenge, const std::string& secretKey);

  // The tick count this class times by (none: the system's); tests move it.
  using TickSource = uint32_t (*)();
  static void SetTickSource(TickSource source);

  // State for tests and the program that drives it.
  bool IsSetUp() const { return setUp_; }
  int32_t Socket() const { return socket_; }
  uint16_t QueryPort() const { return queryPort_; }
  int32_t ChallengeState() const { return challengeState_; }
  const uint8_t* InstanceKey() const { return instanceKey_; }

 private:
  QueryReport() = default;
  void SendHeartbeat(int32_t state);
  void SendKeepAlive();
  void SendTo(const uint8_t* data, uint32_t length, uint32_t ip, uint16_t port);
  // The three groups' keys and values as a query asking for all of them.
  void WriteAllKeys(Buffer& out);
  void WriteGroup(Buffer& out, int32_t type, const uint8_t* ids, uint32_t count, bool all);
  void WriteValue(Buffer& out, int32_t type, int32_t keyId, int32_t index);
  int32_t Count(int32_t type);
  void AnswerQuery(const uint8_t* data, size_t length, uint32_t ip, uint16_t port);
  void AnswerLegacy(uint32_t ip, uint16_t port);
  void AnswerChallenge(const uint8_t* data, size_t length, uint32_t ip, uint16_t port);
  void ReceiveMessage(const uint8_t* data, size_t length, uint32_t ip, uint16_t port);
  // Ends a call that ran callbacks; frees an instance shut down meanwhile.
  void Leave();

  bool setUp_ = false;
  int32_t busy_ = 0;
  bool freeLater_ = false;
  int32_t socket_ = -1;
  bool ownsSocket_ = false;
  std::string gameName_;
  std::string secretKey_;
  uint8_t instanceKey_[4] = {};
  Callbacks callbacks_;
  ClientMessageCallback clientMessage_ = nullptr;
  void* user_ = nullptr;
  uint32_t lastHeartbeat_ = 0;
  uint32_t lastKeepAlive_ = 0;
  bool heartbeatSent_ = false;
  int32_t challengeState_ = 1;
  bool isPublic_ = false;
  uint16_t queryPort_ = 0;
  bool natNegotiate_ = false;
  uint32_t masterIp_ = 0;
  uint16_t masterPort_ = 0;
  uint32_t localAddresses_[kMaxLocalAddresses] = {};
  uint32_t localAddressCount_ = 0;
  uint32_t messageKeys_[kMessageKeysKept] = {};
  uint32_t messageKeysKept_ = 0;
  uint32_t messageKeyPosition_ = 0;
};
