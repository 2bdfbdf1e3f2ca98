#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "foundation/Z_ValueList.h"
#include "net/Z_NetAddress.h"
#include "net/Z_PumperParams.h"

class Z_PacketBufferPool;
class Z_Pumper;
class Z_SessionOnlineClient;
class Z_String;
struct Z_SessionTransfer;
class Z_ByteReader;
struct Z_PacketBuffer;
struct Z_SendList;

// Start parameters of a session.
struct Z_SessionParams {
  Z_PacketBufferPool* pool = nullptr;
  uint32_t gameId = 0;
  uint32_t protocol = 0;
  uint32_t maxPlayers = 8;
  uint32_t maxDatagram = 256;
  uint32_t maxTurnPayload = 256;
  uint32_t sessionInfoCap = 256;
  uint32_t gameInfoCap = 256;
  uint32_t playerDataCap = 256;
  uint32_t turnHistory = 4;
  Z_PumperParams pumper;

  bool IsValid() const;
};

struct Z_SessionHostParams {
  uint32_t sessionInfoLength = 0;
  uint32_t gameInfoLength = 0;
  uint32_t playerDataLength = 0;
  const void* sessionInfo = nullptr;
  const void* gameInfo = nullptr;
  const void* playerData = nullptr;
  // The id the hosting player takes (0 in a networked game; a local game may
  // host in the slot its player plays).
  int32_t localId = 0;
};

struct Z_SessionJoinParams {
  Z_NetAddress host;
  uint32_t serial = 0xFFFFFFFFu;
  uint32_t playerDataLength = 0;
  const void* playerData = nullptr;
  uint32_t joinDataLength = 0;
  const void* joinData = nullptr;
};

struct Z_SessionEvent {
  uint32_t event = 0;
  int32_t player = -1;
  uint32_t value = 0;
  uint32_t extra = 0;
};

// Bytes with a fixed capacity: longer data is refused.
struct Z_SessionBlob {
  uint32_t capacity = 0;
  std::vector<uint8_t> bytes;
  bool Set(const void* data, uint32_t length);
  uint32_t Length() const { return uint32_t(bytes.size()); }
};

// A hosted session that answered a discovery query.
struct Z_FoundSession {
  uint32_t lastReply = 0;
  Z_NetAddress address;
  uint32_t serial = 0;
  std::vector<uint8_t> sessionInfo;
  uint32_t reportedIPv4 = 0;
};

// One player slot of a session (the player id is the slot index).
struct Z_SessionPlayer {
  enum State : int32_t { kFree = 0, kConnecting = 1, kAdmitted = 2, kInExchange = 3, kActive = 4, kLeaving = 5, kGone = 6 };

  int32_t state = -1;
  uint32_t stateTime = 0;
  int32_t id = -1;
  uint32_t connection = 0xFFFFFFFFu;
  int32_t packetCounter = -1;
  bool initiated = false;
  bool introduced = false;
  bool active = false;
  Z_SessionBlob playerData;
  uint32_t address = 0;
  uint32_t cookie = 0;
  int32_t startTurn = -1;
  std::vector<uint8_t> ackFlags;
  int32_t leaveTurn = -1;
  // The reason its removal at leaveTurn reports (left, or dropped for lag).
  uint32_t leaveReason = 1;
  // The last own turn sent to this player: a turn sent again after a failed
  // send goes only to those that did not get it.
  int32_t turnSent = -1;
  // Set by AcceptJoin until admission: the host waits for kind 18 from flagged players.
  bool awaitingAdmission = false;
  // Lag bookkeeping, reset by the lag watch.
  uint32_t ackPeriod = 1000;
  uint32_t receiveTime = 0;
  uint32_t ackSentTime = 0;
  uint32_t idleSince = 0;
  bool silent = false;
  bool lagConfirmed = false;
  // The packet numbers this player last reported holding, by player id (-1 none).
  std::vector<int32_t> reported;
  // Delay samples of its acknowledgements in ms, newest first.
  std::deque<int32_t> delaySamples;
  // The player ids this player considers lost (its vote), one byte per id.
  std::vector<uint8_t> flagged;

  void Reset(uint32_t now);
  bool HasConnection() const { return connection != 0xFFFFFFFFu; }
};

// The multiplayer session core: a full mesh of up to maxPlayers players over
// the transport (Z_Pumper), one of them the host. It numbers, admits and drops
// players, carries user messages and reports every change as numbered events.
// A session whose pumper has no socket runs the same code for one player over
// a loopback connection.
//
// The turn exchange (Z_SessionTurns.cpp) keeps every player's received turn
// packets and hands the game one complete set per turn; its lag watch lets the
// players vote a silent player out and drop it at a turn every machine reaches.
class Z_Session {
 public:
  enum SessionState : int32_t { kIdle = 0, kStarted = 1, kJoining = 2, kInSession = 3, kClosing = 4 };
  static constexpr uint32_t kEventCount = 30;
  static constexpr uint32_t kMaxPlayersLimit = 10;
  static constexpr uint32_t kJoinTimeout = 60000;
  static constexpr uint32_t kPendingTimeout = 60000;
  static constexpr uint32_t kMaxWaitingDatagrams = 64;
  static constexpr uint32_t kNoConnection = 0xFFFFFFFFu;

  // Session disconnect reasons.
  enum Reason : uint32_t {
    kNotInSession = 0, kLeft = 1, kFull = 2, kMessageTooSmall = 3, kParamsDiffer = 4, kProtocolDiffers = 5,
    kNoSlot = 6, kNeverIntroduced = 7, kRejected = 8, kNotAccepting = 10, kLagDrop = 11, kHostClosed = 12,
  };

  using EventHandler = void (*)(const Z_SessionEvent* event, void* user);
  using CloseCallback = void (*)(void* user);
  // Filled by the turn exchange: a turn packet (kind 28, header skipped) from a player.
  using TurnSendHook = void (*)(int32_t turn, const uint8_t* packet, uint32_t length, void* user);

  Z_Session();
  ~Z_Session();
  Z_Session(const Z_Session&) = delete;
  Z_Session& operator=(const Z_Session&) = delete;

  static Z_Session& Instance();

  bool Start(const Z_SessionParams& params);
  bool Host(const Z_SessionHostParams& params);
  bool Join(const Z_SessionJoinParams& params);
  void Disconnect(CloseCallback callback, void* user);
  void Stop();
  void Pump(bool deliver);

  bool AcceptJoin(int32_t id);
  bool RejectJoin(int32_t id);
  const uint8_t* GetJoinRequest(int32_t id, uint32_t& length);
  bool KickPlayer(int32_t id, uint32_t reason, bool graceful);
  void SetOpenSlots(uint32_t n);
  bool SetAcceptingPlayers(bool accept);
  bool SetListed(bool listed);
  bool SendMessage(uint32_t length, const void* data, uint32_t target, int32_t playerId);
  Z_PacketBuffer* ReceiveMessage(int32_t& playerId);
  bool SetSessionInfo(const void* data, uint32_t length);
  bool SetPlayerData(const void* data, uint32_t length);
  void CancelPendingConnections();
  int32_t GetPlayerPing(int32_t id);
  uint32_t GetPlayerAddress(int32_t id);
  bool AllPlayersReady();
  void SetEventHandler(uint32_t event, EventHandler handler, void* user);
  void SetConnectionTimeouts(uint32_t a, uint32_t b);
  // What the core carried since it started: user messages and turn packets
  // sent (one per player they went to), messages and datagrams received.
  struct Counters {
    uint32_t userMessagesSent = 0;
    uint32_t turnPacketsSent = 0;
    uint32_t messagesReceived = 0;
    uint32_t datagramsReceived = 0;
    bool Any() const { return userMessagesSent | turnPacketsSent | messagesReceived | datagramsReceived; }
  };
  const Counters& GetCounters() const { return counters_; }
  // How long a player may stay on its way into the game (states 1..3) while
  // the session lags before the host flags it.
  static constexpr uint32_t kSlowAdmissionMs = 60000;

  int32_t GetState() const { return state_; }
  bool IsListed() const { return state_ == kInSession && listed_; }
  uint32_t GetPlayerCount() const;
  uint32_t GetMaxPlayers() const { return state_ == kInSession ? maxPlayers_ : 0; }
  int32_t GetHostPlayerId() const { return state_ == kInSession ? hostId_ : -1; }
  int32_t GetSentTurn() const { return state_ == kInSession ? sentTurn_ : -1; }
  int32_t GetExecutedTurn() const { return state_ == kInSession ? executedTurn_ : -1; }
  int32_t GetLocalPlayerId() const { return state_ == kInSession ? localId_ : -1; }
  bool IsHost() const { return isHost_; }
  uint32_t GetCookie() const { return cookie_; }
  uint32_t GetSessionSerial() const { return sessionSerial_; }
  uint32_t GetHostConnection() const { return hostConnection_; }
  // A copy of a player's entry (state -1 when the id is out of range or the session is idle).
  Z_SessionPlayer GetPlayer(int32_t id) const;
  const std::vector<uint8_t>& GameInfo() const { return gameInfo_.bytes; }
  const std::vector<uint8_t>& SessionInfo() const { return sessionInfo_.bytes; }
  Z_Pumper* GetPumper() const { return pumper_; }
  Z_PacketBufferPool* GetPool() const { return pool_; }
  uint32_t WaitingDatagrams() const { return datagrams_.Count(); }
  Z_PacketBuffer* ReceiveDatagram();

  // Message builders (also the fuzz corpus's): the bytes of one session message.
  static std::vector<uint8_t> BuildJoinRequest(const Z_SessionParams& p, const void* data, uint32_t length);
  static std::vector<uint8_t> BuildPair(uint8_t kind, uint32_t a, uint32_t b);
  static std::vector<uint8_t> BuildWord(uint8_t kind, uint32_t a);
  static std::vector<uint8_t> BuildData(uint8_t kind, const void* data, uint32_t length);
  static std::vector<uint8_t> BuildPlayerData(uint8_t kind, uint32_t cookie, uint32_t ip, const void* data, uint32_t length);
  static std::vector<uint8_t> BuildGreeting(int32_t sender, int32_t nextTurn, uint32_t ip, uint32_t cookie);

  // Hands a message to the receive path as if it came on a connection (fuzzing and tests).
  void InjectMessage(uint32_t connection, const uint8_t* data, uint32_t length);
  // As if a connectionless datagram came from an address.
  void InjectDatagram(const uint8_t* data, uint32_t length, const Z_NetAddress& from);

  // The pumper's callbacks (installed at Start).
  void OnPumperEvent(uint32_t index, uint32_t connection, uint32_t value, uint32_t extra);
  void OnPumperClosed() { pumperClosed_ = true; }

  // ---- Turn exchange ----
  // A packet more than this many turns ahead of the executed turn cannot come
  // from a player in lockstep: its sender is dropped.
  static constexpr uint32_t kMaxTurnsAhead = 64;
  static constexpr uint32_t kMaxDelaySamples = 100;
  static constexpr uint32_t kMaxRelayedPacket = 1024;
  static constexpr uint32_t kLagDropReason = 16;

  // Sends the local turn packet (the list, without header) to every player in
  // the exchange, this one included. excluded -1: the kind-28 header goes in
  // front and the sent turn advances; else the list goes as it is to all but
  // that player. False (and the turn not advanced) when a send fails.
  bool SendTurn(Z_SendList& list, int32_t excluded);
  // Fills count slots, by player id, with the packets of the executed turn
  // (null for players not taking part) and advances the turn. The buffers stay
  // the session's (held for a few turns); false while the turn is incomplete.
  bool GatherTurn(uint32_t count, Z_PacketBuffer** out);
  bool IsPlayerInTurn(int32_t id, bool takingPart);
  int32_t GetLastPacketNumber(int32_t id);
  void SetInGame(bool flag);
  bool InGame() const { return inGame_; }
  void SetLagThreshold(uint32_t ms);
  bool IsLagging() const { return lagging_; }
  // The local player's vote to drop a player.
  void FlagPlayer(int32_t id);
  uint32_t GetPlayerIdleTime(int32_t id);
  int32_t GetPlayerDelaySample(int32_t id, uint32_t n);
  // Whether the player takes part in turn t.
  bool TakesPartIn(int32_t id, int32_t t) const;

  // A player whose packets travel outside the session's connections (a pipe to
  // another process, or a test): it takes part from the executed turn on, its
  // packets are handed in through DeliverTurnPacket (the receive path of
  // turn packets) and every sent turn goes to the send hook.
  bool AddLoopbackPeer(int32_t slot);
  bool DeliverTurnPacket(int32_t slot, const uint8_t* packet, uint32_t length);
  void SetTurnSendHook(TurnSendHook hook, void* user);
  bool InSession() const { return state_ == kInSession; }
  // Whether the player takes part in the executed turn.
  bool TakesPart(int32_t slot) const;
  // The game's turn counters: the next turn to send and the next to execute
  // (0 when not in a session).
  uint32_t SentTurn() const;
  uint32_t ExecutedTurn() const;
  // The packets held from a player (tests).
  uint32_t HeldPackets(int32_t id) const;
  // Message builders of the turn exchange (also the fuzz corpus's).
  // Kind 22 with the flag words and packet numbers as given (any count, for tests and fuzzing).
  static std::vector<uint8_t> BuildAcknowledgement(int32_t turn, uint32_t n, const std::vector<uint32_t>& flagWords,
                                                   const std::vector<int32_t>& numbers);
  static std::vector<uint8_t> BuildRelayedTurn(int32_t player, int32_t turn, const uint8_t* packet, uint32_t length);

  // ---- Discovery, pings and address translation (Z_SessionDiscovery.cpp) ----
  static constexpr uint32_t kLocalSearchPeriod = 750;
  static constexpr uint32_t kAddressSearchPeriod = 2000;
  static constexpr uint32_t kFoundSearchPeriod = 3000;
  // Every replying address and serial makes a record: a flood of forged
  // replies stops here.
  static constexpr uint32_t kMaxFoundSessions = 64;
  static constexpr uint32_t kPingPeriod = 2000;
  static constexpr uint32_t kMaxPings = 100;
  using FoundSessionCallback = void (*)(const Z_FoundSession& found, void* user);

  // Searches the local network for hosted sessions on a port (state 1 only).
  void StartLocalSearch(uint32_t port);
  // Queries one host, or negotiates a way to it through the online client.
  void QueryAddress(const Z_NetAddress& address, bool viaTranslation);
  void StopSearch();
  void EnumSessions(FoundSessionCallback callback, void* user);
  uint32_t FoundSessions() const { return uint32_t(foundSessions_.size()); }
  bool IsSearching() const { return searchOn_; }
  uint32_t SearchPeriod() const { return searchPeriod_; }
  // The one host the search asks (a query of an address, or the address the
  // translation found for it); false for a search of the local network.
  bool DirectedSearchTarget(Z_NetAddress& out);
  // The broadcast address local searches go to, in host order; 0 restores the
  // limited broadcast. Tests keep their queries on the loopback network.
  void SetBroadcastAddress(uint32_t ip) { broadcastOverride_ = ip; }
  uint32_t OutstandingPings() const { return uint32_t(pings_.size()); }
  // The online client used for address translation (not owned), and the
  // switch that lets the session use it (off unless turned on).
  void SetOnlineClient(Z_SessionOnlineClient* client);
  void SetAddressTranslation(bool on);
  uint32_t NatCookies() const { return uint32_t(natCookies_.size()); }
  static std::vector<uint8_t> BuildQuery(uint32_t gameId, uint32_t protocol);
  static std::vector<uint8_t> BuildSessionReply(uint32_t gameId, uint32_t protocol, uint32_t serial, uint32_t ip,
                                                const void* info, uint32_t length);
  static std::vector<uint8_t> BuildConnectTo(int32_t player, uint32_t ip, uint32_t cookie, const Z_NetAddress& to);

  // ---- File transfer (Z_SessionFiles.cpp) ----
  static constexpr uint32_t kMaxFileName = 259;
  static constexpr uint32_t kBusyQueue = 5;
  using TransferCallback = void (*)(Z_SessionTransfer* transfer, void* user);

  // Offers a disk file to a player (state 2 or 4).
  bool SendFile(int32_t playerId, const Z_String& path, uint32_t userValue);
  bool AcceptFile(uint32_t id);
  bool RefuseFile(uint32_t id, uint32_t reason);
  bool AbortFile(uint32_t id, uint32_t reason);
  Z_SessionTransfer* GetFile(uint32_t id);
  void EnumOutgoingFiles(TransferCallback callback, void* user);
  void EnumIncomingFiles(TransferCallback callback, void* user);
  void EnumPendingFiles(TransferCallback callback, void* user);
  static std::vector<uint8_t> BuildFileOffer(uint32_t id, uint64_t size, uint32_t offset, uint32_t userValue,
                                             const char* name, bool terminated = true);

 private:
  Counters counters_;
  struct PendingConnection {
    uint32_t connection = 0;
    int32_t time = 0;
    bool operator==(const PendingConnection& o) const { return connection == o.connection; }
  };
  struct ReceivedMessage {
    int32_t player = -1;
    Z_PacketBuffer* buffer = nullptr;
    bool operator==(const ReceivedMessage& o) const { return buffer == o.buffer; }
  };
  struct JoinRequest {
    int32_t player = -1;
    std::vector<uint8_t> data;
    bool operator==(const JoinRequest& o) const { return player == o.player; }
  };

  void OnOpened(uint32_t connection, uint32_t maxMessage);
  void OnClosed(uint32_t connection, uint32_t reason, uint32_t detail);
  void OnMessage(uint32_t connection);
  void OnDatagram();
  void HandleMessage(uint32_t connection, Z_PacketBuffer* buffer);
  void HandleDatagram(Z_PacketBuffer* buffer);
  Z_PacketBuffer* CopyToBuffer(const uint8_t* data, uint32_t length);

  void Post(uint32_t event, int32_t player, uint32_t value = 0, uint32_t extra = 0);
  // Queue A (and queue B while not in game); only queue B when asked, which
  // GatherTurn does so that arrivals and departures land on the same turn everywhere.
  void DeliverEvents(bool onlyQueueB = false);
  void Send(uint32_t connection, const std::vector<uint8_t>& bytes, bool reliable = true);
  void SendToOthers(const std::vector<uint8_t>& bytes);
  bool SendUser(Z_SendList& list, int32_t player, bool reliable);
  int32_t PlayerOf(uint32_t connection) const;
  bool ValidId(int64_t id) const { return id >= 0 && id < int64_t(maxPlayers_); }
  // A slot a peer may name: free, or the one this joiner waits for (never the
  // local player's, the host's or an admitted player's).
  bool TakeSlot(int32_t id, uint32_t connection, bool initiated);
  void ReleaseSlot(int32_t id);
  void RemovePlayer(int32_t id, uint32_t reason);
  void ChangeHostAfter(int32_t removed);
  void SetState(Z_SessionPlayer& p, int32_t state);
  void AdmitOnHost(int32_t id);
  void MaybeAdmit(int32_t id);
  void AdmitPeer(int32_t id, int32_t startTurn);
  void CheckJoinComplete();
  void FailJoin(uint32_t reason, uint32_t extra);
  void MarkLeaving(int32_t id, int32_t turn);
  void StopWaitingFor(int32_t id);
  void StepTimers(uint32_t now);
  // Turn exchange (Z_SessionTurns.cpp).
  struct TurnPacket {
    int32_t number = -1;
    int32_t player = -1;
    Z_PacketBuffer* buffer = nullptr;
  };
  bool ReceiveTurn(int32_t from, Z_PacketBuffer* buffer, uint32_t now);
  void ReceiveAcknowledgement(int32_t from, const std::vector<uint8_t>& bytes, uint32_t now);
  void ReceiveRelayed(int32_t from, Z_PacketBuffer* buffer, const std::vector<uint8_t>& bytes, uint32_t now);
  bool Holds(int32_t id, int32_t t) const;
  bool IsTurnComplete(int32_t t);
  void ReleaseTurnPackets(int32_t id);
  void ResetWatch(Z_SessionPlayer& p, uint32_t now);
  void SendAcknowledgement(Z_SessionPlayer& to, uint32_t now);
  void LagWatch(uint32_t now);
  // The host, while lagging, flags a player still on its way into the game
  // (states 1..3) a minute after its last change of state.
  void SlowAdmissionCheck(uint32_t now);
  void DropLagging(int32_t id, uint32_t now);
  void Relay(int32_t id);
  void RemoveLeaving(int32_t id, bool withEvent4);
  uint32_t ActivePlayers() const;
  void ResetAll();
  uint32_t ReportedIPv4() const;
  bool ReadAddress(Z_ByteReader& in, Z_NetAddress& out) const;
  uint32_t AddressWireSize() const;

  // Discovery, pings and address translation (Z_SessionDiscovery.cpp).
  struct PingRecord {
    Z_NetAddress address;
    uint64_t sentAt = 0;
    uint32_t serial = 0;
  };
  struct NatRequest {
    uint32_t kind = 0;
    uint32_t ip = 0;
    uint32_t cookie = 0;
    uint32_t port = 0;
  };
  void BeginSearch(const Z_NetAddress& target, uint32_t period, bool directed);
  void DiscoveryStep(uint32_t now);
  void PingStep(uint32_t now);
  void NatStep();
  bool NatUsable() const;
  void RegisterNatCallback();
  void StartNegotiation(uint32_t cookie);
  void OnNegotiation(uint32_t code, uint32_t cookie, uint32_t ip, uint16_t port);
  static void NegotiationThunk(uint32_t code, uint32_t cookie, uint32_t ip, uint16_t port, void* self);
  void AnswerQuery(Z_ByteReader& in, uint32_t length, const Z_NetAddress& from);
  void TakeReply(Z_ByteReader& in, const uint8_t* bytes, uint32_t length, const Z_NetAddress& from);
  void TakePong(uint32_t serial);
  // Kinds 13, 14, 36 and 37 on a connection; false for any other kind.
  bool HandleDiscoveryMessage(uint8_t kind, Z_ByteReader& in, uint32_t length, int32_t fromPlayer,
                              uint32_t connection, bool fromHost);
  void HandleDiscoveryDatagram(uint8_t kind, const uint8_t* bytes, uint32_t length, const Z_NetAddress& from);
  void TellTranslatedPeers(int32_t joiner);
  // File transfer (Z_SessionFiles.cpp).
  using TransferList = std::vector<Z_SessionTransfer*>;
  Z_SessionTransfer* FindTransfer(uint32_t id, uint32_t connection, TransferList** list = nullptr);
  Z_SessionTransfer* FindById(uint32_t id, TransferList** list);
  void FreeTransfer(TransferList& list, Z_SessionTransfer* t);
  void EndTransfer(TransferList& list, Z_SessionTransfer* t, uint32_t reason, bool send);
  void FreeAllTransfers();
  void TransferStep(uint32_t now);
  bool SendChunk(Z_SessionTransfer& t);
  void HandleFileMessage(uint8_t kind, const std::vector<uint8_t>& bytes, int32_t from, uint32_t connection);
  bool PlayerCarriesFiles(int32_t id) const;

  static int32_t NextTurn(int32_t t);
  static int32_t PrevTurn(int32_t t);

  std::recursive_mutex lock_;
  int32_t state_ = kIdle;
  bool listed_ = false;
  // Close requests from peers are honoured only while set; nothing sets it.
  bool closeOnRequest_ = false;
  bool inGame_ = true;
  int32_t executedTurn_ = -1;
  uint32_t executedTime_ = 0;
  int32_t sentTurn_ = -1;
  uint32_t maxPayload_ = 0;
  Z_PacketBufferPool* pool_ = nullptr;
  Z_Pumper* pumper_ = nullptr;
  CloseCallback closeCallback_ = nullptr;
  void* closeUser_ = nullptr;
  // Events with their posting number, so that the two queues deliver in
  // posting order whenever both are delivered.
  struct QueuedEvent {
    Z_SessionEvent event;
    uint32_t order = 0;
  };
  Z_ValueList<QueuedEvent> queueA_;
  Z_ValueList<QueuedEvent> queueB_;
  uint32_t postCount_ = 0;
  EventHandler handlers_[kEventCount] = {};
  void* handlerUser_[kEventCount] = {};
  uint32_t gameId_ = 0, protocol_ = 0, maxPlayers_ = 0, maxDatagram_ = 0, maxTurnPayload_ = 0;
  uint32_t sessionInfoCap_ = 0, gameInfoCap_ = 0, playerDataCap_ = 0, turnHistory_ = 0;
  bool isHost_ = false;
  int32_t localId_ = -1;
  int32_t hostId_ = -1;
  Z_SessionPlayer* players_ = nullptr;
  Z_ValueList<int32_t> freeEntries_;
  Z_ValueList<int32_t> closedEntries_;
  Z_ValueList<int32_t> activeEntries_;
  uint32_t lastReceive_[kMaxPlayersLimit] = {};
  uint32_t cookie_ = 0;
  uint32_t sessionSerial_ = 0;
  uint32_t hostConnection_ = kNoConnection;
  uint32_t joinStart_ = 0;
  std::vector<uint8_t> joinWait_;
  Z_SessionBlob ownPlayerData_;
  Z_SessionBlob gameInfo_;
  Z_SessionBlob sessionInfo_;
  Z_ValueList<PendingConnection> pendingConnections_;
  Z_ValueList<Z_PacketBuffer*> datagrams_;
  Z_ValueList<ReceivedMessage> messages_;
  std::vector<JoinRequest> joinRequests_;
  std::deque<TurnPacket> turnPackets_[kMaxPlayersLimit];
  int32_t lastPacketNumber_[kMaxPlayersLimit] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  bool lagging_ = false;
  uint32_t lagThreshold_ = 0;
  uint32_t progressTime_ = 0;
  TurnSendHook sendHook_ = nullptr;
  void* sendHookUser_ = nullptr;
  // The pumper finished closing inside its own pump: Stop runs after it returns.
  bool pumperClosed_ = false;
  bool inPumperPump_ = false;
  Z_Pumper* pumperToDelete_ = nullptr;

  // ---- Discovery, pings, address translation and file transfer ----
  bool searchOn_ = false;
  uint32_t searchPeriod_ = 0;
  uint32_t searchLastSent_ = 0;
  Z_NetAddress searchTarget_;
  bool searchDirected_ = false;
  uint32_t broadcastOverride_ = 0;
  std::vector<Z_FoundSession> foundSessions_;
  // One word for both: the next ping's serial counts up from the tick count
  // of the previous round, so it also tells when that round was.
  uint32_t pingSerial_ = 0;
  std::deque<PingRecord> pings_;
  bool natEnabled_ = false;
  bool natCallbackSet_ = false;
  Z_SessionOnlineClient* onlineClient_ = nullptr;
  std::vector<uint32_t> natCookies_;
  std::vector<NatRequest> natRequests_;
  uint32_t transferSerial_ = 0;
  TransferList pendingTransfers_;
  TransferList outgoingTransfers_;
  TransferList incomingTransfers_;
  // Shared by every outgoing transfer; grown when a chunk does not fit.
  std::vector<uint8_t> chunkBuffer_;
};
