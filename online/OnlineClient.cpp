/*
 * Joins a game to the online service: chat rooms, game listing, status reporting and NAT
 * negotiation behind one client object. The peer's callbacks arrive in static routines that get
 * the client as their last argument, turn the event into a status code or record, and pass it to
 * the matching listener list. Think drives it: it pumps the peer first and the negotiations after
 * it. A negotiation holds one heap context, which doubles as its user pointer and is released in
 * EndNegotiation or on a failed start. Listener code runs inside these routines and may take the
 * peer down, so several of them test peer_ again after notifying.
 */
#include "online/OnlineClient.h"

#include <cstring>
#include <string>

#include "net/Z_DataGramSocket.h"
#include "net/Z_NetAddress.h"
#include "net/Z_Pumper.h"
#include "online/ChatClient.h"
#include "online/NatNegotiation.h"
#include "online/OnlineUtilities.h"
#include "online/PeerClient.h"
#include "online/ServerRecord.h"
#include "platform/UdpSocket.h"

// Negotiations that meet the partner over the session's transport send
// through its pumper, which queues them for its socket's next pump.
class OnlinePumperSocket : public NatGameSocket {
 public:
  // The pumper is borrowed, not owned. AttachPumper replaces this adapter whenever the pumper
  // changes, after ending a negotiation that still sends through it.
  explicit OnlinePumperSocket(Z_Pumper* pumper) : pumper_(pumper) {}
  bool SendTo(const uint8_t* data, uint32_t length, uint32_t hostIp, uint16_t port) override {
    // The address takes the type of the pumper's socket when that is a UDP type and plain UDP
    // otherwise, so the destination matches the socket that sends.
    const int32_t type = pumper_->GetSocketType();
    Z_NetAddress to;
    Z_NetAddress::SetIPv4(to, Z_NetAddress::IsUdpType(type) ? type : Z_NetAddress::kTypeUdp, hostIp, port);
    return pumper_->DirectSend(data, length, to);
  }
  uint16_t LocalPort() const override {
    Z_DataGramSocket* socket = pumper_->Socket();
    // Port 0 stands for a pumper that has no socket at the moment.
    return socket ? uint16_t(socket->GetPort()) : 0;
  }

 private:
  Z_Pumper* pumper_;
};

// One running negotiation. Its address is the user pointer given to the negotiation, so NatCancel
// can find exactly this one and the completion callback can find the client.
struct OnlineClient::NatContext {
  uint32_t cookie = 0;
  OnlineClient* client = nullptr;
  // Set when the negotiation sends through the attached pumper. AttachPumper ends such a
  // negotiation before it drops that pumper; one on its own socket keeps running.
  bool overTransport = false;
};

namespace {

// The ids of the keys each listed game reports, in the order the list asks.
constexpr int32_t kOnlineListKeys[] = {8, 10, 4, 24, 19, 6, 9, 11, 5, 16, 12};

// Takes the first address of the host entry. 0 means none was found, which OwnAddress treats as
// "cannot tell" and not as a translated address.
uint32_t OnlineFirstLocalAddress() {
  OnlineUtilities::HostEntry host;
  if (!OnlineUtilities::GetLocalHost(host) || host.count == 0) return 0;
  return host.addresses[0];
}

// Turns a null string into an empty one, so the strings and records built from callback arguments
// never start from a null pointer.
const char* OnlineNarrow(const char* text) { return text ? text : ""; }

// Receives one key and value per call while Fill enumerates a server's keys; user is the record
// being filled.
void OnlineGameListKey(const char* key, const char* value, void* user) {
  static_cast<OnlineGameListRecord*>(user)->SetValue(Z_String(OnlineNarrow(key)), Z_String(OnlineNarrow(value)));
}

}  // namespace

// The peer's callbacks and the operations' result routines. Each gets the
// client as its last argument and uses the client's own peer.
struct OnlineClientRoutines {
  static OnlineClient* Of(void* param) { return static_cast<OnlineClient*>(param); }

  static void Disconnected(PeerClient*, const char*, void* param) {
    OnlineClient* c = Of(param);
    // The flag changes before the listeners run, so one that asks for StatusText or a room test
    // already sees the connection as gone.
    c->connected_ = false;
    c->NotifyStatus(OnlineClient::kDisconnected, nullptr);
  }
  static void Connected(PeerClient*, int32_t success, void* param) {
    OnlineClient* c = Of(param);
    // Only the value 1 counts as a login; any other value is reported as a failed one.
    c->connected_ = success == 1;
    c->NotifyStatus(c->connected_ ? OnlineClient::kLoggedIn : OnlineClient::kLoginFailed, nullptr);
  }
  static void NickError(PeerClient*, int32_t errorType, const char*, void* param) {
    OnlineClient* c = Of(param);
    // The refused nick is forgotten, because Connect keeps a nick that is already set. After this,
    // either RetryNick or the nick passed to the next Connect takes effect.
    c->nick_.Clear();
    c->NotifyStatus(errorType == 0 ? OnlineClient::kNickInUse : OnlineClient::kNickInvalid, nullptr);
  }
  static void Joined(PeerClient*, int32_t success, int32_t result, int32_t roomType, void* param) {
    // The status code is computed from the room type: type 1 gives 1 + 3 = 4 on success and 1 - 5
    // = -4 on failure, so the listeners' codes depend on the numbering of the room types. On
    // failure the data points at the local result and is valid only during the call.
    if (success)
      Of(param)->NotifyStatus(roomType + 3, nullptr);
    else
      Of(param)->NotifyStatus(roomType - 5, &result);
  }
  static void RoomMessage(PeerClient*, int32_t roomType, const char* nick, const char* text, int32_t, void* param) {
    OnlineClient* c = Of(param);
    if (!c->roomMessagesOn) return;
    OnlineMessageRecord r;
    r.sender = OnlineNarrow(nick);
    r.text = OnlineNarrow(text);
    r.roomType = uint32_t(roomType);
    r.messageKind = OnlineMessageRecord::kRoom;
    c->NotifyMessage(r);
  }
  static void PlayerMessage(PeerClient*, const char* nick, const char* text, int32_t, void* param) {
    OnlineClient* c = Of(param);
    if (!c->playerMessagesOn) return;
    OnlineMessageRecord r;
    r.sender = OnlineNarrow(nick);
    r.text = OnlineNarrow(text);
    r.roomType = 0;
    r.messageKind = OnlineMessageRecord::kPrivate;
    c->NotifyMessage(r);
  }
  static void RoomNameChanged(PeerClient*, int32_t roomType, void* param) {
    OnlineClient* c = Of(param);
    c->NotifyStatus(OnlineClient::kRoomNameChanged, nullptr);
    // The name is read after the status listeners have run, and one of them may have destroyed the
    // peer. The message then goes out with an empty name.
    const char* name = c->peer_ ? c->peer_->GetRoomName(roomType) : nullptr;
    const Z_String roomName(OnlineNarrow(name));
    OnlineMessageRecord r;
    r.text.Format(u"Room changed to %s", roomName.GetWide());
    r.roomType = uint32_t(roomType);
    r.messageKind = OnlineMessageRecord::kSystem;
    c->NotifyMessage(r);
  }
  static void ReadyChanged(PeerClient*, const char* nick, int32_t ready, void* param) {
    OnlinePlayerRecord r;
    r.eventKind = OnlinePlayerRecord::kReadyChanged;
    r.ready = ready == 1 ? 1 : 0;
    Of(param)->NotifyPlayer(r, Z_String(OnlineNarrow(nick)));
  }
  static void GameStarted(PeerClient*, const ServerRecord* server, const char*, void* param) {
    // The listeners get a copy they may keep.
    std::shared_ptr<const ServerRecord> copy = server ? std::make_shared<ServerRecord>(*server) : nullptr;
    Of(param)->NotifyStatus(OnlineClient::kGameStarted, copy.get());
  }
  static void PlayerJoined(PeerClient*, int32_t roomType, const char* nick, void* param) {
    OnlineClient* c = Of(param);
    OnlinePlayerRecord r;
    r.eventKind = OnlinePlayerRecord::kJoined;
    r.flags = -1;
    r.roomType = uint32_t(roomType);
    c->NotifyPlayer(r, Z_String(OnlineNarrow(nick)));
    // The host answers each join. With no game running it reports the changed state; once a game
    // runs or the peer is playing, it kicks the newcomer from the staging room. peer_ is tested
    // again because a listener may have destroyed it during NotifyPlayer.
    if (!c->peer_ || !c->IsHost()) return;
    if (!c->gameRunning_ && !c->peer_->IsPlaying())
      c->peer_->ReportStateChanged();
    else if (nick && *nick)
      c->peer_->KickPlayer(kPeerStagingRoom, nick, "");
  }
  static void PlayerLeft(PeerClient*, int32_t roomType, const char* nick, const char*, void* param) {
    OnlineClient* c = Of(param);
    OnlinePlayerRecord r;
    r.eventKind = OnlinePlayerRecord::kLeft;
    r.roomType = uint32_t(roomType);
    c->NotifyPlayer(r, Z_String(OnlineNarrow(nick)));
    // Only a host whose game is not running reports the change. While ClearGameRunning leaves the
    // room, gameRunning_ is still set and holds this report back.
    if (c->peer_ && !c->gameRunning_ && c->IsHost()) c->peer_->ReportStateChanged();
  }
  static void Kicked(PeerClient*, int32_t roomType, const char* nick, const char*, void* param) {
    OnlineClient* c = Of(param);
    // A kick is told twice: as a status, then as a player record of the same kind as an ordinary
    // departure, so a player list needs no separate case for it.
    c->NotifyStatus(OnlineClient::kKicked, nullptr);
    OnlinePlayerRecord r;
    r.eventKind = OnlinePlayerRecord::kLeft;
    r.roomType = uint32_t(roomType);
    c->NotifyPlayer(r, Z_String(OnlineNarrow(nick)));
  }
  static void NewPlayerList(PeerClient*, int32_t, void* param) {
    OnlinePlayerRecord r;
    r.eventKind = OnlinePlayerRecord::kNewList;
    Of(param)->NotifyPlayer(r, Z_String());
  }
  // The record is sent under the old nick, by which listeners know the player, and carries the new
  // one in its text.
  static void PlayerChangedNick(PeerClient*, int32_t roomType, const char* oldNick, const char* newNick, void* param) {
    OnlinePlayerRecord r;
    r.eventKind = OnlinePlayerRecord::kNickChanged;
    r.text = OnlineNarrow(newNick);
    r.roomType = uint32_t(roomType);
    Of(param)->NotifyPlayer(r, Z_String(OnlineNarrow(oldNick)));
  }
  static void PlayerInfo(PeerClient*, int32_t roomType, const char* nick, uint32_t address, int32_t profileId,
                         void* param) {
    // Without a nick the answer cannot be matched to a player, so it is dropped.
    if (!nick || !*nick) return;
    OnlinePlayerRecord r;
    r.eventKind = OnlinePlayerRecord::kProfileId;
    r.profileId = uint32_t(profileId);
    r.address = address;
    r.roomType = uint32_t(roomType);
    const Z_String who(nick);
    OnlineClient* c = Of(param);
    c->NotifyPlayer(r, who);
    // The same record goes out a second time with only its kind changed. Listeners thus get the
    // profile id and the address as two events, as they do from the separate lookups.
    r.eventKind = OnlinePlayerRecord::kAddress;
    c->NotifyPlayer(r, who);
  }
  static void PlayerFlagsChanged(PeerClient*, int32_t roomType, const char* nick, int32_t, int32_t newFlags,
                                 void* param) {
    OnlinePlayerRecord r;
    r.eventKind = OnlinePlayerRecord::kFlagsChanged;
    r.flags = newFlags;
    r.roomType = uint32_t(roomType);
    Of(param)->NotifyPlayer(r, Z_String(OnlineNarrow(nick)));
  }
  static void Ping(PeerClient*, const char* nick, int32_t ping, void* param) {
    OnlinePlayerRecord r;
    r.eventKind = OnlinePlayerRecord::kPing;
    r.ping = uint32_t(ping);
    Of(param)->NotifyPlayer(r, Z_String(OnlineNarrow(nick)));
  }
  // Every listener gets the same key id and the same buffer, so a listener should write only for
  // the ids it owns; two that answer one id would both write.
  static void ServerKey(int32_t keyId, QueryReport::Buffer* buffer, void* param) {
    Of(param)->Walk(OnlineClient::kKeyList, [&](void (*fn)(), void* user) {
      reinterpret_cast<OnlineClient::ReportingKeyListener>(fn)(keyId, buffer, user);
    });
  }
  static void KeyList(int32_t keyType, QueryReport::KeyBuffer* keys, void* param) {
    // Only key type 0 gets ids added; for other types the list stays as it came. This goes with
    // the empty player and team key callbacks set in the constructor.
    if (keyType != 0 || !keys) return;
    for (uint32_t id : Of(param)->reportingKeys_) QueryReport::AddKeyId(keys, int32_t(id));
  }
  // Reports a count of zero whatever kind is asked for.
  static int32_t Count(int32_t, void*) { return 0; }
  static void AddressNotification(uint32_t cookie, void* param) {
    OnlineClient* c = Of(param);
    // The cookie is passed by the address of a local, so a status listener must copy it before it
    // returns. The session callback gets it by value, with zeros for address and port, as no peer
    // is known yet.
    c->NotifyStatus(OnlineClient::kAddressNotification, &cookie);
    if (c->sessionCallback_) c->sessionCallback_(OnlineClient::kAddressNotification, cookie, 0, 0, c->sessionUser_);
  }
  static void OwnAddress(PeerClient*, int32_t success, const char*, uint32_t address, int32_t, void* param) {
    OnlineClient* c = Of(param);
    const uint32_t local = c->localAddress_ ? c->localAddress_() : OnlineFirstLocalAddress();
    // The client counts as behind a translator when the address the service reports differs from
    // the local one. A failed lookup or an unknown local address gives false.
    c->behindNat_ = success && local != 0 && local != address;
  }
  static void ProfileId(PeerClient*, int32_t success, const char* nick, int32_t profileId, void* param) {
    if (!success) return;
    OnlinePlayerRecord r;
    r.eventKind = OnlinePlayerRecord::kProfileId;
    r.profileId = uint32_t(profileId);
    // Answers to a single-player lookup name no room, so they carry this marker in place of a room
    // type. Address does the same.
    r.roomType = OnlinePlayerRecord::kLookupRoom;
    Of(param)->NotifyPlayer(r, Z_String(OnlineNarrow(nick)));
  }
  static void Address(PeerClient*, int32_t success, const char* nick, uint32_t address, void* param) {
    if (!success) return;
    OnlinePlayerRecord r;
    r.eventKind = OnlinePlayerRecord::kAddress;
    r.address = address;
    r.roomType = OnlinePlayerRecord::kLookupRoom;
    Of(param)->NotifyPlayer(r, Z_String(OnlineNarrow(nick)));
  }
  static void Enumerated(PeerClient*, int32_t, int32_t roomType, int32_t index, const char* nick, int32_t,
                         void* param) {
    OnlineClient* c = Of(param);
    OnlinePlayerRecord r;
    r.roomType = uint32_t(roomType);
    // A negative index ends the enumeration and brings no player; listeners get an end record with
    // an empty nick.
    if (index < 0) {
      r.eventKind = OnlinePlayerRecord::kEnumerationEnd;
      c->NotifyPlayer(r, Z_String());
      return;
    }
    const char* who = OnlineNarrow(nick);
    r.eventKind = OnlinePlayerRecord::kEnumerated;
    r.text = who;
    if (c->peer_) {
      int32_t ping = 0, flags = 0;
      // A lookup that fails leaves the record's default in place, so ping and flags are filled
      // only when the peer knows them.
      if (c->peer_->GetPlayerPing(who, ping)) r.ping = uint32_t(ping);
      if (c->peer_->GetPlayerFlags(roomType, who, flags)) r.flags = flags;
    }
    c->NotifyPlayer(r, Z_String(who));
    // The profile and address answers arrive later as kinds 2 and 3.
    if (c->peer_ && *who) {
      // peer_ is tested before each of the two lookups, because a callback run within the first
      // could take the peer down.
      c->peer_->GetPlayerProfileId(who, &ProfileId, c, false);
      if (c->peer_) c->peer_->GetPlayerAddress(who, &Address, c, false);
    }
  }
  static void GameListed(PeerClient*, int32_t, const char* name, const ServerRecord* server, int32_t staging,
                         int32_t message, int32_t, void* param) {
    OnlineGameListRecord r;
    OnlineGameListRecord::Fill(r, name, server, staging, message);
    // The record lives on this stack frame and is shared by the listeners of this walk; one that
    // wants to keep it must copy it.
    Of(param)->Walk(OnlineClient::kGameList, [&](void (*fn)(), void* user) {
      reinterpret_cast<OnlineClient::GameListListener>(fn)(r, user);
    });
  }
  static void GroupRoom(PeerClient*, int32_t, int32_t groupId, const ServerRecord*, const char* name,
                        int32_t numWaiting, int32_t maxWaiting, int32_t numGames, int32_t numPlaying, void* param) {
    OnlineGroupRoomRecord r;
    r.groupId = uint32_t(groupId);
    // For group id 0 only the id is set and the other fields keep their defaults, so listeners
    // should test the id before they use the rest.
    if (groupId != 0) {
      r.name = OnlineNarrow(name);
      r.numWaiting = numWaiting;
      r.maxWaiting = maxWaiting;
      r.numGames = numGames;
      r.numPlaying = numPlaying;
    }
    Of(param)->Walk(OnlineClient::kGroupRoomList, [&](void (*fn)(), void* user) {
      reinterpret_cast<OnlineClient::GroupRoomListener>(fn)(r, user);
    });
  }
  static void NatProgress(int32_t, void*) {}
  static void NatCompleted(int32_t result, int32_t ownSocket, NatGameSocket*, const NatPeerAddress* peer,
                           void* user) {
    // EndNegotiation deletes this context, so nothing may read it after that call. A missing peer
    // is passed on as address 0 and port 0.
    auto* context = static_cast<OnlineClient::NatContext*>(user);
    OnlineClient* c = context->client;
    c->EndNegotiation(true, result, ownSocket, peer ? peer->ip : 0, peer ? peer->port : 0);
  }
};

// Replaces the value of a key already present and appends it otherwise, so a key occurs once and
// the list keeps the order of first arrival. The search is linear.
void OnlineGameListRecord::SetValue(const Z_String& key, const Z_String& value) {
  for (auto* n = values.Head(); n; n = n->next)
    if (n->value.key.Equals(key)) {
      n->value.value = value;
      return;
    }
  values.AddTail(OnlineKeyValue{key, value});
}

void OnlineGameListRecord::Fill(OnlineGameListRecord& r, const char* name, const ServerRecord* server,
                                int32_t staging, int32_t listMessage) {
  r.name = OnlineNarrow(name);
  r.staging = staging ? 1 : 0;
  r.listMessage = uint32_t(listMessage);
  // Without a server the record has only its name, staging flag and message: no server copy and no
  // values, not even a ping.
  if (!server) return;
  r.server = std::make_shared<ServerRecord>(*server);
  // Keys are read only for list messages 0 and 1. With message 2, for example, the values gain
  // nothing but the ping set below.
  if (listMessage == 0 || listMessage == 1) server->EnumKeys(&OnlineGameListKey, &r);
  // Set last, so the ping measured for the server replaces a key of the same name that the server
  // itself reported.
  r.SetValue(Z_String("ping"), Z_String(server->ping));
}

// Leaves out untouched when the key is missing, so a caller can preset a default.
bool OnlineGameListRecord::GetValue(const Z_String& key, Z_String& out) const {
  for (auto* n = values.Head(); n; n = n->next)
    if (n->value.key.Equals(key)) {
      out = n->value.value;
      return true;
    }
  return false;
}

// Fills the callback table once; later peers are created from the same table. It stores this as
// the callback argument, so the client must stay at its address while a peer uses it.
OnlineClient::OnlineClient() : callbacks_(std::make_unique<PeerCallbacks>()) {
  using R = OnlineClientRoutines;
  PeerCallbacks& cb = *callbacks_;
  cb.disconnected = &R::Disconnected;
  cb.roomMessage = &R::RoomMessage;
  // Events the client does not use get empty functions rather than null pointers, so the peer can
  // call each entry without a test.
  cb.roomUtm = [](PeerClient*, int32_t, const char*, const char*, const char*, int32_t, void*) {};
  cb.roomNameChanged = &R::RoomNameChanged;
  cb.roomModeChanged = [](PeerClient*, int32_t, const ChatChannelMode*, void*) {};
  cb.playerMessage = &R::PlayerMessage;
  cb.playerUtm = [](PeerClient*, const char*, const char*, const char*, int32_t, void*) {};
  cb.readyChanged = &R::ReadyChanged;
  cb.gameStarted = &R::GameStarted;
  cb.playerJoined = &R::PlayerJoined;
  cb.playerLeft = &R::PlayerLeft;
  cb.kicked = &R::Kicked;
  cb.newPlayerList = &R::NewPlayerList;
  cb.playerChangedNick = &R::PlayerChangedNick;
  cb.playerInfo = &R::PlayerInfo;
  cb.playerFlagsChanged = &R::PlayerFlagsChanged;
  cb.ping = &R::Ping;
  cb.crossPing = [](PeerClient*, const char*, const char*, int32_t, void*) {};
  cb.globalKeyChanged = [](PeerClient*, const char*, const char*, const char*, void*) {};
  cb.roomKeyChanged = [](PeerClient*, int32_t, const char*, const char*, const char*, void*) {};
  cb.serverKey = &R::ServerKey;
  cb.playerKey = [](int32_t, int32_t, QueryReport::Buffer*, void*) {};
  cb.teamKey = [](int32_t, int32_t, QueryReport::Buffer*, void*) {};
  cb.keyList = &R::KeyList;
  cb.count = &R::Count;
  cb.reportingError = [](int32_t, const char*, void*) {};
  cb.natNegotiate = &R::AddressNotification;
  cb.param = this;
  for (auto& list : lists_) list.Init(4, 4);
}

OnlineClient::~OnlineClient() {
  // The negotiation goes first, since its context points back at this client. It is cancelled
  // without a callback, so no listener hears of it.
  EndNegotiation(false, 0, -1, 0, 0);
  DestroyPeer();
}

OnlineClient& OnlineClient::Instance() {
  static OnlineClient client;
  return client;
}

void OnlineClient::DestroyPeer() {
  if (!peer_) return;
  PeerClient* peer = peer_;
  // peer_ is cleared before Shutdown, so a callback that runs during it finds no peer and cannot
  // call into one that is closing.
  peer_ = nullptr;
  connected_ = false;
  peer->Shutdown();
}

// Creates the peer on the first call and keeps it on later ones. Each call also removes all
// listeners, so they must be added after Init.
bool OnlineClient::Init(int32_t gameId, int32_t distributionId, uint32_t listVersion) {
  gameId_ = uint32_t(gameId);
  distributionId_ = uint32_t(distributionId);
  listVersion_ = listVersion;
  if (!peer_) peer_ = PeerClient::Create(*callbacks_);
  if (!peer_) return false;
  initialised_ = true;
  nick_.Clear();
  natCookieSent_ = false;
  ClearListeners();
  return true;
}

const char16_t* OnlineClient::StatusText() const {
  if (connected_) return u"connected";
  if (peer_ && peer_->IsConnecting()) return u"logging in";
  return u"not connected";
}

bool OnlineClient::Connect(const char* title, const char* nick, const char* reportingKey, const char* chatGameName,
                           const char* chatSecretKey, int32_t listNumberB) {
  if (!peer_) return false;
  static const int32_t kPingRooms[kPeerRoomCount] = {1, 1, 1};
  static const int32_t kCrossPingRooms[kPeerRoomCount] = {0, 0, 1};
  if (!peer_->SetTitle(title, reportingKey, chatGameName, chatSecretKey, int32_t(listVersion_), listNumberB, false,
                       kPingRooms, kCrossPingRooms))
    return false;
  // A nick already set wins over the argument: after a login as "Ann", a second Connect with "Bob"
  // still uses "Ann" until Shutdown, Init or a nick error clears it.
  if (nick_.IsEmpty()) nick_ = OnlineNarrow(nick);
  peer_->Connect(nick_.GetNarrow(), 0, &OnlineClientRoutines::NickError, &OnlineClientRoutines::Connected, this,
                 false);
  return true;
}

void OnlineClient::RetryNick(const char* nick) {
  nick_ = OnlineNarrow(nick);
  if (peer_) peer_->RetryNick(nick_.GetNarrow());
}

// Ends the session but keeps the peer, so Connect can be called again without another Init. A
// running negotiation is cancelled silently.
void OnlineClient::Shutdown() {
  EndNegotiation(false, 0, -1, 0, 0);
  if (peer_) peer_->Disconnect();
  nick_.Clear();
  connected_ = false;
  // The translation seen by this connection ends with it.
  behindNat_ = false;
}

void OnlineClient::AddListener(ListenerList list, void (*function)(), void* user) {
  // A null function is ignored, but duplicates are not filtered: a listener added twice is called
  // twice per event. The function is stored under a common type, and the list decides which type
  // Walk's caller must cast it back to; calling it through another type would be undefined.
  if (function) lists_[list].AddTail(Listener{function, user});
}
void OnlineClient::AddStatusListener(StatusListener callback, void* user) {
  AddListener(kStatusList, reinterpret_cast<void (*)()>(callback), user);
}
void OnlineClient::AddMessageListener(MessageListener callback, void* user) {
  AddListener(kMessageList, reinterpret_cast<void (*)()>(callback), user);
}
void OnlineClient::AddPlayerListener(PlayerListener callback, void* user) {
  AddListener(kPlayerList, reinterpret_cast<void (*)()>(callback), user);
}
void OnlineClient::AddReportingKeyListener(ReportingKeyListener callback, void* user) {
  AddListener(kKeyList, reinterpret_cast<void (*)()>(callback), user);
}

void OnlineClient::ClearListeners() {
  for (auto& list : lists_) list.Clear();
  // Tells a walk in progress that its copied listeners are no longer valid, since their user
  // objects may be gone.
  ++clearCount_;
}

template <typename Visit>
void OnlineClient::Walk(ListenerList list, Visit visit) {
  // A listener may add listeners or clear them all: the walk runs over the
  // listeners it started with and stops at a clear.
  std::vector<Listener> copy;
  copy.reserve(lists_[list].Count());
  for (auto* n = lists_[list].Head(); n; n = n->next) copy.push_back(n->value);
  const uint32_t clears = clearCount_;
  for (const Listener& l : copy) {
    // Example: A, B and C are copied while the count is 5. If B clears the lists, the count
    // becomes 6 and C is not called. A listener that A adds is not in the copy and first hears the
    // next event.
    if (clearCount_ != clears) break;
    visit(l.function, l.user);
  }
}

void OnlineClient::NotifyStatus(int32_t code, const void* data) {
  Walk(kStatusList, [&](void (*fn)(), void* user) { reinterpret_cast<StatusListener>(fn)(code, data, user); });
}
void OnlineClient::NotifyMessage(const OnlineMessageRecord& record) {
  Walk(kMessageList, [&](void (*fn)(), void* user) { reinterpret_cast<MessageListener>(fn)(record, user); });
}
void OnlineClient::NotifyPlayer(const OnlinePlayerRecord& record, const Z_String& nick) {
  Walk(kPlayerList, [&](void (*fn)(), void* user) { reinterpret_cast<PlayerListener>(fn)(record, nick, user); });
}

void OnlineClient::JoinLobby() {
  if (!peer_) return;
  // Asks for the player's own public address; OwnAddress compares it with the local one to set
  // behindNat_. The peer is tested again afterwards in case a callback run within the call
  // destroyed it.
  peer_->GetPlayerInfo(nick_.GetNarrow(), &OnlineClientRoutines::OwnAddress, this, true);
  if (peer_) peer_->JoinTitleRoom(nullptr, &OnlineClientRoutines::Joined, this, false);
}

void OnlineClient::JoinStagingRoom(const ServerRecord* server, const char* password) {
  if (!peer_ || !server) return;
  // The list may free its record at its next think: the join keeps a copy.
  const ServerRecord copy(*server);
  peer_->JoinStagingRoom(&copy, nullptr, password, &OnlineClientRoutines::Joined, this, false);
}

void OnlineClient::CreateStagingRoom(const char* name, int32_t maxPlayers, const char* password) {
  if (!peer_) return;
  peer_->CreateStagingRoom(name, maxPlayers, password, 0, &OnlineClientRoutines::Joined, this, false);
  if (!peer_) return;
  const std::string port = std::to_string(kHostPort);
  const char* keys[] = {"hostport"};
  const char* values[] = {port.c_str()};
  // Publishes the host's port as a room key under the player's own nick. The value points into the
  // local string, which lives until this call has returned.
  peer_->SetRoomKeys(kPeerStagingRoom, nick_.GetNarrow(), 1, keys, values);
}

void OnlineClient::LeaveRoom(int32_t roomType, const char* reason) {
  if (!peer_) return;
  // Leaving a room the player is not in is ignored for these three types.
  if (roomType == kPeerTitleRoom && !IsInTitleRoom()) return;
  if (roomType == kPeerGroupRoom && !IsInGroupRoom()) return;
  if (roomType == kPeerStagingRoom && !IsInStagingRoom()) return;
  peer_->LeaveRoom(roomType, reason);
}

void OnlineClient::SendRoomMessage(const char* text, int32_t roomType) {
  if (peer_) peer_->SendRoomMessage(roomType, text, 0);
}

void OnlineClient::SendPlayerMessage(const char* nick, const char* text) {
  if (peer_) peer_->SendPlayerMessage(nick, text, 0);
}

void OnlineClient::StartListingGames(GameListListener callback, void* user) {
  if (!peer_) return;
  // Each call with a callback adds it again, so to restart the listing with the same listener pass
  // null; otherwise it hears each game twice.
  if (callback) AddListener(kGameList, reinterpret_cast<void (*)()>(callback), user);
  peer_->StartListingGames(nullptr, &OnlineClientRoutines::GameListed, kOnlineListKeys,
                           int32_t(sizeof kOnlineListKeys / sizeof kOnlineListKeys[0]), this);
}

void OnlineClient::ListGroupRooms(GroupRoomListener callback, void* user) {
  if (callback) AddListener(kGroupRoomList, reinterpret_cast<void (*)()>(callback), user);
  if (peer_) peer_->ListGroupRooms(nullptr, &OnlineClientRoutines::GroupRoom, this, false);
}

void OnlineClient::EnumPlayers(int32_t roomType) {
  if (peer_) peer_->EnumPlayers(roomType, &OnlineClientRoutines::Enumerated, this);
}

void OnlineClient::SetReady(bool ready) {
  if (peer_) peer_->SetReady(ready);
}

bool OnlineClient::AreAllReady() const { return peer_ && peer_->AreAllReady(); }

void OnlineClient::StartGame() {
  if (peer_) peer_->StartGame("", reportOnStart ? 0 : kPeerStopReporting);
}

bool OnlineClient::IsHost() const { return IsPlayerHost(nick_.GetNarrow()); }

// False unless logged in and in the staging room, whatever the nick, because the host question is
// asked only about that room.
bool OnlineClient::IsPlayerHost(const char* nick) const {
  return connected_ && peer_ && IsInStagingRoom() && peer_->IsPlayerHost(OnlineNarrow(nick), kPeerStagingRoom);
}

bool OnlineClient::IsPlayerReady(const char* nick, int32_t roomType) const {
  if (!peer_) return false;
  // A null or empty nick asks about the local player. An unknown player counts as not ready.
  const char* who = nick && *nick ? nick : nick_.GetNarrow();
  int32_t flags = 0;
  return peer_->GetPlayerFlags(roomType, who, flags) && (flags & kPeerFlagReady) != 0;
}

void OnlineClient::KickPlayer(const char* nick, const char* reason, int32_t roomType) {
  if (peer_) peer_->KickPlayer(roomType, nick, reason);
}

bool OnlineClient::IsInTitleRoom() const { return connected_ && peer_ && peer_->InRoom(kPeerTitleRoom); }
bool OnlineClient::IsInGroupRoom() const { return connected_ && peer_ && peer_->InRoom(kPeerGroupRoom); }
bool OnlineClient::IsInStagingRoom() const { return connected_ && peer_ && peer_->InRoom(kPeerStagingRoom); }

void OnlineClient::SetGameRunning() {
  if (peer_) {
    if (ChatClient* chat = peer_->Chat()) chat->SetQuiet(true);
    peer_->SetPlaying();
  }
  // Set even without a peer. From here on PlayerJoined kicks newcomers instead of reporting a
  // state change.
  gameRunning_ = true;
}

void OnlineClient::ClearGameRunning() {
  if (peer_) {
    if (ChatClient* chat = peer_->Chat()) chat->SetQuiet(false);
    peer_->ClearPlaying();
    // The room is left while gameRunning_ is still true, so a departure callback run within the
    // call sends no state report for a room being given up.
    if (IsInStagingRoom()) peer_->LeaveRoom(kPeerStagingRoom, "");
  }
  gameRunning_ = false;
}

void OnlineClient::AddReportingKey(uint32_t keyId) {
  // Each login registers the game's keys again: a key is listed once.
  for (uint32_t id : reportingKeys_)
    if (id == keyId) return;
  reportingKeys_.push_back(keyId);
}

void OnlineClient::Think() {
  // The peer runs first, so a negotiation started from one of its callbacks is already pumped by
  // NatThink in the same call. NatThink runs without a peer too, since a negotiation does not need
  // one.
  if (initialised_ && peer_) peer_->Think();
  NatThink();
}

// ---------------------------------------------------------------- address translation

int32_t OnlineClient::StartNatNegotiation(uint32_t cookie, int32_t socket) {
  // Returns -1 when one is already running, 0 when the start fails and 1 when it has begun. Only
  // the sign of socket matters: a negative one asks for a socket of the negotiation's own.
  if (natBusy_) return -1;
  NatGameSocket* game = nullptr;
  if (socket >= 0) {
    // The game's transport socket: only the attached pumper's can be used.
    if (!pumperSocket_) return 0;
    game = pumperSocket_.get();
  }
  nat_ = new NatContext{cookie, this, game != nullptr};
  natBusy_ = true;
  // The side that sent the cookie takes client index 1 and the other side 0, which keeps the two
  // players of one cookie apart.
  const int32_t started = NatNegotiateWithSocket(game, cookie, natCookieSent_ ? 1 : 0,
                                                 &OnlineClientRoutines::NatProgress,
                                                 &OnlineClientRoutines::NatCompleted, nat_);
  if (started != kNatStarted) {
    // A failed start leaves nothing behind: the next request may try again.
    delete nat_;
    nat_ = nullptr;
    natBusy_ = false;
    return 0;
  }
  return 1;
}

// The one place where a started negotiation is taken down. With callBack false it is cancelled and
// nobody is told; with true it has completed and the listeners hear the result. Without a
// negotiation it does nothing, so it may be called at any time.
void OnlineClient::EndNegotiation(bool callBack, int32_t result, int32_t socket, uint32_t ip, uint16_t port) {
  if (!nat_) return;
  NatContext* context = nat_;
  const uint32_t cookie = context->cookie;
  // Must come before the delete: the negotiation is found by this pointer and would otherwise
  // complete later with a freed context.
  if (!callBack) NatCancel(context);
  // All state is reset before anyone is notified, so a listener may start the next negotiation
  // from its callback; with natBusy_ still set it would get -1.
  nat_ = nullptr;
  natBusy_ = false;
  natCookieSent_ = false;
  delete context;
  if (!callBack) return;
  int32_t code = kNatFailed;
  if (result == kNatSuccess)
    code = kNatSucceeded;
  else if (result == kNatNoPartner)
    code = kNatNoPartner;
  else if (result == kNatTimedOut)
    code = kNatTimedOut;
  // The result lives only during the notification. Its socket is closed at the end of this
  // function, so a listener must not keep the handle.
  OnlineNatResult data{cookie, socket, ip, port};
  NotifyStatus(code, &data);
  if (sessionCallback_) sessionCallback_(uint32_t(code), cookie, ip, port, sessionUser_);
  // Nobody here talks over a socket of the negotiation's own: the session
  // meets its peer over its transport.
  if (socket >= 0) platform::UdpClose(socket);
}

bool OnlineClient::SendNatCookie(uint32_t address, uint16_t port, uint32_t cookie) {
  if (peer_) peer_->SendNatCookie(address, port, cookie);
  // Makes this side use client index 1 in the next negotiation. EndNegotiation and Init clear it
  // again; a failed start leaves it set for the retry.
  natCookieSent_ = true;
  return true;
}

bool OnlineClient::OnUnknownDatagram(const uint8_t* data, uint32_t length, uint32_t ip, uint16_t port) {
  // The length is tested first, so the comparison never reads past a short datagram. False hands
  // the datagram back as not belonging to a negotiation.
  if (!data || length < kNatMagicSize || std::memcmp(data, nat::kMagic, kNatMagicSize) != 0) return false;
  // The result is ignored on purpose of the return value: a datagram with the magic is claimed
  // even when the queue is full or its type is refused. Handling waits for the next NatThink.
  NatProcessPacket(data, length, ip, port, pumperSocket_.get());
  return true;
}

void OnlineClient::SetNegotiationCallback(NegotiationCallback callback, void* user) {
  sessionCallback_ = callback;
  sessionUser_ = user;
}

void OnlineClient::TellCookie(uint32_t cookie, uint32_t ip, uint16_t port) { SendNatCookie(ip, port, cookie); }

OnlineClient::Result OnlineClient::Negotiate(uint32_t cookie, Z_DataGramSocket* socket) {
  // Only the pumper's current socket can carry the negotiation. For any other socket, or none, it
  // runs on a socket of its own.
  const bool overTransport = pumper_ && socket && pumper_->Socket() == socket;
  switch (StartNatNegotiation(cookie, overTransport ? 0 : -1)) {
    case 1:
      return kNegotiating;
    case -1:
      return kLater;
    default:
      return kFailure;
  }
}

namespace {

void OnlineUnknownDatagramHook(const uint8_t* data, uint32_t length, const Z_NetAddress& from, void* user) {
  uint32_t hostIp = 0;
  uint16_t port = 0;
  if (!Z_NetAddress::GetIPv4(from, hostIp, port)) return;
  static_cast<OnlineClient*>(user)->OnUnknownDatagram(data, length, OnlineUtilities::ToNetworkOrder(hostIp), port);
}

}  // namespace

// Must be called with null, or with another pumper, before the attached one is destroyed, since
// both the adapter and the hook refer to it. Attaching the same pumper again changes nothing.
void OnlineClient::AttachPumper(Z_Pumper* pumper) {
  if (pumper_ == pumper) return;
  if (pumper_) {
    // A negotiation over the old transport cannot go on without it.
    if (nat_ && nat_->overTransport) EndNegotiation(false, 0, -1, 0, 0);
    pumper_->SetUnknownDatagramHook(nullptr, nullptr);
  }
  // Dropped only after the negotiation that may hold this pointer has ended; the other order would
  // leave it sending through a deleted adapter.
  pumperSocket_.reset();
  pumper_ = pumper;
  if (!pumper_) return;
  pumperSocket_ = std::make_unique<OnlinePumperSocket>(pumper_);
  pumper_->SetUnknownDatagramHook(&OnlineUnknownDatagramHook, this);
}
