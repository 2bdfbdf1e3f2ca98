#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "online/ChatCallbacks.h"
#include "online/PeerCallbackQueue.h"
#include "online/QueryReport.h"

class ChatClient;
class ServerRecord;
class PeerPlayerTable;
class PeerListing;
class PeerPings;
struct PeerPlayer;
struct PeerOperation;

enum PeerRoomType : int32_t { kPeerTitleRoom = 0, kPeerGroupRoom = 1, kPeerStagingRoom = 2, kPeerRoomCount = 3 };

enum PeerJoinResult : int32_t {
  kPeerJoinSuccess = 0,
  kPeerJoinFull = 1,
  kPeerJoinInviteOnly = 2,
  kPeerJoinBanned = 3,
  kPeerJoinBadPassword = 4,
  kPeerJoinAlreadyIn = 5,
  kPeerJoinNoTitle = 6,
  kPeerJoinNotConnected = 7,
  kPeerJoinFailed = 9,
};

// A player's flags in one room: bits 1..16 from the flags the player
// publishes, 32 and 64 from the channel's modes.
enum PeerPlayerFlags : int32_t {
  kPeerFlagStaging = 1,
  kPeerFlagReady = 2,
  kPeerFlagPlaying = 4,
  kPeerFlagAway = 8,
  kPeerFlagHost = 16,
  kPeerFlagOperator = 32,
  kPeerFlagVoice = 64,
};

// StartGame's reporting options.
enum PeerReportOptions : int32_t {
  kPeerStopReporting = 1,      // stop reporting when the game starts
  kPeerReportServerKeys = 2,   // keep answering the server keys while playing
  kPeerReportPlayerKeys = 4,   // keep answering the player keys and count while playing
};

using PeerEntryCallback = PeerCallbackEntry::AnyCallback;

// Operation results (queued, delivered inside Think or a blocking wait).
using PeerConnectCallback = void (*)(PeerClient* peer, int32_t success, void* param);
using PeerNickErrorCallback = void (*)(PeerClient* peer, int32_t errorType, const char* nick, void* param);
using PeerJoinRoomCallback = void (*)(PeerClient* peer, int32_t success, int32_t result, int32_t roomType,
                                      void* param);
using PeerListGroupRoomsCallback = void (*)(PeerClient* peer, int32_t success, int32_t groupId,
                                            const ServerRecord* server, const char* name, int32_t numWaiting,
                                            int32_t maxWaiting, int32_t numGames, int32_t numPlaying, void* param);
using PeerListingGamesCallback = void (*)(PeerClient* peer, int32_t success, const char* name,
                                          const ServerRecord* server, int32_t staging, int32_t message,
                                          int32_t percent, void* param);
using PeerPlayerInfoCallback = void (*)(PeerClient* peer, int32_t success, const char* nick, uint32_t address,
                                        int32_t profileId, void* param);
using PeerPlayerProfileIdCallback = void (*)(PeerClient* peer, int32_t success, const char* nick, int32_t profileId,
                                             void* param);
using PeerPlayerAddressCallback = void (*)(PeerClient* peer, int32_t success, const char* nick, uint32_t address,
                                           void* param);
// Called at once: each player of the room (index from 0), then index -1.
using PeerEnumPlayersCallback = void (*)(PeerClient* peer, int32_t success, int32_t roomType, int32_t index,
                                         const char* nick, int32_t flags, void* param);

// The owner's events. Any slot may be null: its events are not queued. Every
// slot gets `param`. The reporting slots are called directly from the
// reporting client with its own arguments, after the peer answered the keys
// it owns.
struct PeerCallbacks {
  void (*disconnected)(PeerClient* peer, const char* reason, void* param) = nullptr;
  void (*roomMessage)(PeerClient* peer, int32_t roomType, const char* nick, const char* text, int32_t type,
                      void* param) = nullptr;
  void (*roomUtm)(PeerClient* peer, int32_t roomType, const char* nick, const char* command, const char* parameters,
                  int32_t atm, void* param) = nullptr;
  void (*roomNameChanged)(PeerClient* peer, int32_t roomType, void* param) = nullptr;
  void (*roomModeChanged)(PeerClient* peer, int32_t roomType, const ChatChannelMode* mode, void* param) = nullptr;
  void (*playerMessage)(PeerClient* peer, const char* nick, const char* text, int32_t type, void* param) = nullptr;
  void (*playerUtm)(PeerClient* peer, const char* nick, const char* command, const char* parameters, int32_t atm,
                    void* param) = nullptr;
  void (*readyChanged)(PeerClient* peer, const char* nick, int32_t ready, void* param) = nullptr;
  void (*gameStarted)(PeerClient* peer, const ServerRecord* server, const char* message, void* param) = nullptr;
  void (*playerJoined)(PeerClient* peer, int32_t roomType, const char* nick, void* param) = nullptr;
  void (*playerLeft)(PeerClient* peer, int32_t roomType, const char* nick, const char* reason, void* param) = nullptr;
  void (*kicked)(PeerClient* peer, int32_t roomType, const char* nick, const char* reason, void* param) = nullptr;
  void (*newPlayerList)(PeerClient* peer, int32_t roomType, void* param) = nullptr;
  void (*playerChangedNick)(PeerClient* peer, int32_t roomType, const char* oldNick, const char* newNick,
                            void* param) = nullptr;
  void (*playerInfo)(PeerClient* peer, int32_t roomType, const char* nick, uint32_t address, int32_t profileId,
                     void* param) = nullptr;
  void (*playerFlagsChanged)(PeerClient* peer, int32_t roomType, const char* nick, int32_t oldFlags, int32_t newFlags,
                             void* param) = nullptr;
  void (*ping)(PeerClient* peer, const char* nick, int32_t ping, void* param) = nullptr;
  void (*crossPing)(PeerClient* peer, const char* nick1, const char* nick2, int32_t ping, void* param) = nullptr;
  void (*globalKeyChanged)(PeerClient* peer, const char* nick, const char* key, const char* value,
                           void* param) = nullptr;
  void (*roomKeyChanged)(PeerClient* peer, int32_t roomType, const char* nick, const char* key, const char* value,
                         void* param) = nullptr;
  QueryReport::ServerKeyCallback serverKey = nullptr;
  QueryReport::PlayerKeyCallback playerKey = nullptr;
  QueryReport::TeamKeyCallback teamKey = nullptr;
  QueryReport::KeyListCallback keyList = nullptr;
  QueryReport::CountCallback count = nullptr;
  QueryReport::AddErrorCallback reportingError = nullptr;
  QueryReport::NatNegotiateCallback natNegotiate = nullptr;
  void* param = nullptr;
};

// The online lobby over one chat connection: a nick logged in, the title's
// lobby room, a staging room hosted (and reported to the master server as a
// game) or joined, the players of every room with their flags, the ready
// flags and the game launch. Results and events reach the owner through
// callbacks delivered from Think (or a blocking call's wait), never from
// inside network processing. Main thread only.
//
// Shutdown (and Disconnect) may be called from inside a callback or a
// blocking wait: the peer is then only marked, every call on it does
// nothing, and it is freed when the outermost call of the owner returns;
// the owner must not use the pointer after that call.
class PeerClient {
 public:
  static constexpr size_t kMaxNick = 63;
  static constexpr size_t kMaxTitle = 31;
  static constexpr size_t kMaxRoomName = 256;
  static constexpr size_t kMaxDisplayName = 511;
  static constexpr size_t kMaxUtmParameters = 511;
  static constexpr size_t kMaxUtmCommand = 7;
  static constexpr uint32_t kKeepAliveMs = 300000;
  static constexpr uint32_t kLoginLimitMs = 60000;
  static constexpr uint16_t kChatPort = 6667;
  static constexpr uint16_t kFirstReportPort = 6500;

  static PeerClient* Create(const PeerCallbacks& callbacks);

  bool SetTitle(const char* title, const char* reportingKey, const char* chatGameName, const char* chatSecretKey,
                int32_t listNumberA, int32_t listNumberB, bool natNegotiate, const int32_t* pingRooms,
                const int32_t* crossPingRooms);
  void ClearTitle();
  // Answers the operation id (the connect callback is queued under it).
  int32_t Connect(const char* nick, int32_t profileId, PeerNickErrorCallback nickError, PeerConnectCallback callback,
                  void* param, bool blocking);
  // A connection that is no socket (ChatClient::ConnectOffline): the server's
  // bytes come only through Chat()->Socket(). For the fuzz harness.
  int32_t ConnectOffline(const char* nick, int32_t profileId, PeerConnectCallback callback, void* param);
  void RetryNick(const char* nick);
  void Disconnect();
  void Shutdown();
  void Think();
  bool IsOperationDone(int32_t operationId) const;

  void JoinTitleRoom(const char* password, PeerJoinRoomCallback callback, void* param, bool blocking);
  // server null: the channel named.
  void JoinStagingRoom(const ServerRecord* server, const char* channel, const char* password,
                       PeerJoinRoomCallback callback, void* param, bool blocking);
  // port 0: the first free of 6500 and the 99 ports after it.
  void CreateStagingRoom(const char* name, int32_t maxPlayers, const char* password, uint16_t port,
                         PeerJoinRoomCallback callback, void* param, bool blocking);
  // On a socket that the caller opened and reads (its datagrams go to the
  // reporting client through Reporter()->HandleDatagram).
  void CreateStagingRoomWithSocket(const char* name, int32_t maxPlayers, const char* password, int32_t socket,
                                   uint16_t port, PeerJoinRoomCallback callback, void* param, bool blocking);
  void LeaveRoom(int32_t roomType, const char* reason);

  // Without a title, or when the list master cannot be asked, both fail
  // through their callbacks.
  void ListGroupRooms(const char* fields, PeerListGroupRoomsCallback callback, void* param, bool blocking);
  void StartListingGames(const char* filter, PeerListingGamesCallback callback, const int32_t* keys,
                         int32_t keyCount, void* param);

  void SendRoomMessage(int32_t roomType, const char* text, int32_t type);
  void SendPlayerMessage(const char* nick, const char* text, int32_t type);
  void KickPlayer(int32_t roomType, const char* nick, const char* reason);
  // The room's visible name while in it, else null.
  const char* GetRoomName(int32_t roomType) const;

  void EnumPlayers(int32_t roomType, PeerEnumPlayersCallback callback, void* param);
  bool GetPlayerPing(const char* nick, int32_t& ping) const;
  bool GetPlayerFlags(int32_t roomType, const char* nick, int32_t& flags) const;
  bool IsPlayerHost(const char* nick, int32_t roomType) const;
  bool AreAllReady() const;
  void GetPlayerInfo(const char* nick, PeerPlayerInfoCallback callback, void* param, bool blocking);
  void GetPlayerProfileId(const char* nick, PeerPlayerProfileIdCallback callback, void* param, bool blocking);
  void GetPlayerAddress(const char* nick, PeerPlayerAddressCallback callback, void* param, bool blocking);

  void SetRoomKeys(int32_t roomType, const char* nick, int32_t count, const char* const* keys,
                   const char* const* values);
  void SetReady(bool ready);
  void StartGame(const char* message, int32_t reportOptions);
  void SetPlaying();
  void ClearPlaying();
  bool IsPlaying() const;
  void ReportStateChanged();
  void SendNatCookie(uint32_t address, uint16_t port, uint32_t cookie);

  // State (the game-side client and tests read it).
  const char* GetNick() const { return nick_.c_str(); }
  bool IsConnected() const { return connected_; }
  bool IsConnecting() const { return connecting_; }
  bool HasTitle() const { return !title_.empty(); }
  bool InRoom(int32_t roomType) const { return ValidRoom(roomType) && inRoom_[roomType]; }
  bool IsEntering(int32_t roomType) const { return ValidRoom(roomType) && entering_[roomType]; }
  const char* RoomChannel(int32_t roomType) const { return ValidRoom(roomType) ? roomName_[roomType].c_str() : ""; }
  int32_t PlayerCount(int32_t roomType) const { return ValidRoom(roomType) ? roomPlayers_[roomType] : 0; }
  int32_t TablePlayers() const;
  uint32_t PublicAddress() const { return publicAddress_; }
  uint32_t PrivateAddress() const { return privateAddress_; }
  bool IsHosting() const { return hosting_; }
  bool IsReady() const { return ready_; }
  bool IsShutdownRequested() const { return shutdownRequested_; }
  int32_t LastFlagsSent(int32_t roomType) const { return ValidRoom(roomType) ? lastFlagsSent_[roomType] : 0; }
  QueryReport* Reporter() const { return reporting_; }
  ChatClient* Chat() const { return chat_; }
  size_t PendingOperations() const { return operations_.size(); }
  size_t QueuedCallbacks() const { return queue_.Size(); }
  const PeerCallbacks& Callbacks() const { return callbacks_; }
  // The title's lists while a title is set, else null; the pings.
  PeerListing* Listing() const { return listing_.get(); }
  PeerPings& Pings() const { return *pings_; }
  // How many peers exist (tests check that a deferred shutdown freed one).
  static int32_t LiveCount();

 private:
  friend class PeerCallbackQueue;
  friend struct PeerChatHandlers;
  friend struct PeerChatEvents;
  friend class PeerListing;
  friend class PeerPings;
  PeerClient();
  ~PeerClient();
  static bool ValidRoom(int32_t roomType) { return roomType >= 0 && roomType < kPeerRoomCount; }

  // Life cycle and calls.
  int32_t StartConnect(const char* nick, int32_t profileId, PeerNickErrorCallback nickError,
                       PeerConnectCallback callback, void* param, bool blocking, bool offline);
  void InternalThink(int32_t operationId);
  void InternalDisconnect();
  void ResetConnection();
  void Wait(int32_t operationId);
  // Frees a peer whose shutdown waited for the outermost call; true then.
  bool FinishCall();
  void Destroy();
  bool SetUpPlayersAndPings();

  // Operations.
  int32_t NextOperationId();
  PeerOperation* AddOperation(int32_t type, int32_t roomType, PeerEntryCallback callback, void* param);
  PeerOperation* FindOperation(int32_t operationId) const;
  void RemoveOperation(PeerOperation* op);
  int32_t QueueCallback(int32_t success, PeerEntryCallback callback, void* param, int32_t kind,
                        PeerCallbackParams&& params, int32_t operationId = -1);
  int32_t QueueEvent(int32_t kind, PeerCallbackParams&& params);
  void QueueJoinResult(PeerJoinRoomCallback callback, void* param, int32_t operationId, int32_t success,
                       int32_t result, int32_t roomType);

  // Rooms.
  int32_t RoomOf(const char* channel) const;
  void JoinRoom(int32_t roomType, const ServerRecord* server, const char* channel, const char* password,
                PeerJoinRoomCallback callback, void* param, bool blocking);
  void CreateRoom(const char* name, int32_t maxPlayers, const char* password, int32_t socket, uint16_t port,
                  PeerJoinRoomCallback callback, void* param, bool blocking);
  void OnChatJoin(PeerOperation* op, int32_t success, int32_t result, const char* channel);
  void OnChatUserList(PeerOperation* op, int32_t success, const char* channel, int32_t count,
                      const char* const* nicks, const int32_t* modes);
  void MarkEntered(int32_t roomType, const char* displayName);
  void LeaveRoomInternal(int32_t roomType, const char* reason, bool sendPart);
  void StopReporting();
  bool StartReporting(PeerOperation* op);

  // Players (PeerPlayers.cpp).
  PeerPlayer* FindPlayer(const char* nick) const;
  PeerPlayer* AddPlayerToRoom(int32_t roomType, const char* nick, int32_t chatModes);
  void RemovePlayerFromRoom(int32_t roomType, const char* nick);
  void RemovePlayerRecordFromRooms(PeerPlayer* player);
  void ClearRoomPlayers(int32_t roomType);
  void ForgetPlayers();
  void LearnAddress(PeerPlayer* player, const char* userName);
  void LearnAddressFromChat(PeerPlayer* player);
  void PublishFlags();
  void RequestRoomKeys(int32_t roomType);
  void OnRoomKey(int32_t roomType, const char* nick, const char* key, const char* value);
  void OnRoomKeysEnd(int32_t roomType);
  void SetPlayerFlags(int32_t roomType, PeerPlayer* player, int32_t newFlags);
  void OnOldStyleFlags(const char* nick, const char* text);
  // roomType -1: a private UTM.
  void OnUtmCommand(const char* nick, const char* command, const char* parameters, int32_t roomType);
  void GetPlayerData(int32_t type, const char* nick, PeerEntryCallback callback, void* param, bool blocking);
  void OnPlayerQuery(PeerOperation* op, int32_t success, const char* nick, const char* user);
  void RenamePlayer(int32_t roomType, const char* oldNick, const char* newNick);
  const PeerPlayer* StagingPlayerAt(int32_t index) const;
  void OnChannelText(int32_t roomType, const char* nick, const char* text, int32_t type);
  void QueueUtm(int32_t roomType, const char* nick, const char* command, const char* parameters, bool atm);
  void OnKicked(const char* channel, const char* kicker, const char* reason);
  void OnUserJoined(const char* channel, const char* nick, int32_t modes);
  void OnUserParted(const char* channel, const char* nick, int32_t why, const char* reason);
  void OnTopic(const char* channel, const char* topic);
  void OnNewUserList(const char* channel, int32_t count, const char* const* nicks, const int32_t* modes);

  // Reporting answers.
  static void ReportServerKey(int32_t keyId, QueryReport::Buffer* buffer, void* user);
  static void ReportPlayerKey(int32_t keyId, int32_t index, QueryReport::Buffer* buffer, void* user);
  static void ReportTeamKey(int32_t keyId, int32_t index, QueryReport::Buffer* buffer, void* user);
  static void ReportKeyList(int32_t keyType, QueryReport::KeyBuffer* keys, void* user);
  static int32_t ReportCount(int32_t keyType, void* user);
  static void ReportError(int32_t code, const char* message, void* user);
  static void ReportNat(uint32_t cookie, void* user);
  bool ReportHandles(int32_t optionBit) const;

  ChatClient* chat_ = nullptr;
  std::string nick_;
  bool connecting_ = false;
  bool connected_ = false;
  PeerNickErrorCallback nickErrorCallback_ = nullptr;
  uint32_t lastPingTime_ = 0;
  uint32_t connectStart_ = 0;
  uint32_t publicAddress_ = 0;
  uint32_t privateAddress_ = 0;
  int32_t profileId_ = 0;
  std::string title_;
  std::string roomName_[kPeerRoomCount];
  bool entering_[kPeerRoomCount] = {};
  bool inRoom_[kPeerRoomCount] = {};
  std::string roomDisplayName_[kPeerRoomCount];
  int32_t lastFlagsSent_[kPeerRoomCount] = {};
  int32_t groupId_ = 0;
  std::unique_ptr<PeerPlayerTable> players_;
  int32_t roomPlayers_[kPeerRoomCount] = {};
  bool pingRooms_[kPeerRoomCount] = {};
  bool crossPingRooms_[kPeerRoomCount] = {};
  std::unique_ptr<PeerListing> listing_;
  std::unique_ptr<PeerPings> pings_;
  QueryReport* reporting_ = nullptr;
  std::string reportingKey_;
  bool natNegotiate_ = false;
  int32_t reportOptions_ = 0;
  bool hosting_ = false;
  bool playing_ = false;
  int32_t maxPlayers_ = 0;
  bool passwordSet_ = false;
  std::unique_ptr<ServerRecord> stagingServer_;
  bool ready_ = false;
  std::string chatGameName_, chatSecretKey_;
  int32_t listNumberA_ = 0, listNumberB_ = 0;
  std::vector<std::unique_ptr<PeerOperation>> operations_;
  int32_t nextOperationId_ = 0;
  PeerCallbacks callbacks_;
  PeerCallbackQueue queue_;
  bool disconnectRequested_ = false;
  bool shutdownRequested_ = false;
  int32_t callDepth_ = 0;
};
