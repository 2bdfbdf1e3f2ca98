#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Z_String.h"
#include "foundation/Z_ValueList.h"
#include "net/Z_SessionOnlineClient.h"
#include "online/QueryReport.h"

class PeerClient;
class ServerRecord;
class Z_Pumper;
struct PeerCallbacks;
struct Z_NetAddress;
class OnlinePumperSocket;

// What the online client hands its listeners. Texts arrive from the lobby as
// UTF-8 and are kept as Z_String (invalid bytes become U+FFFD).
struct OnlineMessageRecord {
  enum Kind : uint32_t { kRoom = 0, kPrivate = 1, kSystem = 2 };
  Z_String sender;
  Z_String text;
  uint32_t roomType = 0;
  uint32_t messageKind = 0;
};

struct OnlinePlayerRecord {
  enum Kind : uint32_t {
    kPing = 0,
    kNickChanged = 1,
    kProfileId = 2,
    kAddress = 3,
    kFlagsChanged = 4,
    kEnumerated = 5,
    kJoined = 6,
    kLeft = 7,
    kNewList = 8,
    kEnumerationEnd = 9,
    kReadyChanged = 10,
  };
  // A lookup's answers (kinds 2 and 3 after an enumeration) carry this room type.
  static constexpr uint32_t kLookupRoom = 3;
  uint32_t eventKind = 0;
  Z_String text;
  uint32_t ping = 0;
  uint8_t ready = 0;
  uint32_t profileId = 0;
  uint32_t address = 0;  // IPv4, network order
  int32_t flags = 0;
  uint32_t roomType = 0;
};

struct OnlineKeyValue {
  Z_String key;
  Z_String value;
};

// One listed game. `server` is the record's own copy: a listener may keep it
// after the list forgets the entry.
struct OnlineGameListRecord {
  Z_String name;
  uint8_t staging = 0;
  std::shared_ptr<const ServerRecord> server;
  uint32_t listMessage = 0;
  Z_ValueList<OnlineKeyValue> values;

  OnlineGameListRecord() { values.Init(8, 8); }
  // Replaces an existing key's value or appends the pair.
  void SetValue(const Z_String& key, const Z_String& value);
  // Copies the key's value to out; false (out untouched) when absent.
  bool GetValue(const Z_String& key, Z_String& out) const;
  // One listed entry: for list messages 0 and 1 every key of the server,
  // and "ping" (the server's ping in decimal) for every entry with a server.
  static void Fill(OnlineGameListRecord& r, const char* name, const ServerRecord* server, int32_t staging,
                   int32_t listMessage);
};

struct OnlineGroupRoomRecord {
  Z_String name;
  uint32_t groupId = 0;
  int32_t numWaiting = 0;
  int32_t maxWaiting = 0;
  int32_t numGames = 0;
  int32_t numPlaying = 0;
};

// The data of status codes 10..13.
struct OnlineNatResult {
  uint32_t cookie = 0;
  int32_t socket = -1;  // the negotiation's own socket (the receiver closes it) or -1
  uint32_t ip = 0;      // the peer, network order
  uint16_t port = 0;
};

// The game's single entry to the online lobby: logs a nick in, enters the
// lobby, hosts or joins staging rooms, chats, lists games, readies up and
// starts, through one peer client; the peer's events reach the game's
// listeners as status codes and records. It also starts the address
// translation negotiations the session needs and takes their datagrams off
// the game's port. Main thread only; listeners may call back into the client.
class OnlineClient : public Z_SessionOnlineClient {
 public:
  enum Status : int32_t {
    kNickInvalid = 0,
    kNickInUse = 1,
    kLoggedIn = 2,
    kEnteredTitleRoom = 3,
    kEnteredGroupRoom = 4,
    kEnteredStagingRoom = 5,
    kRoomNameChanged = 7,
    kGameStarted = 8,
    kAddressNotification = 9,
    kNatSucceeded = 10,
    kNatTimedOut = 11,
    kNatFailed = 12,
    kNatNoPartner = 13,
    kDisconnected = -2,
    kStagingRoomFailed = -3,
    kGroupRoomFailed = -4,
    kTitleRoomFailed = -5,
    kLoginFailed = -7,
    kKicked = -8,
  };
  static constexpr int32_t kHostPort = 7175;
  static constexpr uint32_t kNatMagicSize = 6;

  using StatusListener = void (*)(int32_t code, const void* data, void* user);
  using MessageListener = void (*)(const OnlineMessageRecord& record, void* user);
  using PlayerListener = void (*)(const OnlinePlayerRecord& record, const Z_String& nick, void* user);
  using GameListListener = void (*)(const OnlineGameListRecord& record, void* user);
  using GroupRoomListener = void (*)(const OnlineGroupRoomRecord& record, void* user);
  using ReportingKeyListener = void (*)(int32_t keyId, QueryReport::Buffer* buffer, void* user);

  OnlineClient();
  ~OnlineClient() override;
  OnlineClient(const OnlineClient&) = delete;
  OnlineClient& operator=(const OnlineClient&) = delete;

  static OnlineClient& Instance();

  // Creates the peer; the game and distribution ids and the list version are kept.
  bool Init(int32_t gameId, int32_t distributionId, uint32_t listVersion);
  bool IsStarted() const { return initialised_; }
  int32_t GameId() const { return int32_t(gameId_); }
  int32_t DistributionId() const { return int32_t(distributionId_); }
  uint32_t Protocol() const { return listVersion_; }
  // What the online screens show of the connection.
  const char16_t* StatusText() const;

  bool Connect(const char* title, const char* nick, const char* reportingKey, const char* chatGameName,
               const char* chatSecretKey, int32_t listNumberB);
  void RetryNick(const char* nick);
  void Shutdown();
  const Z_String& GetNickName() const { return nick_; }

  void AddStatusListener(StatusListener callback, void* user);
  void AddMessageListener(MessageListener callback, void* user);
  void AddPlayerListener(PlayerListener callback, void* user);
  void AddReportingKeyListener(ReportingKeyListener callback, void* user);
  void ClearListeners();

  void JoinLobby();
  // The record is copied: the caller may drop its own at once.
  void JoinStagingRoom(const ServerRecord* server, const char* password);
  void CreateStagingRoom(const char* name, int32_t maxPlayers, const char* password);
  void LeaveRoom(int32_t roomType, const char* reason);
  void SendRoomMessage(const char* text, int32_t roomType);
  void SendPlayerMessage(const char* nick, const char* text);
  void StartListingGames(GameListListener callback, void* user);
  void ListGroupRooms(GroupRoomListener callback, void* user);
  void EnumPlayers(int32_t roomType);
  void SetReady(bool ready);
  bool AreAllReady() const;
  void StartGame();
  bool IsHost() const;
  bool IsPlayerHost(const char* nick) const;
  bool IsPlayerReady(const char* nick, int32_t roomType) const;
  void KickPlayer(const char* nick, const char* reason, int32_t roomType);
  bool IsInTitleRoom() const;
  bool IsInGroupRoom() const;
  bool IsInStagingRoom() const;
  void SetGameRunning();
  void ClearGameRunning();
  void AddReportingKey(uint32_t keyId);

  // Address translation. socket -1 negotiates on a socket of its own.
  // Answers 1 started, 0 failed, -1 one is already running.
  int32_t StartNatNegotiation(uint32_t cookie, int32_t socket);
  bool SendNatCookie(uint32_t address, uint16_t port, uint32_t cookie);
  // A datagram the game's transport did not know (ip network order).
  bool OnUnknownDatagram(const uint8_t* data, uint32_t length, uint32_t ip, uint16_t port);

  // The session's view.
  bool IsConnected() override { return connected_; }
  void SetNegotiationCallback(NegotiationCallback callback, void* user) override;
  void TellCookie(uint32_t cookie, uint32_t ip, uint16_t port) override;
  Result Negotiate(uint32_t cookie, Z_DataGramSocket* socket) override;
  void AttachPumper(Z_Pumper* pumper) override;
  void Think() override;

  // Flags the session and the front end set.
  bool reportOnStart = false;
  bool roomMessagesOn = true;
  bool playerMessagesOn = true;
  bool frontEndFlag = false;
  // The lobby lives in a group room instead of the title room.
  bool groupRoomMode = false;

  // Tests and diagnostics.
  PeerClient* Peer() const { return peer_; }
  const PeerCallbacks& Callbacks() const { return *callbacks_; }
  bool IsNatBusy() const { return natBusy_; }
  bool NatCookieSent() const { return natCookieSent_; }
  bool IsBehindNat() const { return behindNat_; }
  bool IsGameRunning() const { return gameRunning_; }
  const std::vector<uint32_t>& ReportingKeys() const { return reportingKeys_; }
  // The machine's first local IPv4 address (network order) JoinLobby compares;
  // tests replace it.
  using LocalAddressSource = uint32_t (*)();
  void SetLocalAddressSource(LocalAddressSource source) { localAddress_ = source; }

 private:
  friend struct OnlineClientRoutines;
  struct Listener {
    void (*function)() = nullptr;
    void* user = nullptr;
  };
  enum ListenerList { kStatusList, kMessageList, kGameList, kGroupRoomList, kPlayerList, kKeyList, kListCount };
  struct NatContext;

  void AddListener(ListenerList list, void (*function)(), void* user);
  // Runs visit over a copy of the list; a clear during the walk stops it.
  template <typename Visit>
  void Walk(ListenerList list, Visit visit);
  void NotifyStatus(int32_t code, const void* data);
  void NotifyMessage(const OnlineMessageRecord& record);
  void NotifyPlayer(const OnlinePlayerRecord& record, const Z_String& nick);
  void EndNegotiation(bool callBack, int32_t result, int32_t socket, uint32_t ip, uint16_t port);
  void DestroyPeer();

  PeerClient* peer_ = nullptr;
  std::unique_ptr<PeerCallbacks> callbacks_;
  Z_ValueList<Listener> lists_[kListCount];
  uint32_t clearCount_ = 0;
  Z_String nick_;
  uint32_t gameId_ = 0;
  uint32_t distributionId_ = 0;
  uint32_t listVersion_ = 0;
  std::vector<uint32_t> reportingKeys_;
  bool initialised_ = false;
  bool natCookieSent_ = false;
  bool natBusy_ = false;
  bool connected_ = false;
  bool behindNat_ = false;
  bool gameRunning_ = false;
  NatContext* nat_ = nullptr;
  Z_Pumper* pumper_ = nullptr;
  std::unique_ptr<OnlinePumperSocket> pumperSocket_;
  NegotiationCallback sessionCallback_ = nullptr;
  void* sessionUser_ = nullptr;
  LocalAddressSource localAddress_ = nullptr;
};
